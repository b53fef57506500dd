/*
 * Tests the reading and writing of the plan-definition file and the lookups and cell edits on a
 * definition list. Each definition holds a kind, a field index, a heading text, a data column and
 * row, and a heading column and row, in that order, with -1 for no cell. SaveIndiDefs and
 * LoadIndiDefs must give back equal lists, and loading drops lines whose numbers are out of range
 * while keeping the rest. ApplyCellDefinition edits the list from a grid cell and sets Modified,
 * and SaveIndiDefsWhenModified writes only while Modified is set.
 */
#include "import/ImportPlanDefUnit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TestSupport.h"
#include "import/ImportPlanRecogUnit.h"
#include "import/ImportTable.h"

TEST(PlanDefinitions, FileRoundTrip) {
  TTempDir dir;
  TIndiDefList list;
  list.Path = "/data/defs.pis";
  list.Table = "/data/Plan.xls";
  // A heading beyond the code page, a literal "&#65;" and control characters survive;
  // -1 stands for "no cell".
  list.Items.push_back({pdkColumn, pcfDoor, u"T\u00FCr \u0416 &#65; a\u000Bb", 2, -1, 2, 4});
  list.Items.push_back({pdkRow, prfGroup, u"", -1, -1, 7, 1});
  ASSERT_TRUE(SaveIndiDefs(list, dir.File("a.pis")));
  const std::string bytes = ReadAllBytes(dir.File("a.pis"));
  // The file starts with a fixed marker line, then the format line, before the first record line.
  EXPECT_EQ(bytes.substr(0, 13), "\x01\r\nA\tLPIS\r\nP\t");
  // Worked encoding of the first heading: the u-umlaut fits the code page and is written as the
  // single byte 0xFC, the Cyrillic letter does not and becomes "&#1046;", the ampersand of the
  // literal "&#65;" is escaped as "&#38;" so it cannot be read back as "A", and the vertical tab
  // becomes "&#11;". The four numbers follow, tab-separated.
  EXPECT_NE(bytes.find("T\xFCr &#1046; &#38;#65; a&#11;b\t2\t-1\t2\t4\r\n"), std::string::npos);

  TIndiDefList back;
  ASSERT_TRUE(LoadIndiDefs(back, dir.File("a.pis")));
  EXPECT_EQ(back.Items, list.Items);
  EXPECT_EQ(back.Path, list.Path);
  EXPECT_EQ(back.Table, list.Table);
}

TEST(PlanDefinitions, ReadingOddFiles) {
  TTempDir dir;
  const struct {
    const char* name;
    std::string text;
    bool ok;
    int count;
  } cases[] = {
      {"no format line", "\x01\r\nC\t1\t2\tT\t1\t1\t1\t1\r\n", false, 0},
      {"another format", "A\tXYZ\r\nC\t1\t2\tT\t1\t1\t1\t1\r\n", false, 0},
      {"repeated field keeps the last", "A\tLPIS\r\nC\t1\t2\told\t1\t1\t1\t1\r\nC\t1\t2\tnew\t3\r\n",
       true, 1},
      {"unknown lines skipped", "AB\tLPIS\r\nA\tLPIS\r\nX\tq\r\n\r\n", true, 0},
  };
  for (const auto& c : cases) {
    WriteAllBytes(dir.File("f.pis"), c.text);
    TIndiDefList list;
    // A stale item is put in first, so the count shows that every load starts from an empty list,
    // whether it succeeds or fails.
    list.Items.push_back({});
    EXPECT_EQ(LoadIndiDefs(list, dir.File("f.pis")), c.ok) << c.name;
    EXPECT_EQ(list.Count(), c.count) << c.name;
  }
  TIndiDefList list;
  // In the repeated-field case the second line for kind 1, index 2 replaces the first; it ends
  // after the data column, so the data row it lacks becomes 0.
  WriteAllBytes(dir.File("f.pis"), cases[2].text);
  ASSERT_TRUE(LoadIndiDefs(list, dir.File("f.pis")));
  EXPECT_EQ(list.Items[0].title, u"new");
  EXPECT_EQ(list.Items[0].dataCol, 3);
  EXPECT_EQ(list.Items[0].dataRow, 0);  // missing numbers read as 0
  EXPECT_FALSE(LoadIndiDefs(list, dir.File("missing.pis")));

  // Codes outside 0..65535 stay text.
  EXPECT_EQ(DecodeDefTitle("&#0;&#65536;&#65;&#x41;&#;&#12"),
            std::u16string(1, u'\0') + u"&#65536;A&#x41;&#;&#12");
}

// Whatever heading is written reads back the same, through the file.
TEST(PlanDefinitions, EveryHeadingReadsBackAsWritten) {
  std::u16string everyUnit;
  // The loop variable is char32_t because a char16_t could never pass 0xFFFF and the loop would
  // not end; the string holds every 16-bit unit, surrogate halves included.
  for (char32_t c = 0; c <= 0xFFFF; ++c) everyUnit += static_cast<char16_t>(c);
  const struct {
    const char* name;
    std::u16string title;
  } cases[] = {
      {"character 0", std::u16string(u"A\0B", 3)},
      {"only character 0", std::u16string(1, u'\0')},
      {"ampersand, angle brackets, semicolon", u"&<>;&amp;&#0;&#;"},
      {"high 1252 characters", u"\u20AC\u201A\u0192\u0152\u017D\u00A0\u00E4\u00FF"},
      {"code points 1252 lacks", u"\u0081\u008D\u008F\u0090\u009D\u0416\uFFFF"},
      {"line ends, TAB, 0x1A and a surrogate half",
       u"\r\n\t\u001A\u001A" + std::u16string(1, char16_t{0xD800}) + u" trailing blank "},
      {"every code unit", everyUnit},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // First the in-memory encode and decode alone, then the same heading through a saved and
    // reloaded file.
    EXPECT_EQ(DecodeDefTitle(EncodeDefTitle(c.title)), c.title);
    TIndiDefList list;
    list.Items.push_back({pdkColumn, pcfRoom, c.title, 1, 2, 3, 4});
    ASSERT_TRUE(SaveIndiDefs(list, dir.File("t.pis")));
    TIndiDefList back;
    ASSERT_TRUE(LoadIndiDefs(back, dir.File("t.pis")));
    EXPECT_EQ(back.Items, list.Items);
  }
}

TEST(PlanDefinitions, NumbersOutOfRangeDropTheirDefinition) {
  TTempDir dir;
  const struct {
    const char* name;
    const char* line;
    bool kept;
  } cases[] = {
      {"every number in range", "C\t1\t17\tT\t-1\t0\t10000000\t10000000", true},
      {"a row field's last index", "C\t2\t3\tT\t4\t5\t6\t7", true},
      {"missing numbers are 0", "C\t2\t0\tT", true},
      {"heading column past every table", "C\t1\t2\tT\t-1\t-1\t2147483647\t3", false},
      {"heading row past every table", "C\t2\t0\tT\t-1\t-1\t3\t10000001", false},
      {"data column below -1", "C\t1\t2\tT\t-2\t3\t-1\t-1", false},
      {"data row beyond 32 bits", "C\t1\t2\tT\t3\t99999999999\t-1\t-1", false},
      {"kind 0", "C\t0\t2\tT\t3\t3\t-1\t-1", false},
      {"kind 3", "C\t3\t0\tT\t3\t3\t-1\t-1", false},
      {"column field index 18", "C\t1\t18\tT\t3\t3\t-1\t-1", false},
      {"row field index 4", "C\t2\t4\tT\t3\t3\t-1\t-1", false},
      {"negative field index", "C\t1\t-1\tT\t3\t3\t-1\t-1", false},
      {"junk instead of a number", "C\tzwei\t1\tT\t3\t3\t-1\t-1", false},
      {"junk in a cell", "C\t1\t1\tT\t3x\t3\t-1\t-1", false},
  };
  // The line under test comes after a valid position definition, so a dropped line must not take
  // that definition with it or fail the load.
  for (const auto& c : cases) {
    // A good definition of another field around it stays whatever happens to the line.
    WriteAllBytes(dir.File("f.pis"),
                  std::string("\x01\r\nA\tLPIS\r\nC\t1\t0\tPos\t1\t4\t1\t3\r\n") + c.line + "\r\n");
    TIndiDefList list;
    EXPECT_TRUE(LoadIndiDefs(list, dir.File("f.pis"))) << c.name;
    EXPECT_EQ(list.Count(), c.kept ? 2 : 1) << c.name;
    ASSERT_GE(list.Count(), 1) << c.name;
    EXPECT_EQ(list.Items[0], (IndiDef{pdkColumn, pcfPosition, u"Pos", 1, 4, 1, 3})) << c.name;

    // What was dropped is not written back.
    ASSERT_TRUE(SaveIndiDefs(list, dir.File("back.pis"))) << c.name;
    // Only the line under test has the heading "T", so finding it between tabs shows whether that
    // definition was written back.
    EXPECT_EQ(ReadAllBytes(dir.File("back.pis")).find("\tT\t") != std::string::npos, c.kept)
        << c.name;
  }

  // A heading column that would overflow never reaches the recognition of the layout.
  WriteAllBytes(dir.File("f.pis"), "A\tLPIS\r\nC\t2\t0\tGS\t-1\t-1\t2147483647\t1\r\n");
  TIndiDefList list;
  ASSERT_TRUE(LoadIndiDefs(list, dir.File("f.pis")));
  // The only row definition was dropped, so no heading column is left and the lookup gives -1.
  EXPECT_EQ(GetLastKeyTitleCol(list), -1);
}

TEST(PlanDefinitions, SavedOnlyWhenModifiedAndWritable) {
  TTempDir dir;
  const std::string file = dir.File(kPlanDefsFileName);
  TIndiDefList list;
  list.Items.push_back({pdkColumn, 1, u"S", 1, 1, -1, -1});
  // Not modified: reports success without creating the file.
  EXPECT_TRUE(SaveIndiDefsWhenModified(list, file, false));
  EXPECT_FALSE(std::filesystem::exists(file));
  list.Modified = true;
  // Modified but with the third argument true: fails and still writes nothing.
  EXPECT_FALSE(SaveIndiDefsWhenModified(list, file, true));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(SaveIndiDefsWhenModified(list, file, false));
  EXPECT_TRUE(std::filesystem::exists(file));
  // A successful save clears Modified.
  EXPECT_FALSE(list.Modified);
}

TEST(PlanDefinitions, Lookups) {
  TIndiDefList list;
  list.Items.push_back({pdkColumn, pcfDoor, u"T", 0, 5, 1, 3});
  list.Items.push_back({pdkColumn, pcfRoom, u"", 2, 4, 2, 2});
  list.Items.push_back({pdkRow, prfGroup, u"G", -1, -1, 9, 1});  // heading only
  list.Items.push_back({pdkRow, prfKeyType, u"", 12, 2, -1, -1});
  EXPECT_EQ(GetDefDataCol(list, pdkColumn, pcfDoor), -1);  // column 0 is none
  EXPECT_EQ(GetDefDataRow(list, pdkColumn, pcfDoor), 5);
  EXPECT_EQ(GetDefTitle(list, pdkRow, prfGroup), u"G");
  // Worked lookups: the column definitions' data rows are 5 and 4, so the first is 4; the row
  // definitions' data columns are 12 and -1, and -1 is passed over, giving 12.
  EXPECT_EQ(GetFirstCylDataRow(list), 4);
  EXPECT_EQ(GetFirstKeyDataCol(list), 12);
  EXPECT_EQ(GetLastCylTitleRow(list), 3);
  EXPECT_EQ(GetLastKeyTitleCol(list), 9);
  EXPECT_EQ(GetCellDefKind(list, 9, 1), pdkRow);
  EXPECT_EQ(GetCellDefKind(list, 2, 4), pdkColumn);
  // No definition has its data or heading cell at column 3, row 3.
  EXPECT_EQ(GetCellDefKind(list, 3, 3), 0);
  // Cell (2, 2) is the heading cell of the room definition.
  EXPECT_EQ(GetCellDefHint(list, 2, 2), "manuelle Definition: \xDC" "berschrift\n");
}

TEST(PlanDefinitions, DefiningACell) {
  TImportTable grid;
  FillPlanGrid(grid, {" Raum \tq", "1\t2"});
  TIndiDefList list;
  // The heading text is taken from the cell with its surrounding blanks trimmed.
  ApplyCellDefinition(list, grid, 1, 1, TCellDefChoice::Heading, pdkColumn, pcfRoom);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items[0].title, u"Raum");
  EXPECT_TRUE(list.Modified);

  // The same cell as data of another field: taken from the first, which keeps its heading.
  list.Modified = false;
  ApplyCellDefinition(list, grid, 1, 2, TCellDefChoice::FirstData, pdkColumn, pcfDoor);
  ApplyCellDefinition(list, grid, 1, 2, TCellDefChoice::FirstData, pdkRow, prfGroup);
  ASSERT_EQ(list.Count(), 2);  // the door's definition had nothing left and is gone
  EXPECT_EQ(list.Items[1].kind, pdkRow);
  EXPECT_EQ(list.Items[1].dataCol, 1);
  EXPECT_TRUE(list.Modified);

  // "nothing important" only clears; an empty cell gives no heading.
  ApplyCellDefinition(list, grid, 1, 2, TCellDefChoice::Nothing, 0, 0);
  // Cell (5, 5) lies outside the filled grid, so its text is empty and no heading definition is
  // added.
  ApplyCellDefinition(list, grid, 5, 5, TCellDefChoice::Heading, pdkColumn, pcfFloor);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items[0].index, pcfRoom);
}

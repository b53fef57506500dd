/*
 * Tests the import profile layer: writing and reading ".ipo" name=value files, applying them to
 * import settings, laying out column captions from a field mapping, the fields offered per class,
 * the check summary, loading text tables into the grid, and the unattended profile run. Each test
 * starts from a freshly loaded field catalogue, so Field(id) resolves against the resource file's
 * fields only. Several functions read process-wide state: the table import runner hook, the log
 * file names and the session's login flag. TearDown puts those back so a test that sets them
 * cannot change the outcome of a later one.
 */
#include "import/ImportProfileUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "basic/DateClock.h"
#include "data/FieldCatalogueUnit.h"
#include "data/StockUnit.h"
#include "data/UserRights.h"
#include "import/ImportTable.h"
#include "support/TestSupport.h"

namespace {

class ImportProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes before the load so fields left by an earlier test cannot mix into this one.
    // The ASSERT stops the test if the file is missing, because every Field(id) would then resolve
    // to an unknown column.
    ResetFieldCatalogue();
    ASSERT_TRUE(
        LoadFieldCatalogue(false, std::string(TESSARO_RESOURCE_DIR) + "/System/Fields.csv"));
    SetDateFormat("dd.MM.yyyy");
  }
  void TearDown() override {
    // Restores the globals that the tests below change: the runner hook, both log files and the
    // login flag.
    SetTableImportRunner(nullptr);
    LogFileNames().ErrorLogFile.clear();
    LogFileNames().SuccessLogFile.clear();
    Session().LoggedIn = false;
    ResetFieldCatalogue();
  }
  // Turns a catalogue field ID into the column entry the mapping stores; an ID the catalogue lacks
  // gives object 0, as the round-trip test checks.
  TImportColumn Field(int id) { return ImportColumnOfFieldId(id); }
  // Each test gets its own temporary folder, and File(name) gives a path inside it, so tests never
  // share profile, table or log files.
  TTempDir dir;
};

TEST_F(ImportProfileTest, ProfileRoundTripKeepsEveryChoiceAndItsFixedOrder) {
  TImportSettings saved;
  saved.dataFileName = dir.File("handovers.csv");
  saved.headlines = false;
  saved.dateFormat = "YYYY-MM-DD";
  saved.contentClass = kImportHandoverClass;
  saved.keySystemId = 3;
  saved.buildingId = 17;
  saved.removeUnlistedPersons = true;  // not a persons run: not written
  // The unknown ID 999 and the repeat entry show how columns that are not plain fields are written
  // and read back.
  saved.columns = {Field(184), Field(999), Field(kImportRepeatEntry), Field(191), Field(181)};
  EXPECT_EQ(saved.columns[1].object, 0) << "an unknown ID loads as (ignorieren)";
  EXPECT_EQ(saved.columns[2].object, kImportRepeatEntry);

  const std::string file = dir.File("handovers.ipo");
  ASSERT_TRUE(SaveImportProfile(file, saved));
  // The lines are CRLF-terminated and come in a fixed order. The unknown column is written as 0
  // and the repeat entry as 2147483647, and each field ID ends with ';'. No RemoveUnlistedPersons
  // line appears, because the class is not 5.
  EXPECT_EQ(ReadAllBytes(file), "DataFileName=" + saved.dataFileName +
                                    "\r\nContainsColumnHeader=0\r\nDateFormat=YYYY-MM-DD\r\n"
                                    "PrimaryContentClass=15\r\nKeySystemID=3\r\nBuildingID=17\r\n"
                                    "Fields=184;0;2147483647;191;181;\r\n");

  TImportProfileValues values;
  ASSERT_TRUE(ReadImportProfile(file, values));
  TImportSettings loaded;
  // Applied to fresh settings, so every value compared below comes from the file and not from
  // defaults that happen to match.
  ApplyImportProfile(values, loaded);
  EXPECT_EQ(loaded.contentClass, kImportHandoverClass);
  EXPECT_EQ(loaded.keySystemId, 3);
  EXPECT_EQ(loaded.buildingId, 17);
  EXPECT_FALSE(loaded.headlines);
  EXPECT_EQ(loaded.dateFormat, "YYYY-MM-DD");
  EXPECT_FALSE(loaded.removeUnlistedPersons);
  EXPECT_EQ(loaded.columns, saved.columns);

  // Persons with the option write the line; a value other than "1" leaves it off.
  saved.contentClass = 5;
  ASSERT_TRUE(SaveImportProfile(file, saved));
  // The option line sits between DateFormat and KeySystemID in the fixed order.
  EXPECT_NE(ReadAllBytes(file).find("\r\nRemoveUnlistedPersons=1\r\nKeySystemID="),
            std::string::npos);
  EXPECT_TRUE(ReadAllBytes(file + ".bak").find("PrimaryContentClass=15") != std::string::npos);
  // Only the exact value "1" turns the option on; any other value, including "yes", leaves it off.
  for (const auto& [value, on] : {std::pair{"1", true}, {"2", false}, {"yes", false}}) {
    WriteAllBytes(file, std::string("PrimaryContentClass=5\r\nRemoveUnlistedPersons=") + value +
                            "\r\nDateFormat=ohne\r\n");
    ASSERT_TRUE(ReadImportProfile(file, values));
    TImportSettings s;
    // This preset shows that an unrecognised DateFormat in the profile leaves the setting as it
    // was rather than clearing it.
    s.dateFormat = "MM.DD.YYYY";
    ApplyImportProfile(values, s);
    EXPECT_EQ(s.removeUnlistedPersons, on) << value;
    EXPECT_EQ(s.dateFormat, "MM.DD.YYYY") << "a format not offered is not taken";
  }
}

// A profile must have the ".ipo" extension in any letter case and hold at least one name=value
// line. A plain text line, an empty file, another extension or a missing file all read as false.
TEST_F(ImportProfileTest, OnlyIpoFilesWithNameValueLinesReadAsProfiles) {
  WriteAllBytes(dir.File("a.IPO"), "Fields=166;\r\n");
  WriteAllBytes(dir.File("b.txt"), "Fields=166;\r\n");
  WriteAllBytes(dir.File("c.ipo"), "just text\r\n");
  WriteAllBytes(dir.File("d.ipo"), "");
  TImportProfileValues values;
  EXPECT_TRUE(ReadImportProfile(dir.File("a.IPO"), values));
  EXPECT_FALSE(ReadImportProfile(dir.File("b.txt"), values));
  EXPECT_FALSE(ReadImportProfile(dir.File("c.ipo"), values));
  EXPECT_FALSE(ReadImportProfile(dir.File("d.ipo"), values));
  EXPECT_FALSE(ReadImportProfile(dir.File("missing.ipo"), values));
}

// Each mapped column gets " " plus its field caption, and columns beyond the mapping get "
// (undefiniert)" with caption object 0. The fields after a repeat entry are cycled to fill the
// remaining columns: {person, repeat, key, date} over 5 columns gives person, key, date, key,
// date.
TEST_F(ImportProfileTest, CaptionsFollowTheMappingAndRepeatTheGroupBehindTheRepetition) {
  const TImportColumn person = Field(184), key = Field(191), date = Field(181);
  const TImportColumn repeat = Field(kImportRepeatEntry);
  const std::string undefined = " (undefiniert)";
  struct Case {
    std::vector<TImportColumn> columns;
    std::vector<std::string> captions;
  } cases[] = {
      {{person, key}, {" " + person.caption, " " + key.caption, undefined, undefined, undefined}},
      {{person, repeat, key, date},
       {" " + person.caption, " " + key.caption, " " + date.caption, " " + key.caption,
        " " + date.caption}},
      // Last in the list the repetition does nothing.
      {{person, key, repeat},
       {" " + person.caption, " " + key.caption, undefined, undefined, undefined}},
      {{}, {undefined, undefined, undefined, undefined, undefined}},
  };
  for (const Case& c : cases) {
    TImportTable table;
    table.SetColCount(5);
    table.SetRowCount(2);
    LayoutImportCaptions(table, c.columns);
    for (int col = 0; col < 5; ++col) {
      EXPECT_EQ(table.Cell(col, 0), c.captions[static_cast<size_t>(col)]) << col;
      if (c.captions[static_cast<size_t>(col)] == undefined) {
        EXPECT_EQ(table.CaptionObject(col), 0);
      }
    }
  }
  // A group of one repeats too: {person, repeat, key} over 4 columns puts key in columns 1, 2 and
  // 3.
  TImportTable table;
  table.SetColCount(4);
  LayoutImportCaptions(table, {person, repeat, key});
  for (int col = 1; col < 4; ++col) EXPECT_EQ(table.CaptionObject(col), key.object);
}

// The fields offered for a class: the link fields the import writes too (the catalogue marks
// them writeonly), never the obsolete ones; "(ignorieren)" after them.
TEST_F(ImportProfileTest, TheFieldListOffersTheLinkFieldsOfTheClass) {
  const struct {
    int cls;
    std::vector<int> offered, left;
  } cases[] = {
      {4, {146, 152, 1001, 158, 159}, {147, 148}},
      {6, {111, 125, 126, 127}, {112, 113}},
      {7, {128, 133, 134}, {}},
      {8, {160, 164}, {}},
      {5, {166, 167, 168, 171}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cls);
    // For each class, every ID in offered must appear in the list, none in left may appear, and
    // the list must end with the ignore entry.
    const std::vector<TImportColumn> columns = ImportStockColumns(c.cls);
    auto has = [&](int id) {
      return std::find(columns.begin(), columns.end(), Field(id)) != columns.end();
    };
    for (int id : c.offered) EXPECT_TRUE(has(id)) << id;
    for (int id : c.left) EXPECT_FALSE(has(id)) << id;
    // ASSERT rather than EXPECT, because back() on an empty vector is undefined.
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns.back(), (TImportColumn{"(ignorieren)", 0}));
  }
}

// The check's summary names the mapped fields the import does not write.
TEST_F(ImportProfileTest, TheCheckSummaryNamesTheFieldsTheImportDoesNotWrite) {
  TTableImportResult r;
  r.ok = true;
  r.rowsDone = 2;
  // With no unused fields the summary has no "Nicht importiert" block at all.
  EXPECT_EQ(ImportCheckSummary(r).find("Nicht importiert"), std::string::npos);
  r.unusedFields = {"verf\xFCgbare Anzahl", "Art der \xDC"
                                            "bergabe"};
  const std::string summary = ImportCheckSummary(r);
  // The block follows a blank line (two CRs) and lists the names in double quotes, separated by ",
  // ".
  EXPECT_NE(summary.find("\r\rNicht importiert (diese Felder schreibt der Import nicht): "
                         "\"verf\xFCgbare Anzahl\", \"Art der \xDC"
                         "bergabe\""),
            std::string::npos)
      << summary;
}

// All five files hold a header and three data rows. Whatever the row end or quoting, the grid must
// get row 0 for captions, row 1 for the header and rows 2 to 4 for data, with cells prefixed by a
// space.
TEST_F(ImportProfileTest, EveryKindOfRowEndGivesOneRowPerLine) {
  const std::vector<std::pair<const char*, std::string>> files = {
      {"lf.csv", "Name;Abt\nAnna;A\nBert;B\nCora;C\n"},
      {"cr.csv", "Name;Abt\rAnna;A\rBert;B\rCora;C"},
      {"crlf.txt", "Name\tAbt\r\nAnna\tA\r\nBert\tB\r\nCora\tC\r\n"},
      {"lfcr.csv", "Name;Abt\n\rAnna;A\n\rBert;B\n\rCora;C\n\r"},
      {"quoted.csv", "Name;Abt\n\"Anna\";\"A\"\nBert;'B'\nCora;C"},
  };
  for (const auto& [name, bytes] : files) {
    WriteAllBytes(dir.File(name), bytes);
    TImportTable table;
    // The last argument is the field mapping. Column 1 gets field 169's caption object, which is
    // checked at the end of the loop.
    ASSERT_TRUE(LoadTableFile(table, dir.File(name), true, true, {Field(166), Field(169)})) << name;
    EXPECT_EQ(table.RowCount(), 5) << name;
    EXPECT_EQ(table.ColCount(), 2) << name;
    // Two fixed rows: the caption row and the header row.
    EXPECT_EQ(table.FixedRows(), 2);
    EXPECT_EQ(table.Cell(0, 1), " Name") << name;
    EXPECT_EQ(table.Cell(0, 3), " Bert") << name;
    EXPECT_EQ(table.Cell(1, 4), " C") << name;
    EXPECT_EQ(table.CaptionObject(1), Field(169).object);
  }
}

TEST_F(ImportProfileTest, ATableThatCannotBeReadLeavesTheLoadedOneAndSaysWhy) {
  TImportTable table;
  WriteAllBytes(dir.File("ok.csv"), "a;b\r\n");
  // First a good table is loaded, so the test can check that the failed loads below leave it in
  // place.
  ASSERT_TRUE(LoadTableFile(table, dir.File("ok.csv"), false, false, {}));
  {
    TScopedRecorder ui;
    // With the third argument false, a failed load is reported to the user as one message naming
    // the file.
    EXPECT_FALSE(LoadTableFile(table, dir.File("gone.csv"), false, false, {}));
    EXPECT_EQ(ui.AllText(), "Die Datei konnte nicht geladen werden.\r" + dir.File("gone.csv"));
  }
  LogFileNames().ErrorLogFile = dir.File("errors.log");
  {
    TScopedRecorder ui;
    // With the third argument true, nothing is shown to the user; the failure goes to the error
    // log set just above.
    EXPECT_FALSE(LoadTableFile(table, dir.File("gone.csv"), true, false, {}));
    EXPECT_TRUE(ui.messages.empty());
  }
  EXPECT_NE(ReadAllBytes(dir.File("errors.log")).find("File could not be loaded:"),
            std::string::npos);
  // The grid still holds the earlier file's cell, so a failed load never clears what was loaded.
  EXPECT_EQ(table.Cell(1, 1), " b");
}

// The unattended run never logs success for a profile that imported nothing.
TEST_F(ImportProfileTest, ProfileRunLogsSuccessOnlyWhenTheTableWasImported) {
  // Both logs are set because the run reports only through them; the loop checks that no UI
  // message appears.
  LogFileNames().ErrorLogFile = dir.File("errors.log");
  LogFileNames().SuccessLogFile = dir.File("ok.log");
  WriteAllBytes(dir.File("persons.csv"), "Name\nAnna\nBert\n");
  int runs = 0;
  bool engineResult = true;
  TImportSettings seen;
  int rowsSeen = 0;
  // The hook replaces the import engine. It counts calls, records the settings and the number of
  // data rows, checks that the run is a real batch run rather than a dry one, and returns whatever
  // engineResult says.
  SetTableImportRunner([&](TImportTable& table, const TImportSettings& s, bool dry, bool batch) {
    ++runs;
    seen = s;
    // Data rows are all rows minus the fixed ones: persons.csv has a header and two names, so 2.
    rowsSeen = table.RowCount() - table.FixedRows();
    EXPECT_FALSE(dry);
    EXPECT_TRUE(batch);
    return engineResult;
  });
  // DataFileName is relative and resolves against the profile's folder, which is why
  // seen.dataFileName equals dir.File("persons.csv").
  const std::string good =
      "DataFileName=persons.csv\r\nContainsColumnHeader=1\r\nPrimaryContentClass=5\r\n"
      "Fields=166;\r\n";
  struct Case {
    const char* name;
    std::string profile;
    bool loggedIn;
    bool engine;
    bool result;
    const char* errorLine;
  } cases[] = {
      {"nologin.ipo", good, false, true, false, "Login missing"},
      {"nofile.ipo", "PrimaryContentClass=5\r\nFields=166;\r\n", true, true, false,
       "Import failed"},
      {"class.ipo", "DataFileName=persons.csv\r\nPrimaryContentClass=99\r\nFields=166;\r\n", true,
       true, false, "Import failed"},
      {"noclass.ipo", "DataFileName=persons.csv\r\nFields=166;\r\n", true, true, false,
       "Import failed"},
      {"table.ipo", "DataFileName=gone.csv\r\nPrimaryContentClass=5\r\n", true, true, false,
       "File could not be loaded:"},
      {"engine.ipo", good, true, false, false, "Import failed"},
      {"good.ipo", good, true, true, true, nullptr},
  };
  for (const Case& c : cases) {
    WriteAllBytes(dir.File(c.name), c.profile);
    // Both logs are emptied before every case, so each search sees only lines from that case.
    WriteAllBytes(dir.File("errors.log"), "");
    WriteAllBytes(dir.File("ok.log"), "");
    // Session state and the engine's answer are set per case. runs is reset so the count shows
    // whether this case reached the engine.
    Session().LoggedIn = c.loggedIn;
    engineResult = c.engine;
    runs = 0;
    TScopedRecorder ui;
    EXPECT_EQ(RunProfileImport(dir.File(c.name), true), c.result) << c.name;
    EXPECT_TRUE(ui.messages.empty()) << c.name;
    const std::string errors = ReadAllBytes(dir.File("errors.log"));
    const std::string ok = ReadAllBytes(dir.File("ok.log"));
    if (c.result) {
      EXPECT_NE(ok.find("Import successful"), std::string::npos) << c.name;
      EXPECT_EQ(errors, "") << c.name;
    } else {
      EXPECT_EQ(ok.find("Import successful"), std::string::npos) << c.name;
      EXPECT_NE(errors.find(c.errorLine), std::string::npos) << c.name << errors;
    }
    // Only the engine case and the good case get past every earlier check, so only they call the
    // runner, once each.
    const bool engineReached = std::string(c.name) == "engine.ipo" || c.result;
    EXPECT_EQ(runs, engineReached ? 1 : 0) << c.name;
  }
  EXPECT_EQ(seen.contentClass, 5);
  EXPECT_EQ(seen.dataFileName, dir.File("persons.csv"));
  EXPECT_EQ(seen.dateFormat, "MM.DD.YYYY") << "the second format unless the profile names one";
  // The values seen by the runner come from the last call, which is the good case.
  EXPECT_EQ(rowsSeen, 2);
}

}  // namespace

// A file whose one line holds a vast number of separators (a broken export, or a hostile
// file) must not make a grid of every row times that many columns: it is refused as a file
// that could not be loaded, and the loaded table stays.
TEST_F(ImportProfileTest, ATableTooLargeForTheGridIsRefusedAndTheLoadedOneStays) {
  TImportTable table;
  WriteAllBytes(dir.File("ok.csv"), "a;b\r\n");
  // The good table loaded first must still be in the grid after the refusal.
  ASSERT_TRUE(LoadTableFile(table, dir.File("ok.csv"), false, false, {}));
  // One row of 400000 separators followed by 100000 one-cell rows would need a grid of about
  // 400001 columns by 100002 rows.
  std::string bytes(400000, ';');
  bytes += "\r\n";
  for (int i = 0; i < 100000; ++i) bytes += "x\r\n";
  WriteAllBytes(dir.File("wide.csv"), bytes);
  TScopedRecorder ui;
  // The refusal is reported exactly like a file that could not be read.
  EXPECT_FALSE(LoadTableFile(table, dir.File("wide.csv"), false, false, {}));
  EXPECT_EQ(ui.AllText(), "Die Datei konnte nicht geladen werden.\r" + dir.File("wide.csv"));
  EXPECT_EQ(table.Cell(1, 1), " b");
}

// The shipped language file ("System/Tessaro.lng") holds an English entry for every German
// text the program shows: every message table, every caption a window translates, every text
// the code translates by its German wording. The sources are read to find the tables and the
// windows, so a new one that the lists below do not know fails here by its name.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "app/BackupRequesterUnit.h"
#include "app/BackupUnit.h"
#include "app/FrameLoginUnit.h"
#include "app/GlueStateUnit.h"
#include "app/LoginTestSupport.h"
#include "app/LoginUnit.h"
#include "app/MainFormUnit.h"
#include "app/SigFormUnit.h"
#include "app/TessaroMain.h"
#include "app/TextSettingsUnit.h"
#include "app/Unit1.h"
#include "basic/Cp1252.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "data/ChangeLogRowsUnit.h"
#include "data/FieldCatalogueUnit.h"
#include "data/HistoryTableUnit.h"
#include "data/HistoryUnit.h"
#include "data/HolderUnit.h"
#include "data/IniUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TransferUnit.h"
#include "data/UnitTR100.h"
#include "data/UserRights.h"
#include "import/ExcelReadUnit.h"
#include "import/ImportDoorsUnit.h"
#include "import/ImportKeysUnit.h"
#include "import/ImportKwdUnit.h"
#include "import/widgets/BookingForm.h"
#include "import/widgets/ConcatCellsForm.h"
#include "import/widgets/FixedImportForm.h"
#include "import/ImportEngineUnit.h"
#include "import/ImportProfileUnit.h"
#include "import/widgets/ImportUnit.h"
#include "import/ImportPlanDefUnit.h"
#include "import/ImportPlanUnit.h"
#include "import/ImportXmlUnit.h"
#include "import/widgets/ImportPlanFormUnit.h"
#include "loader/LoaderUnit.h"
#include "output/CsvOrExcelUnit.h"
#include "output/PrintPreviewUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintUnit.h"
#include "output/RtfEditorUnit.h"
#include "output/WordDocumentUnit.h"
#include "program/ProgramRoot.h"
#include "program/ProgramWindowsSupport.h"
#include "data/TransferRulesUnit.h"
#include "output/MailUnit.h"
#include "views/AuthorisationsFormUnit.h"
#include "views/ContactUnit.h"
#include "views/DBExportUnit.h"
#include "views/FrameCabinetUnit.h"
#include "views/FrameCylsUnit.h"
#include "views/FrameGroupsUnit.h"
#include "views/PinningFormUnit.h"
#include "views/DemoDataUnit.h"
#include "views/MemFormUnit.h"
#include "views/NaviUnit.h"
#include "views/RelationsUnit.h"
#include "views/RenameUnit.h"
#include "views/TourUnit.h"
#include "views/KsToolFormUnit.h"
#include "views/SpecialDeleteUnit.h"
#include "views/ListExportUnit.h"
#include "views/SettingsUnit.h"
#include "views/CabInFrameUnit.h"
#include "views/CategFormUnit.h"
#include "views/FloorPlanUnit.h"
#include "views/FrameBuildings2Unit.h"
#include "views/FrameDoorsUnit.h"
#include "views/FrameKeysUnit.h"
#include "views/ChangeLogUnit.h"
#include "views/PlanUnit.h"
#include "views/FindFormUnit.h"
#include "views/FrameLimitsUnit.h"
#include "views/FramePersons2Unit.h"
#include "views/FrameUsersUnit.h"
#include "views/KeyBoxUnit.h"
#include "views/SplitUnit.h"

namespace {

namespace fs = std::filesystem;

// The program's sources and the start-up loader's, which speaks the program's language; the
// installer is a program of its own that does not read this file.
std::vector<fs::path> ProgramSources() {
  // The sources sit in "src" beside the resource folder; a resource folder "<root>/resources"
  // gives "<root>/src".
  const fs::path root = fs::path(TESSARO_RESOURCE_DIR).parent_path() / "src";
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Only regular ".cpp" files are read, so a table accessor or a TranslateForm(this) written in
    // a header is never found by the scans below.
    if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
    const std::string rel = fs::relative(entry.path(), root).generic_string();
    // rfind with position 0 is a prefix test: "setup/Main.cpp" is skipped, while
    // "app/setup/Main.cpp" is kept.
    if (rel.rfind("setup/", 0) == 0) continue;
    files.push_back(entry.path());
  }
  // Directory iteration has no fixed order; sorting makes the scans, and so the order of names in
  // failure messages, the same on every run.
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadAll(const fs::path& file) {
  // Binary mode hands the bytes over unchanged, with no newline translation, so the regexes and
  // Unescape see the literals' bytes as written.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The functions that make a message table (those whose body calls NewMLStringList), by
// name; a table made elsewhere is named by its file.
std::set<std::string> TableAccessorsInSources() {
  // Matches a definition such as "TMLStringList* CoreTexts() {" and captures "CoreTexts"; a
  // declaration ending in ";" or a function with parameters does not match.
  const std::regex accessor(R"(TMLStringList\*\s+(\w+)\(\)\s*\{)");
  std::set<std::string> names;
  for (const fs::path& file : ProgramSources()) {
    // MultiLingua.cpp is left out, so its own uses of NewMLStringList() never add a name.
    if (file.filename() == "MultiLingua.cpp") continue;
    const std::string text = ReadAll(file);
    // Each call counts on its own; searching again from call + 1 moves past the one just found.
    for (size_t call = text.find("NewMLStringList()"); call != std::string::npos;
         call = text.find("NewMLStringList()", call + 1)) {
      // This sentence matches no key of KnownTables, so a call met before any accessor definition
      // in its file is reported by NotListed.
      std::string name = "a table outside an accessor in " + file.filename().string();
      const std::string before = text.substr(0, call);
      // The last accessor definition that starts before the call wins, so a call inside
      // CoreTexts() yields "CoreTexts".
      for (std::sregex_iterator it(before.begin(), before.end(), accessor), end; it != end; ++it)
        name = (*it)[1].str();
      // A set, so several calls credited to one accessor give one name.
      names.insert(name);
    }
  }
  return names;
}

// The bytes of a C++ string literal's body (escapes as the compiler reads them).
std::string Unescape(const std::string& body) {
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    // A plain byte, or a backslash that ends the body, is copied as it is.
    if (body[i] != '\\' || i + 1 == body.size()) {
      out += body[i];
      continue;
    }
    const char c = body[++i];
    // "\x" takes every hex digit that follows, and the cast keeps the low eight bits of the value.
    if (c == 'x') {
      int value = 0;
      while (i + 1 < body.size() && std::isxdigit(static_cast<unsigned char>(body[i + 1])))
        value = value * 16 + std::stoi(std::string(1, body[++i]), nullptr, 16);
      out += static_cast<char>(value);
    } else {
      // Other escapes give the character itself, so "\"" yields '"' and "\\" yields '\'.
      out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
  }
  return out;
}

// True when the shipped file gives `text` (a German text as the program looks it up) an
// English text; a text without letters needs none.
bool HasEnglish(const tMLSystem& ml, const std::u16string& text) {
  // A text such as "%1" or "---" has no letter and passes without a lookup.
  if (!HasLetter(text)) return true;
  int grade = mlgNone;
  // TranslateText reports how well the text matched through grade; a grade of at least mlgNoCase
  // counts as having English.
  ml.TranslateText(text, "DE", "EN", grade);
  return grade >= mlgNoCase;
}

// Texts are turned into CP1252 bytes for the failure messages.
std::string Shown(const std::u16string& text) { return Utf16ToCp1252(text); }

// The German texts without an English entry, each once, in the order met.
class TMissing {
 public:
  // Holds only a reference, so the tMLSystem must outlive this object.
  explicit TMissing(const tMLSystem& ml) : ml_(ml) {}
  void Check(const std::string& where, const std::u16string& text) {
    // HasEnglish is tested first, so seen_ only collects missing texts; a missing text met again
    // is listed once, under the place where it was first found.
    if (HasEnglish(ml_, text) || !seen_.insert(text).second) return;
    // Each entry starts a new indented line, e.g. "\n  CoreTexts: \"Datei\"", so a failure message
    // shows one text per line.
    list_ += "\n  " + where + ": \"" + Shown(text) + "\"";
  }
  void Check(const std::string& where, const std::string& text) {
    // A narrow text is read as CP1252 and converted to UTF-16 before the same check.
    Check(where, Cp1252ToUtf16(text));
  }
  const std::string& List() const { return list_; }

 private:
  const tMLSystem& ml_;
  std::set<std::u16string> seen_;
  std::string list_;
};

// The names found in the sources that a test's list lacks, one line each.
template <class TList>
std::string NotListed(const std::set<std::string>& inSources, const TList& list) {
  std::string names;
  // Walks the source names in sorted order; the empty result when every name is listed is what the
  // tests compare with "".
  for (const std::string& name : inSources)
    if (list.count(name) == 0) names += "\n  " + name;
  return names;
}

// Every message table of the program, by the accessor that makes it.
const std::map<std::string, std::function<const TMLStringList*()>>& KnownTables() {
  // Built once, on the first call; the keys must equal the names TableAccessorsInSources captures,
  // as NotListed compares them as plain strings.
  static const std::map<std::string, std::function<const TMLStringList*()>> tables = {
      {"AuthorisationsTexts", AuthorisationsTexts},
      {"ImportKeysTexts", ImportKeysTexts},
      {"ImportDoorsTexts", ImportDoorsTexts},
      {"ImportKwdTexts", ImportKwdTexts},
      {"BookingTexts", BookingTexts},
      {"CabInFrameTexts", CabInFrameTexts},
      {"TourTexts", TourTexts},
      {"DefectCylTexts", DefectCylTexts},
      {"FrameCabinetTexts", FrameCabinetTexts},
      {"FrameCylsTexts", FrameCylsTexts},
      {"FrameGroupsTexts", FrameGroupsTexts},
      {"CabinetToolTexts", CabinetToolTexts},
      {"KsToolTexts", KsToolTexts},
      {"SpecialDeleteTexts", SpecialDeleteTexts},
      {"DBExportTexts", DBExportTexts},
      {"DirSelTexts", DirSelTexts},
      {"KeySystemsTexts", KeySystemsTexts},
      {"ListExportTexts", ListExportTexts},
      {"LoaderTexts", LoaderTexts},
      {"MailTexts", MailTexts},
      {"MandantTexts", MandantTexts},
      {"SettingsTexts", SettingsTexts},
      {"FloorPlanTexts", FloorPlanTexts},
      {"FrameBuildingsTexts", FrameBuildingsTexts},
      {"FrameDoorsTexts", FrameDoorsTexts},
      {"FrameKeysTexts", FrameKeysTexts},
      {"FrameTransferTexts", FrameTransferTexts},
      {"ImportEngineTexts", ImportEngineTexts},
      {"ImportPlanDefTexts", ImportPlanDefTexts},
      {"ImportPlanTexts", ImportPlanTexts},
      {"ImportPlanFormTexts", ImportPlanFormTexts},
      {"ImportXmlTexts", ImportXmlTexts},
      {"BackupFrameTexts", BackupFrameTexts},
      {"BackupMainTexts", BackupMainTexts},
      {"BackupQuestionTexts", BackupQuestionTexts},
      {"CatalogueTexts", CatalogueTexts},
      {"ChangeLogTexts", ChangeLogTexts},
      {"CoreTexts", CoreTexts},
      {"CsvOrExcelTexts", CsvOrExcelTexts},
      {"ExcelReadTexts", ExcelReadTexts},
      {"ImportTexts", ImportTexts},
      {"FrameHistoryTexts", FrameHistoryTexts},
      {"FrameLimitsTexts", FrameLimitsTexts},
      {"FrameLoginTexts", FrameLoginTexts},
      {"FramePersonsTexts", FramePersonsTexts},
      {"FrameUsersTexts", FrameUsersTexts},
      {"FristEdTexts", FristEdTexts},
      {"HistoryTexts", HistoryTexts},
      {"InventoryTexts", InventoryTexts},
      {"KeyBoxTexts", KeyBoxTexts},
      {"IniUnitTexts", IniUnitTexts},
      {"LogFilesTexts", LogFilesTexts},
      {"LoginTexts", LoginTexts},
      {"MainFormTexts", MainFormTexts},
      {"MsgDlgTexts", MsgDlgTexts},
      {"MultiItemsDBTable", MultiItemsDBTable},
      {"PlanTexts", PlanTexts},
      {"PrintPreviewTexts", PrintPreviewTexts},
      {"PrintSelectTexts", PrintSelectTexts},
      {"PrintUnitTexts", PrintUnitTexts},
      {"RightTexts", RightTexts},
      {"RtfEditorTexts", RtfEditorTexts},
      {"SplitFormTexts", SplitFormTexts},
      {"SplitRebookTexts", SplitRebookTexts},
      {"TessaroMainTexts", TessaroMainTexts},
      {"TextSettingsTexts", TextSettingsTexts},
      {"TransferTexts", TransferTexts},
      {"WinTexts", WinTexts},
      {"WordDocumentTexts", WordDocumentTexts},
  };
  return tables;
}

TEST(LanguageFile, EveryMessageTableHasItsEnglish) {
  TShippedLanguage shipped;
  const std::set<std::string> inSources = TableAccessorsInSources();
  // A wrong source folder would find nothing and let NotListed pass on an empty set; the floor of
  // 30 names catches that.
  EXPECT_GE(inSources.size(), 30u) << "the sources were not found";
  EXPECT_EQ(NotListed(inSources, KnownTables()), "")
      << "message tables not checked: add their accessors to KnownTables";

  // Every accessor is called before MLStringLists() is walked; a null table stops the test and
  // names its accessor.
  for (const auto& [name, make] : KnownTables()) ASSERT_NE(make(), nullptr) << name;
  TMissing missing(shipped.ml);
  // Entries whose Number is zero or less are not checked; a missing text is reported under its
  // table's UnitName.
  for (const TMLStringList* table : MLStringLists())
    for (int i = 0; i < table->Count(); ++i)
      if (table->Number(i) > 0) missing.Check(table->UnitName(), table->Text(i));
  EXPECT_EQ(missing.List(), "") << "German texts without an English entry";
}

TEST(LanguageFile, EveryTextTranslatedByItsWordingHasItsEnglish) {
  TShippedLanguage shipped;
  // MLTranslate("...") and MLTranslateW(u"...") with the German text written in place.
  const std::regex call(R"re(MLTranslateW?\(\s*u?((?:"(?:[^"\\\n]|\\.)*"\s*)+)\))re");
  // Picks each literal's body out of the captured run; "\\." takes an escape as a pair, so an
  // escaped quote does not end the body.
  const std::regex piece(R"re("((?:[^"\\\n]|\\.)*)")re");
  TMissing missing(shipped.ml);
  int found = 0;
  for (const fs::path& file : ProgramSources()) {
    const std::string text = ReadAll(file);
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
      const std::string literals = (*it)[1].str();
      std::string german;
      // Adjacent literals are joined as the compiler joins them: "Schl\xFC" "ssel" gives "Schl",
      // the byte 0xFC, then "ssel".
      for (std::sregex_iterator p(literals.begin(), literals.end(), piece); p != end; ++p)
        german += Unescape((*p)[1].str());
      ++found;
      // The German bytes go through the CP1252 overload and are reported under the file's name.
      missing.Check(file.filename().string(), german);
    }
  }
  // At least one match shows the regex still fits the way the calls are written.
  EXPECT_GT(found, 0);
  EXPECT_EQ(missing.List(), "") << "German texts without an English entry";
}

// The captions of the field catalogue ("System/Fields.csv"), which the lists of fields, the
// relations table and the change log show in the user's language.
TEST(LanguageFile, EveryCaptionOfTheFieldCatalogueHasItsEnglish) {
  TShippedLanguage shipped;
  // The catalogue is reset before loading and again afterwards, so this test neither finds nor
  // leaves a loaded catalogue.
  ResetFieldCatalogue();
  ASSERT_TRUE(LoadFieldCatalogue(false, std::string(TESSARO_RESOURCE_DIR) + "/System/Fields.csv"));
  TMissing missing(shipped.ml);
  for (const TFieldEntry& entry : FieldCatalogue()) missing.Check("Fields.csv", entry.name);
  ResetFieldCatalogue();
  EXPECT_EQ(missing.List(), "") << "German captions without an English entry";
}

// The classes whose constructor translates the window.
std::set<std::string> TranslatingClasses() {
  // Matches a constructor definition at the start of a line, e.g. "\nTFoo::TFoo("; the
  // backreference demands the same name twice, so "TFoo::Bar(" does not match.
  const std::regex constructor(R"(\n(T\w+)::\1\()");
  std::set<std::string> classes;
  for (const fs::path& file : ProgramSources()) {
    const std::string text = ReadAll(file);
    std::string current;
    size_t pos = 0;
    // The loop has no condition; each turn first settles the span that ended at this match, then
    // starts a new one.
    for (std::sregex_iterator it(text.begin(), text.end(), constructor), end;; ++it) {
      // At the end the last span reaches the end of the file.
      const size_t next = it == end ? text.size() : static_cast<size_t>(it->position());
      // A span runs from one constructor to the next, so a TranslateForm(this) in any code between
      // them credits the earlier constructor's class; text before the first constructor has no
      // class and is ignored.
      if (!current.empty() &&
          text.substr(pos, next - pos).find("TranslateForm(this)") != std::string::npos)
        classes.insert(current);
      if (it == end) break;
      current = (*it)[1].str();
      pos = next;
    }
  }
  return classes;
}

TEST(LanguageFile, EveryCaptionOfTheWindowsHasItsEnglish) {
  TShippedLanguage shipped;
  const std::set<std::string> classes = TranslatingClasses();
  // As with the tables, at least 15 classes show the sources were really read.
  EXPECT_GE(classes.size(), 15u) << "the sources were not found";
  EXPECT_EQ(NotListed(classes, KnownForms()), "") << "windows not checked: add them to KnownForms";

  TMissing missing(shipped.ml);
  {
    TLoggedInWindow window;
    for (const std::u16string& text : FormSourceTexts(window.form.get()))
      missing.Check("TTessaroForm", text);
  }
  for (const auto& [name, make] : KnownForms()) {
    // An entry without a maker satisfies NotListed, but no window is built or checked for it.
    if (!make) continue;
    // Each window lives only for its turn and is destroyed before the next is made.
    std::unique_ptr<QWidget> form = make();
    for (const std::u16string& text : FormSourceTexts(form.get())) missing.Check(name, text);
  }
  EXPECT_EQ(missing.List(), "") << "German captions without an English entry";
}

// An English text keeps the German one's place holders, line breaks, runs of blanks and list
// items.
TEST(LanguageFile, EnglishKeepsPlaceHoldersAndLineBreaks) {
  TShippedLanguage shipped;
  const int de = shipped.ml.LanguageIndex("DE");
  const int en = shipped.ml.LanguageIndex("EN");
  // A negative index means the file has no such language.
  ASSERT_GE(de, 0);
  ASSERT_GE(en, 0);
  // A multiset, so counts matter but order does not: "%1 von %2" and "%2 of %1" agree, while
  // dropping "%2" fails.
  auto marks = [](const std::u16string& text) {
    std::multiset<std::u16string> found;
    // The loop stops one short of the end because each test reads text[i + 1]; compare with fewer
    // than four characters left never matches.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
      if (text[i] == u'%' && text[i + 1] >= u'1' && text[i + 1] <= u'9')
        found.insert(text.substr(i, 2));
      if (text.compare(i, 4, u"#13#") == 0) found.insert(u"#13#");
      // "<br>" and "<BR>" count as one mark; "<Br>" is not counted.
      if (text.compare(i, 4, u"<br>") == 0 || text.compare(i, 4, u"<BR>") == 0)
        found.insert(u"<br>");
      // A run of blanks lines up columns; its length may differ.
      if (text[i] == u' ' && text[i + 1] == u' ' && (i == 0 || text[i - 1] != u' '))
        found.insert(u"  ");
    }
    // The items of a list the program picks by position.
    for (char16_t c : text)
      if (c == u';') found.insert(u";");
    return found;
  };
  std::string wrong;
  for (const tMLGroup& g : shipped.ml.Entries()) {
    const std::u16string& german = g.Text(de);
    const std::u16string& english = g.Text(en);
    // An entry without both texts has no pair to compare.
    if (german.empty() || english.empty()) continue;
    if (marks(german) != marks(english)) wrong += "\n  " + Shown(german);
  }
  EXPECT_EQ(wrong, "");
}

// With the shipped file beside it, the language menu offers German and English, and choosing
// English turns the window's menus, pages and the texts the code keeps (holder kinds) into
// English; German brings them back.
TEST(LanguageFile, TheLanguageMenuSwitchesTheWindowBetweenGermanAndEnglish) {
  TShippedLanguage shipped;
  TLoggedInWindow window;
  TTessaroForm& form = *window.form;
  QMenu* languages = form.Language1;
  ASSERT_NE(languages, nullptr);
  std::vector<std::string> offered;
  QAction* english = nullptr;
  QAction* german = nullptr;
  for (QAction* a : languages->actions()) {
    offered.push_back(FromQString(a->text()));
    // Actions are found by their visible text; the exact list below fails on a third language or
    // another order.
    if (a->text() == "English") english = a;
    if (a->text() == "Deutsch (German)") german = a;
  }
  EXPECT_EQ(offered, (std::vector<std::string>{"Deutsch (German)", "English"}));
  ASSERT_NE(english, nullptr);
  ASSERT_NE(german, nullptr);

  auto menuTitles = [&form] {
    std::vector<std::string> titles;
    for (QAction* a : form.MainMenu1->actions()) titles.push_back(FromQString(a->text()));
    return titles;
  };
  const std::vector<std::string> germanTitles = menuTitles();
  ASSERT_FALSE(germanTitles.empty());
  EXPECT_EQ(germanTitles[0], "Datei");
  // HolderKindNames is read outside the window, so it shows whether texts kept by the code also
  // follow the switch.
  EXPECT_EQ(HolderKindNames()[okUnknown], "unbekannt");

  // trigger() runs the action as a click would, before the checks below.
  english->trigger();
  EXPECT_EQ(shipped.ml.CurrentLanguage(), "EN");
  EXPECT_EQ(NotYetIn(shipped.ml, &form, "DE", "EN"), "") << "shown in German after the switch";
  EXPECT_EQ(menuTitles()[0], "File");
  EXPECT_EQ(form.PageControl->tabText(pgKeys), "Keys");
  EXPECT_EQ(form.PageControl->tabText(pgDoors), "Doors");
  EXPECT_EQ(HolderKindNames()[okUnknown], "unknown");
  // The chosen language's action is checked in the menu.
  EXPECT_TRUE(english->isChecked());

  german->trigger();
  EXPECT_EQ(shipped.ml.CurrentLanguage(), "DE");
  EXPECT_EQ(NotYetIn(shipped.ml, &form, "EN", "DE"), "") << "shown in English after the switch";
  // Switching back must restore the titles read before the first switch, entry by entry.
  EXPECT_EQ(menuTitles(), germanTitles);
  EXPECT_EQ(form.PageControl->tabText(pgKeys), ToQString("Schl\xFC"
                                                         "ssel"));
  EXPECT_EQ(HolderKindNames()[okUnknown], "unbekannt");
}

}  // namespace

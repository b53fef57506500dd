// The unattended run of a profile through the real row engine on a small store.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "basic/DateClock.h"
#include "data/FieldCatalogueUnit.h"
#include "data/HistoryUnit.h"
#include "data/ItemList.h"
#include "data/MandantUnit.h"
#include "data/MiniDBTestSupport.h"
#include "data/StockUnit.h"
#include "data/StoreWriteUnit.h"
#include "data/UnitTR100.h"
#include "data/UserRights.h"
#include "import/ImportProfileUnit.h"
#include "import/ImportTable.h"

namespace {

// Fixture with station A in a temporary folder holding three persons and the key S1, which is
// linked to Carl. SetUp loads the field catalogue, marks the session as logged in, and points the
// error log, the success log and the data root into the folder; TearDown puts these shared
// settings back, so that later tests do not inherit them.
struct ImportProfileRun : ::testing::Test {
  TUtcZone zone;
  TTempDir dir;
  TScopedRecorder ui;
  TStation a{"A"};
  THistory history{&a.registry};
  THistoryScope historyScope{history};
  int32_t anna = 0, bert = 0, carl = 0, key = 0;

  void SetUp() override {
    // Cleared first, so that no catalogue loaded by an earlier test stays in place.
    ResetFieldCatalogue();
    ASSERT_TRUE(
        LoadFieldCatalogue(false, std::string(TESSARO_RESOURCE_DIR) + "/System/Fields.csv"));
    ASSERT_TRUE(a.Open(dir));
    history.SetFolder(dir.Dir());
    anna = a->NewNamedRecord(icPerson, "Muster, Anna", "");
    bert = a->NewNamedRecord(icPerson, "Beispiel, Bert", "");
    carl = a->NewNamedRecord(icPerson, "Halter, Carl", "");
    key = a->NewNamedRecord(icKey, "S1", "");
    // Carl holds the key, which is what keeps him in the removal test.
    a->AddLinkBoth(key, carl, icPerson, icKey);
    ASSERT_TRUE(a->Commit());
    SessionReads(*a.db);
    Session().LoggedIn = true;
    LogFileNames().ErrorLogFile = dir.File("errors.log");
    LogFileNames().SuccessLogFile = dir.File("ok.log");
    // The import journal goes into the client's data folder.
    oldRoot = MandantState().DataRoot;
    MandantState().DataRoot = dir.Dir();
  }
  std::string oldRoot;
  void TearDown() override {
    MandantState().DataRoot = oldRoot;
    Session().LoggedIn = false;
    ResetSession();
    LogFileNames().ErrorLogFile.clear();
    LogFileNames().SuccessLogFile.clear();
    ResetFieldCatalogue();
  }
  // Each valid person's name is followed by "|", so a search for "Name|" matches a whole name and
  // not just its start.
  std::string Names() {
    TItemList persons;
    a->ListClassValid(icPerson, persons);
    std::string out;
    for (int32_t i = 0; i < persons.Count(); ++i)
      out += a->ReadLineField(persons.Get(i), fkName) + "|";
    return out;
  }
};

// A file whose rows end in LF only still lists every person: the run removes only the
// person it does not list, and keeps the one who holds a key.
TEST_F(ImportProfileRun, RemovingUnlistedPersonsFromAnLfOnlyFileKeepsTheListedOnes) {
  WriteAllBytes(dir.File("staff.csv"), "Name;Abt\nMuster, Anna;Einkauf\nNeu, Nora;Lager\n");
  WriteAllBytes(dir.File("staff.ipo"),
                "DataFileName=staff.csv\r\nContainsColumnHeader=1\r\nDateFormat=DD.MM.YYYY\r\n"
                "PrimaryContentClass=5\r\nRemoveUnlistedPersons=1\r\nKeySystemID=0\r\n"
                "BuildingID=0\r\nFields=166;169;\r\n");
  // On failure, the error log is streamed into the assertion message to show why.
  ASSERT_TRUE(RunProfileImport(dir.File("staff.ipo"), true))
      << ReadAllBytes(dir.File("errors.log"));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_NE(ReadAllBytes(dir.File("ok.log")).find("Import successful"), std::string::npos);
  EXPECT_EQ(ReadAllBytes(dir.File("errors.log")), "");
  EXPECT_TRUE(a->IsValid(anna));
  EXPECT_FALSE(a->IsValid(bert));
  EXPECT_TRUE(a->IsValid(carl)) << "a person holding a key stays";
  // The second mapped column was written into Anna's "Abt" field.
  EXPECT_EQ(a->ReadLineField(anna, "Abt"), "Einkauf");
  EXPECT_NE(Names().find("Neu, Nora|"), std::string::npos) << Names();
  // The journal folder is created under the data root that SetUp set.
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("ImportJournal"))) << "the run's journal";
}

// Unattended, nobody sees a check: a mapped field the import does not write is logged.
TEST_F(ImportProfileRun, AFieldTheImportDoesNotWriteIsLogged) {
  WriteAllBytes(dir.File("keys.csv"), "S1;4\r\n");
  WriteAllBytes(dir.File("keys.ipo"),
                "DataFileName=keys.csv\r\nContainsColumnHeader=0\r\nPrimaryContentClass=4\r\n"
                "Fields=146;1001;\r\n");
  ASSERT_TRUE(RunProfileImport(dir.File("keys.ipo"), true)) << ReadAllBytes(dir.File("errors.log"));
  EXPECT_TRUE(ui.messages.empty());
  const std::string errors = ReadAllBytes(dir.File("errors.log"));
  EXPECT_NE(errors.find("Fields not imported"), std::string::npos) << errors;
  EXPECT_NE(errors.find("\"verf\xFCgbare Anzahl\""), std::string::npos) << errors;
  EXPECT_NE(ReadAllBytes(dir.File("ok.log")).find("Import successful"), std::string::npos);
  // That column's value "4" did not reach the key's stock.
  EXPECT_EQ(a->ReadLineField(key, fkStock), "");
}

TEST_F(ImportProfileRun, ABadRowFailsTheRunAndTheStoreStaysAsItWas) {
  const std::string before = ReadAllBytes(dir.File("Data.ada"));
  WriteAllBytes(dir.File("keys.csv"), "S9;Unbekannt\r\n");
  // A key row whose locking system does not exist.
  WriteAllBytes(dir.File("keys.ipo"),
                "DataFileName=keys.csv\r\nContainsColumnHeader=0\r\nPrimaryContentClass=15\r\n"
                "Fields=191;195;\r\n");
  // The profile run reports failure with the store untouched.
  EXPECT_FALSE(RunProfileImport(dir.File("keys.ipo"), true));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_NE(ReadAllBytes(dir.File("errors.log")).find("Import failed"), std::string::npos);
  EXPECT_EQ(ReadAllBytes(dir.File("ok.log")), "");
  EXPECT_EQ(ReadAllBytes(dir.File("Data.ada")), before);
}

// Unattended, nobody sees the dialog's message: the error log names the failing row and
// why it failed, and a table without rows (an empty file, a header alone) is no success.
// The store stays as it was.
TEST_F(ImportProfileRun, TheLogNamesTheFailingRowAndATableWithoutRows) {
  {
    // Five pieces, three of them out.
    TStoreWrite w(*a.db, {key});
    ASSERT_TRUE(w.Ok());
    a->SetField(key, fkTotal, "5");
    a->SetField(key, fkStock, "2");
    ASSERT_TRUE(w.Commit());
  }
  const std::string before = ReadAllBytes(dir.File("Data.ada"));
  WriteAllBytes(dir.File("keys.ipo"),
                "DataFileName=keys.csv\r\nContainsColumnHeader=1\r\nPrimaryContentClass=4\r\n"
                "Fields=146;152;\r\n");
  const struct {
    const char* what;
    const char* table;
    std::string said;
  } cases[] = {
      {"a total below the pieces out", "Name;Gesamt\r\nS2;4\r\nS1;2\r\n",
       "Fehler in Zeile 3: Die Gesamtanzahl \"2\" ist kleiner als die Zahl der Exemplare, die "
       "nicht verf\xFCgbar sind (ausgegeben, verloren, defekt): 3"},
      {"a total that is no count", "Name;Gesamt\r\nS1;zwei\r\n",
       "Fehler in Zeile 2: Die Gesamtanzahl \"zwei\" ist keine g\xFCltige Anzahl."},
      {"an empty file", "", "no rows in " + dir.File("keys.csv")},
      {"the header alone", "Name;Gesamt\r\n", "no rows in " + dir.File("keys.csv")},
      {"blank rows", "Name;Gesamt\r\n;\r\n \r\n", "no rows in " + dir.File("keys.csv")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAllBytes(dir.File("keys.csv"), c.table);
    // Both logs are emptied before each case, so the searches and the empty check see only this
    // run.
    WriteAllBytes(dir.File("errors.log"), "");
    WriteAllBytes(dir.File("ok.log"), "");
    EXPECT_FALSE(RunProfileImport(dir.File("keys.ipo"), true));
    EXPECT_TRUE(ui.messages.empty()) << ui.AllText();
    const std::string errors = ReadAllBytes(dir.File("errors.log"));
    EXPECT_NE(errors.find("Import failed"), std::string::npos) << errors;
    // The message is prefixed with the profile's path and ": ".
    EXPECT_NE(errors.find(dir.File("keys.ipo") + ": " + c.said), std::string::npos) << errors;
    EXPECT_EQ(ReadAllBytes(dir.File("ok.log")), "");
    EXPECT_EQ(ReadAllBytes(dir.File("Data.ada")), before);
  }
}

TEST_F(ImportProfileRun, ACancelledRunSavesNothing) {
  const std::string before = ReadAllBytes(dir.File("Data.ada"));
  WriteAllBytes(dir.File("staff.csv"), "Neu, Nora\r\nNeu, Olaf\r\n");
  TImportSettings settings;
  settings.contentClass = icPerson;
  settings.headlines = false;
  settings.columns = ImportColumnsOfFields("166;");
  TImportTable table;
  ASSERT_TRUE(LoadTableFile(table, dir.File("staff.csv"), true, false, settings.columns));
  int calls = 0;
  EXPECT_FALSE(RunImportEngine(table, settings, false, true, [&](int64_t, int64_t total) {
    EXPECT_EQ(total, 2);
    // Returns true for the first row and false for the second, which cancels the run.
    return ++calls < 2;  // cancelled at the second row
  }));
  EXPECT_GE(calls, 2);
  EXPECT_TRUE(LastImportResult().cancelled);
  EXPECT_EQ(ReadAllBytes(dir.File("Data.ada")), before);
  // Not even the row processed before the cancel was saved.
  EXPECT_EQ(Names().find("Neu,"), std::string::npos) << Names();
}

}  // namespace

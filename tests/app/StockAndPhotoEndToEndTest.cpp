// The minimum stock of keys and a person's photo as a hand meets them, in processes of their
// own (tests/automation/MinStockScenario.h, PhotoMenuScenario.h): the client chosen by a
// double click, the login typed, then only clicks and keys. The minimum stock ticked in the
// settings shows its field, warns at an issue and filters the stock list, after a new login,
// after a restart and on a second station too; a photo is added, replaced and removed
// through its menu, and every file dialog opens in the home folder, the folder last used or
// the folder named for it, never in the folder the program was started from.
// TESSARO_AUTOMATION_SHOTS (a folder): a picture of each step.
#include <filesystem>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include "AutomatedRunSupport.h"
#include "LoginTestSupport.h"
#include "data/BinDatabase.h"
#include "data/IniUnit.h"
#include "data/StockUnit.h"

namespace {

// The client "Acme GmbH" with the user Anna, who sees every page and prints without asking,
// the person "Erika Muster" and the key "Tor" with two pieces, both in stock.
struct TAcme {
  TLoginEnv env;
  std::string shots;

  TAcme() {
    TMandantInfoRec client;
    client.Name = "Acme";
    client.Title = "Acme GmbH";
    EXPECT_TRUE(AddClient(client, 0));
    {
      TStoreMaker maker(env.Data(), "Data-Acme");
      const int32_t anna = maker.User("Anna", "Secret");
      TMiniDB& db = maker.db;
      db.SetField(anna, "ViewTab", "111111");
      db.SetField(anna, "PrintPreview", "0");
      db.SetField(anna, "PrinterDialog", "0");
      db.NewNamedRecord(icPerson, "Erika Muster", "");
      const int32_t key = db.NewNamedRecord(icKey, "Tor", "");
      db.SetField(key, fkTotal, "2");
      db.SetField(key, fkStock, "2");
      EXPECT_TRUE(db.Commit());
    }
    EXPECT_TRUE(WriteSetting(kSettingsProgramLevel, "DataPath", env.Data()));
    EXPECT_TRUE(WriteSetting(kSettingsDataLevel, "BackupInterval", "0"));
    WriteAllBytes(env.Prog() + "Tessaro", "");
    shots = env.dir.Dir() + "shots/";
    EXPECT_EQ(PfMakeFolders(shots), 0);
    shots = AutomationShotsFolder(shots);
  }
};

// Runs the program of `station` as Anna; the run must end in order, with every dialog driven.
std::string RunAs(const TLoginEnv& station, const std::string& shots,
                  const TAutomationVariables& more, const std::string& workingFolder = "") {
  TAutomationVariables variables = {{"TESSARO_AUTOMATION_CLIENT", "Acme GmbH"},
                                    {"TESSARO_AUTOMATION_USER", "Anna"},
                                    {"TESSARO_AUTOMATION_PASSWORD", "secret"},
                                    {"TESSARO_AUTOMATION_SHOTS", shots}};
  variables.insert(variables.end(), more.begin(), more.end());
  const TAutomatedRun run = RunAutomatedProgram(station, variables, 90000, workingFolder);
  EXPECT_TRUE(run.started);
  EXPECT_TRUE(run.finished) << run.out << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.out.find("refused"), std::string::npos) << run.out;
  for (const char* step : {"logged in as Anna", "logged out", "undriven dialogs 0"})
    EXPECT_NE(run.out.find(step), std::string::npos) << step << "\n" << run.out;
  return run.out;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(StockAndPhotoEndToEnd, AMinimumStockTickedByHandHoldsAfterALoginARestartAndOnAnotherStation) {
  TAcme acme;
  const std::string out = RunAs(acme.env, acme.shots, {{"TESSARO_AUTOMATION_MINSTOCK", "tick"}});
  const std::string shown = "the keys view shows [max.] and min. [2]\n";
  for (const std::string& line :
       {std::string("before the keys view shows [von insgesamt] and no min.\n"),
        std::string("minimum stock ticked\n"),
        std::string("after the settings the keys view shows [max.] and min. []\n"),
        std::string("minimum stored [2]\n"), "after login " + shown})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  // The issue left one piece, below the minimum of two: the warning names the key.
  EXPECT_NE(out.find("issued, stock [1], the warning: Folgende Datens\xE4tze unterschreiten "
                     "ihren Mindestbestand:||Tor|"),
            std::string::npos)
      << out;
  // Listed by the stock list's filter before and after the new login.
  EXPECT_EQ(Count(out, "below their minimum: [Tor]\n"), 2) << out;
  EXPECT_EQ(Count(out, "logged in as Anna"), 2) << out;

  // A restart: the store says so, nothing of the run before.
  const std::string again = RunAs(acme.env, acme.shots, {{"TESSARO_AUTOMATION_MINSTOCK", "look"}});
  EXPECT_NE(again.find("at start " + shown), std::string::npos) << again;
  EXPECT_NE(again.find("below their minimum: [Tor]\n"), std::string::npos) << again;

  // Another station on the same data folder: its own program folder, settings, registry,
  // and English.
  {
    TLoginEnv other;
    ASSERT_TRUE(WriteSetting(kSettingsProgramLevel, "DataPath", acme.env.Data()));
    ASSERT_TRUE(WriteSetting(kSettingsProgramLevel, "Lng", "EN"));
    WriteAllBytes(other.Prog() + "Tessaro", "");
    // The language file as an installation has it beside the program.
    std::filesystem::copy(std::string(TESSARO_PROGRAM_DIR) + "/System", other.Prog() + "System",
                          std::filesystem::copy_options::recursive);
    const std::string shots = acme.shots + "station-b/";
    ASSERT_EQ(PfMakeFolders(shots), 0);
    const std::string there = RunAs(other, shots, {{"TESSARO_AUTOMATION_MINSTOCK", "look"}});
    EXPECT_NE(there.find("at start " + shown), std::string::npos) << there;
    EXPECT_NE(there.find("below their minimum: [Tor]\n"), std::string::npos) << there;
  }

  // The store holds what the hand did.
  TStoreMaker check(acme.env.Data(), "Data-Acme");
  TMiniDB& db = check.db;
  const int32_t settings = db.FindOrCreateSingleton(false);
  ASSERT_NE(settings, 0);
  EXPECT_EQ(db.GetField(settings, "MinStkKeys"), "1");
  const int32_t key = db.FindByName("Tor", icKey, 0);
  EXPECT_EQ(db.GetField(key, fkMinimum), "2");
  EXPECT_EQ(db.GetField(key, fkStock), "1");
  EXPECT_TRUE(CheckMinStock(db, key, false));
}

TEST(StockAndPhotoEndToEnd, APhotoIsAddedReplacedAndRemovedThroughItsMenuAndEachDialogOpensRight) {
  TAcme acme;
  // Started from a checkout, with a home folder of its own and the pictures elsewhere.
  const std::string checkout = acme.env.dir.Dir() + "checkout";
  const std::string home = acme.env.dir.Dir() + "home";
  const std::string pictures = acme.env.dir.Dir() + "pictures";
  for (const std::string& folder : {checkout, home, pictures})
    std::filesystem::create_directories(folder);
  for (const auto& [name, colour] :
       {std::pair{"red.png", Qt::red}, std::pair{"blue.jpg", Qt::blue}}) {
    QImage picture(300, 400, QImage::Format_RGB32);
    picture.fill(colour);
    ASSERT_TRUE(picture.save(QString::fromStdString(pictures + "/" + name)));
  }
  const std::string out =
      RunAs(acme.env, acme.shots,
            {{"HOME", home},
             {"TESSARO_AUTOMATION_PHOTOMENU", pictures + "/red.png|" + pictures + "/blue.jpg"}},
            checkout);
  std::string data = acme.env.Data();
  data.pop_back();
  for (const std::string& line :
       {std::string("photo menu on thumbnail: add offered, remove not offered\n"),
        "photo added, the dialog opened in [" + home + "], stored red\n",
        std::string("large photo hidden then shown\n"),
        std::string("photo menu on photo: add offered, remove offered\n"),
        "photo replaced, the dialog opened in [" + pictures + "], stored blue\n",
        std::string("photo menu on thumbnail-again: add offered, remove offered\n"),
        std::string("photo removed, stored none, large photo hidden\n"),
        "the database dialog opened in [" + data + "]\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  EXPECT_EQ(out.find("[" + checkout + "]"), std::string::npos) << out;

  // The photo store read back: the file is there, the person's photo no longer.
  TStoreMaker check(acme.env.Data(), "Data-Acme");
  const int32_t person = check.db.FindByName("Erika Muster", icPerson, 0);
  ASSERT_NE(person, 0);
  ASSERT_TRUE(std::filesystem::exists(acme.env.Data() + "Images/Persons.bdb"));
  TBinDatabase photos;
  ASSERT_TRUE(photos.OpenSingle(acme.env.Data() + "Images/Persons.bdb"));
  EXPECT_EQ(photos.Find(person), nullptr);
}

}  // namespace

// Two stations on one data folder: station A changes the data folder's settings while
// station B runs; B's settings dialog, opened from the menu by a hand, shows A's values once
// B's settings are a few seconds old, on every page, and B's links follow what it shows.
#include <chrono>
#include <cstdint>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/BackupFrameUnit.h"
#include "app/BackupUnit.h"
#include "app/CommandNames.h"
#include "app/GlueStateUnit.h"
#include "app/ListingFrameUnit.h"
#include "automation/ClicksScenario.h"
#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/QtGlue.h"
#include "data/AccessProtection.h"
#include "data/IniUnit.h"
#include "data/MandantUnit.h"
#include "program/ProgramWindowsSupport.h"
#include "views/FramePersons2Unit.h"
#include "views/SettingsUnit.h"

namespace {

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Another workstation on the same data folder: its own settings state, reservations and
// program folder.
struct TOtherStation {
  TMandantState state;
  TAccessProtectionRegistry registry;
  TAccessProtection* lock = nullptr;
  TOtherStation(const std::string& programDir, const std::string& dataDir) {
    registry.SetSleeper([](int) {});
    GetAccessProtection(dataDir + "Data.wpf", lock, registry);
    state.Reservations = &registry;
    state.ProgramIniName = programDir + "Tessaro.ini";
    state.DataRoot = dataDir;
    state.DataPath = dataDir;
  }
  ~TOtherStation() { ReleaseAccessProtection(lock); }
};

// What B's settings dialog shows, each page chosen by a click in the page list.
struct TShown {
  bool opened = false;
  bool webLinks = false;
  bool altBlocking = false;
  std::string personsTerm, departmentTerm, backupFolder;
  int backupInterval = -1;
  bool backupRequester = false;
};

TShown OpenSettingsByHand(TTessaroForm& form) {
  TShown shown;
  QueueDialogDriver([&](QDialog& dialog) {
    auto* settings = dynamic_cast<TSettingsForm*>(&dialog);
    if (!settings) return;
    shown.opened = true;
    QListWidget* pages = settings->ListBox;
    auto page = [&](int row) {
      QTest::mouseClick(pages->viewport(), Qt::LeftButton, {},
                        pages->visualItemRect(pages->item(row)).center());
      hand::Settle();
    };
    page(0);
    shown.personsTerm = FromQString(settings->PersonsTermCombo->currentText());
    shown.departmentTerm = FromQString(settings->PersonsDeptTermCombo->currentText());
    page(1);
    shown.backupFolder = FromQString(settings->BackupDirEd->text());
    shown.backupInterval = settings->BackupFrame->SettingsBackupIntervallCombo->currentIndex();
    shown.backupRequester = settings->BackupFrame->SettingsBackupRequesterCheck->isChecked();
    page(3);
    shown.webLinks = settings->WebLinksCheck->isChecked();
    shown.altBlocking = settings->RandomUsernameCheck->isChecked();
    hand::Click(settings->CloseBtn);
  });
  form.show();
  hand::Settle();
  if (!hand::ChooseMenuEntry(form.MainMenu1, form.Menu("Edit1"), form.MenuItem(kMenuSettings1)))
    ClearDialogDrivers();
  return shown;
}

TEST(SettingsStations, TheDialogShowsWhatAnotherStationChanged) {
  TLoggedInWindow window;
  TTessaroForm& form = *window.form;
  std::int64_t ahead = 0;  // how far B's clock has gone beyond the real one
  window.env.state.MonotonicMs = [&ahead] { return SteadyMs() + ahead; };

  const TShown before = OpenSettingsByHand(form);
  ASSERT_TRUE(before.opened);
  EXPECT_TRUE(before.webLinks);
  EXPECT_FALSE(before.altBlocking);
  EXPECT_EQ(before.backupInterval, biDaily);
  EXPECT_TRUE(before.backupRequester);

  const std::string backups = window.env.dir.Dir() + "elsewhere/";
  {
    TOtherStation a(window.env.dir.Dir() + "prog-a/", window.env.Data());
    TMandantStateScope asA(a.state);
    for (const auto& [name, value] : {std::pair<const char*, const char*>{"WebLinks", "0"},
                                      {"AltBlocking", "1"},
                                      {"PersonsTerm", "Mieter"},
                                      {"PersonsDeptTerm", "Bereich"},
                                      {"BackupInterval", "7"},
                                      {"BackupRequester", "0"}})
      ASSERT_TRUE(WriteSetting(kSettingsDataLevel, name, value)) << name;
    ASSERT_TRUE(WriteSetting(kSettingsDataLevel, "BackupPath", backups));
  }
  EXPECT_NE(ReadAllBytes(window.env.Data() + "Tessaro.ini").find("WebLinks=0\r\n"),
            std::string::npos);

  ahead += 6000;  // B's settings are older than their few seconds now
  const TShown after = OpenSettingsByHand(form);
  ASSERT_TRUE(after.opened);
  EXPECT_FALSE(after.webLinks);
  EXPECT_TRUE(after.altBlocking);
  EXPECT_EQ(after.personsTerm, "Mieter");
  EXPECT_EQ(after.departmentTerm, "Bereich");
  EXPECT_EQ(after.backupFolder, backups);
  EXPECT_EQ(after.backupInterval, biWeekly);
  EXPECT_FALSE(after.backupRequester);
  // Links are what the box shows: B no longer opens them.
  EXPECT_FALSE(WinGlue().WebLinks);
  EXPECT_EQ(PendingDialogDrivers(), 0);
  form.hide();
}

// B runs while A chooses another persons term: B's persons tab, the persons view's
// captions and the history's choice of kinds show A's term as soon as B's settings are a
// few seconds old and a hand chooses a page or refreshes with F5, and that term follows
// B's language both ways.
TEST(SettingsStations, ThePersonsTermAnotherStationChoseShowsAtOnce) {
  TShippedLanguage shipped;
  TLoggedInWindow window;
  TTessaroForm& form = *window.form;
  std::int64_t ahead = 0;
  window.env.state.MonotonicMs = [&ahead] { return SteadyMs() + ahead; };
  form.show();
  hand::Settle();
  auto* persons = form.PageControl->widget(pgPersons)->findChild<TFramePersons2*>();
  ASSERT_NE(persons, nullptr);
  auto tab = [&form] { return FromQString(form.PageControl->tabText(pgPersons)); };
  auto placeholder = [persons] {
    return FromQString(persons->ListingFrame->PlaceholderPanel->text());
  };
  auto department = [persons] { return FromQString(persons->DeptStaticText->text()); };
  ASSERT_EQ(tab(), "Mitarbeiter");
  ASSERT_TRUE(hand::ClickTab(form, pgPersons));

  auto chooseAtA = [&](const char* term, const char* departmentTerm) {
    TOtherStation a(window.env.dir.Dir() + "prog-a/", window.env.Data());
    TMandantStateScope asA(a.state);
    ASSERT_TRUE(WriteSetting(kSettingsDataLevel, "PersonsTerm", term));
    ASSERT_TRUE(WriteSetting(kSettingsDataLevel, "PersonsDeptTerm", departmentTerm));
  };

  // A page chosen by a click on its tab.
  chooseAtA("Mieter", "Bereich");
  ahead += 6000;
  ASSERT_TRUE(hand::ClickTab(form, pgKeys));
  EXPECT_EQ(tab(), "Mieter");
  ASSERT_TRUE(hand::ClickTab(form, pgPersons));
  EXPECT_EQ(placeholder(), "<Mieter>");
  EXPECT_EQ(department(), " Bereich:");

  // The network refresh, F5, on the page that is open.
  chooseAtA("Kunden", "Abteilung");
  ahead += 6000;
  QTest::keyClick(&form, Qt::Key_F5);
  hand::Settle();
  EXPECT_EQ(tab(), "Kunden");
  EXPECT_EQ(placeholder(), "<Kunden>");
  EXPECT_EQ(department(), " Abteilung:");

  // The term in B's language, both ways.
  ChooseLanguage(form, "English");
  EXPECT_EQ(tab(), "Customers");
  EXPECT_EQ(placeholder(), "<Customers>");
  EXPECT_EQ(department(), " Department:");
  ChooseLanguage(form, "Deutsch (German)");
  EXPECT_EQ(tab(), "Kunden");
  EXPECT_EQ(department(), " Abteilung:");
  EXPECT_EQ(PendingDialogDrivers(), 0);
  form.hide();
}

}  // namespace

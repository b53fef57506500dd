// The installer's window on the offscreen platform, every dialog driven.
#include "setup/widgets/MvSetupForm1Unit.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/QtGlue.h"
#include "basic/widgets/QtUserInteraction.h"
#include "data/StockUnit.h"
#include "platform/RegistryStore.h"
#include "setup/SetupFormUnit.h"
#include "setup/SetupTestSupport.h"
#include "setup/SetupUninstallUnit.h"
#include "setup/widgets/PersonsUnit.h"

#ifndef TESSARO_SETUP_RESOURCES
#error "TESSARO_SETUP_RESOURCES names resources/Setup"
#endif

namespace {

// The text a box showed (its longest label) and the button to press (empty: the default).
TDialogDriver Answer(std::string* shown, const std::string& button = "") {
  // When a dialog is handed to this driver, it works on it at once; it holds the shown pointer and
  // its own copy of the button text, so the string pointed to must still exist when the dialog
  // appears.
  return [shown, button](QDialog& dialog) {
    if (shown) {
      shown->clear();
      // Only a strictly longer text replaces the kept one, so among labels of equal length the
      // first found wins; labels "OK?" and "Delete all?" leave "Delete all?".
      for (QLabel* label : dialog.findChildren<QLabel*>())
        if (FromQString(label->text()).size() > shown->size()) *shown = FromQString(label->text());
    }
    if (!button.empty()) {
      // If no button carries that text, nothing is clicked and the dialog stays open.
      if (QAbstractButton* b = FindDialogButton(dialog, ToQString(button))) b->click();
      return;
    }
    // With no button named, the first default push button is clicked; if none is default, nothing
    // is pressed.
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
      if (b->isDefault()) return b->click();
  };
}

// A message text as a box shows it.
std::string Shown(std::string text) {
  // Every carriage return becomes a newline, so "A\r\nB" turns into "A\n\nB"; expected texts go
  // through this before being compared with what a box showed.
  for (char& c : text)
    if (c == '\r') c = '\n';
  return text;
}

class SetupForm : public ::testing::Test {
 protected:
  // instance_ can read instanceDir_.Path() because members are built in declaration order and
  // instanceDir_ is declared first; scope_ likewise comes after ui_.
  SetupForm() : instance_("TESSARO_INSTANCE_DIR", instanceDir_.Path().c_str()), scope_(ui_) {
    // The language name table is set before the language file is loaded.
    ml_.System().SetLanguageNameTable(SetupLanguageNames());
    ml_.System().LoadLanguageFile(TESSARO_SETUP_RESOURCES "/Setup.lng", true);
  }

  std::unique_ptr<TMvSetupForm1> NewForm(const std::vector<std::string>& commands,
                                         const std::vector<TPayloadFile>& files = {},
                                         std::vector<std::string> args = {}) {
    // Each form starts from a fresh home and an installer built from the given commands and
    // payload files.
    home.Fresh();
    home.UseInstaller(home.MakeInstaller(commands, files));
    auto form = std::make_unique<TMvSetupForm1>(std::move(args));
    // FormCreate is a separate step after construction; the damaged-installer test shows that a
    // setup can already end and set its exit code here.
    form->FormCreate();
    return form;
  }

  // Up to the folder question.
  std::unique_ptr<TMvSetupForm1> AtAskPanel(const std::vector<std::string>& commands,
                                            const std::vector<TPayloadFile>& files = {}) {
    auto form = NewForm(commands, files);
    // EXPECT rather than ASSERT, so a wrong panel is reported and the helper still returns the
    // form.
    EXPECT_EQ(form->CurrentPanel(), "LngPanel");
    form->LngOkBtnClick();
    EXPECT_EQ(form->CurrentPanel(), "AskPanel");
    // Stopping the timer keeps the first check from firing on its own; the newer-version test
    // calls its handler directly instead.
    form->FirstCheckTimer->stop();
    return form;
  }

  TTempDir instanceDir_;
  TEnvScope instance_;
  TSetupHome home;
  TScopedMLSystem ml_;
  TQtUserInteraction ui_;
  TUserInteractionScope scope_;
  // The payload saved as the program; tests compare the installed file against its bytes.
  const TPayloadFile program_{"ELF program"};
  // The command list most tests install: the path line, saving program_ as Tessaro with mode 755,
  // an uninstall entry, and an exec whose params the install test finds as the started program's
  // arguments.
  std::vector<std::string> Installation() const {
    return {kPathLine, SaveLine("*PgmPath*Tessaro", program_, ",Mode=755"),
            "action=uninst,name=Tessaro", "action=exec,params=aftersetup"};
  }
};

TEST_F(SetupForm, TheFolderCheckRefusesAndNothingIsWritten) {
  auto form = AtAskPanel(Installation(), {program_});
  EXPECT_EQ(FromQString(form->PgmPathEd->text()), home.Pgm());
  EXPECT_EQ(FromQString(form->NameVersionLabel->text()), "Tessaro (Version 1.0)");
  // Each of these texts, the blank one included, gives the same refusal box and leaves the form on
  // the ask panel, unfinished.
  for (const char* text : {"/", "/opt", "/home/", "Tessaro", "/opt/../x", "  "}) {
    form->PgmPathEd->setText(text);
    std::string shown;
    QueueDialogDriver(Answer(&shown));
    form->StartBtnClick();
    EXPECT_EQ(shown, Shown(SetupFormText(4))) << text;
    EXPECT_EQ(form->CurrentPanel(), "AskPanel") << text;
    EXPECT_FALSE(form->Finished());
  }
  // After the loop the field holds the default folder again, although the last text set was
  // blanks.
  EXPECT_EQ(FromQString(form->PgmPathEd->text()), home.Pgm()) << "an empty field is filled again";
  // No file or folder appears in the home.
  EXPECT_EQ(TreeOf(home.Home()), std::vector<std::string>{});
}

TEST_F(SetupForm, TheChooserAppendsTheProgramsFolder) {
  auto form = AtAskPanel(Installation(), {program_});
  std::filesystem::create_directories(home.Home() + "Apps");
  std::filesystem::create_directories(home.Home() + "MyTessaro");
  struct TCase {
    std::string field, result;
  };
  // Apps/ gets Tessaro/ added, while MyTessaro/ is kept unchanged.
  const TCase cases[] = {{home.Home() + "Apps/", home.Home() + "Apps/Tessaro/"},
                         {home.Home() + "MyTessaro/", home.Home() + "MyTessaro/"}};
  for (const TCase& c : cases) {
    form->PgmPathEd->setText(ToQString(c.field));
    std::string title;
    // Accepting without picking anything leaves the chooser's result to come from the folder the
    // field held.
    QueueDialogDriver([&title](QDialog& dialog) {
      title = FromQString(dialog.windowTitle());
      dialog.accept();
    });
    form->ChooseBtnClick();
    EXPECT_EQ(title, SetupFormText(14));
    EXPECT_EQ(FromQString(form->PgmPathEd->text()), c.result);
  }
  // Cancelled: the field stays.
  QueueDialogDriver([](QDialog& dialog) { dialog.reject(); });
  form->ChooseBtnClick();
  EXPECT_EQ(FromQString(form->PgmPathEd->text()), home.Home() + "MyTessaro/");
}

TEST_F(SetupForm, InstallWritesTheSettingsFileAndStartsTheProgram) {
  {
    auto form = AtAskPanel(Installation(), {program_});
    std::string persons, done;
    QueueDialogDriver([&persons](QDialog& dialog) {
      auto& form = dynamic_cast<TPersonsForm&>(dialog);
      // The persons dialog offers five terms with the first selected; the test picks the second
      // one.
      EXPECT_EQ(form.TermList->count(), 5);
      EXPECT_EQ(form.TermList->currentRow(), 0);
      form.TermList->setCurrentRow(1);
      persons = FromQString(form.TermList->currentItem()->text());
      form.OkBtn->click();
    });
    QueueDialogDriver(Answer(&done));
    form->StartBtnClick();
    EXPECT_EQ(persons, "Mieter");
    EXPECT_EQ(done, Shown(SetupFormText(9)));
    EXPECT_TRUE(form->Finished());
    EXPECT_EQ(form->ExitCode(), 0);
    // The settings file has CRLF lines: the language, then the chosen term.
    EXPECT_EQ(ReadAllBytes(home.Pgm() + "Tessaro.ini"), "Lng=DE\r\nPersonsTerm=Mieter\r\n");
    ASSERT_EQ(home.started.size(), 1u);
    EXPECT_EQ(home.started[0].program, home.Pgm() + "Tessaro");
    EXPECT_EQ(home.started[0].args, std::vector<std::string>{"aftersetup"});
    std::vector<std::string> list;
    ASSERT_TRUE(ReadUninstallListFrom(ReadAllBytes(home.Pgm() + "uninstall"), list));
    // rfind at position 0 is a prefix test: the last uninstall entry must begin with dir=.
    EXPECT_EQ(list.back().rfind("dir=", 0), 0u);
    EXPECT_NE(std::find(list.begin(), list.end(), "file=" + home.Pgm() + "Tessaro.ini"), list.end())
        << "the settings file joins the list";
  }
  // Again in English over the existing settings: only "Lng" changes, nobody is asked.
  WriteAllBytes(home.Pgm() + "Tessaro.ini", "Lng=DE\r\nPersonsTerm=Mieter\r\nDataPath=/srv/x/\r\n");
  auto form = NewForm(Installation(), {program_});
  form->LngRadioClick("EN");
  EXPECT_TRUE(form->LngEnglishRadio->isChecked());
  form->LngOkBtnClick();
  form->FirstCheckTimer->stop();
  std::string done;
  QueueDialogDriver(Answer(&done));
  form->StartBtnClick();
  EXPECT_EQ(done, "The installation was successful.\nThe program is started now.");
  EXPECT_EQ(ReadAllBytes(home.Pgm() + "Tessaro.ini"), "Lng=EN\r\nPersonsTerm=Mieter\r\nDataPath=/srv/x/\r\n");
}

// The installation's program running stops a new installation before anything is written;
// the same program of this account run from another folder (another installation, a copy)
// does not.
TEST_F(SetupForm, AProgramInUseIsNeitherReplacedNorDeleted) {
  auto form = AtAskPanel(Installation(), {program_});
  // The window is shown and exposed because the clicks go through QTest::mouseClick rather than
  // the handler.
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  // The folder must exist so a program can be started from inside it.
  std::filesystem::create_directories(home.Pgm());
  {
    // The program runs under the current effective user only inside this block.
    TWaitingProgram running(home.Pgm() + "Tessaro", geteuid());
    ASSERT_GT(running.Pid(), 0);
    const std::string before = ReadAllBytes(home.Pgm() + "Tessaro");
    std::string shown;
    QueueDialogDriver(Answer(&shown));
    QTest::mouseClick(form->StartBtn, Qt::LeftButton);
    EXPECT_EQ(shown, Shown(SetupFormText(6)));
    EXPECT_EQ(form->CurrentPanel(), "AskPanel");
    // The running file is the only entry left, and its bytes are unchanged.
    EXPECT_EQ(TreeOf(home.Pgm()), std::vector<std::string>{"Tessaro"});
    EXPECT_EQ(ReadAllBytes(home.Pgm() + "Tessaro"), before);
  }
  TTempDir elsewhere;
  // The same name running from another folder does not block the installation.
  TWaitingProgram another(elsewhere.Dir() + "Tessaro", geteuid());
  ASSERT_GT(another.Pid(), 0);
  std::string done;
  // Drivers are queued in the order the dialogs appear: persons first, then the final box.
  QueueDialogDriver([](QDialog& dialog) { dynamic_cast<TPersonsForm&>(dialog).OkBtn->click(); });
  QueueDialogDriver(Answer(&done));
  QTest::mouseClick(form->StartBtn, Qt::LeftButton);
  EXPECT_EQ(done, Shown(SetupFormText(9)));
  EXPECT_TRUE(form->Finished());
  EXPECT_EQ(form->ExitCode(), 0);
  // The installed file now holds the payload's bytes.
  EXPECT_EQ(ReadAllBytes(home.Pgm() + "Tessaro"), program_.bytes);
}

TEST_F(SetupForm, OutsideTheHomeTheUserIsAskedFirst) {
  TTempDir elsewhere;
  auto form = AtAskPanel(Installation(), {program_});
  // A target folder outside the home.
  form->PgmPathEd->setText(ToQString(elsewhere.Dir() + "Tessaro/"));
  std::string shown;
  // Pressing "Abbrechen" ends the setup with nothing created in that folder.
  QueueDialogDriver(Answer(&shown, "Abbrechen"));
  form->StartBtnClick();
  EXPECT_EQ(shown, Shown(SetupFormText(5)));
  EXPECT_TRUE(form->Finished());
  EXPECT_EQ(TreeOf(elsewhere.Dir()), std::vector<std::string>{});
}

TEST_F(SetupForm, ANewerInstalledVersionIsAskedAbout) {
  std::vector<std::string> commands = Installation();
  // An older setup against what the program registers when it runs.
  commands[0] = "action=path,Registry=Merivan\\Tessaro,Version=2007-11,PgmPath=*Programs*Tessaro/";
  TRegistryStore store;
  WriteAllBytes(home.Home() + "Tessaro", "x");
  // These entries make the user registry report an installed version and its executable.
  ASSERT_TRUE(
      store.WriteString(TRegScope::User, "\\SOFTWARE\\Merivan\\Tessaro", "Ver", kRegistryVersion));
  ASSERT_TRUE(store.WriteString(TRegScope::User, "\\SOFTWARE\\Merivan\\Tessaro", "Exec",
                                home.Home() + "Tessaro"));
  auto form = AtAskPanel(commands, {program_});
  std::string shown;
  QueueDialogDriver(Answer(&shown, "Nein"));
  // The handler is called directly because AtAskPanel stopped the timer.
  form->FirstCheckTimerTimer();
  EXPECT_EQ(shown, Shown(SetupFormText(12)));
  EXPECT_TRUE(form->Finished());
}

TEST_F(SetupForm, ADamagedInstallerSaysSoAndEnds) {
  std::string bytes = home.MakeInstaller(Installation(), {program_});
  // One bit near the end of the installer bytes is flipped; the driver is queued before FormCreate
  // because the box appears inside it.
  bytes[bytes.size() - 30] ^= 1;
  home.UseInstaller(bytes);
  TMvSetupForm1 form({});
  std::string shown;
  QueueDialogDriver(Answer(&shown));
  form.FormCreate();
  EXPECT_TRUE(form.Finished());
  EXPECT_EQ(form.ExitCode(), 1);
  // A prefix test: the box starts with message 7 and, checked next, also names the damage.
  EXPECT_EQ(shown.rfind(Shown(SetupFormText(7)), 0), 0u) << shown;
  EXPECT_NE(shown.find("setup information damaged"), std::string::npos) << shown;
  EXPECT_EQ(TreeOf(home.Home()), std::vector<std::string>{});
}

// Only the installation's own program keeps the uninstaller waiting, not one of that name
// from another folder.
TEST_F(SetupForm, TheUninstallerWaitsForTheProgramToEnd) {
  home.UseInstaller(home.MakeInstaller(Installation(), {program_}));
  // The installation is done without a window first; its errorText is printed if it fails.
  ASSERT_TRUE(RunSetupCommands(false)) << SetupState().errorText;
  const std::string uninstaller = home.Pgm() + "uninstall";
  home.Fresh();
  // The form is made to take the installed uninstaller as its own file, and with "/uninst" it
  // opens on the uninstall ask panel.
  SetSelfFileName(uninstaller);
  TMvSetupForm1 form({"/uninst"});
  form.FormCreate();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_EQ(form.CurrentPanel(), "UninstAskPanel");
  EXPECT_EQ(FromQString(form.SetupTaskLabel->text()), SetupFormText(3));
  {
    TWaitingProgram running(home.Pgm() + "Tessaro", geteuid());
    ASSERT_GT(running.Pid(), 0);
    std::string shown;
    QueueDialogDriver(Answer(&shown));
    QTest::mouseClick(form.UninstStartBtn, Qt::LeftButton);
    // The box names the program that is still running, and the uninstaller file stays in place.
    EXPECT_EQ(shown, Shown(SetupMainTextFmt(2, "Tessaro")));
    EXPECT_EQ(form.CurrentPanel(), "UninstAskPanel");
    EXPECT_TRUE(Exists(uninstaller));
  }
  TTempDir elsewhere;
  TWaitingProgram another(elsewhere.Dir() + "Tessaro", geteuid());
  ASSERT_GT(another.Pid(), 0);
  QTest::mouseClick(form.UninstStartBtn, Qt::LeftButton);
  EXPECT_TRUE(form.Finished());
  EXPECT_EQ(form.ExitCode(), 0);
  // With the other folder's program running, the whole program folder is removed.
  EXPECT_FALSE(Exists(home.Pgm()));
}

TEST_F(SetupForm, EveryTextOfTheWindowIsTranslated) {
  std::vector<std::string> commands = Installation();
  auto form = NewForm(commands, {program_}, {});
  // Labels first, then buttons, in findChildren order; the comparisons by index rely on that order
  // staying the same across languages.
  auto texts = [&form] {
    std::vector<std::string> all;
    for (QLabel* w : form->findChildren<QLabel*>()) all.push_back(FromQString(w->text()));
    for (QAbstractButton* w : form->findChildren<QAbstractButton*>())
      all.push_back(FromQString(w->text()));
    return all;
  };
  const std::vector<std::string> german = texts();
  form->LngRadioClick("EN");
  const std::vector<std::string> english = texts();
  ASSERT_EQ(german.size(), english.size());
  for (size_t i = 0; i < german.size(); ++i) {
    const std::string& g = german[i];
    // These texts are left out of the check; each other text must differ from its German form.
    if (g.empty() || g == "OK" || g == "Tessaro" || g == "Deutsch" || g == "English" ||
        g == "Magyar" || g.rfind("Bitte w", 0) == 0 || g.rfind("Please", 0) == 0)
      continue;
    EXPECT_NE(english[i], g) << "no English for \"" << g << "\"";
  }
  // The Hungarian radio button must be enabled before it is clicked.
  EXPECT_TRUE(form->LngHURadio->isEnabled()) << "the Hungarian texts are carried";
  form->LngHURadio->click();
  EXPECT_TRUE(form->LngHURadio->isChecked());
  const std::vector<std::string> hungarian = texts();
  ASSERT_EQ(german.size(), hungarian.size());
  for (size_t i = 0; i < german.size(); ++i) {
    const std::string& g = german[i];
    if (g.empty() || g == "OK" || g == "Tessaro" || g == "Deutsch" || g == "English" ||
        g == "Magyar" || g.rfind("Bitte w", 0) == 0 || g.rfind("Please", 0) == 0)
      continue;
    EXPECT_NE(hungarian[i], g) << "no Hungarian for \"" << g << "\"";
    // Each Hungarian text must differ from both the German and the English text at the same index.
    EXPECT_NE(hungarian[i], english[i]) << "no Hungarian for \"" << g << "\"";
  }
  // The window shows the Hungarian letters that 1252 lacks.
  bool doubleAcute = false;
  for (QLabel* w : form->findChildren<QLabel*>())
    if (w->text().contains(QChar(0x0151))) doubleAcute = true;
  EXPECT_TRUE(doubleAcute);
  form->LngRadioClick("DE");
  // Switching back restores every German text exactly, in the same order.
  EXPECT_EQ(texts(), german);
  EXPECT_TRUE(form->LngGermanRadio->isChecked());
}

}  // namespace

// Where the file dialogs open: the folder the caller names, else the folder of the last
// choice, else the home folder; never the working directory (the program started from a
// script stands in the source checkout).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/FileDialogFolderUnit.h"
#include "basic/widgets/FolderBrowseUnit.h"
#include "support/TestSupport.h"

namespace {

// A checkout to stand in, a home, and two folders with files to choose.
class FileDialogFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"checkout", "home", "pictures", "data", "Schl\xC3\xBCssel"})
      std::filesystem::create_directories(tmp.Path() / folder);
    WriteAllBytes(tmp.File("pictures/a.png"), "x");
    WriteAllBytes(tmp.File("data/Data.ada"), "x");
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(tmp.Path() / "checkout");
    if (const char* home = std::getenv("HOME")) oldHome_ = home;
    setenv("HOME", (tmp.Dir() + "home").c_str(), 1);
    ForgetLastFileDialogFolder();
  }
  void TearDown() override {
    std::filesystem::current_path(oldCwd_);
    setenv("HOME", oldHome_.c_str(), 1);
    ForgetLastFileDialogFolder();
  }
  std::string Folder(const char* name) const { return tmp.Dir() + name; }

  // Runs a new dialog, as the program makes one, through ExecModal: `place` places it (or
  // not); the driver notes where it opened and what its name field holds, then chooses
  // `choose` (a path) or cancels.
  struct TRun {
    std::string openedIn, nameField;
  };
  TRun Run(const std::function<void(QFileDialog&)>& place, const std::string& choose = "",
           QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen) {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(mode);
    if (place) place(dialog);
    TRun run;
    QueueDialogDriver([&](QDialog& shown) {
      auto& files = static_cast<QFileDialog&>(shown);
      run.openedIn = files.directory().absolutePath().toStdString();
      if (auto* name = files.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        run.nameField = name->text().toStdString();
      if (choose.empty()) return;
      files.selectFile(QString::fromStdString(choose));
      static_cast<QDialog&>(files).accept();
    });
    ExecModal(dialog);
    EXPECT_EQ(PendingDialogDrivers(), 0);
    return run;
  }

  TTempDir tmp;

 private:
  std::filesystem::path oldCwd_;
  std::string oldHome_;
};

TEST_F(FileDialogFolder, TheNamedFolderElseTheLastChoiceElseHomeNeverTheWorkingDirectory) {
  // Nothing named, nothing chosen yet: home, whatever the working directory.
  EXPECT_EQ(Run(nullptr).openedIn, Folder("home"));
  EXPECT_EQ(Run([](QFileDialog& d) { StartFileDialogIn(d, ""); }).openedIn, Folder("home"));
  // Cancelled dialogs leave no folder behind; a choice does.
  EXPECT_EQ(Run(nullptr, Folder("pictures") + "/a.png").openedIn, Folder("home"));
  EXPECT_EQ(LastFileDialogFolder(), Folder("pictures") + "/");

  const struct {
    const char* named;  // the folder the caller names, below the test folder ("" none)
    const char* opens;  // where the dialog opens
  } cases[] = {
      {"data/", "data"},  // named and there
      {"data", "data"},   // without its slash
      {"Schl\xFC"
       "ssel/",
       "Schl\xC3\xBCssel"},      // the program's 1252 name of a UTF-8 folder
      {"missing/", "pictures"},  // not there: the last choice
      {"", "pictures"},          // none: the last choice
  };
  for (const auto& c : cases) {
    const std::string named = *c.named ? tmp.Dir() + c.named : "";
    EXPECT_EQ(Run([&](QFileDialog& d) { StartFileDialogIn(d, named); }).openedIn, Folder(c.opens))
        << c.named;
  }
  // A relative name would be read against the working directory: it counts as none.
  EXPECT_EQ(Run([](QFileDialog& d) { StartFileDialogIn(d, "data/"); }).openedIn,
            Folder("pictures"));
  // A chosen folder of a folder dialog is the next start itself.
  std::string folder;
  QueueDialogDriver([&](QDialog& shown) {
    auto& files = static_cast<QFileDialog&>(shown);
    EXPECT_EQ(files.directory().absolutePath().toStdString(), Folder("pictures"));
    files.selectFile(QString::fromStdString(Folder("data")));
    static_cast<QDialog&>(files).accept();
  });
  ASSERT_TRUE(BrowseForFolder(nullptr, "Ordner", "", false, true, folder));
  EXPECT_EQ(folder, Folder("data") + "/");
  EXPECT_EQ(Run(nullptr).openedIn, Folder("data"));
  // The last folder gone: home again.
  std::filesystem::remove_all(tmp.Path() / "data");
  EXPECT_EQ(Run(nullptr).openedIn, Folder("home"));
}

TEST_F(FileDialogFolder, AProposedNameStaysAndAProposedPathNamesItsFolder) {
  // A save dialog that proposes a bare name and says nothing of its folder: the name stays.
  const TRun save = Run([](QFileDialog& d) { d.selectFile(QStringLiteral("Data.ada")); }, "",
                        QFileDialog::AcceptSave);
  EXPECT_EQ(save.openedIn, Folder("home"));
  EXPECT_EQ(save.nameField, "Data.ada");
  // A file proposed with its folder opens there with its name; a bare one in the fallback.
  const TRun profile = Run(
      [&](QFileDialog& d) { ProposeFileIn(d, Folder("data") + "/Import.ipo", Folder("pictures")); },
      "", QFileDialog::AcceptSave);
  EXPECT_EQ(profile.openedIn, Folder("data"));
  EXPECT_EQ(profile.nameField, "Import.ipo");
  const TRun bare = Run([&](QFileDialog& d) { ProposeFileIn(d, "Import.ipo", Folder("pictures")); },
                        "", QFileDialog::AcceptSave);
  EXPECT_EQ(bare.openedIn, Folder("pictures"));
  EXPECT_EQ(bare.nameField, "Import.ipo");
}

TEST_F(FileDialogFolder, ADialogKeptForTheNextUseKeepsTheFolderTheUserWentTo) {
  QFileDialog kept;
  kept.setOption(QFileDialog::DontUseNativeDialog, true);
  StartFileDialogIn(kept, Folder("data"));
  QueueDialogDriver(
      [&](QDialog&) { kept.setDirectory(QString::fromStdString(Folder("pictures"))); });
  ExecModal(kept);
  // Another dialog's choice meanwhile does not move it.
  Run(nullptr, Folder("home") + "/x.txt", QFileDialog::AcceptSave);
  std::string openedIn;
  QueueDialogDriver([&](QDialog&) { openedIn = kept.directory().absolutePath().toStdString(); });
  ExecModal(kept);
  EXPECT_EQ(openedIn, Folder("pictures"));
}

}  // namespace

/*
 * Picks a KWD file and imports it behind a wait panel. RunKwdImport shows TImportKwdForm and hides
 * the page control while ImportKwdFileWithPanel runs. That function calls ImportKwdFile with hooks
 * for status text, for progress with cancel and for the summary. Every frame is refreshed
 * afterwards.
 */
#include "import/widgets/ImportKwdForm.h"

#include <QLabel>
#include <QTabWidget>

#include "app/GlueStateUnit.h"
#include "app/UnitTR100Win.h"
#include "app/WaitPanelUnit.h"
#include "basic/UserInteraction.h"
#include "data/UnitTR100.h"
#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/FileDialogFolderUnit.h"
#include "basic/widgets/QtGlue.h"
#include "data/StockUnit.h"
#include "import/ImportJournalUnit.h"
#include "import/ImportKwdUnit.h"
#include "import/widgets/BookingForm.h"

// Opens in the program's import folder and accepts only an existing file.
TImportKwdForm::TImportKwdForm(QWidget* parent) : QFileDialog(parent) {
  setObjectName("ImportKwdForm");
  setWindowTitle(ToQString(ImportKwdText(15)));
  setOption(QFileDialog::DontUseNativeDialog, true);
  setFileMode(QFileDialog::ExistingFile);
  setNameFilters({QStringLiteral("KWD (*.kwd *.txt)"), QStringLiteral("all files (*)")});
  StartFileDialogIn(*this, ProgramValues().ImportPath);
}

void ImportKwdFileWithPanel(const std::string& fileName) {
  TMiniDB* db = GlueDB();
  if (!db) return;
  QWidget* window = WinGlue().MainWindow.data();
  TWaitPanel* panel = ShowWaitPanel(window, ImportKwdText(1), ImportKwdText(14));
  TKwdHooks hooks;
  // Status text goes to the panel's label, and pending events are processed so it appears during
  // the run.
  hooks.status = [&](const std::string& text) {
    if (panel) panel->TextLabel()->setText(ToQString(text));
    UI().ProcessPendingEvents();
  };
  // Returning false once the panel's cancel was pressed asks ImportKwdFile to stop.
  hooks.progress = [&](int64_t done, int64_t total) {
    panel->SetMax(static_cast<int>(total));
    panel->SetPosition(static_cast<int>(done));
    UI().ProcessPendingEvents();
    return !panel->Cancelled();
  };
  std::vector<std::string> summary;
  // The summary is only kept here and is shown after the panel is gone.
  hooks.showSummary = [&](const std::vector<std::string>& lines) { summary = lines; };
  const TKwdResult result = ImportKwdFile(*db, fileName, hooks, ImportJournalFolder());
  delete panel;
  if (result == TKwdResult::Imported) {
    // The plan may have brought a locking system of its own: lists and names follow it.
    LoadKeySystemNames(*db);
    // Marking the list as unbuilt makes its next user, such as FillPlanSystemCombo or
    // ImportBtnClick, rebuild it.
    WinGlue().LockingSystemsBuilt = false;
  }
  // A summary is shown whenever one came, whether the file was imported or not.
  if (!summary.empty()) ShowBookingList(summary);
}

void RunKwdImport() {
  TImportKwdForm form(WinGlue().MainWindow.data());
  if (ExecModal(form) != QDialog::Accepted || form.selectedFiles().isEmpty()) return;
  const std::string file = FromQString(form.selectedFiles().first());
  QTabWidget* pages = WinGlue().PageControl.data();
  if (pages) pages->setVisible(false);
  ImportKwdFileWithPanel(file);
  if (pages) pages->setVisible(true);
  // Frames are refreshed once a file was chosen, whatever the import's result.
  RefreshAllFrames();
}

// "in Datei" as a hand uses it, in the program's main window on a machine without any
// printer: every printout that goes through the print selection, its option clicked, "in
// Datei" ticked, a name typed into the save dialog; the file read back (pdftotext for a PDF
// file, the spreadsheet reader for a list), and then the deadlines printout, which skips the
// selection, and a key's history with "alle Einträge" show their previews and leave the file
// as it was. The file belongs to its printout alone.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "app/FrameMotherUnit.h"
#include "app/ListingFrameUnit.h"
#include "automation/ClicksScenario.h"
#include "basic/FileCtrl2.h"
#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/QtGlue.h"
#include "data/TransferUnit.h"
#include "data/UnitTR100.h"
#include "import/ExcelReadUnit.h"
#include "output/PdfTextSupport.h"
#include "output/PrintPreviewUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/PrinterServicesUnit.h"
#include "platform/PlatformFileAccess.h"
#include "program/ProgramWindowsSupport.h"
#include "views/FrameHistoryUnit.h"
#include "views/FrameKeysUnit.h"
#include "views/FrameLimitsUnit.h"
#include "views/FramePersons2Unit.h"
#include "views/FrameTransferUnit.h"

namespace {

// The program logged in on a machine whose print system has no printer: the program's
// printers are "PDF-Datei" alone. Anna holds "Tor-7" (due today), Bert nothing; "Ersatz"
// hangs in the cabinet and on the bunch "Bund A"; the building has a door that "Tor-7" locks.
struct TPaperWindow {
  IPrinterServices* before = SetPrinterServices(nullptr);
  int32_t anna = 0, bert = 0, tor = 0, spare = 0, bunch = 0, house = 0, cabinet = 0, cylinder = 0;
  std::unique_ptr<TLoggedInWindow> window;
  TTempDir out;
  std::vector<std::string> opened;  // the spreadsheet files opened with the desktop's program

  TPaperWindow() {
    window = std::make_unique<TLoggedInWindow>([this](TStoreMaker& maker) {
      TMiniDB& db = maker.db;
      const int32_t admin = db.FindByName("Admin", icUser, 0);
      db.SetField(admin, "ViewTab", "1111111");
      db.SetField(admin, "PrinterDialog", "2");  // the form question before every form
      db.SetField(admin, "PrintPreview", "1");
      house = db.NewNamedRecord(icBuilding, "Haus Nord", "");
      const int32_t door = db.NewNamedRecord(icDoor, "Z 101", "");
      db.AddLinkBoth(door, house, icBuilding, icDoor);
      cabinet = db.NewNamedRecord(icCabinet, "Schrank 1", "");
      cylinder = db.NewNamedRecord(icCylinder, "Zyl 9", "");
      tor = db.NewNamedRecord(icKey, "Tor-7", "");
      spare = db.NewNamedRecord(icKey, "Ersatz", "");
      for (const int32_t key : {tor, spare}) {
        db.SetField(key, fkStock, "2");
        db.SetField(key, fkTotal, "2");
        db.AddLinkBoth(key, cabinet, icCabinet, icKey);
      }
      db.AddLinkBoth(tor, door, icDoor, icKey);
      bunch = db.NewNamedRecord(icKeyBunch, "Bund A", "");
      db.AddLinkBoth(spare, bunch, icKeyBunch, icKey);
      anna = db.NewNamedRecord(icPerson, "Anna Muster", "");
      bert = db.NewNamedRecord(icPerson, "Bert Beispiel", "");
      ASSERT_TRUE(db.Commit());
      TTransferRecord issue;
      issue.Kind = tkIssue;
      issue.KeyId = tor;
      issue.OldOwner = {okCabinet, cabinet};
      issue.CabinetId = cabinet;
      issue.NewOwner = {okPerson, anna};
      issue.Quantity = 1;
      issue.Deadline = TodayPacked();
      ASSERT_EQ(BookTransfer(db, issue), TTransferResult::Booked);
    });
    form().show();
    WinGlue().ShellOpener = [this](const std::string& file) {
      opened.push_back(file);
      return true;
    };
  }
  ~TPaperWindow() {
    ClearDialogDrivers();
    window.reset();
    ResetPrintSettings();
    SetPrinterServices(before);
  }

  TTessaroForm& form() { return *window->form; }

  // The next dialog must be the preview: its page count is kept, and it is closed by a click.
  static void ExpectPreview(int& pages) {
    QueueDialogDriver([&pages](QDialog& dialog) {
      auto* preview = dynamic_cast<TPrintPreviewForm*>(&dialog);
      ASSERT_NE(preview, nullptr) << FromQString(dialog.objectName());
      pages = preview->PageCount();
      QTest::mouseClick(preview->CloseBtn, Qt::LeftButton);
    });
  }

  // The history of "Tor-7", opened with the keys view's "Protokoll", printed with "alle
  // Einträge" (the question answered): its preview shows a page and is closed.
  void HistoryPreviewed() {
    TFrameMother* keys = Shown(pgKeys, tor);
    ASSERT_NE(keys, nullptr);
    ASSERT_TRUE(hand::Click(keys->JournalBtn));
    auto* history = dynamic_cast<TFrameHistory*>(ViewOf(pgHistory));
    ASSERT_NE(history, nullptr);
    history->WaitComplete();
    ASSERT_GT(history->Model->rowCount(), 0);
    window->env.ui.answers.push_back(1);  // "alle Einträge"
    int previewPages = -1;
    ExpectPreview(previewPages);
    ASSERT_TRUE(hand::Click(history->HistoryPrintBtn));
    EXPECT_EQ(PendingDialogDrivers(), 0);
    EXPECT_EQ(previewPages, 1);
    EXPECT_TRUE(window->env.ui.answers.empty());
  }

  // The deadlines printout, which skips the selection, as a hand prints it: "Drucken" on
  // its page; its preview shows a page and is closed.
  void DeadlinesPreviewed() {
    auto* limits = dynamic_cast<TFrameLimits*>(ViewOf(pgLimits));
    ASSERT_NE(limits, nullptr);
    ASSERT_TRUE(hand::ClickTab(form(), pgLimits));
    int previewPages = -1;
    ExpectPreview(previewPages);
    ASSERT_TRUE(hand::Click(limits->PrintBtn));
    EXPECT_EQ(PendingDialogDrivers(), 0);
    EXPECT_EQ(previewPages, 1);
  }
  std::string Messages() { return window->env.ui.AllText(); }

  // The page's record view, its tab clicked.
  template <typename TView = TFrameMother>
  TView* Page(int page) {
    EXPECT_TRUE(hand::ClickTab(form(), page)) << page;
    IView* view = ViewOf(page);
    return view ? dynamic_cast<TView*>(view->RecordFlow()) : nullptr;
  }
  // The record clicked in the page's list.
  template <typename TView = TFrameMother>
  TView* Shown(int page, int32_t id) {
    TView* view = Page<TView>(page);
    if (!view) return nullptr;
    TListingFrame* list = view->ListingFrame;
    hand::ClickRow(list->ListBox, list->Model->index(list->Model->RowOfId(id)));
    EXPECT_EQ(view->CurrentId, id);
    return view;
  }
};

// The print selection answered by clicks: the option whose caption starts with `option`
// ("" the one preselected), "in Datei" ticked, OK.
TDialogDriver SelectIntoFile(const std::string& option) {
  return [option](QDialog& dialog) {
    auto* form = dynamic_cast<TPrintSelectForm*>(&dialog);
    ASSERT_NE(form, nullptr) << FromQString(dialog.objectName());
    if (!option.empty()) {
      QRadioButton* chosen = nullptr;
      for (QRadioButton* b : form->Options)
        if (FromQString(b->text()).rfind(option, 0) == 0) chosen = b;
      ASSERT_NE(chosen, nullptr) << option;
      ASSERT_TRUE(chosen->isEnabled()) << option;
      QTest::mouseClick(chosen, Qt::LeftButton, {}, QPoint(6, chosen->height() / 2));
      ASSERT_TRUE(chosen->isChecked()) << option;
    }
    QTest::mouseClick(form->ToFileCheck, Qt::LeftButton, {},
                      QPoint(6, form->ToFileCheck->height() / 2));
    ASSERT_TRUE(form->ToFileCheck->isChecked());
    QTest::mouseClick(form->OkBtn, Qt::LeftButton);
  };
}

// The print selection confirmed as it opens: OK, no file.
TDialogDriver ConfirmWithoutFile() {
  return [](QDialog& dialog) {
    auto* form = dynamic_cast<TPrintSelectForm*>(&dialog);
    ASSERT_NE(form, nullptr) << FromQString(dialog.objectName());
    EXPECT_FALSE(form->ToFileCheck->isChecked());
    QTest::mouseClick(form->OkBtn, Qt::LeftButton);
  };
}

// The save dialog of "in Datei": a PDF file's ("PdfSaveDialog") or a spreadsheet's
// ("SaveDialog"); the name typed.
TDialogDriver TypeName(bool pdf, const std::string& file) {
  return [pdf, file](QDialog& dialog) {
    EXPECT_EQ(FromQString(dialog.objectName()), pdf ? "PdfSaveDialog" : "SaveDialog");
    TypeFileName(dialog, file);
  };
}

// The entry of a grid's pop-up menu, chosen as a hand does: a right click on the row, then
// a click on the entry.
void ChooseFromPopup(QTableWidget* grid, int row, QMenu* menu, QAction* entry) {
  ASSERT_TRUE(hand::ClickRow(grid, grid->model()->index(row, 0)));
  const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
  QApplication::sendEvent(grid->viewport(), &event);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
  ASSERT_TRUE(entry->isEnabled()) << FromQString(entry->text());
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
}

// What a list written into a spreadsheet file holds, one TAB line per row.
std::string SheetText(const std::string& file) {
  std::string text;
  std::string tab, error;
  if (!ReadSpreadsheetFile(file, tab, &error)) return "unreadable: " + error;
  std::vector<std::string> lines;
  LoadTextFile(tab, lines);
  std::filesystem::remove(tab);
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The files in the folder.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct TFileCase {
  const char* what;
  // Opens the print selection (or the form question) as a hand does and queues the answer.
  std::function<void(TPaperWindow&, const std::string& file)> print;
  bool pdf;
  std::vector<std::string> holds;  // texts the file holds
};

TEST(PrintTarget, EveryPrintoutOfTheSelectionWritesItsFileAndNoLaterOneDoes) {
  if (!PdfToTextAvailable()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  TPaperWindow w;
  ASSERT_EQ(PrinterDevices().size(), 1u);
  ASSERT_EQ(PrinterDevices()[0].device, kPdfPrinterName);
  ASSERT_EQ(PrintSettings().printerDialog, 2);
  ASSERT_TRUE(PrintSettings().preview);

  // A view's own print selection: its record clicked, "Drucken", the option. `askedAgain`:
  // the option's printer question follows (asked before every form), answered without a
  // file: the file named first stays the printout's.
  auto viaSelection = [](int page, std::function<int32_t(TPaperWindow&)> record,
                         const std::string& option, bool pdf, bool askedAgain = false) {
    return [=](TPaperWindow& t, const std::string& file) {
      TFrameMother* view = t.Shown(page, record(t));
      ASSERT_NE(view, nullptr);
      QueueDialogDriver(SelectIntoFile(option));
      QueueDialogDriver(TypeName(pdf, file));
      if (askedAgain) QueueDialogDriver(ConfirmWithoutFile());
      ASSERT_TRUE(hand::Click(view->PrintBtn));
    };
  };
  // An entry of the keys view's holders pop-up, answered in its form question.
  auto viaHoldersPopup = [](QAction* TFrameKeys::*entry, bool pdf) {
    return [=](TPaperWindow& t, const std::string& file) {
      auto* keys = t.Shown<TFrameKeys>(pgKeys, t.tor);
      ASSERT_NE(keys, nullptr);
      const int row = hand::HolderRow(keys->OwnersGrid, "Anna Muster");
      ASSERT_GE(row, 0);
      QueueDialogDriver(SelectIntoFile(""));
      QueueDialogDriver(TypeName(pdf, file));
      ChooseFromPopup(keys->OwnersGrid, row, keys->KeyOwnersPopup, keys->*entry);
    };
  };
  auto id = [](int32_t TPaperWindow::*field) {
    return [field](TPaperWindow& t) { return t.*field; };
  };
  const TFileCase cases[] = {
      {"persons: the shown person",
       viaSelection(pgPersons, id(&TPaperWindow::anna), "nur die angezeigte Person", false),
       false,
       {"Anna Muster\t", "Tor-7"}},
      {"persons: the sheet of the shown person",
       viaSelection(pgPersons, id(&TPaperWindow::anna),
                    "Ausleihkontroll\xFC"
                    "bersicht einzeln",
                    true),
       true,
       {"Anna Muster", "Tor-7", "Sehr geehrte/r Anna Muster"}},
      {"persons: a sheet for every listed person",
       viaSelection(pgPersons, id(&TPaperWindow::anna),
                    "Ausleihkontroll\xFC"
                    "bersicht f\xFCr alle",
                    true),
       true,
       {"Sehr geehrte/r Anna Muster", "Sehr geehrte/r Bert Beispiel", "Tor-7"}},
      {"keys: the shown key",
       viaSelection(pgKeys, id(&TPaperWindow::tor), "nur der angezeigte Schl\xFCssel", false),
       false,
       {"Tor-7\t", "Anna Muster"}},
      {"keys: the holders of the key",
       viaSelection(pgKeys, id(&TPaperWindow::tor), "Liste aller Besitzer von Tor-7", false),
       false,
       {"Anna Muster"}},
      {"keys: the keys of a bunch",
       viaSelection(pgKeys, id(&TPaperWindow::bunch), "am Bund enthaltene Schl\xFCssel", false),
       false,
       {"Ersatz"}},
      {"keys: the receipt of the holding",
       [](TPaperWindow& t, const std::string& file) {
         auto* keys = t.Shown<TFrameKeys>(pgKeys, t.tor);
         ASSERT_NE(keys, nullptr);
         const int row = hand::HolderRow(keys->OwnersGrid, "Anna Muster");
         ASSERT_GE(row, 0);
         ASSERT_TRUE(hand::ClickRow(keys->OwnersGrid, keys->OwnersGrid->model()->index(row, 0)));
         QueueDialogDriver(SelectIntoFile("Quittung zur Ausgabe an"));
         QueueDialogDriver(TypeName(true, file));
         QueueDialogDriver(ConfirmWithoutFile());  // the form question, asked before every form
         ASSERT_TRUE(hand::Click(keys->PrintBtn));
       },
       true,
       {"Quittung zur Schl\xFCsselausgabe", "Tor-7", "Anna Muster"}},
      {"buildings: the shown building",
       viaSelection(pgBuildings, id(&TPaperWindow::house), "nur das angezeigte Geb\xE4ude", false),
       false,
       {"Haus Nord"}},
      {"buildings: doors and keys",
       viaSelection(pgBuildings, id(&TPaperWindow::house),
                    "T\xFCren und Schl\xFCssel zum Geb\xE4ude", false, true),
       false,
       {"Z 101", "Tor-7"}},
      {"doors: the listed doors",
       viaSelection(
           pgDoors, [](TPaperWindow&) { return GlueDB()->FindByName("Z 101", icDoor, 0); }, "",
           false),
       false,
       {"Z 101"}},
      {"cylinders: the listed cylinders",
       viaSelection(pgCylinders, id(&TPaperWindow::cylinder), "", false),
       false,
       {"Zyl 9"}},
      {"cabinets: the shown cabinet",
       viaSelection(pgCabinets, id(&TPaperWindow::cabinet), "", false),
       false,
       {"Ersatz"}},
      {"keys pop-up: the sheet of the holder",
       viaHoldersPopup(&TFrameKeys::PrintLendControl1, true),
       true,
       {"Sehr geehrte/r Anna Muster", "Tor-7"}},
      {"keys pop-up: the holders' list after the form question",
       viaHoldersPopup(&TFrameKeys::KeyPrintOwners1, true),
       true,
       {"Anna Muster"}},
      {"keys pop-up: the receipt",
       viaHoldersPopup(&TFrameKeys::KeyPrintReceipt1, true),
       true,
       {"Tor-7", "Anna Muster"}},
      {"persons pop-up: the sheet",
       [](TPaperWindow& t, const std::string& file) {
         auto* persons = t.Shown<TFramePersons2>(pgPersons, t.anna);
         ASSERT_NE(persons, nullptr);
         QueueDialogDriver(SelectIntoFile(""));
         QueueDialogDriver(TypeName(true, file));
         const int row = hand::HolderRow(persons->KeyGrid, "Tor-7");
         ASSERT_GE(row, 0);
         ChooseFromPopup(persons->KeyGrid, row, persons->MaMatchingKeysPopup,
                         persons->LendControl1);
       },
       true,
       {"Sehr geehrte/r Anna Muster", "Tor-7"}},
  };

  std::vector<std::string> files;
  int n = 0;
  for (const TFileCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string typed = w.out.Dir() + "Datei " + std::to_string(++n);
    const std::string file = typed + (c.pdf ? ".pdf" : ".xls");
    w.opened.clear();
    c.print(w, typed);
    EXPECT_EQ(PendingDialogDrivers(), 0);
    ClearDialogDrivers();
    EXPECT_EQ(w.Messages(), "");
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::string text = c.pdf ? PdfText(file) : SheetText(file);
    for (const std::string& part : c.holds)
      EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    if (c.pdf) {
      EXPECT_TRUE(w.opened.empty());
    } else {
      EXPECT_EQ(w.opened, std::vector<std::string>{file})
          << "the list opens in the spreadsheet program";
    }
    files.push_back(std::filesystem::path(file).filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(FilesIn(w.out.Dir()), files);
    const std::string bytes = ReadAllBytes(file);

    // The next printout, one that asks nothing (the deadlines, or the key's history in
    // turn): its preview, and no file.
    if (n % 2)
      w.DeadlinesPreviewed();
    else
      w.HistoryPreviewed();
    EXPECT_EQ(ReadAllBytes(file), bytes);
    EXPECT_EQ(FilesIn(w.out.Dir()), files);
    EXPECT_EQ(w.Messages(), "");
    ClearDialogDrivers();
  }
}

// An issue with its receipt and the holder's overview: each form asks its question, and each
// answer's file holds its own printout.
TEST(PrintTarget, TheReceiptAndTheOverviewOfAnIssueEachWriteTheirOwnFile) {
  if (!PdfToTextAvailable()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  TPaperWindow w;
  auto* keys = w.Shown<TFrameKeys>(pgKeys, w.spare);
  ASSERT_NE(keys, nullptr);
  ASSERT_TRUE(hand::Click(keys->TransferBtn));
  TFrameTransfer* transfer = FrameTransfer();
  ASSERT_NE(transfer, nullptr);
  ASSERT_TRUE(hand::PickFromCombo(transfer->TransferNewOwnerEd, "Bert Beispiel"));
  auto tick = [](QCheckBox* box, bool on) {
    if (box->isChecked() != on) hand::Click(box);
    EXPECT_EQ(box->isChecked(), on) << FromQString(box->objectName());
  };
  tick(transfer->getSignatureCheck, false);
  tick(transfer->PrintCheck, true);
  tick(transfer->BestandCheck, true);
  const std::string receipt = w.out.Dir() + "Quittung", overview = w.out.Dir() + "Bestand";
  QueueDialogDriver(SelectIntoFile(""));
  QueueDialogDriver(TypeName(true, receipt));
  QueueDialogDriver(SelectIntoFile(""));
  QueueDialogDriver(TypeName(true, overview));
  ASSERT_TRUE(hand::Click(transfer->TransferApplyBtn));
  EXPECT_EQ(PendingDialogDrivers(), 0);
  EXPECT_EQ(w.Messages(), "");
  const std::string receiptText = PdfText(receipt + ".pdf");
  const std::string overviewText = PdfText(overview + ".pdf");
  EXPECT_NE(receiptText.find("Quittung zur Schl\xFCsselausgabe"), std::string::npos) << receiptText;
  EXPECT_NE(receiptText.find("Ersatz"), std::string::npos) << receiptText;
  EXPECT_EQ(receiptText.find("Sehr geehrte/r"), std::string::npos) << receiptText;
  EXPECT_NE(overviewText.find("Sehr geehrte/r Bert Beispiel"), std::string::npos) << overviewText;
  EXPECT_NE(overviewText.find("Ersatz"), std::string::npos) << overviewText;
  EXPECT_EQ(overviewText.find("Quittung zur"), std::string::npos) << overviewText;
  const std::string bytes = ReadAllBytes(receipt + ".pdf") + ReadAllBytes(overview + ".pdf");
  w.DeadlinesPreviewed();
  EXPECT_EQ(ReadAllBytes(receipt + ".pdf") + ReadAllBytes(overview + ".pdf"), bytes);
  EXPECT_EQ(FilesIn(w.out.Dir()), (std::vector<std::string>{"Bestand.pdf", "Quittung.pdf"}));
}

// "Abbrechen" in the file question of "PDF-Datei" is no failure: nothing is printed and
// nothing said, for a list from its preview or at once, and for a form.
TEST(PrintTarget, CancellingTheFileOfPdfDateiSaysNothing) {
  TPaperWindow w;
  struct TCase {
    const char* what;
    int page;
    const char* option;  // "" the preselected one
    bool preview;
  } cases[] = {{"persons list from its preview", pgPersons, "", true},
               {"keys list at once", pgKeys, "", false},
               {"a person's sheet at once", pgPersons,
                "Ausleihkontroll\xFC"
                "bersicht einzeln",
                false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TFrameMother* view = w.Shown(c.page, c.page == pgPersons ? w.anna : w.tor);
    ASSERT_NE(view, nullptr);
    QueueDialogDriver([&](QDialog& dialog) {
      auto* form = dynamic_cast<TPrintSelectForm*>(&dialog);
      ASSERT_NE(form, nullptr);
      for (QRadioButton* b : form->Options) {
        if (FromQString(b->text()) == c.option)
          QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
      }
      EXPECT_EQ(FromQString(form->PrintersCombo->currentText()), kPdfPrinterName);
      if (form->PreviewCheck->isChecked() != c.preview)
        QTest::mouseClick(form->PreviewCheck, Qt::LeftButton, {},
                          QPoint(6, form->PreviewCheck->height() / 2));
      QTest::mouseClick(form->OkBtn, Qt::LeftButton);
    });
    if (c.preview)
      QueueDialogDriver([](QDialog& dialog) {
        auto* preview = dynamic_cast<TPrintPreviewForm*>(&dialog);
        ASSERT_NE(preview, nullptr);
        QTest::mouseClick(preview->PrintBtn, Qt::LeftButton);
      });
    bool asked = false;
    QueueDialogDriver([&](QDialog& dialog) {
      asked = true;
      EXPECT_EQ(FromQString(dialog.objectName()), "PdfSaveDialog");
      auto* buttons = dialog.findChild<QDialogButtonBox*>();
      ASSERT_NE(buttons, nullptr);
      for (QAbstractButton* b : buttons->buttons())
        if (buttons->buttonRole(b) == QDialogButtonBox::RejectRole)
          QTest::mouseClick(b, Qt::LeftButton);
    });
    ASSERT_TRUE(hand::Click(view->PrintBtn));
    EXPECT_EQ(PendingDialogDrivers(), 0);
    ClearDialogDrivers();
    EXPECT_TRUE(asked);
    EXPECT_EQ(w.Messages(), "");
    PrintSettings().preview = true;
  }
}

// "Eigenschaften" of "PDF-Datei" offers its paper size, and no field for a file that nothing
// would use (each printout asks for its own): the size chosen there is the printout's.
TEST(PrintTarget, ThePropertiesOfPdfDateiAreItsPageAndAreUsed) {
  TPaperWindow w;
  TFrameMother* view = w.Shown(pgKeys, w.tor);
  ASSERT_NE(view, nullptr);
  QueueDialogDriver([](QDialog& dialog) {
    auto* form = dynamic_cast<TPrintSelectForm*>(&dialog);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(FromQString(form->PrintersCombo->currentText()), kPdfPrinterName);
    QTest::mouseClick(form->PrinterSettingsBtn, Qt::LeftButton);
    QTest::mouseClick(form->PreviewCheck, Qt::LeftButton, {},
                      QPoint(6, form->PreviewCheck->height() / 2));
    EXPECT_FALSE(form->PreviewCheck->isChecked());
    QTest::mouseClick(form->OkBtn, Qt::LeftButton);
  });
  QueueDialogDriver([](QDialog& dialog) {
    auto* page = dynamic_cast<TPdfPageForm*>(&dialog);
    ASSERT_NE(page, nullptr) << FromQString(dialog.objectName());
    // Nothing to type, so no field for a file: the paper size is chosen from a list.
    EXPECT_TRUE(dialog.findChildren<QLineEdit*>().isEmpty());
    EXPECT_FALSE(page->PaperCombo->isEditable());
    EXPECT_EQ(FromQString(page->PaperCombo->currentText()), "A4");
    EXPECT_TRUE(hand::PickFromCombo(page->PaperCombo, "A5"));
    hand::Click(page->OkBtn);
  });
  const std::string file = w.out.Dir() + "Schluessel";
  QueueDialogDriver(TypeName(true, file));
  ASSERT_TRUE(hand::Click(view->PrintBtn));
  EXPECT_EQ(PendingDialogDrivers(), 0);
  EXPECT_EQ(w.Messages(), "");
  QProcess info;
  info.start("pdfinfo", {ToQString(file + ".pdf")});
  ASSERT_TRUE(info.waitForFinished(30000));
  const std::string pages = info.readAllStandardOutput().toStdString();
  EXPECT_NE(pages.find("(A5)"), std::string::npos) << pages;
  if (PdfToTextAvailable()) {
    EXPECT_NE(PdfText(file + ".pdf").find("Tor-7"), std::string::npos);
  }
}

}  // namespace

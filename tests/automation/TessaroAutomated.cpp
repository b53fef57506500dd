// The program Tessaro with a driver for the end-to-end test: built only with the tests,
// never installed. The driver acts as a user would (chooses the client, logs in, visits
// the pages, makes, renames, pictures and deletes a person and a user, makes a key with a
// cabinet row and a door, changes its total and deletes another key, moves a deadline in
// the deadlines view, opens the stock list with F6, reads a key's history and searches,
// opens the form editor and the print settings, previews a list printout, logs out, closes
// the window) on the real widgets, one step whenever the window is ready for it, and
// reports each step on standard output. Every dialog runs in
// strict mode: one that comes up unexpectedly is closed at once and counted, so the run
// never waits for a hand that is not there.
//
// Environment: TESSARO_AUTOMATION_CLIENT (the client's title), TESSARO_AUTOMATION_USER and
// TESSARO_AUTOMATION_PASSWORD; TESSARO_AUTOMATION_HISTORY and TESSARO_AUTOMATION_SEARCH
// (optional): a key whose history to visit and a term to search (HistoryScenario.h);
// TESSARO_AUTOMATION_SHOTS (optional): a folder for a picture of each page, of the form
// editor, of each page of the print settings and of a list's print preview;
// TESSARO_AUTOMATION_PHOTO (optional): a picture file the persons view takes as a photo
// (without it the record steps of the persons and users views are left out);
// TESSARO_AUTOMATION_PLAN (optional): a picture for a floor plan; with it the buildings and
// doors views are driven instead of the later steps (BuildingsScenario.h);
// TESSARO_AUTOMATION_EXPORTS (optional): a folder; with it the settings, the list exports,
// the screenshot and the database export are driven instead (SettingsScenario.h);
// TESSARO_AUTOMATION_SPECIAL (optional): with it the special functions and the locking-system
// tools are driven instead (SpecialScenario.h);
// TESSARO_AUTOMATION_CYLINDERS, TESSARO_AUTOMATION_GROUPS, TESSARO_AUTOMATION_CABINETS
// (optional): the records those views link; with one of them that view is driven instead
// (CylindersScenario.h, GroupsScenario.h, CabinetsScenario.h);
// TESSARO_AUTOMATION_REMEMBERED (optional): "person,key1,key2": the sample doors, the
// remembered keys issued to the person, the relations, the navigation, the mass rename, the
// guided tour and the info dialog are driven instead (RememberedScenario.h);
// TESSARO_AUTOMATION_PLANIMPORT (optional): a locking-plan table file; with it the plan
// import is driven instead (PlanImportScenario.h);
// TESSARO_AUTOMATION_TRANSFER (optional): "person,key1,key2": the two keys are issued to
// the person (signed on the pad, with a receipt), the first is returned and the second
// reported lost; every printout goes to PDF files in TESSARO_AUTOMATION_RECEIPTS. The
// other record steps are left out then.
// TESSARO_AUTOMATION_IMPORT (optional): a table file of persons (name, department); the
// table import is driven instead of the later steps (ImportScenario.h).
// TESSARO_AUTOMATION_LOCKINGPLAN (optional): "id,name" of a key; with it the locking plan
// is driven instead of the later steps (PlanScenario.h).
// TESSARO_AUTOMATION_TYPED (optional): careless and hostile input by hand instead of the
// later steps (TypedScenario.h).
// TESSARO_AUTOMATION_CLICKS (optional): "views" or "road"; with it the client is chosen and
// the user logged in by real input, and the record views or the main road are driven by
// real input only instead of the later steps (ClicksScenario.h); printouts go to PDF files
// in TESSARO_AUTOMATION_RECEIPTS when that is set.
// TESSARO_AUTOMATION_MINSTOCK (optional): "tick" or "look"; the minimum stock of keys by real
// input (MinStockScenario.h), "tick" with a second login.
// TESSARO_AUTOMATION_PHOTOMENU (optional): two picture files, "first|second"; a person's
// photo added, shown, replaced and removed through its menu by real input
// (PhotoMenuScenario.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPixmap>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <vector>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <QCheckBox>
#include <QLabel>
#include <QPrinter>
#include <memory>

#include "app/FrameLoginUnit.h"
#include "app/LinkingFrameUnit.h"
#include "app/TextSettingsUnit.h"
#include "app/Unit1.h"
#include "app/UnitTR100Win.h"
#include "basic/BasicsUnit.h"
#include "basic/DateClock.h"
#include "basic/widgets/BasicsGridUnit.h"
#include "basic/widgets/DialogRunner.h"
#include "app/GridExportUnit.h"
#include "app/MainFormUnit.h"
#include "data/UserRights.h"
#include "data/BinDatabase.h"
#include "data/MiniDBUnit.h"
#include "output/PrintPreviewUnit.h"
#include "output/PrinterServicesUnit.h"
#include "program/ProgramRoot.h"
#include "views/AuthorisationsFormUnit.h"
#include "views/CabInFrameUnit.h"
#include "views/FrameKeysUnit.h"
#include "views/FrameLimitsUnit.h"
#include "views/FramePersons2Unit.h"
#include "views/FrameUsersUnit.h"
#include "views/KeyBoxUnit.h"
#include "views/PersonPhotoUnit.h"
#include "BuildingsScenario.h"
#include "CabinetsScenario.h"
#include "ClicksScenario.h"
#include "CylindersScenario.h"
#include "PlanScenario.h"
#include "GroupsScenario.h"
#include "RememberedScenario.h"
#include "views/FrameTransferUnit.h"
#include "app/SigFormUnit.h"
#include "data/HolderUnit.h"
#include "data/TransferUnit.h"
#include "output/PrintUnit.h"
#include "HistoryScenario.h"
#include "ImportScenario.h"
#include "KeysImportScenario.h"
#include "MinStockScenario.h"
#include "PhotoMenuScenario.h"
#include "PlanImportScenario.h"
#include "SandboxScenario.h"
#include "SettingsScenario.h"
#include "SpecialScenario.h"
#include "TypedScenario.h"

namespace {

enum class TStep {
  ChooseClient,
  LogIn,
  VisitPages,
  Buildings,
  PersonNew,
  PersonRename,
  PersonPhoto,
  PersonDelete,
  UserNew,
  UserRights,
  UserRename,
  UserDelete,
  KeyNew,
  KeyTotal,
  KeyDelete,
  TransferIssue,
  TransferReturn,
  TransferLoss,
  Deadlines,
  StockList,
  History,
  Editor,
  PrintSettings,
  PrintList,
  LogOut,
  Close,
  Done
};

void ShowItem(int page, int32_t id) {
  if (IView* view = ViewOf(page)) view->ShowItem(id);
}

template <class T>
T* ViewOfPage(int page) {
  IView* view = ViewOf(page);
  return view ? dynamic_cast<T*>(view->RecordFlow()) : nullptr;
}

void Type(QLineEdit* field, const char* text) { field->setText(QString::fromLatin1(text)); }

// One printer, "PDF": every print job becomes a file of its own in the folder.
class TPdfPrinters : public IPrinterServices {
 public:
  std::string folder;
  std::vector<TPrinterDevice> Printers() override { return {{"PDF", "PDF", ""}}; }
  std::string DefaultPrinter() override { return "PDF"; }
  QPrinter* Device(const std::string& name) override {
    if (name != "PDF") return nullptr;
    // A device per use: a job that paints writes the next file, one that only measures
    // writes nothing.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromLocal8Bit(
        (folder + "/print-" + std::to_string(devices_.size() + 10) + ".pdf").c_str()));
    devices_.push_back(std::move(printer));
    return devices_.back().get();
  }

 private:
  std::vector<std::unique_ptr<QPrinter>> devices_;
};
TPdfPrinters gPdfPrinters;

void Say(const std::string& line);
void Shot(QWidget& window, const std::string& name);

// Signs on our virtual pad by hand (ClicksScenario.h).
void SignOnThePad(QDialog& dialog) { hand::SignOnThePad(dialog, Shot, Say); }

// The holding of the holder in the key's holder lines, as the keys view hands it on.
THolderEntry HoldingOf(int32_t key, int32_t holder) {
  if (TMiniDB* db = GlueDB())
    for (const THolderEntry& e : LoadHolderRecs(*db, key))
      if (e.Kind == okPerson && e.HolderId == holder) return e;
  return {};
}

struct TDriver {
  TStep step = TStep::ChooseClient;
  int ticks = 0;
  int page = 0;
  std::string client, user, password, photo;
  bool byHand = false;  // the client chosen and the login typed by real input
  int32_t person = 0, newUser = 0, key = 0;
  int32_t holder = 0, key1 = 0, key2 = 0;

  // A picture of the window for a look by eye (TESSARO_AUTOMATION_SHOTS: a folder).
  static void Shot(QWidget& window, const std::string& name) {
    if (const char* shots = std::getenv("TESSARO_AUTOMATION_SHOTS"))
      window.grab().save(QString::fromLocal8Bit(shots) + "/" + QString::fromStdString(name) + ".png");
  }

  static void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
  static void Fail(const std::string& why) {
    Say(why);
    std::_Exit(6);
  }

  void Tick() {
    if (++ticks > 600) {  // 30 s of 50 ms ticks: something is stuck
      Say("timeout in step " + std::to_string(static_cast<int>(step)));
      std::fflush(stdout);
      std::_Exit(3);
    }
    TTessaroForm* form = TessaroForm();
    if (!form || !form->FrameLogin) return;
    TFrameLogin& login = *form->FrameLogin;
    switch (step) {
      case TStep::ChooseClient: {
        if (!login.ClientChoiceVisible()) return;
        Shot(*form, "clients");
        QTableWidget* grid = login.MandantGrid;
        std::string seen;
        for (int row = 1; row < GridRowCount(grid); ++row)
          for (int col = 0; col < grid->columnCount(); ++col) {
            const std::string cell = GridCell(grid, col, row);
            seen += "[" + cell + "]";
            if (cell == " " + client) {
              Say("client " + client);
              if (byHand)
                hand::ClickRow(grid, grid->model()->index(row - 1, col), true);
              else {
                GridSelectRow(grid, row);
                login.MandantGridDblClick();
              }
              step = TStep::LogIn;
              return;
            }
          }
        Say("client not listed: " + seen);
        std::_Exit(4);
      }
      case TStep::LogIn: {
        if (!login.LoginGroupBox->isVisible() || !login.LoginOkBtn->isEnabled()) return;
        Shot(*form, "login");
        if (byHand) {
          if (login.LoginNameCombo->currentText() != QString::fromStdString(user))
            hand::PickFromCombo(login.LoginNameCombo, user);
          hand::TypeInto(login.LoginPWEd, password);
          hand::Click(login.LoginOkBtn);
        } else {
          login.LoginNameCombo->setCurrentIndex(
              login.LoginNameCombo->findText(QString::fromStdString(user)));
          login.LoginPWEd->setText(QString::fromStdString(password));
          login.LoginOkBtn->click();
        }
        if (!Session().LoggedIn) {
          Say("login refused");
          std::_Exit(5);
        }
        Say("logged in as " + Session().CurrentUserName);
        Say("landed on page " + std::to_string(form->PageControl->currentIndex()));
        // By hand every page is first reached by a click on its tab.
        step = byHand ? TStep::Buildings : TStep::VisitPages;
        return;
      }
      case TStep::VisitPages: {
        QTabWidget* pages = form->PageControl;
        while (page < pages->count() && !pages->isTabVisible(page)) ++page;
        if (page >= pages->count()) {
          step = TStep::Buildings;
          return;
        }
        pages->setCurrentIndex(page);
        Shot(*form, "page" + std::to_string(page));
        Say("page " + std::to_string(page) + " " +
            std::string(pages->currentIndex() == page ? "shown" : "refused"));
        ++page;
        return;
      }
      case TStep::Buildings:
        // The buildings and doors run alone: the other steps follow only without it.
        if (RunBuildingsScenario(*form, Shot, Say) || RunSettingsScenario(*form, Shot, Say) ||
            RunCylindersScenario(*form, Shot, Say) || RunGroupsScenario(*form, Shot, Say) ||
            RunCabinetsScenario(*form, Shot, Say) || RunSpecialScenario(*form, Shot, Say) ||
            RunImportScenario(*form, Shot, Say) || RunKeysImportScenario(*form, Shot, Say) ||
            RunPlanScenario(*form, Shot, Say) || RunRememberedScenario(*form, Shot, Say) ||
            RunPlanImportScenario(*form, Shot, Say) ||
            RunClicksScenario(*form, Shot, Say, SignOnThePad) ||
            RunMinStockScenario(*form, Shot, Say) || RunPhotoMenuScenario(*form, Shot, Say) ||
            RunTypedScenario(*form, Shot, Say)) {
          step = TStep::LogOut;
          return;
        }
        step = holder ? TStep::TransferIssue : photo.empty() ? TStep::Deadlines : TStep::PersonNew;
        return;
      case TStep::PersonNew: {
        // A person with a building.
        auto* view = ViewOfPage<TFramePersons2>(pgPersons);
        if (!view) return Fail("no persons view");
        form->PageControl->setCurrentIndex(pgPersons);
        view->NewBtn->click();
        Type(view->MaNameEd, "Erika Muster");
        Type(view->MaAbtEd, "Technik");
        Type(view->MaNrEd, "42");
        view->MaRemMemo->setPlainText(QStringLiteral("erste Zeile\nzweite Zeile"));
        view->HouseCombo->setCurrentIndex(view->HouseCombo->findText(QStringLiteral("Haus Nord")));
        view->SaveBtn->click();
        person = view->CurrentId;
        Say(person && !view->Editing ? "person saved " + std::to_string(person)
                                     : "person refused");
        step = TStep::PersonRename;
        return;
      }
      case TStep::PersonRename: {
        auto* view = ViewOfPage<TFramePersons2>(pgPersons);
        view->EdBtn->click();
        Type(view->MaNameEd, "Erika Mustermann");
        view->SaveBtn->click();
        Say(!view->Editing ? "person renamed" : "person rename refused");
        step = TStep::PersonPhoto;
        return;
      }
      case TStep::PersonPhoto: {
        auto* view = ViewOfPage<TFramePersons2>(pgPersons);
        const std::string file = photo;
        QueueDialogDriver([file](QDialog& dialog) {
          auto& chooser = dynamic_cast<QFileDialog&>(dialog);
          chooser.selectFile(QString::fromLocal8Bit(file.c_str()));
          static_cast<QDialog&>(chooser).accept();
        });
        view->AddPhoto1->trigger();
        TMiniDB* db = GlueDB();
        Say(db && HasPersonPhoto(*db, person) ? "photo stored" : "photo refused");
        view->HidePhoto();
        Shot(*form, "persons");
        view->ShowPhoto(true);
        Shot(*form, "persons-photo");
        view->HidePhoto();
        step = TStep::PersonDelete;
        return;
      }
      case TStep::PersonDelete: {
        auto* view = ViewOfPage<TFramePersons2>(pgPersons);
        QueueDialogDriver(ClickButtonDriver(QStringLiteral("Ja")));
        view->KillBtn->click();
        TMiniDB* db = GlueDB();
        Say(db && !db->IsValid(person) ? "person deleted" : "person delete refused");
        step = TStep::UserNew;
        return;
      }
      case TStep::UserNew: {
        auto* view = ViewOfPage<TFrameUsers>(pgUsers);
        if (!view) return Fail("no users view");
        form->PageControl->setCurrentIndex(pgUsers);
        view->NewBtn->click();
        Type(view->UserNameEd, "Berta");
        Type(view->RealNameEd, "Berta Beispiel");
        Type(view->UserPW1Ed, " Kennwort ");
        Type(view->UserPW2Ed, "KENNWORT");
        view->SaveBtn->click();
        newUser = view->CurrentId;
        Say(newUser && !view->Editing ? "user saved " + std::to_string(newUser)
                                      : "user refused");
        step = TStep::UserRights;
        return;
      }
      case TStep::UserRights: {
        // Every right but configuring printouts.
        auto* view = ViewOfPage<TFrameUsers>(pgUsers);
        QueueDialogDriver([](QDialog& dialog) {
          auto& rights = dynamic_cast<TAuthorisationsForm&>(dialog);
          rights.AllYesBtn->click();
          rights.SetLevel(rtPrintConfig, rlNo);
          Shot(rights, "rights");
          rights.OkBtn->click();
        });
        view->AuthorisationsBtn->click();
        view->SaveBtn->click();
        Say(!view->Editing ? "rights saved" : "rights refused");
        Shot(*form, "users");
        step = TStep::UserRename;
        return;
      }
      case TStep::UserRename: {
        auto* view = ViewOfPage<TFrameUsers>(pgUsers);
        view->EdBtn->click();
        Type(view->UserNameEd, "Berta B");
        view->SaveBtn->click();
        Say(!view->Editing ? "user renamed" : "user rename refused");
        step = TStep::UserDelete;
        return;
      }
      case TStep::UserDelete: {
        auto* view = ViewOfPage<TFrameUsers>(pgUsers);
        QueueDialogDriver(ClickButtonDriver(QStringLiteral("Ja")));
        view->KillBtn->click();
        TMiniDB* db = GlueDB();
        Say(db && !db->IsValid(newUser) ? "user deleted" : "user delete refused");
        step = TStep::KeyNew;
        return;
      }
      case TStep::KeyNew: {
        // A key of 3 pieces hanging in a cabinet, fitting a door.
        auto* view = ViewOfPage<TFrameKeys>(pgKeys);
        if (!view) return Fail("no keys view");
        form->PageControl->setCurrentIndex(pgKeys);
        view->NewBtn->click();
        Type(view->KeyNameEd, "Buero 12");
        Type(view->KeyTotalEd, "3");
        TCabInFrame* rows = view->CabInFrame;
        rows->Combo(0)->setCurrentIndex(rows->Combo(0)->findText(QStringLiteral("Schrank 1")));
        Type(rows->Count(0), "3");
        Type(rows->Total(0), "3");
        Type(rows->Hook(0), "H1");
        view->LinkDoorsFrame->EdBtn->click();
        TItemListModel* doors = view->LinkDoorsFrame->CheckModel;
        for (int row = 0; row < doors->Count(); ++row)
          if (doors->Row(row).text.rfind("Eingang", 0) == 0) doors->SetChecked(row, true);
        Shot(*form, "keys-new");
        view->SaveBtn->click();
        key = view->CurrentId;
        Say(key && !view->Editing ? "key saved " + std::to_string(key) : "key refused");
        step = TStep::KeyTotal;
        return;
      }
      case TStep::KeyTotal: {
        auto* view = ViewOfPage<TFrameKeys>(pgKeys);
        view->EdBtn->click();
        Type(view->KeyTotalEd, "5");
        Type(view->CabInFrame->Count(0), "5");
        Type(view->CabInFrame->Total(0), "5");
        Shot(*form, "keys-edit");
        view->SaveBtn->click();
        Say(!view->Editing ? "key total changed" : "key total refused");
        Shot(*form, "keys");
        step = TStep::KeyDelete;
        return;
      }
      case TStep::KeyDelete: {
        // The old key nobody holds.
        auto* view = ViewOfPage<TFrameKeys>(pgKeys);
        TMiniDB* db = GlueDB();
        const int32_t old = db ? db->FindByName("Altschluessel", icKey, 0) : 0;
        ShowItem(pgKeys, old);
        QueueDialogDriver(ClickButtonDriver(QStringLiteral("Ja")));
        view->KillBtn->click();
        Say(old && db && !db->IsValid(old) && view->CurrentId == 0 ? "key deleted"
                                                                   : "key delete refused");
        step = TStep::Deadlines;
        return;
      }
      case TStep::TransferIssue: {
        // Both keys to the person, signed on the pad, with a receipt.
        TFrameTransfer* view = FrameTransfer();
        if (!view) return Fail("no transfer view");
        form->PageControl->setCurrentIndex(pgIssueReturn);
        TTransferStartRequest request;
        request.kind = tkIssue;
        request.holderId = holder;
        request.keys = {key1, key2};
        if (!StartTransfer(request)) return Fail("issue refused at start");
        view->TransferRemEd->setText(QStringLiteral("Testlauf"));
        view->getSignatureCheck->setChecked(true);
        view->PrintCheck->setChecked(true);
        Shot(*form, "transfer-issue");
        Say(std::string("pad ") + (view->getSignatureCheck->isChecked() ? "ready" : "missing"));
        QueueDialogDriver(SignOnThePad);
        view->TransferApplyBtn->click();
        const bool booked = !TransferRec().Pending();
        form->PageControl->setCurrentIndex(pgIssueReturn);
        Shot(*form, "transfer-issued");
        for (int32_t key : {key1, key2}) {
          const THolderEntry held = HoldingOf(key, holder);
          Say("issued " + std::to_string(key) + " receipt " + held.ReceiptNo + " signature " +
              held.SignatureRef);
        }
        Say(booked ? "issue booked" : "issue refused");
        step = TStep::TransferReturn;
        return;
      }
      case TStep::TransferReturn: {
        // The first key comes back from the person's holding, as the keys view starts it.
        TFrameTransfer* view = FrameTransfer();
        const THolderEntry held = HoldingOf(key1, holder);
        TTransferStartRequest request;
        request.kind = tkReturn;
        request.holderId = holder;
        request.cabinetId = held.CabinetId;
        request.holdingDate = held.FirstDate;
        request.holdingReceiptNo = held.ReceiptNo;
        request.identifier = held.Identifier;
        request.quantityLimit = StrToIntZero(held.Count);
        request.keys = {key1};
        if (!StartTransfer(request)) return Fail("return refused at start");
        view->PrintCheck->setChecked(true);
        Shot(*form, "transfer-return");
        view->TransferApplyBtn->click();
        form->PageControl->setCurrentIndex(pgIssueReturn);
        Shot(*form, "transfer-returned");
        Say(!TransferRec().Pending() ? "return booked" : "return refused");
        step = TStep::TransferLoss;
        return;
      }
      case TStep::TransferLoss: {
        TFrameTransfer* view = FrameTransfer();
        const THolderEntry held = HoldingOf(key2, holder);
        TTransferStartRequest request;
        request.kind = tkLoss;
        request.holderId = holder;
        request.holdingDate = held.FirstDate;
        request.holdingReceiptNo = held.ReceiptNo;
        request.identifier = held.Identifier;
        request.quantityLimit = StrToIntZero(held.Count);
        request.keys = {key2};
        if (!StartTransfer(request)) return Fail("loss refused at start");
        Say(std::string("loss receipt ") +
            (view->PrintCheck->isEnabled() ? "offered" : "not offered"));
        Shot(*form, "transfer-loss");
        view->TransferApplyBtn->click();
        form->PageControl->setCurrentIndex(pgIssueReturn);
        Shot(*form, "transfer-lost");
        Say(!TransferRec().Pending() ? "loss booked" : "loss refused");
        step = TStep::LogOut;
        return;
      }
      case TStep::Deadlines: {
        // The holding editor on the first overdue holding: its deadline moved to the end
        // of 2099.
        ShowPage(pgLimits, true);
        TFrameLimits* limits = FrameLimits();
        if (!limits) {
          Say("deadlines refused");
          step = TStep::StockList;
          return;
        }
        if (limits->Model->rowCount() == 0) {  // a client with no deadline due
          Say("deadlines listed 0");
          step = TStep::StockList;
          return;
        }
        Say("deadlines listed " + std::to_string(limits->Model->rowCount()));
        limits->SelectRow(0);
        bool saved = false;
        QueueDialogDriver([&saved](QDialog& dialog) {
          auto& editor = static_cast<TFristEdForm&>(dialog);
          editor.FristEd->setText(QString::fromStdString(PackedDateToStr(PackDate(2099, 12, 31))));
          editor.RemEd->setText(QStringLiteral("verl\u00E4ngert"));
          Shot(editor, "deadline");
          editor.SaveBtn->click();
          saved = editor.Outcome == TFristEdForm::TOutcome::Saved;
        });
        limits->Frist1Click();
        Shot(*form, "page9-after");
        Say(saved ? "deadline moved" : "deadline refused");
        step = TStep::StockList;
        return;
      }
      case TStep::StockList: {
        // F6 as the user presses it: the menu's shortcut opens the stock list.
        int32_t chosen = 0;
        int rows = -1;
        QueueDialogDriver([&](QDialog& dialog) {
          auto& list = static_cast<TKeyBoxForm&>(dialog);
          rows = list.Model->rowCount();
          Shot(list, "stocklist");
          chosen = list.SelectedId();
          list.CloseBtn->click();
        });
        QApplication::setActiveWindow(form);
        QTest::keyClick(form, Qt::Key_F6);
        if (rows < 0) ClearDialogDrivers();  // the key opened nothing: the driver goes
        Say(rows < 0 ? "stock list refused"
                     : "stock list rows " + std::to_string(rows) + " first " +
                           std::to_string(chosen));
        step = TStep::History;
        return;
      }
      case TStep::History:
        RunHistoryScenario(*form, Shot, Say);
        step = TStep::Editor;
        return;
      case TStep::Editor: {
        // The form editor (a modal window): shown, pictured, closed unchanged.
        bool shown = false;
        QueueDialogDriver([&shown](QDialog& editor) {
          shown = editor.isVisible();
          Shot(editor, "rtfeditor");
        });
        const bool ran = form->RunMenuCommand("RTFEditor1");
        Say(ran && shown ? "editor shown" : "editor refused");
        step = TStep::PrintSettings;
        return;
      }
      case TStep::PrintSettings: {
        // The print settings: each page pictured, the receipt's text changed and saved, a
        // template typed for the return, closed.
        bool shown = false;
        QueueDialogDriver([&shown](QDialog& dialog) {
          auto* settings = qobject_cast<TTextSettingsForm*>(&dialog);
          if (!settings) return;
          shown = dialog.isVisible();
          QTabWidget* pages = settings->MainPageControl;
          for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            Shot(dialog, "settingstext" + std::to_string(i));
          }
          pages->setCurrentWidget(settings->OldTabSheet);
          settings->OldPageControl->setCurrentWidget(settings->ReceiptSheet);
          settings->ReceiptMemo->setPlainText(QStringLiteral("Automatisch\ngetestet"));
          settings->ReceiptSaveBtn->click();
          Shot(dialog, "settingstext-receipt");
          settings->Ed[1]->setText(QStringLiteral("Formulare/Formular2 Rueckgabe.rtf"));
          settings->CloseBtn->click();
          if (dialog.isVisible()) shown = false;
        });
        const bool ran = form->RunMenuCommand("SettingsText1");
        Say(ran && shown ? "print settings shown" : "print settings refused");
        step = TStep::PrintList;
        return;
      }
      case TStep::PrintList: {
        // A list of 1,000 rows through the glue's printer of text lists: its preview
        // (always there without a printer, else while the user's flag is on), pictured and
        // closed without printing.
        step = TStep::LogOut;
        if (PrinterInstalled() && !PrintPreviewEnabled()) {
          Say("preview off: list not printed");
          return;
        }
        std::vector<std::string> lines{"Bezeichnung\tSchlie\xDF" "ung\tBestand"};
        for (int i = 1; i <= 1000; ++i)
          lines.push_back("T\xFCr " + std::to_string(i) + "\tK-" + std::to_string(i) + "\t" +
                          std::to_string(i % 9) + " von 9");
        int pages = 0;
        QueueDialogDriver([&pages](QDialog& dialog) {
          if (auto* preview = dynamic_cast<TPrintPreviewForm*>(&dialog)) {
            pages = preview->PageCount();
            Shot(*preview, "print-preview");
            preview->CloseBtn->click();
          }
        });
        const bool ran = PrintTextList(lines);
        Say(ran && pages > 0 ? "preview shown, " + std::to_string(pages) + " pages"
                             : "preview refused");
        return;
      }
      case TStep::LogOut:
        form->RunMenuCommand("Logout1");
        Say(Session().LoggedIn ? "logout refused" : "logged out");
        step = hand::LoginAgain ? TStep::ChooseClient : TStep::Close;
        hand::LoginAgain = false;
        return;
      case TStep::Close:
        if (!login.ClientChoiceVisible()) return;
        Say("closing");
        step = TStep::Done;
        form->close();
        return;
      case TStep::Done:
        return;
    }
  }
};

TDriver gDriver;

void Say(const std::string& line) { TDriver::Say(line); }
void Shot(QWidget& window, const std::string& name) { TDriver::Shot(window, name); }

void StartDriver() {
  SetStrictDialogs(true);
  auto env = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  };
  gDriver.client = env("TESSARO_AUTOMATION_CLIENT");
  gDriver.user = env("TESSARO_AUTOMATION_USER");
  gDriver.password = env("TESSARO_AUTOMATION_PASSWORD");
  gDriver.photo = env("TESSARO_AUTOMATION_PHOTO");
  gDriver.byHand = !env("TESSARO_AUTOMATION_CLICKS").empty() ||
                   !env("TESSARO_AUTOMATION_MINSTOCK").empty() ||
                   !env("TESSARO_AUTOMATION_PHOTOMENU").empty();
  const std::string transfer = env("TESSARO_AUTOMATION_TRANSFER");
  if (!transfer.empty()) {
    std::vector<int32_t> ids;
    size_t start = 0;
    while (start <= transfer.size()) {
      size_t comma = transfer.find(',', start);
      if (comma == std::string::npos) comma = transfer.size();
      ids.push_back(StrToIntZero(transfer.substr(start, comma - start)));
      start = comma + 1;
    }
    if (ids.size() == 3) {
      gDriver.holder = ids[0];
      gDriver.key1 = ids[1];
      gDriver.key2 = ids[2];
    }
  }
  // The clicks scenario prints through the program's own printer list.
  if (!transfer.empty() ||
      (!env("TESSARO_AUTOMATION_RECEIPTS").empty() && env("TESSARO_AUTOMATION_CLICKS").empty())) {
    gPdfPrinters.folder = env("TESSARO_AUTOMATION_RECEIPTS");
    SetPrinterServices(&gPdfPrinters);
  }
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(50);
  if (env("TESSARO_AUTOMATION_SCENARIO") == "startup") {
    // For the start-up benchmark: the moment the login page is usable (the page shown, OK
    // enabled, the users listed) is said, and the run ends there.
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [] {
      TTessaroForm* form = TessaroForm();
      if (!form || !form->FrameLogin || !form->isVisible()) return;
      TFrameLogin& login = *form->FrameLogin;
      if (login.ClientChoiceVisible() || login.LoginGroupBox->isHidden() ||
          !login.LoginOkBtn->isEnabled() || login.LoginNameCombo->count() == 0)
        return;
      TDriver::Say("ready");
      std::_Exit(0);
    });
  } else if (env("TESSARO_AUTOMATION_SCENARIO") == "sandbox") {
    // The first run of a new user, instead of the walk through the pages.
    static TSandboxDriver sandbox;
    sandbox.shot = TDriver::Shot;
    sandbox.say = TDriver::Say;
    QObject::connect(timer, &QTimer::timeout, [] {
      if (++gDriver.ticks > 600) {
        TDriver::Say("timeout in sandbox step " + std::to_string(static_cast<int>(sandbox.step)));
        std::_Exit(3);
      }
      if (TTessaroForm* form = TessaroForm(); form && form->FrameLogin) sandbox.Tick(*form);
    });
  } else {
    QObject::connect(timer, &QTimer::timeout, [] { gDriver.Tick(); });
  }
  timer->start();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)

int main(int argc, char** argv) {
  const int code = RunTessaro(argc, argv);
  std::printf("undriven dialogs %d\n", UndrivenDialogCount());
  std::printf("exit %d\n", code);
  return code;
}

// The main window and its tool windows on a screen of 800x600, as a hand meets them: opened
// by their keys and menu entries, closed by clicks, in German and in English. Each window
// and its buttons lie on the screen; the info dialog is as wide as its title; the holders
// grid gives the holder the width its other columns leave; the guided tour gives back the
// pages it found; the signing dialog and every other window opened while the remembered
// records are up come above them; a refused tool run takes its wait panel away before its
// message shows. Some of these run again under a real window manager (openbox), where the
// windows have frames and the X server stacks them.
// TESSARO_CAPTION_SHOTS (a folder): a picture of the screen at each of these moments.
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "app/CommandNames.h"
#include "app/ListingFrameUnit.h"
#include "app/SigFormUnit.h"
#include "app/WaitPanelUnit.h"
#include "automation/ClicksScenario.h"
#include "basic/MsgDlgUnit.h"
#include "basic/UserInteraction.h"
#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/QtGlue.h"
#include "basic/widgets/QtUserInteraction.h"
#include "basic/widgets/ScreenPlaceUnit.h"
#include "data/HolderUnit.h"
#include "data/IniUnit.h"
#include "data/StoreWriteUnit.h"
#include "data/TransferUnit.h"
#include "output/PadDriverUnit.h"
#include "output/PrintPreviewUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintUnit.h"
#include "output/RtfEditorUnit.h"
#include "platform/PlatformFiles.h"
#include "platform/RegistryStore.h"
#include "program/ProgramWindowsSupport.h"
#include "program/WindowManagerSupport.h"
#include "views/FrameKeysUnit.h"
#include "views/FramePersons2Unit.h"
#include "views/FrameTransferUnit.h"
#include "views/KsToolFormUnit.h"
#include "views/MemFormUnit.h"
#include "views/SettingsUnit.h"
#include "views/SpecialDeleteUnit.h"
#include "views/TourUnit.h"
#include "widgets/OffscreenScreen.h"

namespace {

const QSize kSmallScreen(800, 600);

// Keeps a picture of the screen in TESSARO_CAPTION_SHOTS, when it names a folder.
void KeepScreen(const std::string& name) {
  const char* folder = std::getenv("TESSARO_CAPTION_SHOTS");
  if (!folder || !*folder) return;
  const std::string file =
      std::string(folder) + "/hand-" + name + (UnderWindowManager() ? "-openbox" : "") + ".png";
  EXPECT_TRUE(ScreenPicture().save(QString::fromStdString(file))) << file;
}

// The entry of a menu of the menu bar chosen by clicks; `submenu` opens on the way.
bool Choose(TTessaroForm& form, const char* menu, const char* command,
            const char* submenu = nullptr) {
  QMenu* inner = submenu ? form.Menu(submenu) : nullptr;
  if (submenu && !inner) return false;
  return hand::ChooseMenuEntry(form.MainMenu1, form.Menu(menu), form.MenuItem(command), inner);
}

// A key pressed on the main window, once it is the active window (a window manager makes
// it that a moment after it was asked to; its keys reach the menu only then).
void Press(TTessaroForm& form, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  form.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&form, 5000));
  hand::Settle();
  QTest::keyClick(&form, key, modifiers);
  hand::Settle();
}

// A key with a holder whose name is long, a cylinder and a door; a cabinet and three more
// keys. Receipts are shown for a look before they are printed, in the issue's template.
struct TSmallWorld {
  int32_t key = 0, other = 0, garage = 0, cellar = 0, person = 0, cabinet = 0;
  std::string holder = "Verwaltung: Person 5 (Geb\xE4ude Nord, Etage 3, Zimmer 12)";
  void operator()(TStoreMaker& maker) {
    TMiniDB& db = maker.db;
    const int32_t admin = db.FindByName("Admin", icUser, 0);
    db.SetField(admin, "PrintPreview", "1");
    db.SetField(admin, "PrinterDialog", "0");
    ASSERT_TRUE(
        WriteSetting(kSettingsDataLevel, "FormTemplate1",
                     std::string(TESSARO_RESOURCE_DIR) + "/Formulare/Formular1 Ausgabe.rtf"));
    key = db.NewNamedRecord(icKey, "Haupteingang", "");
    other = db.NewNamedRecord(icKey, "Archiv", "");
    garage = db.NewNamedRecord(icKey, "Garage", "");
    cellar = db.NewNamedRecord(icKey, "Keller", "");
    for (int32_t k : {key, other, garage, cellar}) {
      db.SetField(k, fkStock, "2");
      db.SetField(k, fkTotal, "2");
      db.SetField(k, fkKeySystem, "3");
    }
    const int32_t cylinder = db.NewNamedRecord(icCylinder, "Z-100", "");
    const int32_t door = db.NewNamedRecord(icDoor, "Eingang", "");
    db.AddLinkBoth(key, cylinder, icCylinder, icKey);
    db.AddLinkBoth(door, cylinder, icCylinder, icDoor);
    cabinet = db.NewNamedRecord(icCabinet, "Schrank 1", "");
    person = db.NewNamedRecord(icPerson, holder, "");
    ASSERT_TRUE(db.Commit());
    TStoreWrite write(db, {key, person});
    ASSERT_TRUE(write.Ok());
    ASSERT_TRUE(BookHolderChange(db, key, false, THolderRef{okPerson, person}, 1, 0, 0, "", "", "",
                                 "", "", 0));
    ASSERT_TRUE(write.Commit());
  }
};

// The main window logged in on a screen of 800x600, shown as the program shows it.
struct TSmallScreenTest : ::testing::Test {
  TShippedLanguage shipped;
  TOffscreenScreen screen;
  TSmallWorld world;
  std::unique_ptr<TLoggedInWindow> window;
  void SetUp() override {
    if (!UseScreenSize(kSmallScreen)) GTEST_SKIP() << "the screen cannot be 800x600";
    window = std::make_unique<TLoggedInWindow>(std::ref(world));
    form().show();
    hand::Settle();
  }
  void TearDown() override {
    if (window) form().hide();
    window.reset();
    ResetReceiptSettings();
  }
  TTessaroForm& form() { return *window->form; }
  std::string Lang() const { return shipped.ml.CurrentLanguage(); }

  // The keys remembered from the keys page by Ctrl+M, the person shown on its page, then
  // the remembered records' window made the active one, as a hand does before "Ausgabe".
  TMemForm* RememberKeysForThePerson(const std::vector<int32_t>& remembered) {
    TTessaroForm& f = form();
    auto* keys = f.PageControl->widget(pgKeys)->findChild<TFrameKeys*>();
    auto* persons = f.PageControl->widget(pgPersons)->findChild<TFramePersons2*>();
    if (!keys || !persons || !hand::ClickTab(f, pgKeys)) return nullptr;
    TListingFrame* keyList = keys->ListingFrame;
    for (int32_t key : remembered) {
      hand::ClickRow(keyList->ListBox, keyList->Model->index(keyList->Model->RowOfId(key)));
      Press(f, Qt::Key_M, Qt::ControlModifier);
    }
    TMemForm* mem = MemForm();
    if (!mem || !mem->isVisible() || !hand::ClickTab(f, pgPersons)) return nullptr;
    TListingFrame* personList = persons->ListingFrame;
    hand::ClickRow(personList->ListBox,
                   personList->Model->index(personList->Model->RowOfId(world.person)));
    mem->activateWindow();
    hand::Settle();
    return mem;
  }
};

// Every tool window with a large first size opens on the screen with its buttons, and closes
// by a click; the info dialog is as wide as its title needs.
TEST_F(TSmallScreenTest, TheToolWindowsLieOnTheScreenWithTheirButtons) {
  struct TOpened {
    const char* name;
    std::function<bool()> open;
    const char* closeButton;  // empty: Escape
  };
  TTessaroForm& f = form();
  const TOpened windows[] = {
      {"stock", [&] { return Press(f, Qt::Key_F6), true; }, "CloseBtn"},
      {"plan", [&] { return Press(f, Qt::Key_F7), true; }, "EscBtn"},
      {"changelog", [&] { return Choose(f, "Transfer1", kMenuChangeLog1); }, "CloseBtn"},
      {"relations", [&] { return Choose(f, "Edit1", kMenuRelations1); }, "EscBtn"},
      {"printsettings", [&] { return Choose(f, "Edit1", kMenuSettingsText1); }, "CloseBtn"},
      {"import", [&] { return Choose(f, "File1", kMenuImportNew1, "Import1"); }, ""},
      {"info", [&] { return Press(f, Qt::Key_F2), true; }, "OkBtn"},
  };
  // The main window not maximised, at the size the pages are made for: the tool windows
  // open over it.
  ASSERT_TRUE(Choose(f, "View1", kMenuSmallWinSize1));
  EXPECT_EQ(OffScreen(f, "main window made smaller"), "");
  KeepScreen("main-smaller");
  for (const char* language : {"Deutsch (German)", "English"}) {
    ChooseLanguage(f, language);
    const std::string lang = Lang();
    for (const TOpened& w : windows) {
      const std::string at = std::string(w.name) + " at 800x600 " + lang;
      bool shown = false;
      QueueDialogDriver([&](QDialog& dialog) {
        shown = dialog.isVisible();
        hand::Settle();
        EXPECT_EQ(OffScreen(dialog, at), "");
        if (std::string(w.name) == "info") {
          EXPECT_GE(dialog.frameGeometry().width(), TitleBarWidth(&dialog)) << at;
        }
        KeepScreen(std::string(w.name) + "-" + lang);
        if (!*w.closeButton) {
          QTest::keyClick(&dialog, Qt::Key_Escape);
          return;
        }
        auto* close = dialog.findChild<QAbstractButton*>(w.closeButton);
        ASSERT_NE(close, nullptr) << at;
        EXPECT_TRUE(hand::Click(close)) << at;
        EXPECT_FALSE(dialog.isVisible()) << at;
      });
      EXPECT_TRUE(w.open()) << at;
      EXPECT_TRUE(shown) << at;
      ClearDialogDrivers();
    }
  }
}

// A window the program puts at a place has its frame there, title bar and all, each time
// it opens: the frame a window manager draws goes around the window, never above the place.
// One as high as the screen opens with its frame on it.
TEST_F(TSmallScreenTest, AWindowPutAtAPlaceHasItsFrameThereEachTimeItOpens) {
  QDialog small(&form());
  small.setWindowTitle(QStringLiteral("Platz"));
  small.resize(300, 200);
  small.move(100, 80);
  QDialog tall(&form());
  tall.setWindowTitle(QStringLiteral("Hoch"));
  tall.resize(400, 900);
  tall.move(0, 0);
  for (int opening = 1; opening <= 2; ++opening) {
    const std::string at = "opening " + std::to_string(opening);
    small.show();
    SettleFrame(small);
    EXPECT_EQ(FrameOnScreen(small).topLeft(), QPoint(100, 80)) << at;
    EXPECT_EQ(OffScreen(small, "small " + at), "");
    small.hide();
    tall.show();
    SettleFrame(tall);
    EXPECT_EQ(OffScreen(tall, "tall " + at), "");
    EXPECT_EQ(FrameOnScreen(tall).top(), 0) << at;
    tall.hide();
  }
}

// The holders grid of the keys page: the holder's column takes the width its other columns
// leave, so a long name reads whole where the window has room, and nothing stays empty right
// of the last column. On the small screen the other columns leave nothing: the holder keeps
// its own width and the grid scrolls.
TEST_F(TSmallScreenTest, TheHolderTakesTheFreeWidthOfTheHoldersGrid) {
  TTessaroForm& f = form();
  auto* keys = f.PageControl->widget(pgKeys)->findChild<TFrameKeys*>();
  ASSERT_NE(keys, nullptr);
  QTableWidget* grid = keys->OwnersGrid;
  for (const QSize screenSize : {kSmallScreen, QSize(1280, 1024)}) {
    if (!UseScreenSize(screenSize)) continue;
    // The window made as large as the screen allows, by the view menu.
    ASSERT_TRUE(Choose(f, "View1", kMenuOptWinSize1));
    const bool small = screenSize == kSmallScreen;
    for (const char* language : {"Deutsch (German)", "English"}) {
      ChooseLanguage(f, language);
      const std::string at = std::to_string(screenSize.width()) + " " + Lang();
      ASSERT_TRUE(hand::ClickTab(f, pgKeys));
      TListingFrame* listing = keys->ListingFrame;
      ASSERT_TRUE(hand::ClickRow(listing->ListBox,
                                 listing->Model->index(listing->Model->RowOfId(world.other))));
      ASSERT_TRUE(hand::ClickRow(listing->ListBox,
                                 listing->Model->index(listing->Model->RowOfId(world.key))));
      ASSERT_EQ(keys->CurrentId, world.key);
      const int row = hand::HolderRow(grid, world.holder);
      ASSERT_GE(row, 0) << at;
      int columns = 0;
      for (int c = 0; c < grid->columnCount(); ++c) columns += grid->columnWidth(c);
      const int need = grid->fontMetrics().horizontalAdvance(grid->item(row, 0)->text()) + 8;
      EXPECT_GE(grid->columnWidth(0), 170) << at;
      if (small) {
        EXPECT_GE(columns, grid->viewport()->width()) << at;
      } else {
        EXPECT_EQ(columns, grid->viewport()->width()) << at;
        EXPECT_GE(grid->columnWidth(0), need) << at;
      }
      KeepScreen("holders-" + std::to_string(screenSize.width()) + "-" + Lang());
    }
  }
}

// The guided tour shows the cylinders page the user keeps hidden, and hides it again when it
// ends, after its last step and by "Beenden" alike; the pages the user chose stay as they
// were.
TEST_F(TSmallScreenTest, TheTourGivesBackThePagesItFound) {
  TTessaroForm& f = form();
  // Hidden, as it comes after the login; the cabinets page shown by hand in the view menu.
  ASSERT_FALSE(f.PageControl->isTabVisible(pgCylinders));
  ASSERT_FALSE(f.PageControl->isTabVisible(pgCabinets));
  ASSERT_TRUE(Choose(f, "View1", kMenuViewCabinets1));
  ASSERT_TRUE(f.PageControl->isTabVisible(pgCabinets));
  auto visiblePages = [&] {
    std::set<int> pages;
    for (int page = 0; page < kPageCount; ++page)
      if (f.PageControl->isTabVisible(page)) pages.insert(page);
    return pages;
  };
  const std::set<int> before = visiblePages();
  const int cylinderStep = 11;
  ASSERT_EQ(TourStep(cylinderStep).page, pgCylinders);

  for (const char* language : {"Deutsch (German)", "English"}) {
    ChooseLanguage(f, language);
    // To its end by "Weiter".
    ASSERT_TRUE(Choose(f, "Help1", kMenuDemoTourStart1));
    TTour* tour = Tour();
    ASSERT_NE(tour, nullptr);
    for (int step = 0; step < kTourStepCount && tour->Visible(); ++step) {
      if (step == cylinderStep) {
        EXPECT_TRUE(f.PageControl->isTabVisible(pgCylinders)) << Lang();
        EXPECT_EQ(f.PageControl->currentIndex(), pgCylinders) << Lang();
        KeepScreen("tour-cylinders-" + Lang());
      }
      ASSERT_TRUE(hand::Click(tour->NextBtn())) << step;
    }
    EXPECT_FALSE(tour->Visible());
    EXPECT_EQ(visiblePages(), before) << Lang();
    KeepScreen("tour-ended-" + Lang());

    // Again, ended by "Beenden" on the cylinders page.
    ASSERT_TRUE(Choose(f, "Help1", kMenuDemoTourStart1));
    for (int step = 0; step < cylinderStep; ++step) ASSERT_TRUE(hand::Click(tour->NextBtn()));
    ASSERT_EQ(tour->Step(), cylinderStep);
    ASSERT_TRUE(f.PageControl->isTabVisible(pgCylinders));
    ASSERT_TRUE(hand::Click(tour->EndBtn()));
    EXPECT_FALSE(tour->Visible());
    EXPECT_EQ(visiblePages(), before) << Lang();
    EXPECT_NE(f.PageControl->currentIndex(), pgCylinders);
    // The next start begins where it ended; to its end again.
    ASSERT_TRUE(Choose(f, "Help1", kMenuDemoTourStart1));
    while (tour->Visible()) ASSERT_TRUE(hand::Click(tour->NextBtn()));
    EXPECT_EQ(visiblePages(), before) << Lang();
  }
}

// The remembered records stay on top of the program's windows; the signing dialog of an
// issue started from them comes above them with its buttons free: "Abbrechen" is clicked.
TEST_F(TSmallScreenTest, TheSigningDialogComesAboveTheRememberedRecords) {
  ASSERT_TRUE(
      TRegistryStore(window->env.registryRoot.UserRoot(), window->env.registryRoot.MachineRoot())
          .WriteString(TRegScope::Machine, kPadRegistryKey, kPadRegistryValue, TESSARO_PAD_DIR));
  SetPadLibraryLoader(nullptr);
  ResetPadLibrary();
  TTessaroForm& f = form();
  for (const char* language : {"Deutsch (German)", "English"}) {
    ChooseLanguage(f, language);
    const std::string at = "signing at 800x600 " + Lang();
    TMemForm* mem = RememberKeysForThePerson({world.key});
    ASSERT_NE(mem, nullptr) << at;
    ASSERT_TRUE(mem->windowFlags() & Qt::WindowStaysOnTopHint);
    // "Ausgabe" in the remembered records, the pad ticked, no receipt.
    ASSERT_TRUE(hand::ClickRow(mem->Box, mem->Box->model()->index(0, 0)));
    ASSERT_TRUE(hand::Click(mem->AusgabeBtn)) << at;
    TFrameTransfer* transfer = FrameTransfer();
    ASSERT_NE(transfer, nullptr);
    ASSERT_EQ(f.PageControl->currentIndex(), pgIssueReturn) << at;
    if (!transfer->getSignatureCheck->isChecked()) hand::Click(transfer->getSignatureCheck);
    if (transfer->PrintCheck->isChecked()) hand::Click(transfer->PrintCheck);
    ASSERT_TRUE(transfer->getSignatureCheck->isChecked());

    bool signing = false;
    QueueDialogDriver([&](QDialog& dialog) {
      auto* sign = dynamic_cast<TSigForm*>(&dialog);
      ASSERT_NE(sign, nullptr) << at;
      signing = true;
      hand::Settle();
      EXPECT_TRUE(mem->isVisible()) << at;
      EXPECT_TRUE(StackedAbove(dialog, *mem)) << at;
      EXPECT_EQ(OffScreen(dialog, at), "");
      KeepScreen("signing-" + Lang());
      EXPECT_TRUE(hand::Click(sign->CancelBtn)) << at;
    });
    hand::Click(transfer->TransferApplyBtn);
    EXPECT_TRUE(signing) << at << window->env.ui.AllText();
    ClearDialogDrivers();
    // The transfer given up ("Abbruch", its question answered yes).
    window->env.ui.answers = {mrYes};
    ASSERT_TRUE(hand::Click(transfer->TransferCancelBtn));
    EXPECT_FALSE(TransferRec().Pending()) << at;
  }
  // Nothing issued: the signature was not given.
  EXPECT_EQ(GlueDB()->GetField(world.key, fkStock), "2");
  ShutdownSignatureCapture();
  ResetPadLibrary();
}

// While the remembered records stay on top, every window the program opens comes above
// them, on the screen with its title bar: the question when only some of the listed keys
// are marked, the receipt editor "Ausdruck" of three keys issued at once (receipt 0001),
// its file dialog, and the print choice and preview of the keys list.
TEST_F(TSmallScreenTest, EveryWindowOpenedOverTheRememberedRecordsComesAboveThem) {
  TTessaroForm& f = form();
  TQtUserInteraction boxes(&f);
  TUserInteractionScope boxesScope(boxes);
  TMemForm* mem = RememberKeysForThePerson({world.key, world.other, world.garage, world.cellar});
  ASSERT_NE(mem, nullptr);
  ASSERT_EQ(mem->Box->count(), 4);
  // Three of the four marked: the first clicked, two more with Ctrl.
  QListWidget* box = mem->Box;
  ASSERT_TRUE(hand::ClickRow(box, box->model()->index(0, 0)));
  for (int row : {1, 2})
    QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      box->visualRect(box->model()->index(row, 0)).center());
  ASSERT_EQ(box->selectedItems().size(), 3);

  std::vector<std::string> seen;
  auto above = [&](QDialog& window, const std::string& what) {
    hand::Settle();
    EXPECT_TRUE(mem->isVisible()) << what;
    EXPECT_TRUE(StackedAbove(window, *mem)) << what << " lies under the remembered records";
    EXPECT_EQ(OffScreen(window, what + " at 800x600 " + Lang()), "");
    KeepScreen("remembered-" + what + "-" + Lang());
    seen.push_back(what);
  };
  // The question: only the marked keys are issued; yes.
  QueueDialogDriver([&](QDialog& question) {
    above(question, "question");
    QAbstractButton* yes = FindDialogButton(question, ToQString(MsgDlgText(mdtYes)));
    ASSERT_NE(yes, nullptr);
    hand::Click(yes);
  });
  ASSERT_TRUE(hand::Click(mem->AusgabeBtn));
  TFrameTransfer* transfer = FrameTransfer();
  ASSERT_NE(transfer, nullptr);
  ASSERT_EQ(f.PageControl->currentIndex(), pgIssueReturn);
  if (transfer->getSignatureCheck->isChecked()) hand::Click(transfer->getSignatureCheck);
  if (!transfer->PrintCheck->isChecked()) hand::Click(transfer->PrintCheck);
  // The receipt of the three keys, shown before it is printed; from it the file dialog.
  QueueDialogDriver([&](QDialog& editor) {
    above(editor, "receipt");
    auto* rtf = dynamic_cast<TRtfForm*>(&editor);
    ASSERT_NE(rtf, nullptr);
    EXPECT_NE(rtf->Editor->toPlainText().indexOf(QStringLiteral("0001")), -1)
        << FromQString(rtf->Editor->toPlainText());
    QueueDialogDriver([&](QDialog& files) {
      above(files, "file dialog");
      QTest::keyClick(&files, Qt::Key_Escape);
    });
    EXPECT_TRUE(hand::Click(rtf->findChild<QToolButton*>("SaveButton")));
  });
  ASSERT_TRUE(hand::Click(transfer->TransferApplyBtn));
  EXPECT_FALSE(TransferRec().Pending());
  for (int32_t key : {world.key, world.other, world.garage})
    EXPECT_EQ(GlueDB()->GetField(key, fkStock), "1") << GlueDB()->GetName(key);
  EXPECT_EQ(GlueDB()->GetField(world.cellar, fkStock), "2");
  // The keys list printed by Ctrl+P: what to print chosen, its preview looked at, closed.
  ASSERT_TRUE(hand::ClickTab(f, pgKeys));
  QueueDialogDriver([&](QDialog& choice) {
    above(choice, "print choice");
    auto* select = dynamic_cast<TPrintSelectForm*>(&choice);
    ASSERT_NE(select, nullptr) << FromQString(choice.objectName());
    QueueDialogDriver([&](QDialog& preview) {
      above(preview, "preview");
      auto* pages = dynamic_cast<TPrintPreviewForm*>(&preview);
      ASSERT_NE(pages, nullptr) << FromQString(preview.objectName());
      hand::Click(pages->CloseBtn);
    });
    hand::Click(select->OkBtn);
  });
  Press(f, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(seen, (std::vector<std::string>{"question", "receipt", "file dialog", "print choice",
                                            "preview"}));
  EXPECT_EQ(PendingDialogDrivers(), 0);
  ClearDialogDrivers();
}

// A tool run of the special functions refused because another station works on a key: its
// wait panel is gone, and the dialog's buttons are back, when the refusal shows.
TEST_F(TSmallScreenTest, ARefusedToolRunTakesItsWaitPanelAwayBeforeItsMessage) {
  TTessaroForm& f = form();
  TQtUserInteraction boxes(&f);
  TUserInteractionScope boxesScope(boxes);
  TStoreMaker other(window->env.Data());
  ASSERT_TRUE(other.db.LockItem(world.key, false, 0));
  auto clickButton = [](QDialog& dialog, int text) {
    QAbstractButton* button = FindDialogButton(dialog, ToQString(MsgDlgText(text)));
    ASSERT_NE(button, nullptr) << MsgDlgText(text);
    hand::Click(button);
  };
  for (const char* language : {"Deutsch (German)", "English"}) {
    ChooseLanguage(f, language);
    int refusals = 0;
    // The tool asked, confirmed, then refused: the refusal looked at and confirmed.
    auto runTool = [&](QDialog& tool, QPushButton* change, const std::string& name) {
      QueueDialogDriver([&, name](QDialog& question) { clickButton(question, mdtYes); });
      QueueDialogDriver([&, name](QDialog& refusal) {
        ++refusals;
        for (TWaitPanel* panel : tool.findChildren<TWaitPanel*>())
          EXPECT_FALSE(panel->isVisible()) << name;
        EXPECT_TRUE(change->isEnabled()) << name;
        KeepScreen(name + "-refused-" + Lang());
        clickButton(refusal, mdtOk);
      });
      EXPECT_TRUE(hand::Click(change)) << name;
      EXPECT_TRUE(tool.isVisible()) << name;
    };
    QueueDialogDriver([&](QDialog& settings) {
      auto& form = static_cast<TSettingsForm&>(settings);
      hand::ClickRow(form.ListBox, form.ListBox->model()->index(3, 0));
      QueueDialogDriver([&](QDialog& special) {
        auto& functions = static_cast<TSpecialDeleteForm&>(special);
        QTabBar* tabs = functions.PageControl->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QueueDialogDriver([&](QDialog& tool) {
          auto& cabinets = static_cast<TCabinetToolForm&>(tool);
          runTool(tool, cabinets.ChangeBtn, "cabinettool");
          hand::Click(cabinets.CloseBtn);
        });
        EXPECT_TRUE(hand::Click(functions.ChangeCabBtn));
        QueueDialogDriver([&](QDialog& tool) {
          auto& systems = static_cast<TKsToolForm&>(tool);
          EXPECT_TRUE(hand::PickFromCombo(systems.KsOldCombo, "Anlage3"));
          EXPECT_TRUE(hand::PickFromCombo(systems.KsNewCombo, "Anlage1"));
          runTool(tool, systems.ChangeBtn, "systemtool");
          hand::Click(systems.CloseBtn);
        });
        EXPECT_TRUE(hand::Click(functions.ChangeKsBtn));
        hand::Click(functions.CloseBtn);
      });
      EXPECT_TRUE(hand::Click(form.SettingsSpecialBtn));
      hand::Click(form.CloseBtn);
    });
    ASSERT_TRUE(Choose(f, "Edit1", kMenuSettings1));
    EXPECT_EQ(refusals, 2) << Lang();
    EXPECT_EQ(PendingDialogDrivers(), 0) << Lang();
    ClearDialogDrivers();
  }
  // Nothing changed: the key keeps its system and has no cabinet.
  TStoreMaker check(window->env.Data());
  EXPECT_EQ(check.db.GetField(world.key, fkKeySystem), "3");
}

// Under openbox on a screen of 800x600 the windows opened by hand lie on the screen with
// the frames the manager drew, and the windows opened over the remembered records come
// above them as the screen stacks them: the tests above, run again on an X server.
TEST(SmallScreenByHand, UnderAWindowManager) {
  if (UnderWindowManager()) GTEST_SKIP() << "this is the run under the window manager";
  const std::vector<std::string> tests = {
      "TSmallScreenTest.TheToolWindowsLieOnTheScreenWithTheirButtons",
      "TSmallScreenTest.AWindowPutAtAPlaceHasItsFrameThereEachTimeItOpens",
      "TSmallScreenTest.TheSigningDialogComesAboveTheRememberedRecords",
      "TSmallScreenTest.EveryWindowOpenedOverTheRememberedRecordsComesAboveThem"};
  std::string filter;
  for (const std::string& test : tests) filter += (filter.empty() ? "" : ":") + test;
  const TWindowManagerRun run = RunUnderWindowManager(kSmallScreen, filter);
  if (run.skipped) GTEST_SKIP() << "Xvfb or openbox is not installed";
  EXPECT_TRUE(run.passed) << run.output;
  for (const std::string& test : tests)
    EXPECT_NE(run.output.find("[       OK ] " + test), std::string::npos) << test << "\n"
                                                                          << run.output;
}

}  // namespace

/*
 * Builds and drives the application's main window: a tab control with one sheet per page between
 * coloured frame images, a menu table whose commands are gated by login, rights and pending input,
 * and the views on the sheets. Some views are made at creation and the rest when their page is
 * first shown. The constructor publishes the window and runs FormCreate, which reads the program
 * settings, places the window and hides the pages until GuiStartTimerTimer shows the login page.
 * The login flow then drives the ILoginHost methods: reset to login, store opened, data settings,
 * menu attached, pages shown and window settings stored. Menu commands without a handler run work
 * that another unit installs under the same name, and are enabled only once it is there.
 */
#include "app/Unit1.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/AppControlUnit.h"
#include "app/BackupRequesterUnit.h"
#include "app/BackupUnit.h"
#include "app/CommandNames.h"
#include "app/FrameLoginUnit.h"
#include "app/GlueStateUnit.h"
#include "app/LayoutHelpersUnit.h"
#include "app/ManualUnit.h"
#include "app/MouseEventsUnit.h"
#include "app/SigFormUnit.h"
#include "app/TessaroRestart.h"
#include "app/UnitTR100Win.h"
#include "basic/BasicsUnit.h"
#include "basic/Cp1252.h"
#include "basic/DateClock.h"
#include "basic/FileCtrl2.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/ParamsUnit.h"
#include "basic/ProgramLanguageUnit.h"
#include "basic/RegistryUnit.h"
#include "basic/UserInteraction.h"
#include "basic/widgets/FolderBrowseUnit.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "basic/widgets/QtLanguageUnit.h"
#include "basic/widgets/ScreenPlaceUnit.h"
#include "data/FieldCatalogueUnit.h"
#include "data/HistoryUnit.h"
#include "data/HolderUnit.h"
#include "data/ItemsLock.h"
#include "data/IniUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/StockUnit.h"
#include "data/StoreWriteUnit.h"
#include "data/UnitTR100.h"
#include "data/UserRights.h"
#include "output/AWebBrowserUnit.h"
#include "output/PrintSettingsUnit.h"
#include "platform/PlatformFiles.h"

namespace {

// Set by the constructor before FormCreate runs, so code called during creation can already reach
// TessaroForm(); the destructor clears it only if it still points to that window.
TTessaroForm* gTessaroForm = nullptr;

// The free font used where Verdana is missing: its letters take about the same room.
constexpr const char* kFallbackFont = "DejaVu Sans";
// Registry value set to "1" once the missing-Verdana notice has been shown, so that notice appears
// only on the first start without the font.
constexpr const char* kFontNoticeValue = "FontNotice";

}  // namespace

// The window's message table, built on the first call and kept for the rest of the run;
// MainFormText looks texts up by the number given with each entry.
const TMLStringList* MainFormTexts() {
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("TTessaroForm", 0);
    t->Add255Obj("Die Bildaufl\xF6sung ist zu gering.#13#Bitte stellen Sie mindestens 800x600 "
                 "Pixel ein.", 3);
    t->Add255Obj("Die \xDC" "bergabe-Seite ist selbsterkl\xE4rend durch den Hilfetext am "
                 "rechten Rand.", 5);
    t->Add255Obj("F\xFCr diese Seite ist keine Druckfunktion vorgesehen.", 14);
    t->Add255Obj("Die ben\xF6tigte Schriftart Verdana ist auf Ihrem System nicht installiert.",
                 18);
    t->Add255Obj("nach Position", 22);
    t->Add255Obj("Formular-Editor", 31);
    t->Add255Obj("Sie arbeiten im Sandkasten-Modus.#13#M\xF6" "chten Sie den Sandkasten "
                 "beenden?", 32);
    t->Add255Obj("Im sogenannten Sandkasten k\xF6nnen Sie Test-Eingaben oder#13#Import-Tests "
                 "ohne Wirkung auf die Original-Datenbank vornehmen.", 33);
    t->Add255Obj("M\xF6" "chten Sie einen Sandkasten, d.h. eine vor\xFC" "bergehende Kopie#13#"
                 "Ihrer Datenbank, erstellen?", 34);
    t->Add255Obj("Der Sandkasten konnte nicht angelegt werden.", 35);
    t->Add255Obj("Bitte w\xE4hlen Sie zuerst eine Person aus.", 39);
    t->Add255Obj("Das Feld \"Nr.\" ist leer.#13#M\xF6" "chten Sie eine Blanko-Quittung drucken?",
                 40);
    t->Add255Obj("Person ausw\xE4hlen", 41);
    t->Add255Obj("Schl\xFCssel ausw\xE4hlen", 42);
    t->Add255Obj("Schl\xFCsselausgabe", 43);
    t->Add255Obj("Bei der Echtzeit-Sprachumschaltung kann es zu ungenauen \xDC" "bersetzungen "
                 "kommen.#13#Bei Auff\xE4lligkeiten starten Sie das Programm bitte neu.", 45);
    return t;
  }();
  return table;
}

namespace {

// Tab captions in page order; pages 1, 3, 5, 7 and 11 follow the language's entity
// captions (SetPageCaptions).
const char* const kPageCaptions[kPageCount] = {
    "Login", "Geb\xE4ude", "T\xFCren", "Zylinder", "Gruppen", "Schl\xFCssel", "Schr\xE4nke",
    "Mitarbeiter", "\xDC" "bergabe", "Fristen", "Protokoll", "Benutzer", "Hilfe"};
// The sheets' object names in page order, index for index with kPageCaptions, so that Sheets[page]
// and the tab at that index are the same page.
const char* const kSheetNames[kPageCount] = {
    "LoginSheet",    "BuildingsSheet", "DoorsSheet",   "CylsSheet",    "GroupsSheet",
    "KeysSheet",     "CabinetSheet",   "PersonsSheet", "TransferSheet", "LimitsSheet",
    "HistorySheet",  "UsersSheet",     "HelpSheet"};

// Colour values are kept with red in the lowest byte: Bgr(0x123456) gives red 0x56, green 0x34 and
// blue 0x12.
QColor Bgr(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// A plain child widget paints no background of its own, so autoFillBackground has to be set for
// the Window colour to show.
void SetBackgroundColour(QWidget* w, uint32_t bgr) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, Bgr(bgr));
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

// True only for an existing regular file; a folder of that name gives false. It is also handed to
// HelpFileFor as the existence test.
bool FileThere(const std::string& path) {
  TPfInfo info;
  return PfStat(path, info) == 0 && info.kind == TPfKind::File;
}

// The folder counterpart of FileThere, handed to HelpFolderFor when it chooses the help folder of
// a language.
bool FolderThere(const std::string& path) {
  TPfInfo info;
  return PfStat(path, info) == 0 && info.kind == TPfKind::Folder;
}

// Callers append file and folder names directly to this (for example "Icons/Tessaro.png"), so it
// ends with the separator.
std::string ProgramDir() { return CommandLine().OriginExeDir; }

TScreenRect ToRect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

bool SandboxNow() { return MandantState().SandboxMode; }

// The gates of the menu table.
TCommandGate AnyTime() { return {true, {}, false}; }
// By position, a gate holds whether the command may run without a login, the rights it needs, and
// whether it must refuse while input is pending. RunMenuCommand supplies the checks for these
// three.
TCommandGate LoggedInOnly() { return {}; }
TCommandGate Rights(std::vector<int> rights, bool noPending = false) {
  return {false, std::move(rights), noPending};
}
TCommandGate NoPending() { return {false, {}, true}; }

// The pages of the View menu in its order.
struct TViewEntry {
  // Name of the View menu entry. RunMenuCommand handles these entries itself, and
  // ApplyInstalledCommands and CommandHasOwnWork treat them as having their own work.
  const char* name;
  int page;
};
// The nine pages the View menu can show or hide; the login, keys, persons and help pages are not
// among them.
constexpr TViewEntry kViewEntries[] = {
    {kMenuViewBuildings1, pgBuildings}, {kMenuViewDoors1, pgDoors},
    {kMenuViewCylinders1, pgCylinders}, {kMenuViewGroups1, pgGroups},
    {kMenuViewCabinets1, pgCabinets},   {kMenuViewTransfer1, pgIssueReturn},
    {kMenuViewLimits1, pgLimits},       {kMenuViewHistory1, pgHistory},
    {kMenuViewUsers1, pgUsers}};

}  // namespace

std::string MainFormText(int number) { return GetMLText(MainFormTexts(), number); }

// Null before the window is constructed and after it is destroyed.
TTessaroForm* TessaroForm() { return gTessaroForm; }

// =======================================================================================
// Creation.

TTessaroForm::TTessaroForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("TessaroForm");
  // With no application title set, the window is titled "Tessaro"; ShowTitle replaces this later.
  setWindowTitle(ToQString(WinGlue().AppTitle.empty() ? std::string("Tessaro") : WinGlue().AppTitle));

  // A single-shot timer: 100 ms after it is started it runs LoaderEndTimerTimer, which stops it
  // and notifies the loader.
  LoaderEndTimer = new QTimer(this);
  LoaderEndTimer->setObjectName("LoaderEndTimer");
  LoaderEndTimer->setInterval(100);
  LoaderEndTimer->setSingleShot(true);
  connect(LoaderEndTimer, &QTimer::timeout, this, &TTessaroForm::LoaderEndTimerTimer);

  // Started at the end of FormCreate. If ShowAtStart has already shown the login page by then, its
  // run finds the page control visible and does nothing.
  GuiStartTimer = new QTimer(this);
  GuiStartTimer->setObjectName("GuiStartTimer");
  GuiStartTimer->setInterval(50);
  GuiStartTimer->setSingleShot(true);
  connect(GuiStartTimer, &QTimer::timeout, this, &TTessaroForm::GuiStartTimerTimer);

  gTessaroForm = this;
  // FormCreate runs after the timers exist, because it starts GuiStartTimer at its end.
  FormCreate();
}

TTessaroForm::~TTessaroForm() {
  // FormDestroy still finds gTessaroForm pointing here; it is cleared only after the teardown.
  FormDestroy();
  if (gTessaroForm == this) gTessaroForm = nullptr;
}

// Makes the central area with the two gradient images, the bottom panel and the tab control, one
// zero-margin sheet per page, and the help page's top bar. LayoutFrame places these widgets later;
// none of them is in a layout of the central area.
void TTessaroForm::CreatePages() {
  auto* central = new QWidget(this);
  central->setObjectName("ClientArea");
  setCentralWidget(central);

  LeftColorImage = new QLabel(central);
  LeftColorImage->setObjectName("LeftColorImage");
  LeftColorImage->setScaledContents(true);
  RightColorImage = new QLabel(central);
  RightColorImage->setObjectName("RightColorImage");
  RightColorImage->setScaledContents(true);
  BottomColorPanel = new QWidget(central);
  BottomColorPanel->setObjectName("BottomColorPanel");
  SetBackgroundColour(BottomColorPanel, kBottomPanelColour);

  PageControl = new QTabWidget(central);
  PageControl->setObjectName("PageControl");
  for (int page = 0; page < kPageCount; ++page) {
    auto* sheet = new QWidget;
    sheet->setObjectName(kSheetNames[page]);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Sheets[page] = sheet;
    PageControl->addTab(sheet, ToQString(kPageCaptions[page]));
  }
  FitTabsToWidth(PageControl);
  // The Help page: a bar with the way back above the web view.
  HelpTopPanel = new QWidget(Sheets[pgHelp]);
  HelpTopPanel->setObjectName("HelpTopPanel");
  auto* bar = new QHBoxLayout(HelpTopPanel);
  bar->setContentsMargins(4, 2, 4, 2);
  HelpBackBtn = new QPushButton(ToQString("zur\xFC" "ck zur letzten Karteikarte"), HelpTopPanel);
  HelpBackBtn->setObjectName("HelpBackBtn");
  bar->addWidget(HelpBackBtn);
  bar->addStretch(1);
  HelpTopPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* helpLayout = static_cast<QVBoxLayout*>(Sheets[pgHelp]->layout());
  // The stretch added next must stay the last item of the help layout, because CreateHelpBrowser
  // removes the last item to make room for the web view.
  helpLayout->addWidget(HelpTopPanel);
  helpLayout->addStretch(1);  // until the web view takes the room
  connect(HelpBackBtn, &QPushButton::clicked, this, &TTessaroForm::HelpBackBtnClick);

  // A tab click arrives before currentChanged, so PageControlChanging still sees the page being
  // left. Changes made with setCurrentIndex do not come through here, so they leave PreviousPage
  // as it is.
  connect(PageControl->tabBar(), &QTabBar::tabBarClicked, this,
          [this](int index) {
            if (index >= 0 && index != PageControl->currentIndex()) PageControlChanging();
          });
  connect(PageControl, &QTabWidget::currentChanged, this, &TTessaroForm::CurrentPageChanged);
}

void TTessaroForm::FormCreate() {
  // 1. The menu stays detached until the first login page; the window and its page
  // control are published; the registry learns which program runs; texts translated.
  CreatePages();
  CreateMenus();
  MainMenu1->setVisible(false);
  WinGlue().MainWindow = this;
  WinGlue().PageControl = PageControl;
  // Other units ask for a page's view through this creator; only cylinders, groups and cabinets
  // are created on demand (EnsureLazyFrame).
  SetViewCreator([this](int page) { EnsureLazyFrame(page); });
  // FormDestroy removes this setter again, so it is not called on a destroyed window.
  InstallPrintPreviewSetter([this](bool on, bool store) { SetPrintPreview(on, store); });
  LoginState().Host = this;
  WriteRegistryExecInfo();
  TranslateForm(this);
  // Must come before the placement below, which uses the startWindowState_ read here.
  ReadProgramSettings();

  const std::string icon = ProgramDir() + "Icons/Tessaro.png";
  if (FileThere(icon)) setWindowIcon(QIcon(ToQString(icon)));

  // 2. Placement.
  std::string windowSwitch;
  QScreen* screen = this->screen() ? this->screen() : QApplication::primaryScreen();
  // Only "window" set to exactly "small" gives the small bounds on the whole screen; any other
  // value, or no switch, uses the stored window state.
  if (FindParam("window", &windowSwitch) > 0 && windowSwitch == "small" && screen) {
    const TScreenRect r = SmallWindowBounds(ToRect(screen->geometry()));
    setGeometry(r.left, r.top, r.width, r.height);
  } else {
    ApplyWindowState(startWindowState_);
  }

  // 3. Views, each on its page.
  CreateViews();

  // 4. The demo menu and the languages.
  if (QMenu* demo = Menu("Bestellen1")) demo->menuAction()->setVisible(true);
  // A click on a language entry runs LanguageMenuClick with that entry's code.
  FillLanguageMenu(Language1, true, [this](const std::string& code) { LanguageMenuClick(code); });

  // 5. Screen and font.
  if (screen && screen->geometry().width() < 800) ShowError(MainFormText(3));
  // A screen narrower than 800 pixels only gets the error above; the start goes on.
  QFont font = QApplication::font();
  if (IsVerdanaInstalled()) {
    font.setFamily("Verdana");
    QApplication::setFont(font);
  } else if (QFontDatabase::families().contains(kFallbackFont, Qt::CaseInsensitive)) {
    // A metric-compatible free font: the layouts fit as they do with Verdana, so there is
    // nothing to tell the user.
    font.setFamily(kFallbackFont);
    QApplication::setFont(font);
  } else if (RegReadString(false, kFontNoticeValue) != "1") {
    ShowInfo(MainFormText(18));
    RegWriteString(false, kFontNoticeValue, "1");
  }

  // 6. Hover hints; the start timer.
  MouseEventsControls().AddControlTree(this);
  // The filter on the whole application lets eventFilter see key presses of every widget before
  // the widget does.
  qApp->installEventFilter(this);
  // Run once at creation to set the captions, title and help folder for the language already in
  // use; no language switch happens when the codes match.
  SetLanguage(MLSystem().CurrentLanguage());
  // The pages stay hidden until GuiStartTimerTimer shows them with the login page, and stay
  // disabled until the login host enables them.
  PageControl->setVisible(false);
  PageControl->setEnabled(false);
  GuiStartTimer->start();
}

// Puts the login frame on the login page and wires its callbacks, then creates the views of eight
// pages now. Cylinders, groups and cabinets are left to EnsureLazyFrame; a page whose factory is
// empty keeps no view.
void TTessaroForm::CreateViews() {
  FrameLogin = new TFrameLogin(Sheets[pgLogin]);
  FrameLogin->setObjectName("FrameLogin");
  Sheets[pgLogin]->layout()->addWidget(FrameLogin);
  FrameLogin->OnDatabaseChosen = [] { return ::OpenDataStore(); };
  FrameLogin->OnLoginSucceeded = [] { ::AfterLogin(); };
  // Lets the user pick a data folder, starting from the current data path. A cancelled browse
  // returns false and changes nothing. A chosen folder becomes both the data root and the data
  // path.
  FrameLogin->OnChooseDataFolder = [this] {
    std::string folder;
    TMandantState& state = MandantState();
    if (!BrowseForFolder(this, "Datenordner w\xE4hlen", state.DataPath, false, true, folder))
      return false;
    state.DataRoot = folder;
    state.DataPath = folder;
    // The next start opens it too, unless a "datapath" switch names another; a choice that
    // cannot be kept for the next start is not lost without a word.
    if (!WriteSetting(kSettingsProgramLevel, "DataPath", folder)) ShowRestartFailed();
    return true;
  };
  for (int page : {pgBuildings, pgDoors, pgKeys, pgPersons, pgUsers, pgLimits, pgHistory,
                   pgIssueReturn}) {
    const TViewFactory& factory = ViewFactoryOf(page);
    if (factory && !ViewOf(page)) factory(Sheets[page]);
  }
}

// Removes the event filter first, so no key press reaches a window that is being taken apart. The
// login state is reset only if this window is its host, and views and the print-preview setter are
// released only if this is the published main window.
void TTessaroForm::FormDestroy() {
  qApp->removeEventFilter(this);
  if (LoginState().Host == this) {
    // The store, the locksmith store and the journal go with the window.
    ResetLoginState();
    LoginState().Host = nullptr;
  }
  HistoryFlush();
  TWinGlue& glue = WinGlue();
  if (glue.MainWindow == this) {
    InstallPrintPreviewSetter(nullptr);
    ForgetViews();
  }
}

// =======================================================================================
// Messages, timers, window events.

int TTessaroForm::WMCopyData(int code) {
  // Only the activate code acts; every code is answered with 1.
  if (code == kCopyDataActivate) {
    ++activations_;
    // Back from the minimised state into the state before it (maximised stays maximised).
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
  }
  return 1;
}

void TTessaroForm::LoaderEndTimerTimer() {
  LoaderEndTimer->stop();
  NotifyLoader();
}

void TTessaroForm::GuiStartTimerTimer() {
  GuiStartTimer->stop();
  // Once only: at the start it runs before the window is shown.
  if (!PageControl->isHidden()) return;
  // Pending events are handled before the pages appear, so the first paint of the page control
  // comes after them.
  UI().ProcessPendingEvents();
  PageControl->setVisible(true);
  ShowLoginPage();
}

void TTessaroForm::ShowAtStart() {
  // The login page stands before the window is first shown: the window comes up once, at
  // its size and place, with its menu, its pages and the login page, and is not laid out
  // and painted whole again for them.
  GuiStartTimerTimer();
  // A start that ended on the way (an automatic login that cannot be done) shows nothing.
  if (ApplicationTerminated()) return;
  // Placement happens before show(), so the window's first appearance is already at its final
  // place and size.
  PlaceMaximisedBeforeShow(this);
  show();
}

void TTessaroForm::FormShow() {
  // Runs on every showEvent, not only the first one: the frame colour and layout are applied again
  // each time.
  formShown_ = true;
  ApplyFrameColour();
  LayoutFrame();
}

void TTessaroForm::FormResize() { LayoutFrame(); }

void TTessaroForm::FormPaint() {
  // Only the cylinders and keys pages repaint their lists on a paint request; other pages ignore
  // it.
  const int page = PageControl->currentIndex();
  if (page == pgCylinders || page == pgKeys)
    if (IPageCommands* c = PageCommandsOf(page)) c->RepaintList();
}

void TTessaroForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FormShow();
}

void TTessaroForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TTessaroForm::closeEvent(QCloseEvent* event) {
  if (FormClose())
    event->accept();
  else
    event->ignore();
}

// Closing is allowed exactly when FormCloseQuery agrees; closeEvent turns the answer into accept
// or ignore.
bool TTessaroForm::FormClose() {
  if (!FormCloseQuery()) return false;
  return true;
}

bool TTessaroForm::eventFilter(QObject* watched, QEvent* event) {
  // The window sees key presses before its controls.
  if (event->type() == QEvent::KeyPress) {
    auto* w = qobject_cast<QWidget*>(watched);
    // The filter sees events of every window in the application, so only visible widgets belonging
    // to this window count.
    if (w && w->window() == this && w->isVisible()) {
      auto* key = static_cast<QKeyEvent*>(event);
      // Only a plain Esc is taken; with a modifier, or for any other key, the event continues to
      // the widget. FormKeyPress answers true for every Esc, so a plain Esc in this window never
      // reaches a control.
      if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
          FormKeyPress(Qt::Key_Escape))
        return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

bool TTessaroForm::FormKeyPress(int key) {
  // On the record pages, an Esc while the view is editing cancels the edit if CancelEdit agrees,
  // and the page stays. For example, Esc while editing a key record with CancelEdit returning true
  // leaves the user on the keys page. In every other case, a refused cancel included, the key goes
  // to LeavePage(pgHelp).
  if (key != Qt::Key_Escape) return false;
  const int page = PageControl->currentIndex();
  switch (page) {
    case pgBuildings: case pgDoors: case pgCylinders: case pgGroups: case pgKeys:
    case pgCabinets: case pgPersons: case pgUsers: {
      IView* view = ViewOf(page);
      IPageCommands* commands = PageCommandsOf(page);
      if (view && view->Editing() && commands && commands->CancelEdit()) return true;
      break;
    }
    default:
      break;
  }
  LeavePage(pgHelp);
  return true;
}

// =======================================================================================
// Pages.

void TTessaroForm::PageControlChanging() {
  // The help page is never recorded as the previous page, so the way back from help leads to a
  // real page.
  const int leaving = PageControl->currentIndex();
  if (leaving != pgHelp) WinGlue().PreviousPage = leaving;
}

// Runs for every change of the current tab, from a click or from code; currentPage_ follows the
// tab control.
void TTessaroForm::CurrentPageChanged(int index) {
  currentPage_ = index;
  // Another station may have changed the persons term: a page chosen shows the one in use.
  FollowPersonsTerms();
  switch (index) {
    case pgCylinders: CylsSheetShow(); break;
    case pgGroups: GroupsSheetShow(); break;
    case pgCabinets: CabinetSheetShow(); break;
    case pgKeys: KeysSheetShow(); break;
    case pgIssueReturn:
      // The show hook runs before the enter hook, so the view's help web view exists before it
      // takes over the chosen party.
      TransferSheetShow();
      TransferSheetEnter();
      break;
    case pgHelp: HelpSheetShow(); break;
    default: break;
  }
}

void TTessaroForm::EnsureLazyFrame(int page) {
  // Only the three lazy pages are made here, and only once: the ViewOf test makes a second call
  // return at once. A page whose factory is empty stays without a view.
  if (page != pgCylinders && page != pgGroups && page != pgCabinets) return;
  if (ViewOf(page)) return;
  const TViewFactory& factory = ViewFactoryOf(page);
  if (!factory) return;
  factory(Sheets[page]);
  // The locking-system list is rebuilt after each new view, and the new view then loads its items.
  BuildLockingSystemList();
  if (IView* view = ViewOf(page)) view->RefreshView();
}

void TTessaroForm::CylsSheetShow() { EnsureLazyFrame(pgCylinders); }
void TTessaroForm::GroupsSheetShow() { EnsureLazyFrame(pgGroups); }
void TTessaroForm::CabinetSheetShow() { EnsureLazyFrame(pgCabinets); }

void TTessaroForm::KeysSheetShow() {
  // A missing keys page command set means there is nothing to repaint.
  if (IPageCommands* c = PageCommandsOf(pgKeys)) c->RepaintList();
}

void TTessaroForm::TransferSheetShow() {
  // The issue-and-return view makes its own help web view when it is first shown.
  if (const TMenuCommand& show = MenuCommandOf(kHookTransferSheetShow)) show();
}

void TTessaroForm::TransferSheetEnter() {
  // The persons or users view hands over the party it was choosing for the pending
  // transfer; that handover belongs to the issue-and-return view's unit.
  if (const TMenuCommand& enter = MenuCommandOf(kHookTransferSheetEnter)) enter();
}

void TTessaroForm::HelpSheetShow() { CreateHelpBrowser(); }

void TTessaroForm::HelpBackBtnClick() { LeavePage(pgHelp); }

void TTessaroForm::ShowLoginPage() { ::ShowLoginPage(*FrameLogin); }

// =======================================================================================
// Frame, colour, placement.

void TTessaroForm::ApplyFrameColour() {
  // The colour depends on time-travel mode, sandbox mode and the OS version code. The background
  // is set on every call, but the gradient is only rebuilt when the colour differs from the cached
  // frameColour_.
  const uint32_t colour = FrameColourFor(MandantState().TimeTravelMode, SandboxNow(),
                                         GetWindowsVersionCode());
  SetBackgroundColour(centralWidget(), colour);
  if (colour == frameColour_) return;
  frameColour_ = colour;
  // A vertical gradient from the mode's colour into the colour of the bottom panel.
  QPixmap gradient(16, 256);
  QPainter painter(&gradient);
  QLinearGradient fill(0, 0, 0, 256);
  fill.setColorAt(0, Bgr(colour));
  fill.setColorAt(1, Bgr(kBottomPanelColour));
  painter.fillRect(gradient.rect(), fill);
  painter.end();
  LeftColorImage->setPixmap(gradient);
  RightColorImage->setPixmap(gradient);
}

void TTessaroForm::LayoutFrame() {
  QWidget* client = centralWidget();
  if (!client) return;
  // FrameLayoutFor computes all four rectangles from the client area's size, so a resize only has
  // to call this again.
  const TFrameLayout l = FrameLayoutFor(client->width(), client->height());
  PageControl->setGeometry(l.pages.left, l.pages.top, l.pages.width, l.pages.height);
  BottomColorPanel->setGeometry(l.bottomPanel.left, l.bottomPanel.top, l.bottomPanel.width,
                                l.bottomPanel.height);
  LeftColorImage->setGeometry(l.leftImage.left, l.leftImage.top, l.leftImage.width,
                              l.leftImage.height);
  RightColorImage->setGeometry(l.rightImage.left, l.rightImage.top, l.rightImage.width,
                               l.rightImage.height);
  // The page control is raised above the bottom panel, so where the two overlap the pages are
  // drawn.
  BottomColorPanel->lower();
  PageControl->raise();
  // The guided tour's panel is placed again through its hook, if one is installed, so it keeps up
  // with the new layout.
  if (const TMenuCommand& tour = MenuCommandOf(kHookPlaceTourPanel)) tour();
}

void TTessaroForm::ApplyWindowState(const std::string& text) {
  QScreen* screen = this->screen() ? this->screen() : QApplication::primaryScreen();
  // Without any screen a 1024 by 768 area at the origin is assumed.
  const TScreenRect area = screen ? ToRect(screen->availableGeometry()) : TScreenRect{0, 0, 1024, 768};
  const TWindowPlacement placement = WindowPlacementFor(text, area);
  if (placement.maximised) {
    // Maximising is the window manager's: without one (a bare X server, a kiosk session)
    // the window would keep its unplaced size. It gets the work area itself, which a
    // window manager then maximises as usual.
    setGeometry(area.left, area.top, area.width, area.height);
    setWindowState(windowState() | Qt::WindowMaximized);
    return;
  }
  setWindowState(windowState() & ~Qt::WindowMaximized);
  if (placement.centred) {
    // The default size is the smallest one the layout is made for, as far as the screen
    // has room.
    const int width = std::min(std::max(this->width(), kMinWindowWidth), std::max(area.width, 1));
    const int height =
        std::min(std::max(this->height(), kMinWindowHeight), std::max(area.height, 1));
    resize(width, height);
    move(area.left + (area.width - width) / 2, area.top + (area.height - height) / 2);
    return;
  }
  // Any other placement uses the stored bounds as they are: width and height first, then the
  // top-left corner.
  const TScreenRect& b = placement.bounds;
  resize(b.width, b.height);
  move(b.left, b.top);
}

std::string TTessaroForm::WindowStateText() const {
  // The position is taken from the outer frame, while the size comes from the window without its
  // frame. StoreWindowSettings compares this text with the one read at start.
  const QRect frame = frameGeometry();
  return WindowStateTextFor(isMaximized(), {frame.x(), frame.y(), width(), height()});
}

void TTessaroForm::ReadProgramSettings() {
  // The first character of these flags decides whether the help web view is made
  // (CreateHelpBrowser wants '1').
  activeX_ = ActiveXFlagsOf(ReadSettingStr(kSettingsProgramLevel, "ActiveX"));
  // The stored window state is cut to kMaxPlacementText characters, so a long value cannot grow
  // past that.
  startWindowState_ = ReadDataSettingStr("WindowState").substr(0, kMaxPlacementText);
  const std::string webLinks = Trim(ReadSettingStr(kSettingsProgramLevel, "WebLinks"));
  // Links are on unless the trimmed setting is exactly "0"; a missing setting leaves them on.
  WinGlue().WebLinks = webLinks != "0";
  // The logs of this installation, beside the program unless a folder is given.
  for (auto [key, target] : {std::pair{"ErrorLogFile", &LogFileNames().ErrorLogFile},
                             std::pair{"SuccessLogFile", &LogFileNames().SuccessLogFile}}) {
    // A log file name relative to the program folder is made absolute; an empty name stays empty.
    std::string name = Trim(ReadSettingStr(kSettingsProgramLevel, key));
    if (!name.empty()) MakeAbsolutePath(ProgramDir(), name);
    *target = name;
  }
  TProgramValues& values = ProgramValues();
  // The signature pad is wanted unless the trimmed setting is exactly "0".
  values.SigPadWanted = Trim(ReadSettingStr(kSettingsProgramLevel, "SigPad")) != "0";
  values.DC = ReadSettingStr(kSettingsProgramLevel, "DC");
  values.ImportPath = Trim(ReadSettingStr(kSettingsProgramLevel, "ImportPath"));
  // A printer name that is already set is kept; the stored one is used only when none is set yet.
  if (PrintSettings().printerName.empty())
    PrintSettings().printerName = Trim(ReadDataSettingStr("Printer"));
  // The client register that several installations share, beside their own.
  std::string shared = Trim(ReadSettingStr(kSettingsProgramLevel, "MultiSubscriber"));
  // A relative shared folder is based on the program folder and given a trailing separator before
  // the register's file name is appended.
  if (!shared.empty()) {
    MakeAbsolutePath(ProgramDir(), shared);
    AddBackslash(shared);
    MandantState().SecondRegisterName = shared + kAutomaticRegisterName;
  }
}

// =======================================================================================
// Help.

void TTessaroForm::ShowHelpPage(const std::string& fileName) {
  // The argument is relative to the help folder. A file that does not exist changes nothing, and
  // the previous address stays.
  const std::string path = WinGlue().HelpFolder + fileName;
  if (!FileThere(path)) return;
  // The address is kept even while no browser exists, so CreateHelpBrowser can open it later.
  helpAddress_ = "file://" + path;
  if (HelpBrowser) HelpBrowser->Navigiere(helpAddress_);
}

void TTessaroForm::CreateHelpBrowser() {
  // Makes the web view at most once, and only when the ActiveX flags start with '1'; otherwise the
  // help page keeps its bar and placeholder stretch.
  if (HelpBrowser || activeX_.empty() || activeX_[0] != '1') return;
  UI().ProcessPendingEvents();
  HelpBrowser = new TAWebBrowser(Sheets[pgHelp]);
  HelpBrowser->setObjectName("HelpBrowser");
  auto* layout = static_cast<QVBoxLayout*>(Sheets[pgHelp]->layout());
  // The web view takes the place of the stretch below the bar.
  if (QLayoutItem* stretch = layout->takeAt(layout->count() - 1)) delete stretch;
  layout->addWidget(HelpBrowser, 1);
  HelpBrowser->show();
  if (!helpAddress_.empty()) HelpBrowser->Navigiere(helpAddress_);
}

void TTessaroForm::HelpF1Click() {
  // On the issue-and-return page, F1 shows that page's help notice instead of a help file.
  const int page = PageControl->currentIndex();
  if (page == pgIssueReturn) {
    TransferHelp1Click();
    return;
  }
  const std::string file =
      HelpFileFor(WinGlue().HelpFolder, HelpFileOfPage(page), FileThere);
  ShowHelpPage(file.substr(WinGlue().HelpFolder.size()));
  ShowPage(pgHelp, true);
}

void TTessaroForm::TransferHelp1Click() {
  if (!Session().LoggedIn) return;
  ShowPage(pgIssueReturn, false);
  ShowInfo(MainFormText(5));
}

// =======================================================================================
// Language.

void TTessaroForm::SetLanguage(const std::string& requested) {
  // A requested code that gives no known language ("" in return) falls back to the current one.
  // The language is switched only when the code differs, is loaded, and SwitchLanguage succeeds.
  // The menu tick, pad, Qt translations, captions, title, help folder and views are updated in
  // every case.
  tMLSystem& ml = MLSystem();
  std::string code = RequestedLanguageCode(requested);
  if (code.empty()) code = RequestedLanguageCode(ml.CurrentLanguage());
  const std::string second = SecondLanguageOf(code);
  // The title of the data root's default client is the program's word, made in the language
  // of its moment; a client's own title is the user's and stays as written.
  const bool defaultClientTitle = titleSuffix_ == CoreText(123);
  // The defaultClientTitle test just above has to be made before the switch, because CoreText(123)
  // answers in the new language afterwards and would no longer match the title.
  if (!AnsiSameText(code, ml.CurrentLanguage()) && ml.IsLanguageLoaded(code) &&
      SwitchLanguage(ml.CurrentLanguage(), code, second)) {
    // The texts made once from the message tables (the holder kinds, the display names
    // built with them) follow the new language too; the configured terms are kept as the
    // settings hold them and shown in the new language.
    const TVocabulary& words = Vocabulary();
    InitGlobalTexts(words.personTerm, words.departmentTerm);
    SetHolderKindName(okPerson, PersonTerm());
    // The choices "all buildings", "without locking system" and their like in the views'
    // boxes come from the shared lists.
    if (WinGlue().LockingSystemsBuilt) BuildLockingSystemList();
    if (!WinGlue().Buildings.Items().empty()) BuildBuildingList();
    TranslateFieldCatalogue();
  }
  // The start in the language chosen before comes here, not through the menu.
  CheckCurrentLanguage(Language1);
  SetPadLanguage(ml.CurrentLanguage());
  LoadQtTranslations(ProgramDir(), tMLSystem::AliasOf(ml.CurrentLanguage()));
  SetPageCaptions();
  ShowTitle(defaultClientTitle ? CoreText(123) : titleSuffix_);
  // The old help folder is kept so that open web views and the remembered address can be moved to
  // the same page in the new folder.
  const std::string oldHelpFolder = WinGlue().HelpFolder;
  WinGlue().HelpFolder =
      HelpFolderFor(ProgramDir(), tMLSystem::AliasOf(ml.CurrentLanguage()),
                    tMLSystem::AliasOf(second), FolderThere);
  // Help pages on the screen (the help page, the issue and return view's panel) follow.
  for (TAWebBrowser* browser : findChildren<TAWebBrowser*>())
    browser->MoveToFolder(oldHelpFolder, WinGlue().HelpFolder);
  if (helpAddress_.starts_with("file://")) {
    const std::string moved =
        PageInFolder(helpAddress_.substr(7), oldHelpFolder, WinGlue().HelpFolder);
    if (!moved.empty()) helpAddress_ = "file://" + moved;
  }
  if (FrameLogin) FrameLogin->update();
  for (int page = 0; page < kPageCount; ++page)
    if (IView* view = ViewOf(page)) view->TermsChanged();
}

void TTessaroForm::SetPageCaptions() {
  // Only these five tabs and four menu entries follow the configured entity captions; the other
  // captions stay as TranslateForm left them.
  PageControl->setTabText(pgBuildings, ToQString(BuildingsCaption()));
  PageControl->setTabText(pgCylinders, ToQString(CylindersCaption()));
  PageControl->setTabText(pgKeys, ToQString(KeysCaption()));
  PageControl->setTabText(pgPersons, ToQString(PersonTerm()));
  PageControl->setTabText(pgUsers, ToQString(UsersCaption()));
  if (QAction* a = MenuItem(kMenuViewBuildings1)) a->setText(ToQString(BuildingsCaption()));
  if (QAction* a = MenuItem(kMenuViewCylinders1)) a->setText(ToQString(CylindersCaption()));
  if (QAction* a = MenuItem(kMenuViewUsers1)) a->setText(ToQString(UsersCaption()));
  if (QAction* a = MenuItem(kMenuUsers1)) a->setText(ToQString(UsersCaption() + " ..."));
}

void TTessaroForm::LanguageMenuClick(const std::string& code) {
  SetLanguage(code);
  // The language is stored under its alias; a failed write is reported as a lock failure, but the
  // switch has already happened.
  if (!WriteSetting(kSettingsProgramLevel, "Lng", tMLSystem::AliasOf(MLSystem().CurrentLanguage())))
    ShowLockFailed();
  // The note about imprecise live translation appears only once the switch counter has passed 1.
  if (MLSystem().SwitchCounter() > 1) ShowInfo(MainFormText(45));
}

// =======================================================================================
// Record commands.

void TTessaroForm::Beep() {
  // Counts every beep in beeps_ before sounding it.
  ++beeps_;
  QApplication::beep();
}

void TTessaroForm::DispatchCommand(char letter) {
  // Before login the record commands do nothing at all, not even beep. After login, a page without
  // commands, or one that refuses the letter, beeps.
  if (!Session().LoggedIn) return;
  IPageCommands* commands = PageCommandsOf(PageControl->currentIndex());
  if (!commands || !commands->HandleCommand(letter)) Beep();
}

void TTessaroForm::New1Click() { DispatchCommand(kCmdNew); }
void TTessaroForm::Ed1Click() { DispatchCommand(kCmdEdit); }
void TTessaroForm::Save1Click() { DispatchCommand(kCmdSave); }

void TTessaroForm::Dup1Click() {
  // On pages that do not allow duplicates the command is dropped silently, without a beep.
  if (PageAllowsDuplicate(PageControl->currentIndex())) DispatchCommand(kCmdDuplicate);
}

void TTessaroForm::SetPrintPreview(bool on, bool store) {
  // The flag and the menu tick always follow. Only a stored change goes further, and only when
  // there is a store, a current user whose record is a user, and a value that differs from the
  // stored one.
  SetPrintPreviewFlag(on);
  if (QAction* a = MenuItem(kMenuPrintPreview1)) a->setChecked(on);
  if (!store) return;
  TMiniDB* db = GlueDB();
  const int32_t user = Session().CurrentUserId;
  const std::string value = on ? "1" : "0";
  if (!db || user == 0 || db->GetClass(user) != icUser || db->GetField(user, "PrintPreview") == value)
    return;
  TStoreWrite write(*db, {user});
  // A record that cannot be locked is left alone without a message; the preview still changes for
  // this run.
  if (!write.Ok()) return;
  db->SetField(user, "PrintPreview", value);
  write.Commit();
}

// =======================================================================================
// The menu.

QAction* TTessaroForm::AddCommand(QMenu* menu, const char* name, const char* caption,
                                  const char* keys, TCommandGate gate, THandler handler) {
  // Registers one menu entry under its name in commands_. The trigger looks the name up again at
  // each run, so the gate and handler in commands_ are used, not copies taken here. The shortcut
  // only works once AttachMenuAndEnablePages adds the action to the window.
  QAction* action = menu->addAction(ToQString(caption));
  action->setObjectName(name);
  if (keys && *keys) action->setShortcut(QKeySequence(QString::fromLatin1(keys)));
  action->setShortcutContext(Qt::WindowShortcut);
  commands_[name] = TCommand{action, std::move(gate), handler};
  const std::string key = name;
  connect(action, &QAction::triggered, this, [this, key] { RunMenuCommand(key); });
  return action;
}

// Builds the whole menu table. Each submenu is kept in menus_ by name so that Menu() and the
// adjusters can find it. An entry with a null handler runs the work another unit installs under
// its name, and ApplyInstalledCommands keeps it disabled until that work exists.
void TTessaroForm::CreateMenus() {
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  setMenuBar(MainMenu1);
  auto addMenu = [this](QWidget* parent, const char* name, const char* caption) {
    QMenu* menu = nullptr;
    if (auto* bar = qobject_cast<QMenuBar*>(parent))
      menu = bar->addMenu(ToQString(caption));
    else
      menu = static_cast<QMenu*>(parent)->addMenu(ToQString(caption));
    menu->setObjectName(name);
    menus_[name] = menu;
    return menu;
  };
  using F = TTessaroForm;

  // "Datei"
  QMenu* file = addMenu(MainMenu1, "File1", "Datei");
  AddCommand(file, kMenuSelDBFile1, "Datenbank ausw\xE4hlen ...", "", AnyTime(), nullptr);
  AddCommand(file, kMenuBackupNow1, "Datensicherung durchf\xFChren", "", AnyTime(), &F::BackupNow1Click);
  AddCommand(file, kMenuSandbox1, "Sandkasten ...", "", LoggedInOnly(), &F::Sandbox1Click);
  file->addSeparator();
  QMenu* import = addMenu(file, "Import1", "Importieren ...");
  AddCommand(import, kMenuImportKWD1, "KWD-Datei importieren ...", "", Rights({rtBuildings, rtKeys}, true), nullptr);
  AddCommand(import, kMenuImportXML1, "XML-Datei importieren ...", "", Rights({rtBuildings, rtKeys}, true), nullptr);
  AddCommand(import, kMenuImportPlan1, "Excel-Schlie\xDF" "plan importieren ...", "", Rights({rtBuildings, rtKeys}, true), nullptr);
  AddCommand(import, kMenuImportBigKey1, "Big-Key importieren ...", "", LoggedInOnly(), nullptr)->setVisible(false);
  AddCommand(import, kMenuImportKeys1, "Schl\xFCssel importieren ...", "", Rights({rtKeys}), nullptr);
  AddCommand(import, kMenuImportPersons1, "Personen importieren ...", "", Rights({rtPersons}), nullptr);
  AddCommand(import, kMenuImportDoors1, "T\xFCren importieren ...", "", Rights({rtDoors}), nullptr);
  AddCommand(import, kMenuImportNew1, "Individueller Import ...", "", Rights({rtBuildings}, true), nullptr);
  import->addSeparator();
  AddCommand(import, kMenuImportShowBooking1, "\xC4nderungsprotokolle anzeigen", "", LoggedInOnly(), nullptr);
  AddCommand(file, kMenuRandomData1, "Daten automatisiert erzeugen ...", "",
             Rights({rtBuildings, rtPersons, rtKeys, rtDoors}), nullptr);
  AddCommand(file, kMenuDBExport1, "Datenbank exportieren ...", "", Rights({rtPrintLists}, true), nullptr);
  QMenu* exports = addMenu(file, "Export1", "Exportieren");
  AddCommand(exports, kMenuExportDoors1, "T\xFCren exportieren", "", LoggedInOnly(), nullptr);
  AddCommand(exports, kMenuExportKeys1, "Schl\xFCssel exportieren", "", LoggedInOnly(), nullptr);
  AddCommand(exports, kMenuExportPersons1, "Personen exportieren", "", LoggedInOnly(), nullptr);
  file->addSeparator();
  AddCommand(file, kMenuPrint1, "Drucken ...", "Ctrl+P", LoggedInOnly(), &F::Print1Click);
  file->addSeparator();
  AddCommand(file, kMenuLogout1, "Logout", "F10", AnyTime(), &F::Logout1Click);
  AddCommand(file, kMenuFileClosePgm, "Programm beenden", "", AnyTime(), &F::FileClosePgmClick);

  // "Bearbeiten"
  QMenu* edit = addMenu(MainMenu1, "Edit1", "Bearbeiten");
  // The record commands check the login themselves: before it they do nothing at all.
  AddCommand(edit, kMenuNew1, "Neu", "Ctrl+N", AnyTime(), &F::New1Click);
  AddCommand(edit, kMenuEd1, "\xC4ndern", "Ctrl+E", AnyTime(), &F::Ed1Click);
  AddCommand(edit, kMenuDup1, "Duplizieren", "Ctrl+D", AnyTime(), &F::Dup1Click);
  AddCommand(edit, kMenuSave1, "Speichern", "Ctrl+S", AnyTime(), &F::Save1Click);
  edit->addSeparator();
  AddCommand(edit, kMenuNewBunch1, "Neues Schl\xFCsselbund", "", LoggedInOnly(), &F::NewBunch1Click);
  // The separator has a name so Edit1Click can show it together with the defect-cylinder entry.
  QAction* cylSeparator = edit->addSeparator();
  cylSeparator->setObjectName("defectCylSep");
  AddCommand(edit, kMenuDefectCyl1, "Zylinder ausmustern ...", "", LoggedInOnly(), nullptr);
  edit->addSeparator();
  AddCommand(edit, kMenuSeek1, "erweiterte Suche ...", "Ctrl+F", LoggedInOnly(), nullptr);
  AddCommand(edit, kMenuMem1, "Datensatz merken", "Ctrl+M", AnyTime(), nullptr);
  AddCommand(edit, kMenuRelations1, "Beziehungen ...", "", LoggedInOnly(), nullptr);
  AddCommand(edit, kMenuMassRename1, "Massenumbenennung ...", "", NoPending(), nullptr);
  edit->addSeparator();
  AddCommand(edit, kMenuKeysystems1, "Schlie\xDF" "anlagen ...", "", LoggedInOnly(), nullptr);
  AddCommand(edit, kMenuUsers1, "Benutzer ...", "", LoggedInOnly(), &F::Users1Click);
  AddCommand(edit, kMenuSettingsText1, "Ausdrucke konfigurieren ...", "", Rights({rtPrintConfig}), nullptr);
  AddCommand(edit, kMenuSettings1, "Einstellungen ...", "", Rights({rtSettings}), nullptr);

  // "Übergabe"
  QMenu* transfer = addMenu(MainMenu1, "Transfer1", "\xDC" "bergabe");
  AddCommand(transfer, kMenuIssue1, "Schl\xFCsselausgabe", "", LoggedInOnly(), &F::Issue1Click);
  AddCommand(transfer, kMenuSpindIssue1, "Spindschl\xFCssel ausgeben (Personal-Nr. als Schl\xFCssel)", "",
             LoggedInOnly(), &F::SpindIssue1Click);
  AddCommand(transfer, kMenuSpindReturn1, "Spindschl\xFCssel R\xFC" "cknahme", "", LoggedInOnly(),
             &F::SpindReturn1Click);
  transfer->addSeparator();
  AddCommand(transfer, kMenuKeyBox1, "Bestandsliste ...", "F6", LoggedInOnly(), nullptr);
  AddCommand(transfer, kMenuPlan1, "Schlie\xDF" "plan ...", "F7", LoggedInOnly(), nullptr);
  AddCommand(transfer, kMenuNavigation1, "Navigation", "F9", LoggedInOnly(), nullptr);
  AddCommand(transfer, kMenuChangeLog1, "Detailliertes Bearbeitungsprotokoll ...", "", LoggedInOnly(), nullptr);

  // "Ansicht"
  QMenu* view = addMenu(MainMenu1, "View1", "Ansicht");
  // The captions start from kPageCaptions; SetPageCaptions later replaces the buildings, cylinders
  // and users entries with the configured terms. viewEntries_ maps each page to its entry for
  // View1Click.
  for (const TViewEntry& e : kViewEntries) {
    const int page = e.page;
    QAction* a = AddCommand(view, e.name, kPageCaptions[page], "", LoggedInOnly(), nullptr);
    a->setCheckable(true);
    viewEntries_[page] = a;
  }
  view->addSeparator();
  QMenu* sort = addMenu(view, "Sort1", "Sortierung");
  AddCommand(sort, kMenuSortName1, "nach Bezeichnung", "", LoggedInOnly(), &F::SortName1Click)->setCheckable(true);
  AddCommand(sort, kMenuSortLock1, "nach Schlie\xDF" "ung", "", LoggedInOnly(), &F::SortLock1Click)->setCheckable(true);
  AddCommand(sort, kMenuSortPos1, "nach Position", "", LoggedInOnly(), &F::SortPos1Click)->setCheckable(true);
  sort->addSeparator();
  AddCommand(sort, kMenuSortNotAdjust1, "nach Ziffernfolge  1, 10, 11, 2, 3", "", LoggedInOnly(),
             &F::SortNotAdjust1Click)->setCheckable(true);
  AddCommand(sort, kMenuSortAdjust1, "nach Zahlenwert   1, 2, 3, 10, 11", "", LoggedInOnly(),
             &F::SortAdjust1Click)->setCheckable(true);
  AddCommand(view, kMenuPrintPreview1, "Druckvorschau", "", AnyTime(), &F::PrintPreview1Click)->setCheckable(true);
  AddCommand(view, kMenuRefresh1, "Aktualisieren (Netzwerk)", "F5", AnyTime(), &F::Refresh1Click);
  AddCommand(view, kMenuShowMem1, "Gemerkte Datens\xE4tze", "", LoggedInOnly(), nullptr);
  AddCommand(view, kMenuRelations2, "Beziehungen ...", "", LoggedInOnly(), nullptr);
  view->addSeparator();
  AddCommand(view, kMenuSmallWinSize1, "Fenster verkleinern", "", AnyTime(), &F::SmallWinSize1Click);
  AddCommand(view, kMenuOptWinSize1, "Optimale Gr\xF6\xDF" "e", "", AnyTime(), &F::OptWinSize1Click);
  AddCommand(view, kMenuWinForeground1, "Fenster immer im Vordergrund", "", AnyTime(),
             &F::WinForeground1Click)->setCheckable(true);
  AddCommand(view, kMenuScreenshot1, "Screenshot speichern/senden ...", "", AnyTime(), nullptr);
  AddCommand(view, kMenuRTFEditor1, "Formular-Editor ...", "", LoggedInOnly(), nullptr)->setVisible(false);

  // The languages.
  Language1 = addMenu(MainMenu1, "Language1", "Sprache");

  // The demo menu.
  QMenu* demo = addMenu(MainMenu1, "Bestellen1", "Demo");
  AddCommand(demo, kMenuUseDemoData1, "Demo-Datenbank verwenden", "", AnyTime(), &F::useDemoData1Click)->setCheckable(true);
  AddCommand(demo, kMenuUseOwnData1, "Eigene Datenbank verwenden", "", AnyTime(), &F::useOwnData1Click)->setCheckable(true);
  AddCommand(demo, kMenuRandomDataDemo1, "Daten automatisiert erzeugen ...", "",
             Rights({rtBuildings, rtPersons, rtKeys, rtDoors}), nullptr);
  AddCommand(demo, kMenuDeleteDemoData1, "Demo-Daten l\xF6schen", "", AnyTime(), nullptr)->setVisible(false);
  AddCommand(demo, kMenuLoadUpdate1, "Update laden", "", AnyTime(), nullptr)->setVisible(false);
  // The demo menu starts hidden here; FormCreate makes it visible right after the menus are built.
  demo->menuAction()->setVisible(false);

  // "Hilfe"
  QMenu* help = addMenu(MainMenu1, "Help1", "Hilfe");
  AddCommand(help, kMenuHelpF1, "Hilfe", "F1", LoggedInOnly(), &F::HelpF1Click);
  AddCommand(help, kMenuTransferHelp1, "Hilfe zur \xDC" "bergabe", "", LoggedInOnly(), &F::TransferHelp1Click);
  AddCommand(help, kMenuHelpPDF1, "Anleitung als PDF-Datei", "", AnyTime(), &F::HelpPDF1Click);
  AddCommand(help, kMenuDemoTourStart1, "Demo-Tour starten", "", LoggedInOnly(), nullptr);
  help->addSeparator();
  AddCommand(help, kMenuKontakt1, "Info und Kontakt ...", "F2", AnyTime(), nullptr);

  // Each menu adjusts itself when it opens: which commands have their work, then its own
  // rules on top.
  const std::pair<QMenu*, THandler> adjusting[] = {
      {file, &F::File1Click},         {edit, &F::Edit1Click},   {transfer, &F::Transfer1Click},
      {view, &F::View1Click},         {demo, &F::Bestellen1Click},
      // A submenu opens inside its parent: the parent's rules again.
      {import, &F::File1Click},       {exports, &F::File1Click}, {help, nullptr}};
  // ApplyInstalledCommands runs first because the adjusters keep an entry's current enabled state
  // and add their own conditions (a->isEnabled() && ...). After the adjusters,
  // DisableEmptySubmenus looks at the final states.
  for (const auto& [menu, adjust] : adjusting)
    connect(menu, &QMenu::aboutToShow, this, [this, menu = menu, adjust = adjust] {
      ApplyInstalledCommands();
      if (adjust) (this->*adjust)();
      DisableEmptySubmenus(menu);
    });
  // The sort entries all have their work here; only their ticks and states change.
  connect(sort, &QMenu::aboutToShow, this, &F::Sort1Click);
  // Gives every entry an initial state before any menu is opened.
  ApplyInstalledCommands();
}

// Returns whether any visible, non-separator entry of the menu, counted after its own submenus, is
// enabled. A submenu entry is disabled when nothing inside it is enabled. Example: with every
// import entry disabled, the Import1 entry is disabled and counts as disabled for the File menu.
bool TTessaroForm::DisableEmptySubmenus(QMenu* menu) {
  // A submenu of nothing but disabled entries would open on nothing to do.
  bool any = false;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator() || !a->isVisible()) continue;
    if (QMenu* sub = a->menu()) {
      const bool subAny = DisableEmptySubmenus(sub);
      a->setEnabled(a->isEnabled() && subAny);
    }
    any = any || a->isEnabled();
  }
  return any;
}

// An unknown name gives nullptr, so every caller checks the result before using it.
QAction* TTessaroForm::MenuItem(const std::string& name) const {
  const auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : it->second.action;
}

QMenu* TTessaroForm::Menu(const std::string& name) const {
  const auto it = menus_.find(name);
  return it == menus_.end() ? nullptr : it->second;
}

std::vector<std::string> TTessaroForm::CommandNames() const {
  std::vector<std::string> names;
  for (const auto& [name, command] : commands_) names.push_back(name);
  return names;
}

// True for a command with its own handler and for the View entries, which RunMenuCommand handles
// itself; false for unknown names and for commands that rely on installed work.
bool TTessaroForm::CommandHasOwnWork(const std::string& name) const {
  const auto it = commands_.find(name);
  if (it == commands_.end()) return false;
  if (it->second.handler) return true;
  for (const TViewEntry& e : kViewEntries)
    if (name == e.name) return true;
  return false;
}

void TTessaroForm::ApplyInstalledCommands() {
  // A command whose work is another unit's is enabled once that work is installed; the
  // View entries need only the page.
  for (auto& [name, command] : commands_) {
    // Commands with their own handler are not touched here; their enabled state belongs to the
    // menu adjusters alone.
    if (command.handler) continue;
    bool available = static_cast<bool>(MenuCommandOf(name));
    for (const TViewEntry& e : kViewEntries)
      if (name == e.name) available = true;
    command.action->setEnabled(available);
  }
}

bool TTessaroForm::RunMenuCommand(const std::string& name) {
  // Unknown names return false. A View entry checks only the login gate and shows its page. Any
  // other command needs a handler or installed work, passes the full gate (login, rights, pending
  // input) and runs, with the handler taking precedence over installed work. False means nothing
  // ran.
  const auto it = commands_.find(name);
  if (it == commands_.end()) return false;
  const TCommand& command = it->second;
  for (const TViewEntry& e : kViewEntries) {
    if (name != e.name) continue;
    if (!PassCommandGate(command.gate, {[] {
                                          if (Session().LoggedIn) return true;
                                          ShowMsgText30();
                                          return false;
                                        },
                                        nullptr, nullptr}))
      return false;
    ViewPageClick(e.page);
    return true;
  }
  const TMenuCommand& installed = MenuCommandOf(name);
  if (!command.handler && !installed) return false;
  TGateChecks checks;
  checks.loggedIn = [] {
    if (Session().LoggedIn) return true;
    ShowMsgText30();
    return false;
  };
  checks.denied = [](int right) { return RightDenied(right); };
  checks.pendingInput = [] { return CheckPendingInput(); };
  if (!PassCommandGate(command.gate, checks)) return false;
  if (command.handler)
    (this->*command.handler)();
  else
    installed();
  return true;
}

// Sets the same states the menus get when they open, without opening them; the Help menu has no
// adjuster and empty submenus are not disabled here.
void TTessaroForm::UpdateMenus() {
  ApplyInstalledCommands();
  File1Click();
  Edit1Click();
  Transfer1Click();
  View1Click();
  Sort1Click();
  Bestellen1Click();
}

void TTessaroForm::File1Click() {
  // The database choice keeps its installed-state enabling and is also switched off in sandbox and
  // time-travel modes. Backup, sandbox and the import submenu depend on time travel alone.
  const TMandantState& state = MandantState();
  const bool timeTravel = state.TimeTravelMode;
  if (QAction* a = MenuItem(kMenuSelDBFile1))
    a->setEnabled(a->isEnabled() && !SandboxNow() && !timeTravel);
  if (QAction* a = MenuItem(kMenuBackupNow1)) a->setEnabled(!timeTravel);
  if (QAction* a = MenuItem(kMenuSandbox1)) a->setEnabled(!timeTravel);
  if (QMenu* m = Menu("Import1")) m->menuAction()->setEnabled(!timeTravel);
}

void TTessaroForm::Edit1Click() {
  const int page = PageControl->currentIndex();
  // A page without its view has no record to make, change or save.
  const bool recordPage = PageCommandsOf(page) != nullptr;
  for (const char* name : {kMenuNew1, kMenuEd1, kMenuSave1})
    if (QAction* a = MenuItem(name)) a->setEnabled(recordPage);
  if (QAction* a = MenuItem(kMenuNewBunch1)) {
    // New key bunch is shown only on the keys page, and is enabled whenever a keys view exists.
    a->setVisible(page == pgKeys);
    a->setEnabled(ViewOf(pgKeys) != nullptr);
  }
  if (QAction* a = MenuItem(kMenuMassRename1)) a->setEnabled(a->isEnabled() && page == pgPersons);
  if (QAction* a = MenuItem(kMenuDup1)) a->setEnabled(recordPage && PageAllowsDuplicate(page));
  const bool timeTravel = MandantState().TimeTravelMode;
  for (const char* name : {kMenuSettingsText1, kMenuSettings1})
    if (QAction* a = MenuItem(name)) a->setEnabled(a->isEnabled() && !timeTravel);
  IView* cylinders = ViewOf(pgCylinders);
  const bool cylVisible = page == pgCylinders && cylinders;
  // The defect-cylinder entry is shown only on the cylinders page with its view, and is enabled
  // only when a cylinder is selected.
  if (QAction* a = MenuItem(kMenuDefectCyl1)) {
    a->setVisible(cylVisible);
    a->setEnabled(a->isEnabled() && cylinders && cylinders->CurrentItemId() != 0);
  }
  if (QMenu* m = Menu("Edit1"))
    if (auto* sep = m->findChild<QAction*>("defectCylSep")) sep->setVisible(cylVisible);
}

void TTessaroForm::Transfer1Click() {
  QAction* issue = MenuItem(kMenuIssue1);
  if (!issue) return;
  // The caption names what is still missing, with the key checked first: with a key chosen but no
  // person, it reads text 43 followed by ": " and text 41. With both chosen it is text 43 alone.
  std::string caption = MainFormText(43);
  IView* keys = ViewOf(pgKeys);
  IView* persons = ViewOf(pgPersons);
  if (!keys || keys->CurrentItemId() == 0)
    caption += ": " + MainFormText(42);
  else if (!persons || persons->CurrentItemId() == 0)
    caption += ": " + MainFormText(41);
  issue->setText(ToQString(caption));
}

void TTessaroForm::View1Click() {
  // Each View entry is ticked exactly when its page's tab is visible.
  for (const auto& [page, action] : viewEntries_) action->setChecked(PageControl->isTabVisible(page));
  if (QAction* a = MenuItem(kMenuPrintPreview1)) a->setChecked(PrintPreviewEnabled());
}

void TTessaroForm::Sort1Click() {
  // Enabling and ticks come from SortMenuStateFor for the current item type; a disabled entry is
  // never ticked.
  const int cls = CurrentItemType();
  const TSortMenuState s = SortMenuStateFor(cls);
  auto set = [this](const char* name, bool enabled, bool checked) {
    if (QAction* a = MenuItem(name)) {
      a->setEnabled(enabled);
      a->setChecked(checked);
    }
  };
  set(kMenuSortNotAdjust1, s.numberEnabled, s.numberEnabled && !s.numberByValue);
  set(kMenuSortAdjust1, s.numberEnabled, s.numberEnabled && s.numberByValue);
  set(kMenuSortName1, s.nameEnabled, s.nameEnabled && s.nameChecked);
  set(kMenuSortLock1, s.closingEnabled, s.closingEnabled && s.closingChecked);
  set(kMenuSortPos1, s.positionEnabled, s.positionEnabled && s.positionChecked);
  if (QAction* a = MenuItem(kMenuSortPos1)) {
    std::string caption = MainFormText(22);
    // The position entry's caption names the classes it orders by: doors and cylinders for a door,
    // doors for a cylinder, nothing for other types.
    if (cls == icDoor)
      caption += " (" + ClassCaption(icDoor, false) + ", " + CylinderCaption() + ")";
    else if (cls == icCylinder)
      caption += " (" + ClassCaption(icDoor, false) + ")";
    a->setText(ToQString(caption));
  }
}

void TTessaroForm::Bestellen1Click() {
  // Only the last folder name of the data root counts, lower-cased and without trailing slashes.
  // Example: "/t/DemoData/" gives "demodata", so the demo entry is ticked and disabled and the
  // own-data entry is enabled. A root without any slash is taken whole, because npos + 1 is 0.
  std::string root = MandantState().DataRoot;
  while (!root.empty() && root.back() == '/') root.pop_back();
  const std::string last = AnsiLowerCase(root.substr(root.find_last_of('/') + 1));
  if (QAction* a = MenuItem(kMenuUseDemoData1)) {
    a->setChecked(last == "demodata");
    a->setEnabled(last != "demodata");
  }
  if (QAction* a = MenuItem(kMenuUseOwnData1)) {
    a->setChecked(last == "data");
    a->setEnabled(last != "data");
  }
}

// ---------------------------------------------------------------------------------------
// Menu handlers.

void TTessaroForm::BackupNow1Click() { ::BackupNow1Click(LoginBackupEnvironment()); }

void TTessaroForm::Sandbox1Click() {
  // Inside the sandbox the entry offers to leave it, and leaving is a logout.
  if (SandboxNow()) {
    if (UI().Ask(TMsgKind::Confirmation, MainFormText(32), TAskButtons::YesCancel) == mrYes)
      Logout1Click();
    return;
  }
  if (UI().Ask(TMsgKind::Confirmation, MainFormText(33) + "\r\r" + MainFormText(34),
               TAskButtons::YesCancel) != mrYes)
    return;
  // Pending input that is not yet settled ends the command here, before any sandbox is made.
  if (CheckPendingInput()) return;
  TMiniDB* db = SessionDB();
  if (!db || !EnterSandbox(*db)) {
    ShowError(MainFormText(35));
    return;
  }
  // The logout leads through the login page into the sandbox client.
  Logout1Click();
}

void TTessaroForm::Print1Click() {
  const int page = PageControl->currentIndex();
  // On the help page only the web view is printed, and nothing happens if there is none.
  if (page == pgHelp) {
    if (HelpBrowser) HelpBrowser->PrintWebBrowser();
    return;
  }
  IPageCommands* commands = PageCommandsOf(page);
  const bool printable = page == pgBuildings || page == pgCylinders || page == pgPersons ||
                         page == pgDoors || page == pgKeys || page == pgLimits ||
                         page == pgHistory;
  // The printable pages hand printing to their view. A non-printable page, a missing command set
  // or a print that returns false all end with the no-print notice.
  if (printable && commands && commands->Print()) return;
  ShowInfo(MainFormText(14));
}

void TTessaroForm::Logout1Click() {
  ::Logout1Click(*FrameLogin, [this] { close(); });
}

void TTessaroForm::FileClosePgmClick() { close(); }

void TTessaroForm::NewBunch1Click() {
  // The keys tab must be visible and its view must exist; otherwise nothing happens.
  if (!PageControl->isTabVisible(pgKeys) || !ViewOf(pgKeys)) return;
  ShowPage(pgKeys, false);
  KeysViewCall(kCmdNew, 0);
}

void TTessaroForm::Users1Click() { ShowPage(pgUsers, true); }

void TTessaroForm::Issue1Click() {
  IView* keys = ViewOf(pgKeys);
  IView* persons = ViewOf(pgPersons);
  // The order matches Transfer1Click's caption: without a key the keys page opens, without a
  // person the persons page opens, and with both chosen the keys view gets the issue command 'T'
  // with the key's id.
  if (!keys || keys->CurrentItemId() == 0) {
    ShowPage(pgKeys, true);
  } else if (!persons || persons->CurrentItemId() == 0) {
    ShowPage(pgPersons, true);
  } else {
    KeysViewCall('T', keys->CurrentItemId());
  }
}

void TTessaroForm::SpindIssue1Click() { LockerKey(2); }
void TTessaroForm::SpindReturn1Click() { LockerKey(3); }

void TTessaroForm::LockerKey(int kind) {
  // The persons page is shown before the selection is read, so the user sees whose receipt it is
  // or that no one is chosen.
  ShowPage(pgPersons, true);
  IView* persons = ViewOf(pgPersons);
  const int32_t person = persons ? persons->CurrentItemId() : 0;
  if (person == 0) {
    ShowInfo(MainFormText(39));
    return;
  }
  TMiniDB* db = GlueDB();
  std::string identifier = db ? db->GetField(person, "Nr") : std::string();
  // An empty "Nr" field can still give a blank receipt after confirmation; the single space keeps
  // the identifier from being empty.
  if (identifier.empty()) {
    if (UI().Ask(TMsgKind::Confirmation, MainFormText(40), TAskButtons::YesCancel) != mrYes)
      return;
    identifier = " ";
  }
  // No record changes: the receipt is the whole of it.
  if (const TLockerReceiptPrinter& print = LockerReceiptPrinter())
    print(kind, person, Session().CurrentUserName, NowLocal(), "1", identifier);
}

void TTessaroForm::Refresh1Click() { ReloadAndRefresh(); }

void TTessaroForm::ViewPageClick(int page) {
  ClosePage(page, true);
  // The View menu's ticks are refreshed after the page change, since the menu is not open at that
  // moment.
  View1Click();
}

void TTessaroForm::PrintPreview1Click() { SetPrintPreview(!PrintPreviewEnabled(), true); }

void TTessaroForm::Sort(TSortCommand command) {
  // Views are refreshed and the sort saved only when ApplySortCommand accepts the command for the
  // current item type.
  if (!ApplySortCommand(CurrentItemType(), command)) return;
  RefreshAllFrames();
  SaveViewSort();
}

void TTessaroForm::SortName1Click() { Sort(TSortCommand::Name); }
void TTessaroForm::SortLock1Click() { Sort(TSortCommand::Closing); }
void TTessaroForm::SortPos1Click() { Sort(TSortCommand::Position); }
void TTessaroForm::SortNotAdjust1Click() { Sort(TSortCommand::NumberByDigits); }
void TTessaroForm::SortAdjust1Click() { Sort(TSortCommand::NumberByValue); }

void TTessaroForm::SmallWinSize1Click() {
  // The maximised state is left first; the smaller bounds are computed from the window's current
  // position and size.
  setWindowState(windowState() & ~Qt::WindowMaximized);
  QScreen* screen = this->screen();
  const TScreenRect area = screen ? ToRect(screen->availableGeometry()) : TScreenRect{0, 0, 1024, 768};
  PlaceOuter(SmallerWindowBounds({x(), y(), width(), height()}, area), area);
}

void TTessaroForm::PlaceOuter(const TScreenRect& wanted, const TScreenRect& area) {
  // The bounds are the window's outer ones; Qt sizes the inside, below the title bar.
  const QSize frame = frameGeometry().size() - geometry().size();
  const TScreenRect r = FitOuterBounds(wanted, area, minimumWidth() + frame.width(),
                                       minimumHeight() + frame.height());
  resize(r.width - frame.width(), r.height - frame.height());
  move(r.left, r.top);
}

void TTessaroForm::OptWinSize1Click() {
  setWindowState(windowState() & ~Qt::WindowMaximized);
  QScreen* screen = this->screen();
  const TScreenRect area = screen ? ToRect(screen->availableGeometry()) : TScreenRect{0, 0, 1024, 768};
  PlaceOuter(OptimalWindowBounds(area), area);
}

void TTessaroForm::WinForeground1Click() {
  QAction* a = MenuItem(kMenuWinForeground1);
  // Toggles the stay-on-top flag. Switching it on first leaves the maximised state. Changing
  // window flags hides a visible Qt window, so show() brings it back.
  const bool on = !(windowFlags() & Qt::WindowStaysOnTopHint);
  if (on) setWindowState(windowState() & ~Qt::WindowMaximized);
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  show();
  if (a) a->setChecked(on);
}

void TTessaroForm::HelpPDF1Click() { OpenManual(); }

void TTessaroForm::useDemoData1Click() { SwitchDataFolder("DemoData/"); }
void TTessaroForm::useOwnData1Click() { SwitchDataFolder("Data/"); }

void TTessaroForm::SwitchDataFolder(const std::string& folder) {
  // Inside the sandbox, or while input is pending, the data folder is not switched. The folder
  // names match the ones Bestellen1Click compares against, and on success SwitchDataPathAndRestart
  // ends this run.
  if (SandboxNow()) {
    ShowInfo(CoreText(75));
    return;
  }
  if (CheckPendingInput()) return;
  SwitchDataPathAndRestart(ProgramDir() + folder);
}

// =======================================================================================
// ILoginHost.

void TTessaroForm::ResetWindowToLogin() {
  ApplyFrameColour();
  // Only the login page and the help page stay visible, login is the current page and the previous
  // page is reset to 0. The title takes the value of the "multistart" switch.
  PageControl->setTabVisible(pgLogin, true);
  PageControl->setCurrentIndex(pgLogin);
  WinGlue().PreviousPage = 0;
  for (int page = 1; page < kPageCount; ++page)
    if (page != pgHelp) PageControl->setTabVisible(page, false);
  ClearAllFrames();
  ShowTitle(GetParam("multistart"));
}

void TTessaroForm::ShowTitle(const std::string& suffix) {
  // The suffix is kept so SetLanguage can tell the program's default client title from a client's
  // own title.
  titleSuffix_ = suffix;
  setWindowTitle(ToQString(FormatAboutLine(suffix)));
  SetAppTitle(suffix);
}

void TTessaroForm::SelectLanguage(const std::string& code) {
  if (!code.empty()) SetLanguage(code);
}

void TTessaroForm::AttachMenuAndEnablePages() {
  // The menu is attached and the shortcuts added to the window only once, even if the login host
  // calls this again; the pages are enabled on every call.
  if (!menuAttached_) {
    menuAttached_ = true;
    MainMenu1->setVisible(true);
    // The shortcuts work once the menu is attached.
    for (auto& [name, command] : commands_) addAction(command.action);
  }
  PageControl->setEnabled(true);
}

void TTessaroForm::ShowClientTitle(const std::string& title) { ShowTitle(title); }

void TTessaroForm::UpdateFrameColours() { ApplyFrameColour(); }

void TTessaroForm::ReadDataSettings() {
  // Backup settings are read for each opened client, with the program folder as their base.
  ReadBackupSettings(BackupSettings(), ProgramDir());
  // Set afresh at every opening: one client's "0" must not switch links off for the next.
  WinGlue().WebLinks = Trim(ReadSettingStr(kSettingsDataLevel, "WebLinks")) != "0";
  // A client without terms of its own shows the defaults, not the previous client's. The
  // term chosen at installation sits beside the program; a data folder that names its own
  // keeps it.
  TakePersonsTerms(ReadPersonsTermSettings());
  // Stations that share one login and computer name tell their runs apart; the key is
  // set before the store opens with it.
  InitStationName(Trim(ReadSettingStr(kSettingsDataLevel, "AltBlocking")) == "1");
}

void TTessaroForm::StoreOpened(bool firstRun, bool /*minStockUsed*/) {
  // The views were made before any data was open; the keys view shows "max." and the
  // minimum's field by this client's settings record.
  if (IView* keys = ViewOf(pgKeys)) keys->SettingsChanged();
  if (firstRun) CreateHelpBrowser();
  // On a first run with a help web view, the first-run help opens on the help page. Without the
  // web view, even a first run lands on the login page with the login help.
  if (firstRun && HelpBrowser) {
    PageControl->setCurrentIndex(pgHelp);
    ShowHelpPage("firstrun/index.html");
  } else {
    PageControl->setCurrentIndex(pgLogin);
    ShowHelpPage("login.html");
  }
}

void TTessaroForm::ShowPagesAfterLogin(bool issueTab) {
  // The size the pages are made for, as far as the screen has room for it with the frame
  // around it: on a screen of 800x600 a title bar leaves less than that.
  setMinimumSize(QSize(kSmallWindowWidth, PageControl->y() + kSmallWindowHeight)
                     .boundedTo(RoomOnScreen(this)));
  ApplyViewTabs();
  const TSession& session = Session();
  PageControl->setTabVisible(pgGroups, true);
  PageControl->setTabVisible(pgKeys, true);
  PageControl->setTabVisible(pgPersons, true);
  // The issue-and-return tab follows the login host's argument; the users tab needs at least rlYes
  // for rtUsers.
  PageControl->setTabVisible(pgIssueReturn, issueTab);
  // The users page is for those who may manage users.
  PageControl->setTabVisible(pgUsers, session.RightLevels[rtUsers] >= rlYes);
  // Keys becomes the current page before the login tab is hidden, so the hidden tab is never the
  // current one.
  PageControl->setCurrentIndex(pgKeys);
  PageControl->setTabVisible(pgLogin, false);
  FrameLogin->FreeLogos();
}

void TTessaroForm::AfterViewsRefreshed() {
  const TSession& session = Session();
  // The users view selects the logged-in user when there is one with a positive id.
  if (session.CurrentUserId > 0)
    if (IView* users = ViewOf(pgUsers)) users->ShowItem(session.CurrentUserId);
  // The limits view moves to its page itself when it finds overdue keys.
  if (const TMenuCommand& limits = MenuCommandOf(kHookLimitsCheck)) limits();
  ShowHelpPage("index.html");
  ShowTransferDocument("index.html");
}

void TTessaroForm::ApplyUserValues(const TUserValues& values) {
  // The values are the login state's (LoginState().UserValues); the window keeps no copy.
  SetPrintPreview(values.printPreview, false);
}

void TTessaroForm::EnablePageControl(bool on) { PageControl->setEnabled(on); }

// Qt keeps override cursors on a stack, so each call with true needs one call with false to
// restore the previous cursor.
void TTessaroForm::SetWaitCursor(bool on) {
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void TTessaroForm::RunAutoImport(const std::string& profile) {
  // The import logs its own outcome ("Import successful" or why it failed).
  if (const TAutoImport& run = InstalledAutoImport()) {
    run(profile);
    return;
  }
  // An unattended start that did nothing must say so where its caller looks.
  LogError(kLogAutoImportUnavailable, profile);
}

void TTessaroForm::StartGuidedTour() {
  if (const TMenuCommand& tour = MenuCommandOf(kMenuDemoTourStart1)) tour();
}

void TTessaroForm::StoreWindowSettings() {
  // The window state is stored only when no "window" switch was given, so a start with that switch
  // leaves the stored placement alone.
  if (FindParam("window") == 0) {
    const std::string state = WindowStateText();
    // The state is written only when it differs from the text read at start.
    if (state != startWindowState_) WriteDataSetting("WindowState", state);
  }
  // The printer chosen in this run is the next run's first choice.
  const std::string& printer = PrintSettings().printerName;
  // The printer is written only when one is chosen and it differs from the stored one.
  if (!printer.empty() && printer != Trim(ReadDataSettingStr("Printer")))
    WriteDataSetting("Printer", printer);
  // The pages are disabled last, so nothing can be used after the settings are stored.
  PageControl->setEnabled(false);
}

/*
 * Runs one installer or uninstaller session in a single window whose four panels share one grid
 * cell; ShowPanel keeps exactly one visible and reports it to the PanelShown hook. SetupMain takes
 * the instance lock, builds the window and calls FormCreate before showing it. FormCreate chooses
 * the uninstall question or, after the path commands, the language choice. Installing then goes
 * language OK, the delayed newer-version check, then StartBtnClick; uninstalling goes through
 * UninstStartBtnClick to RunUninstall. Shared state lives in SetupState(), whose programRunning
 * hook the window sets and clears, and every ending passes through CloseWith, which records the
 * exit code.
 */
#include "setup/widgets/MvSetupForm1Unit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "basic/FileCtrl2.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/widgets/FolderBrowseUnit.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "basic/widgets/QtUserInteraction.h"
#include "basic/widgets/ScreenPlaceUnit.h"
#include "platform/OsText.h"
#include "platform/PlatformFiles.h"
#include "platform/ProcessStart.h"
#include "setup/SelfLoadSectionsUnit.h"
#include "setup/SetupFormUnit.h"
#include "setup/SetupLanguageUnit.h"
#include "setup/SetupMainUnit.h"
#include "setup/SetupUninstallUnit.h"
#include "setup/widgets/PersonsUnit.h"

namespace {

// The name is optional: the fixed text rows added straight into the layouts stay unnamed, and only
// labels looked up by name get one.
QLabel* NewLabel(const std::string& text, QWidget* parent, const char* name = nullptr) {
  auto* label = new QLabel(ToQString(text), parent);
  if (name) label->setObjectName(name);
  return label;
}

// A minimum width of 90 keeps short captions such as "OK" as wide as "Abbrechen" in the same row.
QPushButton* NewButton(const std::string& text, QWidget* parent, const char* name) {
  auto* button = new QPushButton(ToQString(text), parent);
  button->setObjectName(name);
  button->setMinimumWidth(90);
  return button;
}

// Every panel starts hidden, so nothing is visible until the first ShowPanel call.
QFrame* NewPanel(QWidget* parent, const char* name) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  panel->setFrameShape(QFrame::NoFrame);
  panel->hide();
  return panel;
}

// The error text without its last "; ".
std::string ErrorDetails() {
  // Strips every trailing space and semicolon, not just one pair: "a; b;; " becomes "a; b".
  std::string text = SetupState().errorText;
  while (!text.empty() && (text.back() == ' ' || text.back() == ';')) text.pop_back();
  return text;
}

bool ProgramFileInUse(const std::string& folder) {
  TPfInfo info;
  const std::string program = folder + kInstalledProgramName;
  // Not replaceable by us (another account's installation, root's among them) or running
  // from there for any account: both refuse. Nothing is deleted to find out.
  if (!InstallationChangeable(folder)) return true;
  // A missing program file (or a failed lstat) means there is nothing to replace, so the running
  // check is skipped; a link still counts as present because lstat does not follow it.
  if (PfLstat(program, info) != 0 || info.kind == TPfKind::Missing) return false;
  // Goes through the replaceable ProgramRunning hook, so whatever is installed there decides.
  return TMvSetupForm1::ProgramRunning()(folder);
}

}  // namespace

// A function-local static, empty until someone assigns it; ShowPanel calls it only when it is set.
std::function<void(TMvSetupForm1&, const std::string&)>& TMvSetupForm1::PanelShown() {
  static std::function<void(TMvSetupForm1&, const std::string&)> hook;
  return hook;
}

// Initialised once with InstalledProgramRunning; assigning another function changes both
// ProgramFileInUse and the SetupState hook, since both call through this object.
std::function<bool(const std::string&)>& TMvSetupForm1::ProgramRunning() {
  static std::function<bool(const std::string&)> running = InstalledProgramRunning;
  return running;
}

TMvSetupForm1::TMvSetupForm1(std::vector<std::string> args, QWidget* parent)
    : QWidget(parent), args_(std::move(args)) {
  setObjectName("MvSetupForm1");
  setWindowTitle(ToQString("Setup"));
  BuildControls();
  // The lambda looks up ProgramRunning() on every call instead of capturing its current value, so
  // a replacement made later still takes effect.
  SetupState().programRunning = [](const std::string& pgmPath) {
    return ProgramRunning()(pgmPath);
  };
}

// Clears what the constructor and FormCreate put into the shared state, so nothing calls the hook
// after the window is gone.
TMvSetupForm1::~TMvSetupForm1() {
  SetupState().mainWindowExists = false;
  SetupState().programRunning = nullptr;
}

void TMvSetupForm1::BuildControls() {
  // Language choice.
  LngPanel = NewPanel(this, "LngPanel");
  LngGermanRadio = new QRadioButton(ToQString("Deutsch"), LngPanel);
  LngGermanRadio->setObjectName("LngGermanRadio");
  LngEnglishRadio = new QRadioButton(ToQString("English"), LngPanel);
  LngEnglishRadio->setObjectName("LngEnglishRadio");
  LngHURadio = new QRadioButton(ToQString("Magyar"), LngPanel);
  LngHURadio->setObjectName("LngHURadio");
  // The language names and the two requests stay as they are in every language.
  for (QWidget* w : {static_cast<QWidget*>(LngGermanRadio), static_cast<QWidget*>(LngEnglishRadio),
                     static_cast<QWidget*>(LngHURadio)})
    SetNoTranslate(w);
  // German and English requests both show regardless of the current language, because the user has
  // not chosen one yet.
  GermanLabel = NewLabel("Bitte w\xE4hlen Sie Ihre bevorzugte Sprache.", LngPanel, "GermanLabel");
  EnglishLabel = NewLabel("Please select your language preference.", LngPanel, "EnglishLabel");
  SetNoTranslate(GermanLabel);
  SetNoTranslate(EnglishLabel);
  LngOkBtn = NewButton("OK", LngPanel, "LngOkBtn");
  LngOkBtn->setDefault(true);
  // Cancel on the language panel ends the run with exit code 0, like every other cancel.
  Button1 = NewButton("Abbrechen", LngPanel, "Button1");
  {
    auto* radios = new QVBoxLayout;
    radios->addWidget(LngGermanRadio);
    radios->addWidget(LngEnglishRadio);
    radios->addWidget(LngHURadio);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(LngOkBtn);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(LngPanel);
    layout->addWidget(GermanLabel);
    layout->addWidget(EnglishLabel);
    layout->addSpacing(10);
    layout->addLayout(radios);
    layout->addSpacing(10);
    layout->addLayout(buttons);
  }
  connect(LngGermanRadio, &QRadioButton::clicked, this, [this] { LngRadioClick("DE"); });
  connect(LngEnglishRadio, &QRadioButton::clicked, this, [this] { LngRadioClick("EN"); });
  connect(LngHURadio, &QRadioButton::clicked, this, [this] { LngRadioClick("HU"); });
  connect(LngOkBtn, &QPushButton::clicked, this, [this] { LngOkBtnClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { CloseWith(0); });

  // Target folder.
  AskPanel = NewPanel(this, "AskPanel");
  SetupLabel = NewLabel("Dieses Setup-Programm installiert", AskPanel, "SetupLabel");
  NameVersionLabel = NewLabel("", AskPanel, "NameVersionLabel");
  SetNoTranslate(NameVersionLabel);
  // This bold font is reused for the two headline labels of the uninstall question below.
  QFont bold = NameVersionLabel->font();
  bold.setBold(true);
  NameVersionLabel->setFont(bold);
  PgmPathEd = new QLineEdit(AskPanel);
  PgmPathEd->setObjectName("PgmPathEd");
  PgmPathEd->setMinimumWidth(320);
  ChooseBtn = NewButton("Durchsuchen ...", AskPanel, "ChooseBtn");
  CreateDesktopLinkCheck =
      new QCheckBox(ToQString("Verkn\xFCpfung auf dem Desktop erstellen"), AskPanel);
  CreateDesktopLinkCheck->setObjectName("CreateDesktopLinkCheck");
  CreateDesktopLinkCheck->setChecked(true);
  StartBtn = NewButton("Ja", AskPanel, "StartBtn");
  // The default button, so Enter in the folder field starts the installation.
  StartBtn->setDefault(true);
  NoBtn = NewButton("Abbrechen", AskPanel, "NoBtn");
  {
    auto* product = new QHBoxLayout;
    product->setSpacing(8);  // the name sits 8 pixels right of the text before it
    product->addWidget(SetupLabel);
    product->addWidget(NameVersionLabel);
    product->addStretch();
    auto* folder = new QHBoxLayout;
    folder->addWidget(PgmPathEd, 1);
    folder->addWidget(ChooseBtn);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(StartBtn);
    buttons->addWidget(NoBtn);
    auto* layout = new QVBoxLayout(AskPanel);
    layout->addLayout(product);
    layout->addWidget(NewLabel("auf Ihrem Computer.", AskPanel));
    layout->addSpacing(8);
    layout->addWidget(NewLabel("Programm-Ordner", AskPanel));
    layout->addLayout(folder);
    layout->addWidget(CreateDesktopLinkCheck);
    layout->addSpacing(8);
    layout->addWidget(NewLabel("Installation starten?", AskPanel));
    layout->addLayout(buttons);
  }
  connect(ChooseBtn, &QPushButton::clicked, this, [this] { ChooseBtnClick(); });
  connect(StartBtn, &QPushButton::clicked, this, [this] { StartBtnClick(); });
  connect(NoBtn, &QPushButton::clicked, this, [this] { CloseWith(0); });

  // Progress.
  ProgressPanel = NewPanel(this, "ProgressPanel");
  ProgressLabel = NewLabel("Die Installation l\xE4uft - bitte warten ...", ProgressPanel,
                           "ProgressLabel");
  (new QVBoxLayout(ProgressPanel))->addWidget(ProgressLabel);

  // Uninstall question.
  UninstAskPanel = NewPanel(this, "UninstAskPanel");
  SetupTaskLabel = NewLabel("Setup f\xFCr", UninstAskPanel, "SetupTaskLabel");
  SetupTaskLabel->setFont(bold);
  // The product name is fixed text, excluded from translation like the name/version label.
  auto* product = NewLabel("Tessaro", UninstAskPanel, "ProductLabel");
  SetNoTranslate(product);
  product->setFont(bold);
  UninstStartBtn = NewButton("Entfernen", UninstAskPanel, "UninstStartBtn");
  UninstNoBtn = NewButton("Abbrechen", UninstAskPanel, "UninstNoBtn");
  {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(UninstStartBtn);
    buttons->addWidget(UninstNoBtn);
    auto* layout = new QVBoxLayout(UninstAskPanel);
    layout->addWidget(SetupTaskLabel);
    layout->addSpacing(8);
    layout->addWidget(NewLabel("M\xF6" "chten Sie das Programm", UninstAskPanel));
    layout->addWidget(product);
    layout->addWidget(NewLabel("von Ihrem Computer entfernen?", UninstAskPanel));
    layout->addSpacing(8);
    layout->addLayout(buttons);
  }
  connect(UninstStartBtn, &QPushButton::clicked, this, [this] { UninstStartBtnClick(); });
  connect(UninstNoBtn, &QPushButton::clicked, this, [this] { CloseWith(0); });

  // All four panels sit in cell (0,0), centred; because ShowPanel keeps only one visible, they
  // overlay rather than stack.
  auto* grid = new QGridLayout(this);
  for (QFrame* panel : {LngPanel, AskPanel, ProgressPanel, UninstAskPanel})
    grid->addWidget(panel, 0, 0, Qt::AlignCenter);
  setMinimumSize(520, 300);

  // A one-shot timer, started by LngOkBtnClick, so the newer-version question appears 200 ms after
  // the folder panel is already on screen.
  FirstCheckTimer = new QTimer(this);
  FirstCheckTimer->setObjectName("FirstCheckTimer");
  FirstCheckTimer->setSingleShot(true);
  FirstCheckTimer->setInterval(200);
  connect(FirstCheckTimer, &QTimer::timeout, this, [this] { FirstCheckTimerTimer(); });
}

std::string TMvSetupForm1::CurrentPanel() const {
  // Checks in fixed order and returns the first visible panel; before the first ShowPanel all are
  // hidden and the result is "".
  for (QFrame* panel : {LngPanel, AskPanel, ProgressPanel, UninstAskPanel})
    if (!panel->isHidden()) return panel->objectName().toStdString();
  return "";
}

void TMvSetupForm1::ShowPanel(QFrame* panel) {
  // A null panel hides all four and calls no hook.
  for (QFrame* p : {LngPanel, AskPanel, ProgressPanel, UninstAskPanel}) p->setVisible(p == panel);
  if (panel && PanelShown()) PanelShown()(*this, panel->objectName().toStdString());
}

void TMvSetupForm1::CloseWith(int exitCode) {
  // finished_ lets SetupMain skip show() and the event loop when FormCreate already closed the
  // window; stopping the timer keeps a pending newer-version question from appearing after
  // closing.
  exitCode_ = exitCode;
  finished_ = true;
  FirstCheckTimer->stop();
  close();
}

void TMvSetupForm1::FormCreate() {
  TranslateForm(this);
  TSetupState& s = SetupState();
  s.mainWindowExists = true;
  // Uninstall mode is checked against both the running executable's path and SelfFileName, so
  // either name or a "/uninst" argument selects it.
  uninstall_ = IsUninstallMode(RunningExecutablePath(), args_) ||
               IsUninstallMode(SelfFileName(), args_);
  if (uninstall_) {
    TQStringList values;
    // Only the header lines enter `values` ("file=" and "dir=" are left out, rfind at 0 being a
    // prefix test), so Value("Lng") finds the language the installation was made in.
    for (const std::string& line : ReadUninstallList())
      if (line.rfind("file=", 0) != 0 && line.rfind("dir=", 0) != 0) values.Add(line);
    const std::string language = values.Value("Lng");
    if (!language.empty()) SwitchLanguage(MLSystem().CurrentLanguage(), language, "");
    SetupTaskLabel->setText(ToQString(SetupFormText(3)));
    ShowPanel(UninstAskPanel);
    return;
  }
  // With the payload missing or refused, the error is shown and the window finishes at once with
  // exit code 1; SetupMain then never shows it.
  if (!RunSetupCommands(true)) {
    ShowError(SetupFormText(7) + "\r\r" + ErrorDetails());
    CloseWith(1);
    return;
  }
  // The language may already come from the setup state, so the window switches to it before the
  // radios are set.
  if (!s.language.empty() && s.language != MLSystem().CurrentLanguage())
    SwitchLanguage(MLSystem().CurrentLanguage(), s.language, "");
  UpdateLanguageControls();
  ShowPanel(LngPanel);
}

void TMvSetupForm1::UpdateLanguageControls() {
  const std::string current = MLSystem().CurrentLanguage();
  LngGermanRadio->setChecked(current == "DE");
  // English is compared through AliasOf, so a code whose alias is "EN" also ticks the English
  // radio.
  LngEnglishRadio->setChecked(tMLSystem::AliasOf(current) == "EN");
  LngHURadio->setChecked(current == "HU");
  // A language the installer carries no texts for cannot be chosen.
  LngEnglishRadio->setEnabled(MLSystem().IsLanguageLoaded("EN"));
  LngHURadio->setEnabled(MLSystem().IsLanguageLoaded("HU"));
}

void TMvSetupForm1::LngRadioClick(const std::string& code) {
  // Switches at once so the panel redraws in the chosen language, then re-reads the current
  // language to set the radios.
  SwitchLanguage(MLSystem().CurrentLanguage(), code, "");
  UpdateLanguageControls();
}

void TMvSetupForm1::LngOkBtnClick() {
  const TSetupState& s = SetupState();
  std::string name = SetupFormText(1);
  // The version part is appended only when a version is known; otherwise the label holds the bare
  // name text.
  if (!s.version.empty()) name += " (" + SetupFormText(2) + " " + s.version + ")";
  NameVersionLabel->setText(ToQString(name));
  PgmPathEd->setText(ToQString(s.pgmPath));
  ShowPanel(AskPanel);
  // The timer defers FirstCheckTimerTimer so its question comes after this panel is shown.
  FirstCheckTimer->start();
}

void TMvSetupForm1::FirstCheckTimerTimer() {
  FirstCheckTimer->stop();
  // Only an installer with a newer version already present asks; any answer other than Yes ends
  // the run with exit code 0.
  if (uninstall_ || !NewerVersionInstalled()) return;
  if (AskYesNo(SetupFormText(12)) != mrYes) CloseWith(0);
}

void TMvSetupForm1::ChooseBtnClick() {
  TFolderBrowser browser;
  browser.owner = this;
  browser.caption = SetupFormText(14);
  browser.startFolder = ChooserStartFolder(FromQString(PgmPathEd->text()));
  // A cancelled browser leaves the field unchanged.
  if (!browser.Execute()) return;
  PgmPathEd->setText(ToQString(ChosenTargetFolder(browser.folder)));
}

void TMvSetupForm1::StartBtnClick() {
  TSetupState& s = SetupState();
  std::string folder;
  // An invalid or unsafe folder keeps the user on this panel; an emptied field is refilled with
  // the current program path so there is something to edit.
  if (!CheckSetupFolder(FromQString(PgmPathEd->text()), folder) || !TargetFolderSafe(folder)) {
    ShowError(SetupFormText(4));
    if (PgmPathEd->text().trimmed().isEmpty()) PgmPathEd->setText(ToQString(s.pgmPath));
    return;
  }
  if (NeedsAdminQuestion(folder)) {
    // The panel is hidden while the administrator question is open; only Yes continues, anything
    // else ends with exit code 0.
    AskPanel->hide();
    if (AskYesCancel(SetupFormText(5)) != mrYes) {
      CloseWith(0);
      return;
    }
    ShowPanel(AskPanel);
  }
  // A program in use (or a folder this account may not change) refuses without closing, so another
  // folder can still be chosen.
  if (ProgramFileInUse(folder)) {
    ShowError(SetupFormText(6));
    return;
  }
  ShowPanel(ProgressPanel);
  repaint();
  // The progress panel is painted and pending events processed, excluding user input, before the
  // blocking run; clicks made meanwhile are not acted on.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

  // The data folder follows the program folder unless an earlier installation named one.
  if (folder != s.pgmPath && !s.dataPathFromRegistry) s.dataPath.clear();
  // The chosen values enter the shared state only after every check above has passed, since
  // RunSetupCommands reads them from there.
  s.pgmPath = folder;
  s.desktopLink = CreateDesktopLinkCheck->isChecked();
  s.language = MLSystem().CurrentLanguage();
  s.languageChosen = true;
  MoveOlderMenuAndDesktopEntries();
  const bool ok = RunSetupCommands(false);
  ProgressPanel->hide();
  if (ok) {
    // Without an installed program name there is nothing to finish, so only the plain success text
    // is shown; the start is still attempted.
    if (!s.installedProgram.empty()) {
      FinishInstallation([this] { return AskPersonsTerm(this); });
      ShowInfo(SetupFormText(9));
    } else {
      ShowInfo(SetupFormText(8));
    }
    StartInstalledProgram();
  } else {
    ShowError(SetupFormText(7) + "\r\r" + ErrorDetails());
  }
  // Exit code 0 after success, 1 after a failed run.
  CloseWith(ok ? 0 : 1);
}

void TMvSetupForm1::UninstStartBtnClick() {
  std::vector<std::string> list;
  const bool listFound = ReadOwnUninstallList(list);
  const TSetupState& s = SetupState();
  // Checks the program folder named by the list, or the uninstaller's own folder without one; a
  // running program shows an error and leaves the question open.
  if (s.programRunning && s.programRunning(UninstallProgramFolder(list))) {
    ShowError(SetupMainTextFmt(2, SetupFormText(1)));
    return;
  }
  // Another account's installation (root's, from the machine's menu): refused before
  // anything happens.
  if (listFound && !UnchangeableEntries(list).empty()) {
    ShowError(SetupFormText(6));
    CloseWith(1);
    return;
  }
  ProgressLabel->setText(ToQString(SetupFormText(11)));
  ShowPanel(ProgressPanel);
  repaint();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  const TUninstallResult result = RunUninstall(args_);
  // RunUninstall's own refusal returns to the question so the user can retry after closing the
  // program.
  if (result.refused) {
    ShowError(SetupMainTextFmt(2, SetupFormText(1)));
    ShowPanel(UninstAskPanel);
    return;
  }
  if (result.notPermitted) {
    ShowError(SetupFormText(6));
    CloseWith(1);
    return;
  }
  // A missing list is reported, but the failed and kept parts are still shown; the exit code below
  // becomes 1.
  if (!result.listFound) ShowError(SetupFormText(7) + "\r\r" + ErrorDetails());
  if (!result.failed.empty()) {
    std::string text = SetupMainText(3);
    for (const std::string& f : result.failed) text += "\r" + f;
    ShowError(text);
  }
  if (!result.keptData.empty()) {
    std::string text = SetupMainText(4);
    // The info names the protected data folders, not each kept file.
    for (const std::string& f : result.dataFolders) text += "\r" + f;
    ShowInfo(text);
  }
  // Exit code 0 only when the list was found and nothing failed to delete.
  CloseWith(result.listFound && result.failed.empty() ? 0 : 1);
}

int SetupMain(int argc, char** argv) {
  QApplication app(argc, argv);
  KeepWindowsOnScreen();
  QApplication::setApplicationName("Setup");
  std::vector<std::string> args;
  // argv[0] is skipped; each argument passes through OsToAnsi before the window sees it.
  for (int i = 1; i < argc; ++i) args.push_back(OsToAnsi(argv[i]));

  TQtUserInteraction ui;
  // The dialog layer is installed before the texts load and the lock is tried, so even the
  // second-installer error can be shown.
  SetUserInteraction(&ui);
  InstallSetupLanguageSystem();
  LoadSetupTexts(MLSystem(), RunningExecutablePath());

  int code = 1;
  {
    // The lock lives for this block, so it is held until the window has been destroyed.
    TSetupInstanceLock lock;
    // A second installer already running shows an error and leaves exit code 1.
    if (!lock.Acquire()) {
      ShowError(MainDprText(1));
    } else {
      TMvSetupForm1 form(args);
      ui.SetMainWindow(&form);
      form.FormCreate();
      // FormCreate may already have closed the window; then it is never shown and the loop never
      // runs.
      if (!form.Finished()) {
        form.show();
        app.exec();
      }
      code = form.ExitCode();
      // The dialog layer lets go of the window before `form` is destroyed at the end of the block.
      ui.SetMainWindow(nullptr);
    }
  }
  SetUserInteraction(nullptr);
  return code;
}

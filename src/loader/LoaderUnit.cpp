/*
 * Launches the program that sits beside this executable and shows a small always-on-top splash
 * window until that program reports ready or a timer runs out. LoaderMain opens the form's
 * listening channel before the launch, then runs the event loop until the form emits finished.
 * Finish runs once, stopping the timer and dropping the listener. The exit code is 1 when the
 * launch fails, 2 after a timeout, else 0.
 */
#include "loader/LoaderUnit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "basic/BasicsUnit.h"
#include "basic/IndirectRunUnit.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/ParamsUnit.h"
#include "basic/ProgramLanguageUnit.h"
#include "basic/UserInteraction.h"
#include "basic/widgets/InstanceChannel.h"
#include "basic/widgets/QtGlue.h"
#include "basic/widgets/QtUserInteraction.h"
#include "data/IniUnit.h"

namespace {

// The ready signal of the program.
constexpr int kReadyCode = 1;

}  // namespace

const TMLStringList* LoaderTexts() {
  // Built once on first call; the number given with each text is the index the splash label and
  // the error message ask for.
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("Start", 0);
    t->Add255Obj("Tessaro wird gestartet ...", 1);
    t->Add255Obj("Das Programm konnte nicht gestartet werden:#13#%1", 2);
    return t;
  }();
  return table;
}

std::string StartInProgramLanguage() {
  TCommandLine& line = CommandLine();
  // The loader acts for the program it starts (unless told to act for another one):
  // the program's settings are the ones beside the program.
  if (line.OriginExeName == line.RunningExeName) {
    // Example: for a loader at /opt/app/loader, OriginExeName becomes /opt/app/ plus
    // kLoaderTargetName and OriginExeDir becomes /opt/app/.
    line.OriginExeName = LoaderTargetProgram(line.RunningExeName);
    const std::size_t slash = line.OriginExeName.find_last_of('/');
    line.OriginExeDir =
        slash == std::string::npos ? std::string() : line.OriginExeName.substr(0, slash + 1);
  }
  tMLSystem& ml = MLSystem();
  // With no program language loaded, the current language is kept; a requested code is switched to
  // only if it is already loaded.
  if (LoadProgramLanguage(line.OriginExeDir, line.OriginExeName).empty())
    return ml.CurrentLanguage();
  const std::string code =
      RequestedLanguageCode(Trim(ReadSettingStr(kSettingsProgramLevel, "Lng")));
  if (!code.empty() && ml.IsLanguageLoaded(code)) ml.SwitchLanguage(code, SecondLanguageOf(code));
  return ml.CurrentLanguage();
}

TTessaroLoaderForm::TTessaroLoaderForm(int timeoutMs, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("TessaroLoaderForm");
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel("Tessaro", this);
  QFont font = title->font();
  font.setPointSize(font.pointSize() * 2);
  font.setBold(true);
  title->setFont(font);
  title->setAlignment(Qt::AlignCenter);
  label_ = new QLabel(QString::fromStdU16String(GetMLTextW(LoaderTexts(), 1)), this);
  label_->setAlignment(Qt::AlignCenter);
  layout->addWidget(title);
  layout->addWidget(label_);
  setStyleSheet("background-color: #D8E9EC;");
  resize(360, 160);

  timeout_.setSingleShot(true);
  timeout_.setInterval(timeoutMs);
  // Setting timedOut_ before Finish is what makes LoaderMain return 2.
  connect(&timeout_, &QTimer::timeout, this, [this] {
    timedOut_ = true;
    Finish();
  });
}

TTessaroLoaderForm::~TTessaroLoaderForm() = default;

bool TTessaroLoaderForm::Listen() {
  auto listener = std::make_unique<TChannelListener>(kLoaderChannelName);
  // On failure nothing is kept, and only the timer can end the splash.
  if (!listener->Listen()) return false;
  listener->SetReceiver([this](int code) { return WMCopyData(code); });
  listener_ = std::move(listener);
  return true;
}

int TTessaroLoaderForm::WMCopyData(int code) {
  // Closed later, so that the answer is on its way first.
  if (code == kReadyCode) QTimer::singleShot(0, this, &TTessaroLoaderForm::Finish);
  // Every code is answered with 1; only kReadyCode ends the wait.
  return 1;
}

void TTessaroLoaderForm::Start() {
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  show();
  timeout_.start();
}

void TTessaroLoaderForm::Finish() {
  // Both the ready message and the timer can reach here, so later calls do nothing and finished is
  // emitted once.
  if (finished_) return;
  finished_ = true;
  timeout_.stop();
  listener_.reset();
  hide();
  emit finished();
}

std::string LoaderTargetProgram(const std::string& loaderFile) {
  const std::size_t slash = loaderFile.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : loaderFile.substr(0, slash + 1);
  return folder + kLoaderTargetName;
}

int LoaderMain(int argc, char** argv) {
  // The arguments go on to the program unchanged, so they are taken before the application
  // object takes out the ones it knows itself.
  InitCommandLine(argc, argv);
  QApplication application(argc, argv);
  TQtUserInteraction interaction;
  SetUserInteraction(&interaction);
  StartInProgramLanguage();

  TTessaroLoaderForm form;
  // The channel is open before the program starts; its result is ignored, leaving the timeout as
  // fallback.
  form.Listen();
  form.Start();
  // Lets the splash paint before the launch call.
  QCoreApplication::processEvents();

  const std::string program = LoaderTargetProgram(RunningExeName());
  if (!RunProgram(program, ParamList(), false)) {
    form.hide();
    ShowError(GetMLTextFmt(LoaderTexts(), 2, program));
    SetUserInteraction(nullptr);
    return 1;
  }
  // Skipped when the form already finished, since exec would otherwise wait for a finished signal
  // that was already sent.
  if (!form.Finished()) {
    QObject::connect(&form, &TTessaroLoaderForm::finished, &application, &QCoreApplication::quit);
    application.exec();
  }
  SetUserInteraction(nullptr);
  return form.TimedOut() ? 2 : 0;
}

/*
 * Drives a signature pad through its driver and shows the capture in one shared modal dialog.
 * StartPadCapture sends the language, button handlers and display lines, then starts the capture.
 * The pad's big button stops it and fetches the samples into gBioData, and the registered listener
 * (the dialog's CaptureArrived) turns them into points and enables Save and Retry. The dialog is
 * made once on demand and kept in FormHolder: CaptureSignature repeats while Retry is chosen, and
 * SaveSignature later stores that same dialog's points and pad text. gCaptureState lets button
 * clicks and stops act only on a running capture.
 */
#include "app/SigFormUnit.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/WaitPanelUnit.h"
#include "basic/DateClock.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "data/MiniDBUnit.h"
#include "data/SigDBUnit.h"
#include "data/TransferUnit.h"
#include "data/UserRights.h"
#include "output/PadDriverUnit.h"
#include "output/SigFrameUnit.h"

namespace {

// What the program calls itself towards the driver.
constexpr const char* kPadApplication = "Tessaro";
// "Pad wird initialisiert" stands on orange (red 255, green 144, blue 0).
constexpr std::uint32_t kStartingColour = 0x0090FF;

// Idle, Starting while the driver is being set up, Running after startCapture succeeded; the pad
// button handlers act only while Running.
std::uint8_t gCaptureState = kCaptureIdle;
// Overwritten by each fetching stop and cleared at shutdown; CaptureArrived reads its samples.
TBioData gBioData;
std::string gPadLanguage = "EN";
// Called only after a fetching stop that yielded samples; the dialog installs itself in its
// constructor and removes itself in its destructor.
std::function<void()> gListener;
// When set, it replaces Qt's own event processing in ProcessPadEvents.
TPadEventProcessor gEventProcessor;

// Pending events run, but no click or key press: while the pad is set up, the operator
// must not start anything else (a second transfer) behind the dialog.
void ProcessPadEvents() {
  const QEventLoop::ProcessEventsFlags flags = QEventLoop::ExcludeUserInputEvents;
  if (gEventProcessor) gEventProcessor(flags);
  else QCoreApplication::processEvents(flags);
}

// A text for the driver: at most 255 bytes.
std::string PadString(const std::string& text) { return text.substr(0, kPadMaxText); }

// Handed to the driver by address; each forwards to the click function that checks the capture
// state first.
void BigButtonHandler() { PadBigButtonClick(); }
void SmallButtonHandler() { PadSmallButtonClick(); }

// The status blocks come from stopRead. The driver's count is clamped to 0..kMaxPadSamples, so a
// negative count gives no samples, and each item fills one sample of kFramesSize bytes.
void ReadSamples(const std::uint8_t* status1, const std::uint8_t* status2) {
  const TPadDriver& driver = PadDriver();
  gBioData.Clear();
  std::memcpy(gBioData.status1, status1, sizeof gBioData.status1);
  std::memcpy(gBioData.status2, status2, sizeof gBioData.status2);
  void* handle = nullptr;
  int count = driver.getBioDataArray(&handle);
  if (count < 0) count = 0;
  if (count > kMaxPadSamples) count = kMaxPadSamples;
  gBioData.samples.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // A missing item stays a zero sample.
    if (const unsigned char* item = driver.getBioDataArrayItem(handle, i))
      std::memcpy(&gBioData.samples[static_cast<size_t>(i)], item, kFramesSize);
  }
  // The array handle is freed also when the count was 0.
  driver.freeBioDataArray(handle);
}

// The year padded to four digits followed by the two-digit month, both cut by modulo so the text
// fits the buffer: year Y, month 3 gives Y then "03".
std::string TodayPeriod() {
  const TPackedDate today = TodayPacked();
  char period[16];
  std::snprintf(period, sizeof period, "%04d%02d", PackedYear(today) % 10000,
                PackedMonth(today) % 100);
  return period;
}

// CR LF and a lone CR both become one LF, and a lone LF stays: "a\r\nb\rc" gives "a\nb\nc".
QString MemoText(const std::string& text) {
  std::string lines = text;
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == '\r') {
      out += '\n';
      if (i + 1 < lines.size() && lines[i + 1] == '\n') ++i;
    } else {
      out += lines[i];
    }
  }
  return ToQString(out);
}

// Function-local static: the dialog is made by SigForm on first use and destroyed by FreeSigForm.
std::unique_ptr<TSigForm>& FormHolder() {
  static std::unique_ptr<TSigForm> form;
  return form;
}

}  // namespace

// Null before the first SigForm and after FreeSigForm; unlike SigForm it never creates the dialog.
TSigForm* ExistingSigForm() { return FormHolder().get(); }

// ---- the capture -----------------------------------------------------------------------------

void TBioData::Clear() {
  std::memset(status1, 0, sizeof status1);
  std::memset(status2, 0, sizeof status2);
  samples.clear();
}

std::uint8_t PadCaptureState() { return gCaptureState; }

const TBioData& BioData() { return gBioData; }

// Only the first three characters are kept.
void SetPadLanguage(const std::string& languageCode) { gPadLanguage = languageCode.substr(0, 3); }

const std::string& PadLanguage() { return gPadLanguage; }

void SetPadEventProcessor(TPadEventProcessor processor) {
  gEventProcessor = std::move(processor);
}

void SetPadCaptureListener(std::function<void()> listener) { gListener = std::move(listener); }

// Order: the state becomes Starting, then the language, the button handlers and the display lines
// go out, old bio data is cleared and only then is the capture started.
bool StartPadCapture(const std::vector<std::string>& lines) {
  if (!PadLibraryReady()) {
    ShowError("StepOver Pad DLL not found");
    return false;
  }
  const TPadDriver& driver = PadDriver();
  gCaptureState = kCaptureStarting;
  driver.setLang(PadString(PadLanguageOf(gPadLanguage)).c_str());
  ProcessPadEvents();
  driver.RegisterBigButtonHandler(&BigButtonHandler);
  driver.RegisterSmallButtonHandler(&SmallButtonHandler);
  // The driver counts pad lines from 1.
  for (size_t i = 0; i < lines.size(); ++i)
    driver.SetSignText(static_cast<int>(i + 1), PadString(MapPadLine(lines[i])).c_str());
  driver.clearBioData();
  const bool started = driver.startCapture(kPadApplication, 1, 1, 1, 1, "", 255) != 0;
  ProcessPadEvents();
  // Back to Idle, so pad button clicks during a failed start are ignored.
  if (!started) {
    gCaptureState = kCaptureIdle;
    ShowError("Pad startCapture failed");
    return false;
  }
  gCaptureState = kCaptureRunning;
  return true;
}

// The state goes Idle whatever stopRead returns. Without fetch the result is stopRead's; with
// fetch it is true only when samples arrived, and only then is the listener called.
bool StopPadCapture(bool fetch) {
  if (!PadLibraryReady()) return false;
  std::uint8_t status1[kPadStatus1Size] = {};
  std::uint8_t status2[kPadStatus2Size] = {};
  const bool stopped = PadDriver().stopRead(status1, status2) != 0;
  gCaptureState = kCaptureIdle;
  if (!fetch) return stopped;
  ReadSamples(status1, status2);
  if (gBioData.samples.empty()) return false;
  if (gListener) gListener();
  return true;
}

// A capture that ended without a signature leaves the operator the choice to ask again.
void CaptureEndedEmpty() {
  if (TSigForm* form = ExistingSigForm()) form->RetryBtn->setEnabled(true);
}

// An empty fetch leaves the operator the Retry button.
void PadBigButtonClick() {
  if (gCaptureState != kCaptureRunning) return;
  if (!StopPadCapture(true)) CaptureEndedEmpty();
}

// The small button discards the capture.
void PadSmallButtonClick() {
  if (gCaptureState != kCaptureRunning) return;
  StopPadCapture(false);
  CaptureEndedEmpty();
}

// ---- the dialog --------------------------------------------------------------------------------

TSigForm::TSigForm(QWidget* parent) : QDialog(parent) {
  setObjectName("SigForm");
  setWindowTitle(ToQString("Unterschreiben"));
  // Always modal, also when a test shows it without a modal loop: the pad's window attaches
  // itself to the modal window of the moment.
  setWindowModality(Qt::ApplicationModal);

  Label1 = new QLabel(ToQString("Darstellung auf dem Signatur-Pad"), this);
  Label1->setObjectName("Label1");
  LcdMemo = new QPlainTextEdit(this);
  LcdMemo->setObjectName("LcdMemo");
  LcdMemo->setReadOnly(true);
  LcdMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  LcdMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  const QFontMetrics metrics(LcdMemo->font());
  // Wide enough for kPadLineWidth + 3 wide characters plus 24 pixels, so a pad line fits without
  // wrapping.
  LcdMemo->setMinimumWidth(metrics.horizontalAdvance(QString(kPadLineWidth + 3, QLatin1Char('M'))) + 24);

  SigFrame = new TSigFrame(this);

  SaveBtn = new QPushButton(ToQString("\xDC" "bernehmen"), this);
  SaveBtn->setObjectName("SaveBtn");
  RetryBtn = new QPushButton(ToQString("Wiederholen"), this);
  RetryBtn->setObjectName("RetryBtn");
  RetryBtn->setToolTip(ToQString("Wiederholen: Unterschrift nochmal anfordern"));
  CancelBtn = new QPushButton(ToQString("Abbrechen"), this);
  CancelBtn->setObjectName("CancelBtn");
  // No button answers Enter by itself: the operator accepts a signature only by clicking.
  for (QPushButton* b : {SaveBtn, RetryBtn, CancelBtn}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }

  auto* left = new QVBoxLayout;
  left->addWidget(Label1);
  left->addWidget(LcdMemo, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(SigFrame);
  right->addStretch();
  auto* top = new QHBoxLayout;
  top->addLayout(left, 1);
  top->addLayout(right);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(SaveBtn);
  buttons->addWidget(RetryBtn);
  buttons->addWidget(CancelBtn);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(top, 1);
  outer->addLayout(buttons);

  // These codes are what ExecModal returns to CaptureSignature.
  connect(SaveBtn, &QPushButton::clicked, this, [this] { done(kSigAccepted); });
  connect(RetryBtn, &QPushButton::clicked, this, [this] { done(kSigRetry); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { done(kSigCancelled); });

  TranslateForm(this);
  // The lambda holds this; the destructor clears the listener so the pad never calls into a
  // destroyed dialog.
  SetPadCaptureListener([this] { CaptureArrived(); });
}

TSigForm::~TSigForm() { SetPadCaptureListener(nullptr); }

namespace {

// The X11 connection of the running application, or null on every other platform (on
// Wayland no client may take keys from the others).
xcb_connection_t* X11Connection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

void TSigForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Print keys are grabbed only while the dialog is visible; on anything but X11 the connection is
  // null.
  printKeys_.Grab(X11Connection());
}

void TSigForm::hideEvent(QHideEvent* event) {
  // Released before the dialog hides, pairing each grab in showEvent.
  printKeys_.Release();
  QDialog::hideEvent(event);
}

void TSigForm::SetPadText(const std::vector<std::string>& lines) {
  padText_ = lines;
  LcdMemo->setPlainText(MemoText(JoinPadTextLines(lines)));
}

void TSigForm::ShowWait(const std::string& text, bool starting) {
  // At most one wait panel: any previous one is removed first; only the starting panel is orange.
  RemoveWait();
  waitPanel_ = ShowWaitPanel(SigFrame, text);
  if (starting) {
    QPalette pal = waitPanel_->palette();
    pal.setColor(QPalette::Window, ColorFromBgr(kStartingColour));
    waitPanel_->setPalette(pal);
  }
}

void TSigForm::RemoveWait() {
  // The panel is deleted only if it still exists; the pointer is reset either way.
  if (waitPanel_) delete waitPanel_.data();
  waitPanel_ = nullptr;
}

bool TSigForm::CaptureSignature() {
  int result = 0;
  do {
    // A capture left running from the previous round is stopped without fetching.
    if (gCaptureState == kCaptureRunning) StopPadCapture(false);
    points_.clear();
    SaveBtn->setEnabled(false);
    RetryBtn->setEnabled(false);
    // Disabled and shown while the pad starts, so the pad's window attaches to this dialog but the
    // operator cannot click anything yet.
    setEnabled(false);
    SigFrame->Clear();
    ShowWait(MLTranslate("Pad wird initialisiert"), true);
    CancelBtn->setFocus();
    show();
    ProcessPadEvents();

    // A pad that did not start can be asked again.
    if (!StartPadCapture(padText_)) RetryBtn->setEnabled(true);
    // Hidden again so ExecModal can show it as the modal loop.
    hide();
    ShowWait(MLTranslate("Unterschrift abwarten"), false);
    setEnabled(true);
    // Pad button clicks arrive during this loop; a big-button fetch calls CaptureArrived here.
    result = ExecModal(*this);
  } while (result == kSigRetry);

  RemoveWait();
  // Closed while the pad still captures (Cancel, or Save without a signature): pending events run
  // first, then the capture is stopped without fetching.
  if (gCaptureState == kCaptureRunning) {
    ProcessPadEvents();
    StopPadCapture(false);
  }
  // A dialog closed as accepted without a signature has nothing to store.
  return result == kSigAccepted && !points_.empty();
}

// Runs from the listener inside StopPadCapture(true), after gBioData was filled.
void TSigForm::CaptureArrived() {
  PackSignaturePoints(gBioData.samples, points_);
  ReduceForDisplay(points_);
  RemoveWait();
  SigFrame->ShowSignature(points_);
  SaveBtn->setEnabled(true);
  RetryBtn->setEnabled(true);
}

// Displays a stored signature in the same dialog; both Save and Retry stay disabled.
void TSigForm::ShowStored(const std::string& padText, const TSignaturePoints& points) {
  RemoveWait();
  // What is shown is no capture of this run: nothing of it may be stored again.
  points_.clear();
  LcdMemo->setPlainText(MemoText(padText));
  SigFrame->ShowSignature(points);
  SaveBtn->setEnabled(false);
  RetryBtn->setEnabled(false);
  setEnabled(true);
  CancelBtn->setFocus();
  ExecModal(*this);
}

TSigForm* SigForm() {
  std::unique_ptr<TSigForm>& form = FormHolder();
  // Created on first call only; later calls return the same dialog with its last points and pad
  // text.
  if (!form) form = std::make_unique<TSigForm>();
  return form.get();
}


void FreeSigForm() { FormHolder().reset(); }

// ---- what the views call ------------------------------------------------------------------------

bool RequestSignature(const TTransferRecord& record) {
  // Without the pad library no dialog is made and nothing is captured.
  if (!PadLibraryReady()) {
    ShowError(MLTranslate("Kein Signatur-Pad installiert."));
    return false;
  }
  std::string keyNames;
  const int keyCount = record.Keys.Count();
  // The person on the receipt: who receives the keys on an issue, who hands them back
  // otherwise (never the cabinet they go into, nor the cabinet a defect comes from).
  const int32_t person = TransferReceiptPerson(record);
  std::string personName;
  // Without a session database the key list and the person's name stay empty.
  if (TMiniDB* db = SessionDB()) {
    for (int32_t i = 0; i < keyCount; ++i) {
      if (i > 0) keyNames += ", ";
      keyNames += db->GetDisplayName(record.Keys.Get(i));
    }
    if (person != 0) personName = db->GetName(person);
  }
  TSigForm* form = SigForm();
  // The pad text is kept in the dialog; SaveSignature stores it with the points.
  form->SetPadText(BuildPadTextLines(ConfiguredPadText(), keyCount, keyNames, personName));
  return form->CaptureSignature();
}

bool SaveSignature(const std::string& journalRef, std::string& result) {
  return SaveSignature(SignatureDB(), journalRef, result);
}

bool SaveSignature(TSigDB& db, const std::string& journalRef, std::string& result) {
  result.clear();
  TSigForm* form = ExistingSigForm();
  // Nothing to store without a dialog, a captured signature or pad text; result stays empty then.
  if (!form || form->Points().empty() || form->PadText().empty()) return false;
  result = StoreSignature(db, TodayPeriod(), journalRef, JoinPadTextLines(form->PadText()),
                          form->Points());
  // Success is judged only by StoreSignature giving a non-empty result.
  return !result.empty();
}

bool ShowSignature(const std::string& journalRef) {
  return ShowSignature(SignatureDB(), journalRef);
}

bool ShowSignature(TSigDB& db, const std::string& journalRef) {
  std::string padText;
  TSignaturePoints points;
  // Only a journal entry that loads opens the dialog.
  if (!LoadJournalSignature(db, journalRef, padText, points)) return false;
  SigForm()->ShowStored(padText, points);
  return true;
}

void ShutdownSignatureCapture() {
  // A running capture is stopped before the samples and the dialog go away.
  if (gCaptureState == kCaptureRunning) StopPadCapture(false);
  gBioData.Clear();
  FreeSigForm();
}

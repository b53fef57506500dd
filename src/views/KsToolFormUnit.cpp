/*
 * Runs two bulk edits on the store, each with its dialog. The first moves every building, door,
 * key, cylinder and group record from one locking-system code to another. The second links every
 * key of a locking system to one key cabinet. The planning functions only read the store and list
 * changes. ChangeKeySystem and AssignKeysToCabinet open a TBulkWrite, apply the changes, ask the
 * progress callback every 64 entries and end through Finish with a commit or a rollback.
 * RunKsTool, RunCabinetTool and the forms' buttons wrap these runs with the right check, the
 * confirmation and the result message, while TRunProgress covers the form with a wait panel that
 * TPanelGoesFirst removes before any message.
 */
#include "views/KsToolFormUnit.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/GlueStateUnit.h"
#include "app/ListFillUnit.h"
#include "app/UnitTR100Win.h"
#include "basic/BasicsUnit.h"
#include "basic/MultiLingua.h"
#include "basic/UserInteraction.h"
#include "basic/widgets/BasicsWinUnit.h"
#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "data/ItemList.h"
#include "data/MiniDBUnit.h"
#include "data/UserRights.h"

// Built once on the first call and kept for the program's life; the numbers are the ones
// KsToolText and GetMLTextFmt ask for, with 0 as the unit's name entry.
const TMLStringList* KsToolTexts() {
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("KsToolFormUnit", 0);
    t->Add255Obj("%1 Datens\xE4tze wurde ge\xE4ndert.", 1);
    t->Add255Obj("Bitte f\xFChren Sie ggf. die \xC4nderung an den Geb\xE4uden von Hand durch!", 2);
    t->Add255Obj("Es wurde kein Datensatz mit der alten Anlage gefunden.", 3);
    t->Add255Obj("Alle Datens\xE4tze jetzt unwiderruflich \xE4ndern?", 4);
    return t;
  }();
  return table;
}

// Same scheme for the cabinet tool; number 4 is the error shown both by the dialog and by
// AssignKeysToCabinet when no valid cabinet is given.
const TMLStringList* CabinetToolTexts() {
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("CabinetTool", 0);
    t->Add255Obj("Alle Datens\xE4tze jetzt unwiderruflich \xE4ndern?", 1);
    t->Add255Obj("%1 Datens\xE4tze wurde ge\xE4ndert.", 2);
    t->Add255Obj("Es wurde kein Datensatz mit dieser Schlie\xDF"
                 "anlage gefunden.",
                 3);
    // Not in the dialog's own table before: the tool without a chosen cabinet.
    t->Add255Obj("Bitte w\xE4hlen Sie einen Schl\xFCsselschrank.", 4);
    return t;
  }();
  return table;
}

namespace {

// ksNone becomes the empty text, which ChangeKeySystem takes as "remove the field"; any other code
// becomes its decimal digits, e.g. 12 gives "12".
std::string CodeText(TKeySystemCode code) { return code == ksNone ? "" : std::to_string(code); }

// True only for a positive ID whose record has class cls and is valid; 0 or a negative ID fails
// before the store is asked.
bool IsValidOf(const TMiniDB& db, int32_t id, int cls) {
  return id > 0 && db.GetClass(id) == cls && db.IsValid(id);
}

// Refusal of a run: who holds the data, or that the store could not be reserved.
void TellRefused(TMiniDB& db, const std::string& blocking) {
  // An empty or "*" holder names no user, so the general lock failure is shown; any other text is
  // passed on as the holder in the exclusive-access message.
  if (blocking.empty() || blocking == "*")
    ShowLockFailed();
  else
    db.ShowExclusiveDenied(blocking);
}

// Ends a run after its work: saved, cancelled or failed.
int Finish(TBulkWrite& run, int count) {
  // With nothing changed the run is rolled back, so no empty save happens, and the result is 0.
  if (count == 0) {
    run.Rollback();
    return 0;
  }
  // The commit's outcome decides the result: the count when saved, kCancelled when the user
  // cancelled, kRefused for any other outcome, so a failed save reads like a refused start.
  switch (run.Commit()) {
    case TBulkResult::Saved: return count;
    case TBulkResult::Cancelled: return kCancelled;
    default: return kRefused;
  }
}

}  // namespace

std::string KsToolText(int number) { return GetMLText(KsToolTexts(), number); }
std::string CabinetToolText(int number) { return GetMLText(CabinetToolTexts(), number); }

namespace {

// How many records ahead a walk asks for the lines it reads.
constexpr size_t kAhead = 8;

// Hands `take` each record a move of `from` to `to` changes, class by class in ID order,
// with its "ks" as GetField gives it (read once: the text for the plan, its number, as
// ReadKeySystem gives it, to choose the record). The records of a class are those
// ListClass gives, gathered in one list for all classes (a list sized for the whole store
// for each class cost more than reading the codes), their lines fetched a few ahead.
template <class Take>
void ForEachOfKeySystem(const TMiniDB& db, TKeySystemCode from, TKeySystemCode to, Take take) {
  // Equal codes would rewrite records to their own value, so nothing is walked.
  if (from == to) return;
  // Buildings are visited only when both codes lie below ksBuildingBase; moving 5 to 7 includes
  // them, moving 5 to a code at ksBuildingBase or above leaves them out.
  const bool buildingsToo = from < ksBuildingBase && to < ksBuildingBase;
  std::vector<int32_t> ids;
  ids.reserve(static_cast<size_t>(db.LastID) + 1);  // only what is used is ever touched
  // One pass per class keeps the records grouped by class, each group in rising ID order.
  for (int cls : {icBuilding, icDoor, icKey, icCylinder, icGroup}) {
    if (cls == icBuilding && !buildingsToo) continue;
    ids.clear();
    // As GetClass, on the store's index directly: five passes over every ID.
    const size_t n = std::min(db.ClassOf.size(), static_cast<size_t>(db.LastID) + 1);
    // IDs start at 1, and the bound is the smaller of the index size and LastID + 1; only IDs of
    // this class with an index line (IndexLine not negative) are gathered.
    for (size_t id = 1; id < n; ++id)
      if (db.ClassOf[id] == cls && db.IndexLine[id] >= 0) ids.push_back(static_cast<int32_t>(id));
    for (size_t i = 0; i < ids.size(); ++i) {
      // Requests the record kAhead places ahead; with 20 records, position 8 is requested while
      // position 0 is read, and the last 8 positions request nothing.
      if (i + kAhead < ids.size()) db.PrefetchRecord(ids[i + kAhead]);
      std::string code = db.ReadLineField(ids[i], fkKeySystem);
      // Only the number of the stored text is compared, while the text itself is passed on
      // unchanged, so a plan shows exactly what was stored.
      if (StrToPosInt(code) == from) take(ids[i], std::move(code));
    }
  }
}

}  // namespace

std::vector<TFieldChange> PlanKeySystemChange(const TMiniDB& db, TKeySystemCode from,
                                              TKeySystemCode to) {
  std::vector<TFieldChange> plan;
  // Converted once, so every planned entry gets the same target text; an empty target means the
  // field is to be removed.
  const std::string target = CodeText(to);
  ForEachOfKeySystem(db, from, to, [&](int32_t id, std::string code) {
    plan.push_back({id, fkKeySystem, std::move(code), target});
  });
  return plan;
}

std::vector<TCabinetChange> PlanCabinetAssignment(const TMiniDB& db, TKeySystemCode code,
                                                  int32_t cabinet, bool onlyOrphans,
                                                  int* assigned) {
  std::vector<TCabinetChange> plan;
  // assigned is reset even when the cabinet is invalid, so the caller reads 0 along with the empty
  // plan.
  if (assigned) *assigned = 0;
  if (!IsValidOf(db, cabinet, icCabinet)) return plan;
  TItemList keys;
  db.ListClass(icKey, keys);
  for (int32_t i = 0; i < keys.Count(); ++i) {
    const int32_t key = keys.Get(i);
    // Keys of other locking systems are neither planned nor counted.
    if (db.ReadKeySystem(key) != code) continue;
    TItemList cabinets;
    db.ReadLinks(key, icCabinet, cabinets);
    // With onlyOrphans a key linked to any cabinet, the chosen one included, is skipped and not
    // counted.
    if (onlyOrphans && cabinets.Count() > 0) continue;
    if (assigned) ++*assigned;
    TCabinetChange change;
    change.key = key;
    // A new link is needed when the key lacks the cabinet or the cabinet lacks the key in its own
    // links; only when both sides exist is the existing link kept with its values.
    change.linkNew = cabinets.IndexOf(cabinet) < 0 || !db.ReadHasLink(cabinet, icKey, key);
    // Every other cabinet link is dropped: a key in cabinets 4 and 9 with 9 chosen drops 4, keeps
    // 9 and, with both sides of 9 present, is planned with linkNew false.
    for (int32_t j = 0; j < cabinets.Count(); ++j)
      if (cabinets.Get(j) != cabinet) change.dropped.push_back(cabinets.Get(j));
    // A key linked both ways to the chosen cabinet and to no other is counted but not planned.
    if (change.linkNew || !change.dropped.empty()) plan.push_back(std::move(change));
  }
  return plan;
}

int ChangeKeySystem(TMiniDB& db, TKeySystemCode from, TKeySystemCode to,
                    const TBulkProgress& progress) {
  // Returns before the run opens, so equal codes take no lock.
  if (from == to) return 0;
  TBulkWrite run(db);
  // The run could not be opened: the user is told who blocks it, and nothing has been changed.
  if (!run.Ok()) {
    TellRefused(db, run.Blocking());
    return kRefused;
  }
  run.SetProgress(progress);
  // The plan's records only: every one gets the same field and code (tens of thousands of
  // plan entries with their texts would cost more than the changes).
  std::vector<int32_t> ids;
  ids.reserve(static_cast<size_t>(db.LastID) + 1);
  // The IDs are gathered only after the run has opened, so the walk reads the data under the run's
  // guard.
  ForEachOfKeySystem(db, from, to, [&](int32_t id, const std::string&) { ids.push_back(id); });
  const std::string target = CodeText(to);
  const int64_t total = static_cast<int64_t>(ids.size());
  for (int64_t i = 0; i < total; ++i) {
    // The callback is asked at positions 0, 64, 128 and so on; a false answer stops the loop and
    // the run goes on to Finish.
    if ((i & 63) == 0 && !run.Step(i, total)) break;
    if (static_cast<size_t>(i) + kAhead < ids.size()) db.PrefetchRecord(ids[i + kAhead]);
    const int32_t id = ids[static_cast<size_t>(i)];
    // An empty target removes the field instead of storing an empty text.
    if (target.empty())
      db.DeleteField(id, fkKeySystem);
    else
      db.SetField(id, fkKeySystem, target);
  }
  // Finish gets the number of records found; a run with none is rolled back, any other is
  // committed.
  return Finish(run, static_cast<int>(ids.size()));
}

int AssignKeysToCabinet(TMiniDB& db, TKeySystemCode code, int32_t cabinet, bool onlyOrphans,
                        const TBulkProgress& progress) {
  // This first check comes before any lock is taken and shows the missing-cabinet error.
  if (!IsValidOf(db, cabinet, icCabinet)) {
    UI().ShowMessage(TMsgKind::Error, CabinetToolText(4));
    return kRefused;
  }
  TBulkWrite run(db);
  if (!run.Ok()) {
    TellRefused(db, run.Blocking());
    return kRefused;
  }
  // Gone meanwhile on the fresh data: nothing to link to.
  if (!IsValidOf(db, cabinet, icCabinet)) return kRefused;
  run.SetProgress(progress);
  int assigned = 0;
  // The plan is worked out under the run, so its links and counts come from the data the run
  // holds.
  const std::vector<TCabinetChange> plan =
      PlanCabinetAssignment(db, code, cabinet, onlyOrphans, &assigned);
  const int64_t total = static_cast<int64_t>(plan.size());
  for (int64_t i = 0; i < total; ++i) {
    if ((i & 63) == 0 && !run.Step(i, total)) break;
    const TCabinetChange& c = plan[static_cast<size_t>(i)];
    // Old cabinet links are removed on both sides first; the key and the chosen cabinet are then
    // linked in both directions where planned.
    for (int32_t old : c.dropped) db.RemoveLinkBoth(c.key, old, icCabinet, icKey);
    if (c.linkNew) db.AddLinkBoth(c.key, cabinet, icCabinet, icKey);
  }
  // Keys that had the cabinet already count as assigned; with nothing to change there is
  // nothing to save.
  if (plan.empty()) {
    run.Rollback();
    return assigned;
  }
  const int saved = Finish(run, static_cast<int>(plan.size()));
  // After a save the result is the number of keys that now have the cabinet, which can exceed the
  // number changed; kCancelled or kRefused pass through unchanged.
  return saved > 0 ? assigned : saved;
}

namespace {

// The result messages of the tools; true when records were changed. A refusal was told by
// the run, a cancel needs no word.
bool TellKsToolResult(int count) {
  // Zero means no record matched and gets its own message; negative results (refused or cancelled)
  // return false without another word.
  if (count == 0) UI().ShowMessage(TMsgKind::Info, KsToolText(3));
  if (count <= 0) return false;
  // The count fills text 1, and text 2's hint follows on a new line.
  UI().ShowMessage(TMsgKind::Info, GetMLTextFmt(KsToolTexts(), 1, std::to_string(count)) +
                                              "\r" + KsToolText(2));
  return true;
}

bool TellCabinetToolResult(int count) {
  // Same scheme as TellKsToolResult: text 3 for no match, the count in text 2.
  if (count == 0) UI().ShowMessage(TMsgKind::Info, CabinetToolText(3));
  if (count <= 0) return false;
  UI().ShowMessage(TMsgKind::Info,
                   GetMLTextFmt(CabinetToolTexts(), 2, std::to_string(count)));
  return true;
}

}  // namespace

bool RunKsTool(TMiniDB& db, TKeySystemCode from, TKeySystemCode to,
               const TBulkProgress& progress) {
  // The right comes first, and equal codes end without a question; answering anything but Yes
  // leaves the store untouched.
  if (RightDenied(rtBuildings) || from == to) return false;
  if (UI().Ask(TMsgKind::Confirmation, KsToolText(4), TAskButtons::YesCancel) != mrYes)
    return false;
  return TellKsToolResult(ChangeKeySystem(db, from, to, progress));
}

bool RunCabinetTool(TMiniDB& db, TKeySystemCode code, int32_t cabinet, bool onlyOrphans,
                    const TBulkProgress& progress) {
  // There is no early cabinet check here: an invalid cabinet is refused inside
  // AssignKeysToCabinet, after the question.
  if (RightDenied(rtBuildings)) return false;
  if (UI().Ask(TMsgKind::Confirmation, CabinetToolText(1), TAskButtons::YesCancel) != mrYes)
    return false;
  return TellCabinetToolResult(AssignKeysToCabinet(db, code, cabinet, onlyOrphans, progress));
}

// ---------------------------------------------------------------------------------------
// Choosing a locking system.

TKsSelForm::TKsSelForm(QWidget* parent) : QDialog(parent) {
  setObjectName("KsSelForm");
  setWindowTitle(ToQString("Schlie\xDF" "anlage w\xE4hlen"));
  auto* outer = new QVBoxLayout(this);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  // The caller's text, already in the user's language.
  SetNoTranslate(Label1);
  outer->addWidget(Label1);
  KsCombo = new QComboBox(this);
  KsCombo->setObjectName("KsCombo");
  KsCombo->setMinimumWidth(320);
  // The combo holds data entries, so it too is kept out of translation.
  SetNoTranslate(KsCombo);
  outer->addWidget(KsCombo);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OkBtn = new QPushButton(ToQString("OK"), this);
  OkBtn->setObjectName("OkBtn");
  OkBtn->setDefault(true);
  CancelBtn = new QPushButton(ToQString("Abbrechen"), this);
  CancelBtn->setObjectName("CancelBtn");
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  outer->addLayout(buttons);
  // OK goes through OkBtnClick rather than accept, so choosing an entry without a code keeps the
  // dialog open.
  connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // Translation runs last, after the label and the combo have been marked to be skipped.
  TranslateForm(this);
}

void TKsSelForm::FillSystems(TKeySystemCode preselect) {
  KsCombo->clear();
  FillLockingSystemCombo(KsCombo, true);
  SelectComboById(KsCombo, preselect);
}

TKeySystemCode TKsSelForm::Chosen() const {
  const int index = KsCombo->currentIndex();
  // No current entry (index -1, e.g. an empty combo) reads as ksNone.
  return index < 0 ? ksNone : ComboItemId(KsCombo, index);
}

void TKsSelForm::OkBtnClick() {
  if (Chosen() != ksNone) accept();
}

TKeySystemCode SelectKeySystem(const std::string& caption, TKeySystemCode preselect) {
  TKsSelForm form;
  form.Label1->setText(ToQString(caption));
  form.FillSystems(preselect);
  // Any result but Accepted gives ksNone, even when an entry was chosen.
  if (ExecModal(form) != QDialog::Accepted) return ksNone;
  return form.Chosen();
}

// ---------------------------------------------------------------------------------------
// The dialogs of the two tools.

namespace {

// The interaction in force before the run, with the run's panel taken away before anything
// is said or asked.
class TPanelGoesFirst : public IUserInteraction {
 public:
  TPanelGoesFirst(IUserInteraction& next, std::function<void()> endPanel)
      : next_(next), endPanel_(std::move(endPanel)) {}
  void ShowMessage(TMsgKind kind, const std::string& text) override {
    // Ending the panel first means the message appears over the form with its controls back; later
    // calls find the panel already ended.
    endPanel_();
    next_.ShowMessage(kind, text);
  }
  void ShowCaptionedMessage(TMsgKind kind, const std::string& caption,
                            const std::string& text) override {
    endPanel_();
    next_.ShowCaptionedMessage(kind, caption, text);
  }
  int Ask(TMsgKind kind, const std::string& text, TAskButtons buttons) override {
    endPanel_();
    return next_.Ask(kind, text, buttons);
  }
  int AskButtons(const std::string& text, const std::string& caption1, const std::string& caption2,
                 bool withCancel, const std::string& caption3) override {
    endPanel_();
    return next_.AskButtons(text, caption1, caption2, withCancel, caption3);
  }
  bool InputText(const std::string& prompt, std::string& value, bool editable) override {
    endPanel_();
    return next_.InputText(prompt, value, editable);
  }
  // Passed through without ending the panel: the progress callback calls this during the run, and
  // the panel's cancel button must stay.
  void ProcessPendingEvents() override { next_.ProcessPendingEvents(); }

 private:
  // The interaction in force when the wrapper was made; after the panel is gone it handles every
  // call.
  IUserInteraction& next_;
  std::function<void()> endPanel_;
};

}  // namespace

TRunProgress::TRunProgress(QWidget* host) : host_(host) {
  // Without a host nothing is disabled and no panel is shown; Progress then returns a callback
  // that always answers true.
  if (!host) return;
  disabled_ = DisableControls(host);
  panel_ = ShowWaitPanel(host, CoreText(45), MLTranslate("Abbrechen"));
  // The wrapper captures UI() before the scope is installed, so it forwards to the previous
  // interaction and not to itself.
  panelFirst_ = std::make_unique<TPanelGoesFirst>(UI(), [this] { EndPanel(); });
  scope_ = std::make_unique<TUserInteractionScope>(*panelFirst_);
}

TRunProgress::~TRunProgress() {
  // The previous interaction is restored before the panel ends, the reverse of the construction
  // order.
  scope_.reset();
  EndPanel();
}

void TRunProgress::EndPanel() {
  // A message during the run may already have ended the panel, and the destructor calls this
  // again; the flag makes the second call do nothing.
  if (ended_) return;
  ended_ = true;
  delete panel_.data();
  // Controls are re-enabled only while the host still exists.
  if (host_) EnableControls(host_, disabled_);
}

TBulkProgress TRunProgress::Progress() {
  // The callback holds its own guarded pointer, so once a message has deleted the panel it keeps
  // answering true and the run goes on.
  QPointer<TWaitPanel> panel = panel_;
  return [panel](int64_t done, int64_t total) {
    if (!panel) return true;
    // Both values are clamped to the panel's int range; a total above INT32_MAX shows as
    // INT32_MAX.
    panel->SetMax(static_cast<int>(std::min<int64_t>(total, INT32_MAX)));
    panel->SetPosition(static_cast<int>(std::min<int64_t>(done, INT32_MAX)));
    // Lets a click on the cancel button be handled between records.
    UI().ProcessPendingEvents();
    return !panel || !panel->Cancelled();
  };
}

namespace {

QPushButton* ToolButton(QWidget* parent, const char* caption, const char* name) {
  auto* b = new QPushButton(ToQString(caption), parent);
  b->setObjectName(name);
  return b;
}

QComboBox* CodeCombo(QWidget* parent, const char* name) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->setMinimumWidth(240);
  SetNoTranslate(combo);
  return combo;
}

TKeySystemCode ChosenCode(const QComboBox* combo) {
  const int index = combo->currentIndex();
  // Index -1 gives ksNone; the cabinet combo goes through this too, its item IDs being cabinet
  // record IDs.
  return index < 0 ? ksNone : ComboItemId(combo, index);
}

// Null while no main window exists, so the dialog then has no parent.
QWidget* DialogParent() { return WinGlue().MainWindow ? WinGlue().MainWindow.data() : nullptr; }

}  // namespace

TKsToolForm::TKsToolForm(QWidget* parent) : QDialog(parent) {
  setObjectName("KsToolForm");
  setWindowTitle(ToQString("Schlie\xDF" "anlagen-Zuordnungen \xE4ndern"));
  auto* outer = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(ToQString("bisher"), this), 0, 0);
  KsOldCombo = CodeCombo(this, "KsOldCombo");
  grid->addWidget(KsOldCombo, 0, 1);
  grid->addWidget(new QLabel(ToQString("Ziel"), this), 1, 0);
  KsNewCombo = CodeCombo(this, "KsNewCombo");
  grid->addWidget(KsNewCombo, 1, 1);
  grid->setColumnStretch(1, 1);
  outer->addLayout(grid);
  outer->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ChangeBtn = ToolButton(this, "Umstellen", "ChangeBtn");
  CloseBtn = ToolButton(this, "Schlie\xDF" "en", "CloseBtn");
  buttons->addWidget(ChangeBtn);
  buttons->addWidget(CloseBtn);
  outer->addLayout(buttons);
  resize(460, 190);
  connect(ChangeBtn, &QPushButton::clicked, this, [this] { ChangeBtnClick(); });
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
  TranslateForm(this);
}

void TKsToolForm::FillSystems() {
  for (QComboBox* combo : {KsOldCombo, KsNewCombo}) {
    combo->clear();
    FillLockingSystemCombo(combo, true);
    // The first entry is chosen when there is one; an empty combo stays at -1, which ChosenCode
    // reads as ksNone.
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
  }
}

void TKsToolForm::ChangeBtnClick() {
  TMiniDB* db = SessionDB();
  if (!db) return;
  const TKeySystemCode from = ChosenCode(KsOldCombo), to = ChosenCode(KsNewCombo);
  // Equal codes and a missing right end silently, before the question.
  if (from == to || RightDenied(rtBuildings)) return;
  if (UI().Ask(TMsgKind::Confirmation, KsToolText(4), TAskButtons::YesCancel) != mrYes) return;
  int count = 0;
  {
    TRunProgress progress(this);
    count = ChangeKeySystem(*db, from, to, progress.Progress());
  }
  // Only a positive count refreshes the views and closes the form with OK; otherwise the form
  // stays open.
  if (!TellKsToolResult(count)) return;
  RefreshAllFrames();
  accept();
}

TCabinetToolForm::TCabinetToolForm(QWidget* parent) : QDialog(parent) {
  setObjectName("CabinetToolForm");
  setWindowTitle(ToQString("Schl\xFCssel und Schl\xFCsselschr\xE4nke"));
  auto* outer = new QVBoxLayout(this);
  Label1 = new QLabel(
      ToQString("Alle Schl\xFCssel einer Schlie\xDF" "anlage zu einem Schl\xFCsselschrank zuordnen."),
      this);
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  outer->addWidget(Label1);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(ToQString("Schlie\xDF" "anlage"), this), 0, 0);
  KsCombo = CodeCombo(this, "KsCombo");
  grid->addWidget(KsCombo, 0, 1);
  grid->addWidget(new QLabel(ToQString("Schl\xFCsselschrank"), this), 1, 0);
  CabCombo = CodeCombo(this, "CabCombo");
  grid->addWidget(CabCombo, 1, 1);
  grid->setColumnStretch(1, 1);
  outer->addLayout(grid);
  OnlyOrphansCheck =
      new QCheckBox(ToQString("nur Schl\xFCssel, die noch keinem Schrank angeh\xF6ren"), this);
  OnlyOrphansCheck->setObjectName("OnlyOrphansCheck");
  outer->addWidget(OnlyOrphansCheck);
  outer->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ChangeBtn = ToolButton(this, "Ausf\xFChren", "ChangeBtn");
  CloseBtn = ToolButton(this, "Schlie\xDF" "en", "CloseBtn");
  buttons->addWidget(ChangeBtn);
  buttons->addWidget(CloseBtn);
  outer->addLayout(buttons);
  resize(480, 230);
  connect(ChangeBtn, &QPushButton::clicked, this, [this] { ChangeBtnClick(); });
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
  TranslateForm(this);
}

void TCabinetToolForm::FillLists() {
  KsCombo->clear();
  FillLockingSystemCombo(KsCombo, true);
  KsCombo->setCurrentIndex(KsCombo->count() > 0 ? 0 : -1);
  CabCombo->clear();
  TItemList cabinets;
  // Without a session store the cabinet list stays empty, and the button is then refused by the
  // cabinet check.
  if (TMiniDB* db = SessionDB()) db->ListClassValid(icCabinet, cabinets);
  FillListFromItemList(CabCombo, cabinets, false, 0);
  CabCombo->setCurrentIndex(CabCombo->count() > 0 ? 0 : -1);
}

void TCabinetToolForm::ChangeBtnClick() {
  TMiniDB* db = SessionDB();
  if (!db || RightDenied(rtBuildings)) return;
  const TKeySystemCode code = ChosenCode(KsCombo);
  const int32_t cabinet = ChosenCode(CabCombo);
  // Without a cabinet every key would lose its cabinet links: refused before the question.
  if (cabinet <= 0) {
    UI().ShowMessage(TMsgKind::Error, CabinetToolText(4));
    return;
  }
  if (UI().Ask(TMsgKind::Confirmation, CabinetToolText(1), TAskButtons::YesCancel) != mrYes)
    return;
  int count = 0;
  {
    // The form is the host: its controls are disabled and its panel shown until the block ends.
    TRunProgress progress(this);
    count = AssignKeysToCabinet(*db, code, cabinet, OnlyOrphansCheck->isChecked(),
                                progress.Progress());
  }
  // On success the views are refreshed and the form closes with OK.
  if (!TellCabinetToolResult(count)) return;
  RefreshAllFrames();
  accept();
}

bool ExecuteKsTool() {
  if (RightDenied(rtBuildings)) return false;
  // The right is checked before the form is built, and the combos are filled before it runs modal.
  TKsToolForm form(DialogParent());
  form.FillSystems();
  return ExecModal(form) == QDialog::Accepted;
}

// Same order as ExecuteKsTool, with the cabinet form's two lists filled before it runs.
bool ExecuteCabinetTool() {
  if (RightDenied(rtBuildings)) return false;
  TCabinetToolForm form(DialogParent());
  form.FillLists();
  return ExecModal(form) == QDialog::Accepted;
}

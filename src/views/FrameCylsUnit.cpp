/*
 * Shows and edits cylinder records, books cylinders out as defective or lost, takes such bookings
 * back, and prints cylinder lists and receipts. BookCylinderRetirement and UndoCylinderRetirement
 * each change the holder lines of one cylinder under a single TStoreWrite, committing only when
 * every step worked. TDefectCylForm gathers action, date, count and remark, checks them with
 * CheckDefectInput and books them; ExecuteDefectCyl reuses one such dialog. TFrameCyls holds the
 * fields, three linking frames, a grid of holder entries and the popups. Its edit cycle runs
 * StartEdit, EnterEditMode and SaveBtnClick, writing fields and link changes together and the
 * pinning afterwards in the locksmith store.
 */
#include "views/FrameCylsUnit.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/CommandNames.h"
#include "app/LinkingFrameUnit.h"
#include "app/ListFillUnit.h"
#include "app/MainFormUnit.h"
#include "app/MouseEventsUnit.h"
#include "basic/BasicsUnit.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/SLUnit.h"
#include "basic/widgets/BasicsWinUnit.h"
#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "data/LockingRelations.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RemarkTextUnit.h"
#include "data/StockUnit.h"
#include "data/StoreWriteUnit.h"
#include "data/TransferUnit.h"
#include "data/UnitTR100.h"
#include "data/UserRights.h"
#include "output/PrintUnit.h"
#include "views/FrameDoorsUnit.h"
#include "views/PinningFormUnit.h"
#include "views/KeyBoxUnit.h"
#include "views/TitledPrintUnit.h"

namespace {

// Stored field keys read by ShowRecord and CylinderListLines and written by SaveBtnClick; renaming
// one leaves the data already stored under the old key unread.
constexpr const char* kPositionField = "pos";
constexpr const char* kTypeField = "ctyp";
constexpr const char* kFinishField = "ofl";
constexpr const char* kLockNumberField = "k603";
constexpr const char* kLockKindField = "k605";
constexpr const char* kPinningField = "cp";
constexpr uint32_t kInvalidField = 0xA0A0FF;  // light red: blocks the save
// A daughter of a split record links to her mother with this kind.
constexpr int kMotherLinkKind = 10;

// Right-aligned so captions line up against their fields in the grid.
QLabel* FieldLabel(QWidget* parent, const std::string& caption) {
  auto* label = new QLabel(ToQString(caption), parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

QLineEdit* FieldEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  return edit;
}

// RemarkToStored and RemarkToText are used as a pair, so a remark survives a trip through the
// memo.
std::string RemarkFromMemo(const QPlainTextEdit* memo) {
  return RemarkToStored(FromQString(memo->toPlainText()));
}

void MemoFromRemark(QPlainTextEdit* memo, const std::string& remark) {
  memo->setPlainText(ToQString(RemarkToText(remark)));
}

bool IsCylinder(const TMiniDB& db, int32_t id) {
  return id > 0 && db.HasRecord(id) && db.IsValid(id) && db.GetClass(id) == icCylinder;
}

// The line of the holding: same holder, receipt number and first date; -1 when gone.
int ExactHoldingLine(const std::vector<std::string>& lines, const THolderEntry& entry) {
  // The "=" makes the prefix end where the holder part ends, so a holder whose prefix is only the
  // start of another's does not match. The first line with the same receipt number and first date
  // wins.
  const std::string prefix = HolderLinePrefix({entry.Kind, entry.HolderId}) + "=";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].compare(0, prefix.size(), prefix) != 0) continue;
    const THolderFields fields = ParseHolderLine(HolderLineBody(lines[i]));
    if (fields[hfReceiptNo] == entry.ReceiptNo && fields[hfFirstDate] == entry.FirstDate)
      return static_cast<int>(i);
  }
  return -1;
}

// Only result and blocking are set; the receipt number stays empty.
TRetireOutcome Refused(TRetireResult result, const std::string& blocking = "") {
  TRetireOutcome outcome;
  outcome.result = result;
  outcome.blocking = blocking;
  return outcome;
}

}  // namespace

// =======================================================================================
// Texts

const TMLStringList* FrameCylsTexts() {
  // Built on the first call and kept; entries 20 and 21 serve the pinning failure and the vanished
  // holder entry.
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("FrameCyls", 0);
    t->Add255Obj("Dieser Zylinder wurde zwischenzeitlich gel\xF6scht#13#und kann nicht mehr "
                 "bearbeitet werden.",
                 1);
    t->Add255Obj("nur der angezeigte Zylinder", 2);
    t->Add255Obj("die in der Liste angezeigten Zylinder", 3);
    t->Add255Obj("Es gibt bereits einen Zylinder mit diesem Namen.", 4);
    t->Add255Obj("", 5);
    t->Add255Obj("Bitte schlie\xDF"
                 "en Sie zuvor die \xC4nderungen an der zugeh\xF6rigen T\xFCr ab.",
                 6);
    t->Add255Obj("Verbleib", 7);
    t->Add255Obj("Soll der markierte Eintrag entfernt werden?", 8);
    t->Add255Obj("Die Bestiftung ist eine Spezialfunktion f\xFCr Schl\xFCsseldienste.#13#Sie "
                 "muss bei Bedarf zun\xE4"
                 "chst in den Einstellungen aktiviert werden.",
                 9);
    t->Add255Obj("Folgende T\xFCren enthalten neben diesem Zylinder auch noch weitere Zylinder",
                 10);
    // Not in the original table: the next free numbers.
    t->Add255Obj("Die Bestiftung konnte nicht gespeichert werden.", 20);
    t->Add255Obj("Dieser Eintrag ist nicht mehr vorhanden.", 21);
    return t;
  }();
  return table;
}

std::string FrameCylsText(int number) { return GetMLText(FrameCylsTexts(), number); }

const TMLStringList* DefectCylTexts() {
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("DefectCylUnit", 0);
    t->Add255Obj("Bitte w\xE4hlen Sie eine Aktion.", 1);
    t->Add255Obj("W\xE4hlen Sie als Anzahl eine Zahl ab 1 aufw\xE4rts.", 2);
    return t;
  }();
  return table;
}

std::string DefectCylText(int number) { return GetMLText(DefectCylTexts(), number); }

// Both parts are trimmed before joining; SaveBtnClick checks name uniqueness on this combined
// text.
std::string CylinderListedName(const std::string& name, const std::string& name2) {
  return NameWithSecondName(Trim(name), Trim(name2));
}

// Each line has seven TAB fields: name, locking system, lock number, position, length, stock and
// remark. Ids that are not live cylinders are skipped.
std::vector<std::string> CylinderListLines(const TMiniDB& db, const std::vector<int32_t>& ids) {
  std::vector<std::string> lines;
  for (int32_t id : ids) {
    if (!IsCylinder(db, id)) continue;
    std::string name = db.GetDisplayName(id);
    // Records linked to a mother get a marker before their name.
    if (db.ReadFirstLink(id, kMotherLinkKind) != 0) name = " \xBB " + name;
    const std::string total = GetTotalText(db, id);
    const std::string stock =
        total.empty() ? std::string()
                      : std::to_string(GetAvailableCount(db, id, false)) + " von " + total;
    lines.push_back(name + "\t" + ItemKeySystemName(db, id) + "\t" +
                    db.ReadLineField(id, kLockNumberField) + "\t" +
                    db.ReadLineField(id, kPositionField) + "\t" + db.ReadLineField(id, fkLength) +
                    "\t" + stock + "\t" + ItemRemarkLine(db, id));
  }
  return lines;
}

// =======================================================================================
// Retiring

TRetireOutcome BookCylinderRetirement(TMiniDB& db, int32_t cylinder, TOwnerKind kind, int32_t count,
                                      TPackedDate date, const std::string& remark) {
  // First a lookup without creating, and only then with creating, so an existing settings record
  // is reused.
  int32_t settings = db.FindOrCreateSingleton(false);
  if (settings == 0) settings = db.FindOrCreateSingleton(true);
  if (settings == 0) return Refused(TRetireResult::NoReceiptNo);
  // The settings record joins the write because the receipt number is counted up on it.
  TStoreWrite write(db, {cylinder, settings});
  if (!write.Ok())
    return Refused(TRetireResult::Blocked, write.Blocking().empty() ? "*" : write.Blocking());
  // Checked after the write is granted, so a cylinder deleted meanwhile is noticed.
  if (!IsCylinder(db, cylinder)) return Refused(TRetireResult::Gone);
  // Counted up in memory: taken back with the booking unless both are saved.
  const std::string number = CountUpFormSeqNo(db, settings);
  if (number.empty()) return Refused(TRetireResult::NoReceiptNo);
  THolderBooking booking;
  // Holder id 0: the booking names only the kind, defective or lost.
  booking.owner = {kind, 0};
  booking.delta = count;
  booking.date = date;
  booking.remark = CleanHolderFieldText(remark);
  booking.receiptNo = number;
  if (!BookHolderChange(db, cylinder, booking)) return Refused(TRetireResult::NotSaved);
  if (!write.Commit()) return Refused(TRetireResult::NotSaved);
  // The receipt number is returned for the receipt print.
  TRetireOutcome outcome;
  outcome.result = TRetireResult::Booked;
  outcome.receiptNo = number;
  return outcome;
}

TRetireOutcome UndoCylinderRetirement(TMiniDB& db, int32_t cylinder, const THolderEntry& entry) {
  // Only the cylinder is written; the receipt number is not counted down.
  TStoreWrite write(db, {cylinder});
  if (!write.Ok())
    return Refused(TRetireResult::Blocked, write.Blocking().empty() ? "*" : write.Blocking());
  if (!IsCylinder(db, cylinder)) return Refused(TRetireResult::Gone);
  const std::vector<std::string> lines = SplitHolderLines(db.GetField(cylinder, fkHolders));
  // The entry is matched again against the stored lines, so a line changed or removed since the
  // grid was filled is refused.
  const int index = ExactHoldingLine(lines, entry);
  if (index < 0) return Refused(TRetireResult::HoldingGone);
  // The pieces of that line as stored now; the receipt number selects exactly it.
  int32_t count = 0;
  // An unreadable or zero count means nothing is left to take back.
  if (!TryStrToInt(ParseHolderLine(HolderLineBody(lines[index]))[hfCount], count) || count == 0)
    return Refused(TRetireResult::HoldingGone);
  // Another line with the same receipt number would be found first; then the booking could hit the
  // wrong line, so it is refused.
  if (!entry.ReceiptNo.empty() &&
      FindHolderLine(lines, HolderLinePrefix({entry.Kind, entry.HolderId}), "", entry.ReceiptNo) !=
          index)
    return Refused(TRetireResult::HoldingGone);
  THolderBooking booking;
  booking.find = true;
  booking.owner = {entry.Kind, entry.HolderId};
  // Books the stored count back negatively, so the line's count reaches zero.
  booking.delta = -count;
  booking.date = StrToPackedDate(entry.FirstDate);
  booking.receiptNo = entry.ReceiptNo;
  booking.identifier = entry.Identifier;
  booking.signatureRef = entry.SignatureRef;
  if (entry.ReceiptNo.empty()) {
    // Without a number the first date selects: only when no earlier line shares it.
    const std::string prefix = HolderLinePrefix({entry.Kind, entry.HolderId});
    if (FindHolderLine(lines, prefix, entry.FirstDate, "") != index)
      return Refused(TRetireResult::HoldingGone);
  }
  if (!BookHolderChange(db, cylinder, booking)) return Refused(TRetireResult::NotSaved);
  // The booking must remove exactly one line; example: 4 lines before must leave 3. Otherwise
  // nothing is committed.
  if (SplitHolderLines(db.GetField(cylinder, fkHolders)).size() + 1 != lines.size())
    return Refused(TRetireResult::NotSaved);  // not committed: taken back
  if (!write.Commit()) return Refused(TRetireResult::NotSaved);
  TRetireOutcome outcome;
  outcome.result = TRetireResult::Booked;
  outcome.receiptNo = entry.ReceiptNo;
  return outcome;
}

// Returns 0 when valid, 1 when no action is chosen (index -1 included), 2 when the count is below
// 1 or no number, and 80 for an unreadable date; SaveBtnClick maps these to messages. Example:
// count " 3 " gives 3, "0" and "abc" give 2.
int CheckDefectInput(const TDefectInput& input, TDefectChecked& checked) {
  if (input.action != 0 && input.action != 1) return 1;
  checked.kind = input.action == 0 ? okDefective : okLost;
  int32_t count = 0;
  if (!TryStrToInt(Trim(input.count), count)) count = 0;
  if (count < 1) return 2;
  checked.count = count;
  checked.date = StrToTypedDate(Trim(input.date));
  if (checked.date == 0) return 80;
  checked.remark = Trim(input.remark);
  return 0;
}

namespace {

void TellRetireRefused(TMiniDB& db, const TRetireOutcome& outcome) {
  switch (outcome.result) {
    case TRetireResult::Booked: break;
    case TRetireResult::Blocked:
      // "*" marks a blocked write that names no blocker, so only the general lock message can be
      // shown.
      if (outcome.blocking == "*")
        ShowLockFailed();
      else
        db.ShowLockedMessage(outcome.blocking, true);
      break;
    case TRetireResult::NoReceiptNo: ShowError(TransferText(txNoReceiptNo)); break;
    case TRetireResult::Gone: ShowError(FrameCylsText(1)); break;
    case TRetireResult::HoldingGone: ShowError(FrameCylsText(21)); break;
    case TRetireResult::NotSaved: ShowError(TransferText(txSaveFailed)); break;
  }
}

// Prints the cylinder receipt; the print-form question first (cancel: nothing printed).
void PrintRetirementReceipt(TMiniDB& db, int event, int32_t cylinder, const std::string& count,
                            const std::string& receiptNo, const std::string& remark,
                            TPackedDate date) {
  // Nothing is printed when this choice is cancelled.
  const TPrintSelection chosen = PrintFormSelect(CoreText(4));
  if (!chosen) return;
  TCylinderReceipt receipt;
  receipt.event = event;
  receipt.cylinder = cylinder;
  receipt.seqNumber = receiptNo;
  receipt.notes = remark;
  receipt.user = CurrentUserDisplayName();
  receipt.date = PackedDateToStr(date);
  receipt.cylinderCount = count;
  PrintCylinderReceipt(receipt, &db);
}

}  // namespace

// Builds the retire dialog: action, a date with one-day up and down buttons, count, remark and a
// receipt tick. Cancel only rejects, so nothing is booked.
TDefectCylForm::TDefectCylForm(QWidget* parent) : QDialog(parent) {
  setObjectName("DefectCylForm");
  setWindowTitle(ToQString("Zylinder ausmustern"));
  auto* grid = new QGridLayout(this);
  CylNameLabel = new QLabel(this);
  CylNameLabel->setObjectName("CylNameLabel");
  ActionCombo = new QComboBox(this);
  ActionCombo->setObjectName("ActionCombo");
  ActionCombo->addItem(ToQString("Defekt/Vernichtung"));
  ActionCombo->addItem(ToQString("Verlust"));
  DateEd = FieldEdit(this, "DateEd");
  DateUp = new QToolButton(this);
  DateUp->setArrowType(Qt::UpArrow);
  DateDown = new QToolButton(this);
  DateDown->setArrowType(Qt::DownArrow);
  CntEd = FieldEdit(this, "CntEd");
  RemEd = FieldEdit(this, "RemEd");
  PrintCheck = new QCheckBox(ToQString("Beleg drucken"), this);
  PrintCheck->setObjectName("PrintCheck");
  SaveBtn = new QPushButton(ToQString("\xDC"
                                      "bernehmen"),
                            this);
  CancelBtn = new QPushButton(ToQString("Abbrechen"), this);
  grid->addWidget(CylNameLabel, 0, 0, 1, 4);
  grid->addWidget(FieldLabel(this, "Aktion:"), 1, 0);
  grid->addWidget(ActionCombo, 1, 1, 1, 3);
  grid->addWidget(FieldLabel(this, "Datum:"), 2, 0);
  grid->addWidget(DateEd, 2, 1);
  grid->addWidget(DateUp, 2, 2);
  grid->addWidget(DateDown, 2, 3);
  grid->addWidget(FieldLabel(this, "Anzahl:"), 3, 0);
  grid->addWidget(CntEd, 3, 1);
  grid->addWidget(FieldLabel(this, "Bemerkung:"), 4, 0);
  grid->addWidget(RemEd, 4, 1, 1, 3);
  grid->addWidget(PrintCheck, 5, 1, 1, 3);
  grid->addWidget(SaveBtn, 6, 1);
  grid->addWidget(CancelBtn, 6, 2, 1, 2);
  connect(DateUp, &QToolButton::clicked, this, [this] { DateUpDownClick(true); });
  connect(DateDown, &QToolButton::clicked, this, [this] { DateUpDownClick(false); });
  connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
  TranslateForm(this);
}

// Text after the first blank is cut off before parsing. An unreadable or empty date starts from
// today, so the first click gives tomorrow or yesterday.
void TDefectCylForm::DateUpDownClick(bool up) {
  std::string text = Trim(FromQString(DateEd->text()));
  const size_t blank = text.find(' ');
  if (blank != std::string::npos) text.resize(blank);
  TPackedDate date = StrToTypedDate(text);
  if (date == 0) date = TodayPacked();
  DateEd->setText(ToQString(PackedDateToStr(up ? NextDay(date) : PrevDay(date))));
}

// The dialog stays open on any refusal, so the input can be corrected.
void TDefectCylForm::SaveBtnClick() {
  TMiniDB* db = GlueDB();
  if (!db) return;
  TDefectInput input;
  input.action = ActionCombo->currentIndex();
  input.count = FromQString(CntEd->text());
  input.date = FromQString(DateEd->text());
  input.remark = FromQString(RemEd->text());
  TDefectChecked checked;
  switch (CheckDefectInput(input, checked)) {
    case 0: break;
    case 1: ShowInfo(DefectCylText(1)); return;
    case 2: ShowError(DefectCylText(2)); return;
    default: ShowError(CoreText(80)); return;
  }
  const TRetireOutcome outcome = BookCylinderRetirement(
      *db, CylinderId, checked.kind, checked.count, checked.date, checked.remark);
  if (outcome.result != TRetireResult::Booked) {
    TellRetireRefused(*db, outcome);
    return;
  }
  // Event code 4 is defective and 5 is lost, the same codes PrintReceipt1Click accepts.
  if (PrintCheck->isChecked())
    PrintRetirementReceipt(*db, checked.kind == okDefective ? 4 : 5, CylinderId,
                           std::to_string(checked.count), outcome.receiptNo, checked.remark,
                           checked.date);
  accept();
}

// One dialog, made on the first call and kept. Each call resets it: count 1, today's date, empty
// remark and no action, so an action must be chosen. True only when the booking was made.
bool ExecuteDefectCyl(int32_t cylinder) {
  TMiniDB* db = GlueDB();
  if (!db || !IsCylinder(*db, cylinder)) return false;
  static TDefectCylForm* form = nullptr;
  if (!form) form = new TDefectCylForm(nullptr);
  form->CylinderId = cylinder;
  form->CylNameLabel->setText(ToQString(db->GetDisplayName(cylinder)));
  form->CntEd->setText(QStringLiteral("1"));
  form->ActionCombo->setCurrentIndex(-1);
  form->DateEd->setText(ToQString(PackedDateToStr(TodayPacked())));
  form->RemEd->clear();
  form->CntEd->setFocus();
  return ExecModal(*form) == QDialog::Accepted;
}

// =======================================================================================
// The view

TFrameCyls::TFrameCyls(QWidget* owner) : TFrameMother(owner, icCylinder, rtBuildings) {
  // Builds the fields panel, link tabs, owners grid and popups, then the callbacks. It loads the
  // user's stored list mode, translates, sets captions and layout, and ends in view mode with
  // nothing shown.
  setObjectName("FrameCyls");
  ListingFrame->CaptionLabel->setText(ToQString("Zylinder-Liste"));
  ListingFrame->SeekCombo->show();
  ListingFrame->FrameResize();

  QWidget* panel = EdPanel->widget();
  auto* outer = new QVBoxLayout(panel);
  outer->setContentsMargins(8, 8, 8, 8);
  outer->setSpacing(6);
  auto* fields = new QGridLayout;
  fields->setHorizontalSpacing(6);
  fields->setVerticalSpacing(4);
  NameEd = FieldEdit(panel, "NameEd");
  Name2Ed = FieldEdit(panel, "Name2Ed");
  KeysystemCombo = new QComboBox(panel);
  KeysystemCombo->setObjectName("KeysystemCombo");
  PosEd = FieldEdit(panel, "PosEd");
  CylLenEd = FieldEdit(panel, "CylLenEd");
  CylTypeEd = FieldEdit(panel, "CylTypeEd");
  OFlEd = FieldEdit(panel, "OFlEd");
  LockNrEd = FieldEdit(panel, "LockNrEd");
  LockTypCombo = new QComboBox(panel);
  LockTypCombo->setObjectName("LockTypCombo");
  CountEd = FieldEdit(panel, "CountEd");
  TotalEd = FieldEdit(panel, "TotalEd");
  RemMemo = new QPlainTextEdit(panel);
  RemMemo->setObjectName("RemMemo");
  RemMemo->setFixedHeight(54);
  LockLabel = FieldLabel(panel, "Schlie\xDF"
                                "ung:");
  LenLabel = FieldLabel(panel, "L\xE4nge:");
  LenLabel->setToolTip(ToQString("Zylinderl\xE4nge A / B"));
  PinsLabel = FieldLabel(panel, "Bestiftung:");
  PinsLabel->setObjectName("PinsLabel");
  PinsLabel->setToolTip(ToQString("Zylinderf\xFCllung"));
  PinsFrame = new TPinningFrame(panel);
  auto* colorLabel = FieldLabel(panel, "F\xE4rbung:");
  colorLabel->setToolTip(ToQString("Oberfl\xE4"
                                   "che"));
  auto* kindLabel = FieldLabel(panel, "Art:");
  kindLabel->setToolTip(ToQString("Schlie\xDF"
                                  "art"));
  auto* countLabel = FieldLabel(panel, "Anzahl:");
  countLabel->setToolTip(ToQString("Bestand / Gesamtmenge"));
  int row = 0;
  fields->addWidget(FieldLabel(panel, "Zylinder:"), row, 0);
  fields->addWidget(NameEd, row, 1);
  fields->addWidget(Name2Ed, row++, 2, 1, 2);
  fields->addWidget(FieldLabel(panel, "Schlie\xDF"
                                      "anlage:"),
                    row, 0);
  fields->addWidget(KeysystemCombo, row, 1);
  fields->addWidget(FieldLabel(panel, "Position:"), row, 2);
  fields->addWidget(PosEd, row++, 3);
  fields->addWidget(LenLabel, row, 0);
  fields->addWidget(CylLenEd, row, 1);
  fields->addWidget(FieldLabel(panel, "Typ:"), row, 2);
  fields->addWidget(CylTypeEd, row++, 3);
  fields->addWidget(LockLabel, row, 0);
  fields->addWidget(LockNrEd, row, 1);
  fields->addWidget(kindLabel, row, 2);
  fields->addWidget(LockTypCombo, row++, 3);
  fields->addWidget(colorLabel, row, 0);
  fields->addWidget(OFlEd, row++, 1);
  fields->addWidget(countLabel, row, 0);
  {
    auto* stock = new QHBoxLayout;
    stock->addWidget(CountEd);
    stock->addWidget(new QLabel(ToQString(" verf\xFC"
                                          "gbar     von insgesamt"),
                                panel));
    stock->addWidget(TotalEd);
    stock->addWidget(new QLabel(ToQString("St\xFC"
                                          "ck"),
                                panel));
    fields->addLayout(stock, row++, 1, 1, 3);
  }
  fields->addWidget(PinsLabel, row, 0, Qt::AlignRight | Qt::AlignTop);
  fields->addWidget(PinsFrame, row++, 1, 1, 3);
  fields->addWidget(FieldLabel(panel, "Bemerkung:"), row, 0, Qt::AlignRight | Qt::AlignTop);
  fields->addWidget(RemMemo, row++, 1, 1, 3);
  fields->setColumnStretch(1, 1);
  fields->setColumnStretch(3, 1);
  outer->addLayout(fields);

  LinkPageControl = new QTabWidget(panel);
  LinkPageControl->setObjectName("LinkPageControl");
  // Every link frame gets its edit button wired to LinkFrameEdBtnClick with the frame itself.
  auto linkFrame = [this](uint8_t type, const char* name, const std::string& title) {
    TLinkingFrame* frame = NewLinkingFrame(nullptr, type, title, name);
    connect(frame->EdBtn, &QPushButton::clicked, this,
            [this, frame] { LinkFrameEdBtnClick(frame); });
    return frame;
  };
  LinkDoorsFrame = linkFrame(icDoor, "LinkDoorsFrame", "ist in T\xFCren ...");
  LinkDoorsFrame->ShowHouseFilter = true;
  LinkGroupsFrame = linkFrame(icGroup, "LinkGroupsFrame", "geh\xF6rt zur Gruppe");
  LinkGroupsFrame->Goto1->setText(ToQString("zur Gruppe wechseln"));
  LinkKeysFrame =
      linkFrame(icKey, "LinkKeysFrame", "wird geschlossen von Gruppen und folgenden Schl\xFCsseln");
  LinkPageControl->addTab(LinkDoorsFrame, ToQString("T\xFCren"));
  LinkPageControl->addTab(LinkGroupsFrame, ToQString("Schlie\xDFgruppen"));
  LinkPageControl->addTab(LinkKeysFrame, ToQString(ClassCaption(icKey, true)));
  LinkPageControl->setCurrentIndex(0);
  outer->addWidget(LinkPageControl, 2);

  OwnersGrid = new QTableWidget(panel);
  OwnersGrid->setObjectName("OwnersGrid");
  OwnersGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  OwnersGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  OwnersGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  OwnersGrid->verticalHeader()->hide();
  OwnersGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  OwnersGrid->setMinimumHeight(70);
  outer->addWidget(OwnersGrid, 1);
  OwnersPopup = new QMenu(this);
  defectCyls1 = OwnersPopup->addAction(ToQString("Zylinder ausmustern ..."));
  PrintReceipt1 = OwnersPopup->addAction(ToQString("Beleg drucken"));
  NotDamaged1 = OwnersPopup->addAction(ToQString("Defekt/Verlust widerrufen"));

  ViewCylKS1 = ListPopup->addAction(ToQString("Ansicht: Zylinder und Schlie\xDF"
                                              "anlage"));
  ViewCylLock1 = ListPopup->addAction(ToQString("Ansicht: Zylinder und Schlie\xDF"
                                                "ung"));
  Count1 = ListPopup->addAction(ToQString("Z\xE4hlung"));
  ViewCylKS1->setCheckable(true);
  ViewCylLock1->setCheckable(true);
  PrintList1->setVisible(true);

  PrintLines = [](const std::string& title, const std::vector<std::string>& lines) {
    return PrintTitledLines(title, lines);
  };
  // Callbacks held as members, so the pinning dialog, the locksmith check and the stock list are
  // called only through them.
  EditPinning = [](int32_t cylinder, const std::string& text, std::string& result) {
    return ExecutePinning(cylinder, text, result);
  };
  LocksmithOn = [] { return LocksmithStore().IsOpen(); };
  OpenStockList = [](int32_t system, const std::string& search) {
    ShowStockList(icCylinder, system, 0, "", search);
    return SelectFromStockList();
  };

  connect(NewBtn, &QToolButton::clicked, this, [this] { NewBtnClick(); });
  connect(SaveBtn, &QToolButton::clicked, this, [this] { SaveBtnClick(); });
  // Marks the field while typing: an empty total is never invalid; any other entry is invalid when
  // ParseTotalEntry rejects it. Only during an edit.
  connect(TotalEd, &QLineEdit::textEdited, this, [this](const QString& text) {
    int32_t total = 0;
    const std::string entry = Trim(FromQString(text));
    if (Editing) MarkTotalInvalid(!entry.empty() && !ParseTotalEntry(entry, total));
  });
  // Retiring needs a shown cylinder; printing a receipt and taking back need a selected holder
  // row.
  connect(OwnersGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    defectCyls1->setEnabled(CurrentId != 0);
    PrintReceipt1->setEnabled(SelectedHolding() >= 0);
    NotDamaged1->setEnabled(SelectedHolding() >= 0);
    OwnersPopup->popup(OwnersGrid->viewport()->mapToGlobal(at));
  });
  connect(defectCyls1, &QAction::triggered, this, [this] { defectCyls1Click(); });
  connect(PrintReceipt1, &QAction::triggered, this, [this] { PrintReceipt1Click(); });
  connect(NotDamaged1, &QAction::triggered, this, [this] { NotDamaged1Click(); });
  connect(ViewCylKS1, &QAction::triggered, this, [this] { ShowCylName(0, true, true); });
  connect(ViewCylLock1, &QAction::triggered, this, [this] { ShowCylName(1, true, true); });
  connect(Count1, &QAction::triggered, this, [this] { Count1Click(); });
  // The count in the menu entry is refreshed each time the list popup opens.
  connect(ListPopup, &QMenu::aboutToShow, this, [this] {
    Count1->setText(ToQString(CoreTextFmt(102, std::to_string(ListingFrame->Count()))));
  });
  // These labels act as buttons; eventFilter turns their mouse release into the click handlers.
  for (QLabel* label : {PinsLabel, LockLabel, LenLabel}) {
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(this);
  }
  PinsFrame->OnHeightChanged = [panel] { panel->adjustSize(); };
  for (QWidget* field : std::initializer_list<QWidget*>{NameEd, Name2Ed, PosEd, CylLenEd, CylTypeEd,
                                                        OFlEd, LockNrEd, TotalEd, RemMemo})
    field->installEventFilter(this);

  {
    // The list mode is stored per user in "CylName": text starting with '1' selects mode 1,
    // anything else mode 0. It is not stored back or refreshed while the view is built.
    std::string mode;
    if (TMiniDB* db = GlueDB())
      if (Session().CurrentUserId > 0) mode = db->ReadLineField(Session().CurrentUserId, "CylName");
    ShowCylName(!mode.empty() && mode[0] == '1' ? 1 : 0, false, false);
  }
  TranslateForm(this);
  UpdateCaptions();
  InitLayout();
  ClearDisplay();
}

TFrameCyls::~TFrameCyls() = default;

void TFrameCyls::InitLayout() { TFrameMother::InitLayout(); }

void TFrameCyls::UpdateCaptions() {
  OwnersGrid->setColumnCount(4);
  OwnersGrid->setHorizontalHeaderLabels(
      {ToQString(FrameCylsText(7)), ToQString(MLTranslate("Anzahl")),
       ToQString(MLTranslate("Datum")), ToQString(MLTranslate("Bemerkung"))});
  const QFontMetrics fm(OwnersGrid->font());
  OwnersGrid->setColumnWidth(0, 170);
  // The count and date columns are sized to their caption or a sample date plus one character and
  // 8 pixels.
  OwnersGrid->setColumnWidth(1, fm.horizontalAdvance(ToQString(MLTranslate("Anzahl") + "X")) + 8);
  OwnersGrid->setColumnWidth(2, fm.horizontalAdvance(QStringLiteral("2003-99-99X")) + 8);
  OwnersGrid->setColumnWidth(3, 200);
  // The keys tab caption is marked while any key is linked.
  LinkPageControl->setTabText(
      2, ToQString(MarkedCaption(ClassCaption(icKey, true), LinkKeysFrame->LinkedIds.Count() > 0)));
}

// Modes other than 0 and 1 are ignored. The mode is stored on the user record only for a logged-in
// user outside read-only mode and when the write is granted; a refused write is silent.
void TFrameCyls::ShowCylName(int mode, bool store, bool refresh) {
  if (mode != 0 && mode != 1) return;
  ViewCylKS1->setChecked(mode == 0);
  ViewCylLock1->setChecked(mode == 1);
  ListingFrame->ListOption = static_cast<uint8_t>(mode);
  TMiniDB* db = GlueDB();
  if (!db) return;
  if (store) {
    const int32_t user = Session().CurrentUserId;
    if (user > 0 && !MandantState().ReadOnlyMode) {
      TStoreWrite write(*db, {user});
      if (write.Ok() && db->GetClass(user) == icUser) {
        db->SetField(user, "CylName", std::to_string(mode));
        write.Commit();
      }
    }
  }
  if (refresh) {
    RefreshAllFrames();
    if (PageOfView(&GlueView()) < 0) ListingFrame->Refresh();
  }
}

bool TFrameCyls::eventFilter(QObject* watched, QEvent* event) {
  // The release is consumed so the label does nothing else; the length label opens the stock list
  // with the length in the search.
  if (watched == PinsLabel && event->type() == QEvent::MouseButtonRelease) {
    PinsLabelClick();
    return true;
  }
  if ((watched == LockLabel || watched == LenLabel) &&
      event->type() == QEvent::MouseButtonRelease) {
    LockLabelClick(watched == LenLabel);
    return true;
  }
  return TFrameMother::eventFilter(watched, event);
}

void TFrameCyls::SetFieldsEditable(bool editable) {
  for (QWidget* field : std::initializer_list<QWidget*>{NameEd, Name2Ed, PosEd, CylLenEd, CylTypeEd,
                                                        OFlEd, LockNrEd, TotalEd, RemMemo})
    ApplyControlLook(field, editable ? TControlLook::Editable : TControlLook::ReadOnly);
  // Always disabled: the available count comes from the bookings, not from input.
  ApplyControlLook(CountEd, TControlLook::Disabled);
  for (QWidget* combo : std::initializer_list<QWidget*>{KeysystemCombo, LockTypCombo})
    ApplyControlLook(combo, editable ? TControlLook::Editable : TControlLook::Disabled);
}

void TFrameCyls::MarkTotalInvalid(bool invalid) {
  // The red base is set in all three colour groups, so it shows whether the field has focus or
  // not. Clearing only restores the edit look during an edit; in view mode SetFieldsEditable sets
  // the look.
  if (invalid) {
    QPalette palette = TotalEd->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      palette.setColor(group, QPalette::Base, ColorFromBgr(kInvalidField));
    TotalEd->setPalette(palette);
  } else if (Editing) {
    ApplyControlLook(TotalEd, TControlLook::Editable);
  }
}

// Print is offered also with no record shown as long as the list has rows, since the whole list
// can be printed. The link frames hide their check lists.
void TFrameCyls::ShowViewMode() {
  Editing = false;
  EditState = 0;
  ListingFrame->setEnabled(true);
  const bool shown = CurrentId != 0;
  NewBtn->show();
  EdBtn->setVisible(shown);
  KillBtn->setVisible(shown);
  PrintBtn->setVisible(shown || ListingFrame->Count() > 0);
  SaveBtn->hide();
  CancelBtn->hide();
  ArrangeButtons(ButtonLayout);
  SetFieldsEditable(false);
  for (TLinkingFrame* frame : {LinkDoorsFrame, LinkGroupsFrame, LinkKeysFrame})
    frame->ShowList(false);
}

// Drops the unsaved pinning text as well.
void TFrameCyls::DiscardEdit() {
  ShowViewMode();
  PinningText.clear();
}

void TFrameCyls::EnterEditMode() {
  Editing = true;
  if (EditState == 0) EditState = 1;
  ListingFrame->setEnabled(false);
  for (QWidget* b : std::initializer_list<QWidget*>{NewBtn, EdBtn, KillBtn, PrintBtn}) b->hide();
  SaveBtn->show();
  CancelBtn->show();
  ArrangeButtons(ButtonLayout);
  SetFieldsEditable(true);
  KeysystemCombo->setEnabled(true);
  for (TLinkingFrame* frame : {LinkDoorsFrame, LinkGroupsFrame, LinkKeysFrame})
    frame->ShowList(true);
}

// The fixed codes come first. A stored value not among them is appended and selected, so saving
// keeps it. Example: stored "X" becomes a sixth entry.
void TFrameCyls::FillLockTypCombo(const std::string& stored) {
  LockTypCombo->clear();
  for (const char* kind : {"", "E", "I", "M", "Z"}) LockTypCombo->addItem(ToQString(kind));
  // Codes stored as they are, in every language.
  SetNoTranslate(LockTypCombo);
  int index = LockTypCombo->findText(ToQString(stored));
  if (index < 0) {
    LockTypCombo->addItem(ToQString(stored));
    index = LockTypCombo->count() - 1;
  }
  LockTypCombo->setCurrentIndex(index);
}

void TFrameCyls::ClearDisplay() {
  CurrentId = 0;
  ListingFrame->ClearSelection();
  for (QLineEdit* edit :
       {NameEd, Name2Ed, PosEd, CylLenEd, CylTypeEd, OFlEd, LockNrEd, CountEd, TotalEd})
    edit->clear();
  RemMemo->clear();
  FillLockingSystemCombo(KeysystemCombo, true);
  // The system the list is filtered by, else none.
  SelectComboObject(KeysystemCombo, GetComboObjectId(ListingFrame->SysCombo, 0));
  if (KeysystemCombo->currentIndex() < 0) SelectComboObject(KeysystemCombo, ksNone);
  FillLockTypCombo("");
  PinningText.clear();
  PinsFrame->ShowPinning(0, "");
  Holdings.clear();
  FillOwnersGrid();
  for (TLinkingFrame* frame : {LinkDoorsFrame, LinkGroupsFrame, LinkKeysFrame}) frame->Clear();
  ShowViewMode();
}

// Each cell stores the index of its entry in Holdings, which SelectedHolding reads back. Without a
// database the holder column stays empty.
void TFrameCyls::FillOwnersGrid() {
  TMiniDB* db = GlueDB();
  OwnersGrid->setRowCount(static_cast<int>(Holdings.size()));
  for (size_t i = 0; i < Holdings.size(); ++i) {
    const THolderEntry& e = Holdings[i];
    const std::string cells[] = {db ? HolderRefText(*db, {e.Kind, e.HolderId}) : std::string(),
                                 e.Count, IsoDateToLocalStr(e.FirstDate), e.Remark};
    for (int column = 0; column < 4; ++column) {
      auto* item = new QTableWidgetItem(ToQString(cells[column]));
      item->setData(Qt::UserRole, static_cast<int>(i));
      OwnersGrid->setItem(static_cast<int>(i), column, item);
    }
  }
}

// Gives -1 without a current row or selection, or when the stored index no longer fits Holdings,
// for example after a reload with fewer entries.
int TFrameCyls::SelectedHolding() const {
  const int row = OwnersGrid->currentRow();
  if (row < 0 || OwnersGrid->selectedItems().isEmpty()) return -1;
  QTableWidgetItem* item = OwnersGrid->item(row, 0);
  const int index = item ? item->data(Qt::UserRole).toInt() : -1;
  return index >= 0 && index < static_cast<int>(Holdings.size()) ? index : -1;
}

void TFrameCyls::ShowRecord(int32_t id) {
  TMiniDB* db = GlueDB();
  if (!db || id <= 0) return;
  if (!IsCylinder(*db, id)) {
    if (CurrentId == id) ClearDisplay();
    return;
  }
  // A cylinder with an empty name is not shown; the display stays as it was.
  if (db->ReadName(id).empty()) return;
  ListingFrame->SelectId(id);
  CurrentId = id;
  ShowViewMode();
  NameEd->setText(ToQString(db->ReadName(id)));
  Name2Ed->setText(ToQString(db->ReadLineField(id, fkSecondName)));
  FillLockingSystemCombo(KeysystemCombo, true);
  const int32_t system = db->ReadKeySystem(id);
  SelectComboObject(KeysystemCombo, system);
  if (KeysystemCombo->currentIndex() < 0) SelectComboObject(KeysystemCombo, ksNone);
  PosEd->setText(ToQString(db->ReadLineField(id, kPositionField)));
  CylLenEd->setText(ToQString(db->ReadLineField(id, fkLength)));
  CylTypeEd->setText(ToQString(db->ReadLineField(id, kTypeField)));
  OFlEd->setText(ToQString(db->ReadLineField(id, kFinishField)));
  LockNrEd->setText(ToQString(db->ReadLineField(id, kLockNumberField)));
  FillLockTypCombo(db->ReadLineField(id, kLockKindField));
  PinsFrame->ShowPinning(id, LocksmithField(*db, id, kPinningField));
  const std::string total = GetTotalText(*db, id);
  TotalEd->setText(ToQString(total));
  CountEd->setText(total.empty() ? QString() : QString::number(GetAvailableCount(*db, id, false)));
  MemoFromRemark(RemMemo, db->ReadLineField(id, fkRemark));
  // The doors frame gets system 0, while groups and keys get the cylinder's locking system.
  for (TLinkingFrame* frame : {LinkDoorsFrame, LinkGroupsFrame, LinkKeysFrame}) {
    frame->SetOwner(id, frame == LinkDoorsFrame ? 0 : system);
    frame->LoadLinks();
    frame->ShowList(false);
    frame->FillHouseCombo();
  }
  Holdings = LoadHolderRecs(*db, id, false);
  FillOwnersGrid();
  UpdateCaptions();
}

void TFrameCyls::RefreshView() {
  TFrameMother::RefreshView();
  if (!Editing && CurrentId == 0) ShowViewMode();
}

// Refused while the doors view edits a door that holds this cylinder; that door's edit must end
// first.
bool TFrameCyls::CanEdit() {
  TMiniDB* db = GlueDB();
  if (!db || CurrentId == 0 || RightDenied(rtBuildings)) return false;
  // The door edited in the doors view decides about its cylinders: this one waits.
  if (IView* doors = ViewOf(pgDoors)) {
    if (doors->Editing() && doors->CurrentItemId() != 0) {
      const std::vector<int32_t> cylinders = CylindersOfDoor(*db, doors->CurrentItemId());
      if (std::find(cylinders.begin(), cylinders.end(), CurrentId) != cylinders.end()) {
        ShowInfo(FrameCylsText(6));
        return false;
      }
    }
  }
  return true;
}

// The pinning is read from the locksmith store only after the lock, so the edit starts from the
// stored state.
bool TFrameCyls::StartEdit() {
  TMiniDB* db = GlueDB();
  if (!db || CurrentId == 0 || Editing || !CanEdit()) return false;
  if (!LockCurrentForEdit(FrameCylsText(1))) return false;
  ShowRecord(CurrentId);
  PinningText = LocksmithField(*db, CurrentId, kPinningField);
  EditState = 1;
  EnterEditMode();
  FocusControlIfPossible(NameEd);
  return true;
}

void TFrameCyls::NewBtnClick() {
  TMiniDB* db = GlueDB();
  // RightIndex is the right handed to the base constructor, here rtBuildings.
  if (!db || Editing || RightDenied(RightIndex)) return;
  ClearDisplay();
  ListingFrame->ClearSelection();
  ReloadAndRefresh();
  EditState = 2;
  EnterEditMode();
  // A new cylinder starts without pinning: nothing of the one shown before rides along.
  PinningText.clear();
  PinsFrame->ShowPinning(0, "");
  FillLockingSystemCombo(KeysystemCombo, true);
  // Preselects the system of the last new cylinder saved in this view.
  if (lastSystem_ != 0) SelectComboObject(KeysystemCombo, lastSystem_);
  const int32_t system = GetComboObjectId(KeysystemCombo, 0);
  for (TLinkingFrame* frame : {LinkDoorsFrame, LinkGroupsFrame, LinkKeysFrame}) {
    frame->SetOwner(0, frame == LinkDoorsFrame ? 0 : system);
    frame->FillHouseCombo();
    frame->HouseCombo->setCurrentIndex(-1);
    frame->ShowList(true);
  }
  FocusControlIfPossible(NameEd);
}

// Only during an edit. The system combo is locked, so the system handed to the frames cannot
// change while a check list is open.
void TFrameCyls::LinkFrameEdBtnClick(TLinkingFrame* frame) {
  if (!Editing) return;
  RefreshIfChanged();
  KeysystemCombo->setEnabled(false);
  const int32_t system = GetComboObjectId(KeysystemCombo, 0);
  for (TLinkingFrame* f : {LinkDoorsFrame, LinkGroupsFrame, LinkKeysFrame})
    f->SetOwner(CurrentId, f == LinkDoorsFrame ? 0 : system);
  frame->OpenCheckList();
}

TCylInputs TFrameCyls::ReadInputs() const {
  TCylInputs in;
  in.name = Trim(FromQString(NameEd->text()));
  in.name2 = Trim(FromQString(Name2Ed->text()));
  in.position = Trim(FromQString(PosEd->text()));
  in.length = Trim(FromQString(CylLenEd->text()));
  in.type = Trim(FromQString(CylTypeEd->text()));
  in.finish = Trim(FromQString(OFlEd->text()));
  in.lockNumber = Trim(FromQString(LockNrEd->text()));
  // Not trimmed: the combo holds the stored codes as they are.
  in.lockKind = FromQString(LockTypCombo->currentText());
  in.total = Trim(FromQString(TotalEd->text()));
  in.remark = RemarkFromMemo(RemMemo);
  in.system = GetComboObjectId(KeysystemCombo, 0);
  return in;
}

bool TFrameCyls::SaveBtnClick() {
  TMiniDB* db = GlueDB();
  if (!db || !Editing) return false;
  const TCylInputs in = ReadInputs();
  if (in.name.empty()) {
    ShowError(CoreText(31));
    FocusControlIfPossible(NameEd);
    return false;
  }
  // The rule and the message of the keys view; an empty total leaves the cylinder uncounted.
  if (int32_t total = 0; !in.total.empty() && !ParseTotalEntry(in.total, total)) {
    MarkTotalInvalid(true);
    ShowError(CoreTextFmt(18, in.total));
    FocusControlIfPossible(TotalEd);
    return false;
  }
  MarkTotalInvalid(false);
  const bool isNew = EditState == 2 || CurrentId == 0;
  const int32_t existing = isNew ? 0 : CurrentId;
  const bool doorsEdited = LinkDoorsFrame->CheckListShown();

  // The ticks of the link frames: their questions come before the write.
  std::vector<TLinkChange> changes;
  for (TLinkingFrame* frame : {LinkDoorsFrame, LinkGroupsFrame, LinkKeysFrame}) {
    if (!frame->CheckListShown()) continue;
    TLinkChange change;
    if (!isNew) {
      // For an existing cylinder the frame prepares the change against its stored links. A new one
      // has none yet, so every ticked id is wanted.
      change = frame->PrepareLinks(existing, icCylinder);
    } else {
      frame->SyncTicks();
      change.kind = frame->LinkedType;
      change.ownerClass = icCylinder;
      change.oneSided = frame->LinkFlag;
      for (int32_t i = 0; i < frame->LinkedIds.Count(); ++i)
        change.wanted.push_back(frame->LinkedIds.Get(i));
    }
    changes.push_back(std::move(change));
  }
  std::vector<int32_t> records;
  auto add = [&records](int32_t id) {
    if (id > 0 && std::find(records.begin(), records.end(), id) == records.end())
      records.push_back(id);
  };
  // The write covers the cylinder and every record a link change touches.
  add(existing);
  for (const TLinkChange& change : changes)
    for (int32_t id : LinkChangeRecords(*db, change)) add(id);

  const std::string listed = CylinderListedName(in.name, in.name2);
  enum class TRefusal { None, Blocked, NameTaken, Gone, NotSaved };
  TRefusal refusal = TRefusal::None;
  std::string blocking;
  int32_t saved = existing;
  {
    TStoreWrite write(*db, records);
    auto blocked = [&] {
      refusal = TRefusal::Blocked;
      blocking = write.Blocking().empty() ? "*" : write.Blocking();
    };
    if (!write.Ok()) {
      blocked();
    } else if (FindListedItemByNameInSystem(*db, icCylinder, listed, in.system, existing) != 0) {
      refusal = TRefusal::NameTaken;
    } else if (existing && !IsCylinder(*db, existing)) {
      refusal = TRefusal::Gone;
    } else {
      if (isNew) {
        saved = db->NewRecord(icCylinder);
        // The new record must join the write; if not, the save fails without a message.
        if (saved != 0 && !write.Include({saved})) saved = 0;
      }
      if (saved == 0) {
        refusal = TRefusal::NotSaved;
      } else {
        db->SetField(saved, fkName, in.name);
        db->SetField(saved, fkKeySystem, in.system > 0 ? std::to_string(in.system) : "");
        db->SetField(saved, fkSecondName, in.name2);
        db->SetField(saved, fkLength, in.length);
        db->SetField(saved, kPositionField, in.position);
        db->SetField(saved, kTypeField, in.type);
        db->SetField(saved, kFinishField, in.finish);
        db->SetField(saved, kLockNumberField, in.lockNumber);
        db->SetField(saved, kLockKindField, in.lockKind);
        // The total is stored under fkCylinderCount, and fkTotal is emptied on every save.
        db->SetField(saved, fkCylinderCount, in.total);
        db->SetField(saved, fkTotal, "");
        db->SetField(saved, fkRemark, in.remark);
        // A new cylinder's id goes to the link changes, which were prepared before it existed.
        if (!ApplyAllLinkChanges(write, *db, changes, isNew ? saved : 0))
          blocked();
        else if (!write.Commit())
          refusal = TRefusal::NotSaved;
      }
    }
  }
  switch (refusal) {
    case TRefusal::None: break;
    case TRefusal::Blocked: TellSaveBlocked(blocking); return false;
    case TRefusal::NameTaken: TellNameTaken(FrameCylsText(4), NameEd); return false;
    case TRefusal::Gone: TellRecordGone(existing, FrameCylsText(1)); return false;
    case TRefusal::NotSaved: return false;
  }

  // The pinning lives in the locksmith store: written after the cylinder is on disk.
  bool pinningSaved = true;
  // Written only when changed, and only after the commit, since it lives outside the database
  // write.
  if (PinningText != LocksmithField(*db, saved, kPinningField))
    pinningSaved = SetLocksmithField(*db, saved, kPinningField, PinningText);
  db->RefreshName(saved);
  if (existing) db->UnlockItem(existing);
  if (isNew) lastSystem_ = in.system;
  CurrentId = saved;
  // Kept before the refresh calls, so a retry below starts from exactly the edited pinning.
  const std::string editedPinning = PinningText;
  ShowViewMode();
  FillKeySystemFilter(*db);
  RefreshAllFrames();
  if (PageOfView(&GlueView()) < 0) ListingFrame->Refresh();
  ShowRecord(saved);
  // The cylinder and links stay saved; when the record can be locked again, edit mode reopens with
  // the edited pinning. Still reported as a success.
  if (!pinningSaved) {
    // The cylinder is saved; the pinning edit stays for another try.
    ShowError(FrameCylsText(20));
    if (LockCurrentForEdit(FrameCylsText(1))) {
      PinningText = editedPinning;
      PinsFrame->ShowPinning(saved, PinningText);
      EditState = 1;
      EnterEditMode();
    }
    return true;
  }
  // Only after the doors check list was open: lists each linked door that holds more than this
  // cylinder.
  if (doorsEdited) {
    std::string doors;
    TItemList linked;
    db->ReadLinks(saved, icDoor, linked);
    for (int32_t i = 0; i < linked.Count(); ++i)
      if (db->IsValid(linked.Get(i)) && DoorHasSeveralCylinders(*db, linked.Get(i)))
        doors += "\r" + db->GetDisplayName(linked.Get(i));
    if (!doors.empty()) ShowInfo(FrameCylsText(10) + "\r" + doors);
  }
  FocusList();
  return true;
}

// Without an open locksmith store only a message shows. Starts an edit if needed. The dialog's
// result replaces PinningText only when confirmed; it is written on save.
bool TFrameCyls::PinsLabelClick() {
  TMiniDB* db = GlueDB();
  if (!db) return false;
  if (!LocksmithOn || !LocksmithOn()) {
    ShowInfo(FrameCylsText(9));
    return false;
  }
  if (!Editing && !StartEdit()) return false;
  std::string result;
  if (!EditPinning || !EditPinning(CurrentId, PinningText, result)) return false;
  PinningText = result;
  PinsFrame->ShowPinning(CurrentId, PinningText);
  return true;
}

// Refused during an edit. The record is shown again afterwards, booked or not, so the holder grid
// is current.
bool TFrameCyls::defectCyls1Click() {
  TMiniDB* db = GlueDB();
  if (!db || CurrentId == 0 || RightDenied(rtBuildings)) return false;
  if (Editing) {
    ShowInfo(CoreText(32));
    return false;
  }
  const int32_t id = CurrentId;
  const bool booked = ExecuteDefectCyl(id);
  ShowRecord(id);
  return booked;
}

// Asks first. The record is reloaded whatever the outcome, so a stale grid is replaced.
bool TFrameCyls::NotDamaged1Click() {
  TMiniDB* db = GlueDB();
  const int index = SelectedHolding();
  if (!db || CurrentId == 0 || index < 0 || Editing || RightDenied(rtBuildings)) return false;
  if (AskYesCancel(FrameCylsText(8)) != mrYes) return false;
  const int32_t id = CurrentId;
  const TRetireOutcome outcome = UndoCylinderRetirement(*db, id, Holdings[index]);
  if (outcome.result != TRetireResult::Booked) TellRetireRefused(*db, outcome);
  RefreshAllFrames();
  ShowRecord(id);
  return outcome.result == TRetireResult::Booked;
}

bool TFrameCyls::PrintReceipt1Click() {
  TMiniDB* db = GlueDB();
  const int index = SelectedHolding();
  if (!db || CurrentId == 0 || index < 0) return false;
  const THolderEntry& e = Holdings[index];
  const int event = ActionStateCode(e.Kind);
  // Only entries whose action code is 4 or 5, the retire kinds, have a receipt.
  if (event != 4 && event != 5) return false;
  PrintRetirementReceipt(*db, event, CurrentId, e.Count, e.ReceiptNo, e.Remark,
                         StrToPackedDate(e.FirstDate));
  return true;
}

// ----- stock list and count ---------------------------------------------------------------

int32_t TFrameCyls::LockLabelClick(bool withLength) {
  if (!OpenStockList) return 0;
  int32_t system = GetComboObjectId(KeysystemCombo, 0);
  if (system <= 0 && CurrentId == 0) system = ksAll;
  std::string search = "\"" + Trim(FromQString(LockNrEd->text())) + "\"";
  if (withLength) search += " \"" + Trim(FromQString(CylLenEd->text())) + "\"";
  return OpenStockList(system, search);
}

void TFrameCyls::Count1Click() {
  ShowInfo(CoreTextFmt(102, std::to_string(ListingFrame->Count())));
}

// ----- printing ---------------------------------------------------------------------------

bool TFrameCyls::PrintCylinders(bool onlyShown) {
  TMiniDB* db = GlueDB();
  if (!db) return false;
  std::vector<int32_t> ids;
  if (onlyShown) {
    if (CurrentId != 0) ids.push_back(CurrentId);
  } else {
    for (int row = 0; row < ListingFrame->Count(); ++row) {
      const int32_t id = ListingFrame->IdAt(row);
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
  }
  std::vector<std::string> lines = CylinderListLines(*db, ids);
  // The header, then only the ticked columns; the key and holder columns no line fills.
  std::vector<std::string> header;
  for (const TPrintField& f : printFields_) header.push_back(f.caption);
  std::vector<std::string> out;
  std::string head;
  for (size_t i = 0; i < header.size(); ++i) head += (i ? "\t" : "") + header[i];
  out.push_back(KeepTickedColumns(head, printFields_));
  // Two empty fields are appended, since the print fields have nine columns and each line only
  // seven.
  for (const std::string& line : lines) out.push_back(KeepTickedColumns(line + "\t\t", printFields_));
  return PrintLines && PrintLines(ClassCaption(icCylinder, true), out);
}

void TFrameCyls::PrintMenu() {
  if (RightDenied(rtPrintLists)) return;
  // The nine columns are made once; their ticks are kept for later prints from this view.
  if (printFields_.empty()) {
    const std::pair<const char*, bool> columns[] = {{"Zylinder", true},
                                                    {"Schlie\xDF"
                                                     "anlage",
                                                     true},
                                                    {"Schlie\xDF"
                                                     "ung",
                                                     true},
                                                    {"Position", false},
                                                    {"Zyl.-L\xE4nge", false},
                                                    {"Bestand", true},
                                                    {"Bemerkung", false},
                                                    {"Schl\xFCssel", false},
                                                    {"Besitzer", false}};
    for (const auto& [caption, checked] : columns) printFields_.push_back({caption, checked});
  }
  ClearPrintChoices();
  // Choice 0, only the shown cylinder, is enabled only while one is shown; code 0 prints just that
  // one.
  AddPrintChoice(FrameCylsText(2), 0, CurrentId != 0, false, true);
  AddPrintChoice(FrameCylsText(3), 1, true, true, true);
  int code = -1;
  const TPrintSelection chosen = ExecutePrintSelect(printFields_, code);
  if (!chosen) return;
  PrintCylinders(code == 0);
}

// Returns true even when the print is cancelled.
bool TFrameCyls::PrintPage() {
  PrintMenu();
  return true;
}

void TFrameCyls::resizeEvent(QResizeEvent* event) {
  TFrameMother::resizeEvent(event);
  const int top = ListingFrame->y();
  // Half the width, at least 154 pixels and no wider than the frame; example: width 1000 gives
  // 500. Heights stay as they are.
  const int listWidth = std::max(309 / 2, width() / 2);
  ListingFrame->setGeometry(0, top, std::min(listWidth, width()), ListingFrame->height());
  EdPanel->setGeometry(ListingFrame->width(), top, std::max(0, width() - ListingFrame->width()),
                       EdPanel->height());
}

// =======================================================================================
// Registration

void RegisterCylindersView() {
  // The view is built only when its page is first needed and is then registered under pgCylinders.
  RegisterViewFactory(pgCylinders, [](QWidget* page) {
    auto* view = new TFrameCyls(page);
    view->PlaceIn(page);
    RegisterView(pgCylinders, &view->GlueView());
  });
  // Does nothing until the cylinders page is built and its view is a TFrameCyls.
  InstallMenuCommand(kMenuDefectCyl1, [] {
    IView* page = ViewOf(pgCylinders);
    if (auto* view = page ? dynamic_cast<TFrameCyls*>(page->RecordFlow()) : nullptr)
      view->defectCyls1Click();
  });
}

void TFrameCyls::TermsChanged() { UpdateCaptions(); }

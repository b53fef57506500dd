/*
 * Builds the issue and return frame: a column of action buttons on coloured panels, the transfer
 * form in a group box, and a help panel that holds a browser. An action button or another view
 * calls StartTransfer, which fills the shared TransferRec() through PrepareTransferStart and
 * copies it into the fields. CheckInputs then recolours the date, deadline and quantity fields as
 * the user types. TransferApplyBtnClick gathers the fields, prepares the record, optionally takes
 * a signature and books it, and AfterBooking prints and resets. The checking_ flag stops the field
 * signals from re-entering CheckInputs while the code fills fields, and running_ blocks a second
 * booking while one runs.
 */
#include "views/FrameTransferUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/CommandNames.h"
#include "app/ListingFrameUnit.h"
#include "app/MainFormUnit.h"
#include "app/SigFormUnit.h"
#include "app/UnitTR100Win.h"
#include "basic/BasicsUnit.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/UserInteraction.h"
#include "basic/widgets/BasicsWinUnit.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "data/HolderUnit.h"
#include "data/LockingRelations.h"
#include "data/MiniDBUnit.h"
#include "data/StockUnit.h"
#include "data/UnitTR100.h"
#include "data/UserRights.h"
#include "output/AWebBrowserUnit.h"
#include "output/PadDriverUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintUnit.h"

namespace {

// Colours are in blue-green-red order for ColorFromBgr. The frame reads a field's Base colour back
// and compares it with clInvalid to learn whether the live check marked it, so these values also
// carry state.
constexpr std::uint32_t clInvalid = 0xA0A0FF;   // light red: blocks the action
constexpr std::uint32_t clEditable = 0xD0FFFF;  // light yellow
constexpr std::uint32_t clWhite = 0xFFFFFF;
constexpr std::uint32_t clDisabledField = 0xD0D0D0;
constexpr std::uint32_t clIdle = 0xC0C0C0;
constexpr std::uint32_t clHighlight = 0x00FFFF;  // yellow: the pending action's panel
constexpr std::uint32_t clButtonPanel = 0xD0D0D0;

// The one frame that the menu hooks reach through FrameTransfer(). It is set at the end of the
// constructor and cleared by the destructor only while it still points at that frame.
TFrameTransfer* gFrameTransfer = nullptr;

// A palette change makes the widget and its children polish and lay out again: it is
// made only when the colour changes (the reset after each booking runs through them all).
void SetBackground(QWidget* control, std::uint32_t bgr, QPalette::ColorRole role) {
  const QColor color = ColorFromBgr(bgr);
  if (control->palette().color(role) == color) return;
  QPalette palette = control->palette();
  palette.setColor(role, color);
  control->setPalette(palette);
}

// Sets the Base role, and on a combo the Button role as well, replacing the palette only when one
// of them differs. An editable combo's line edit carries its own palette, so it is coloured
// separately.
void SetFieldColor(QWidget* field, std::uint32_t bgr) {
  auto* combo = qobject_cast<QComboBox*>(field);
  const QColor color = ColorFromBgr(bgr);
  if (field->palette().color(QPalette::Base) != color ||
      (combo && field->palette().color(QPalette::Button) != color)) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, color);
    if (combo) palette.setColor(QPalette::Button, color);
    field->setPalette(palette);
  }
  if (combo && combo->lineEdit()) SetBackground(combo->lineEdit(), bgr, QPalette::Base);
}

// Like SetBackground, it leaves the font alone when the weight is already right, so no relayout
// follows.
void SetBold(QWidget* control, bool bold) {
  if (control->font().bold() == bold) return;
  QFont font = control->font();
  font.setBold(bold);
  control->setFont(font);
}

// Only line edits and the line edit of an editable combo have a read-only state. A non-editable
// combo and any other widget are left as they are.
void SetReadOnly(QWidget* field, bool readOnly) {
  if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->setReadOnly(readOnly);
  if (auto* combo = qobject_cast<QComboBox*>(field))
    if (combo->lineEdit()) combo->lineEdit()->setReadOnly(readOnly);
}

// For an editable combo, currentText is the typed text, which may not match any entry.
std::string TextOf(const QLineEdit* edit) { return FromQString(edit->text()); }
std::string TextOf(const QComboBox* combo) { return FromQString(combo->currentText()); }
void SetText(QLineEdit* edit, const std::string& text) { edit->setText(ToQString(text)); }

QLabel* Caption(const char* text, QWidget* parent) { return new QLabel(ToQString(text), parent); }

// Returns the id of the current entry, or 0 when nothing is selected. Every caller treats 0 as "no
// choice".
int32_t SelectedId(const QComboBox* list) {
  return list->currentIndex() < 0 ? 0 : GetComboId(list, 0);
}

}  // namespace

// Null before the first frame is built and after it is destroyed, so callers check the result.
TFrameTransfer* FrameTransfer() { return gFrameTransfer; }

// Dropping the pending flag keeps a later popup from loading every person into a list that was
// meant to stay empty.
void TOwnerCombo::ClearList() {
  personsPending_ = false;
  if (count() > 0) clear();
}

// Shows only the given person, and only when the id names a person. The full list waits until the
// popup opens. For example, ShowPerson(0) leaves the list empty at index -1 with personsPending_
// set.
void TOwnerCombo::ShowPerson(int32_t person) {
  ClearList();
  TMiniDB* db = GlueDB();
  if (person != 0 && db && db->GetClass(person) == icPerson)
    AddComboItem(this, db->GetDisplayName(person), person);
  // Nobody chosen is nobody: the first person of the list is not a choice.
  setCurrentIndex(count() > 0 ? 0 : -1);
  personsPending_ = true;
}

// Loads all persons once, keeping the current choice. If nothing was chosen, or the chosen id is
// not the current entry after the fill, the index goes back to -1, so the list never falls on its
// first person by itself.
void TOwnerCombo::FillPersons() {
  if (!personsPending_) return;
  personsPending_ = false;
  const int32_t chosen = currentIndex() < 0 ? 0 : GetComboId(this, 0);
  FillComboWithType(this, icPerson, chosen);
  if (chosen == 0 || GetComboId(this, 0) != chosen) setCurrentIndex(-1);
}

// Fills the list just before it opens, so the database is read only when the user actually looks
// at it.
void TOwnerCombo::showPopup() {
  FillPersons();
  QComboBox::showPopup();
}

// Two arrow buttons, 16 by 11 each, stacked with no margins or spacing. The frame connects to
// UpBtn and DownBtn directly.
TUpDown::TUpDown(QWidget* parent) : QFrame(parent) {
  UpBtn = new QToolButton(this);
  UpBtn->setObjectName("UpBtn");
  UpBtn->setArrowType(Qt::UpArrow);
  DownBtn = new QToolButton(this);
  DownBtn->setObjectName("DownBtn");
  DownBtn->setArrowType(Qt::DownArrow);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QToolButton* b : {UpBtn, DownBtn}) {
    b->setFixedSize(16, 11);
    layout->addWidget(b);
  }
}

// =======================================================================================
// The frame

TFrameTransfer::TFrameTransfer(QWidget* parent) : QFrame(parent) {
  // Lays out three columns: the action panels, the form and the help panel. It then wires the
  // signals, translates the captions and resets to the idle state. Only after that does it publish
  // itself as the global frame.
  setObjectName("FrameTransfer");
  setAutoFillBackground(true);
  SetBackground(this, clFrameBackground, QPalette::Window);

  // The action buttons, each on its panel.
  auto* actions = new QFrame(this);
  actions->setObjectName("ActionPanel");
  auto* actionLayout = new QVBoxLayout(actions);
  actionLayout->setContentsMargins(6, 6, 6, 6);
  // Each panel is named after its button with "Btn" replaced by "Panel", e.g. "IssueBtn" becomes
  // "IssuePanel". HighlightAction recolours the panel's background.
  auto makeAction = [&](QFrame*& panel, QPushButton*& button, const char* name,
                        const char* caption) {
    panel = new QFrame(actions);
    panel->setObjectName(QString::fromLatin1(name).replace("Btn", "Panel"));
    panel->setAutoFillBackground(true);
    SetBackground(panel, clButtonPanel, QPalette::Window);
    button = new QPushButton(ToQString(caption), panel);
    button->setObjectName(name);
    button->setMinimumWidth(130);
    auto* l = new QHBoxLayout(panel);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(button);
    actionLayout->addWidget(panel);
  };
  // The panels stack in this order, top to bottom, and a stretch below them keeps them at the top.
  makeAction(IssuePanel, IssueBtn, "IssueBtn", "Ausgabe");
  makeAction(ReturnPanel, ReturnBtn, "ReturnBtn",
             "R\xFC"
             "cknahme");
  makeAction(LostPanel, LostBtn, "LostBtn", "Verlust");
  makeAction(FoundPanel, FoundBtn, "FoundBtn", "Wiedergefunden");
  makeAction(DamagedPanel, DamagedBtn, "DamagedBtn", "Defekt");
  makeAction(OrderPanel, OrderBtn, "OrderBtn", "Nachlieferung");
  actionLayout->addStretch(1);

  // The group box of the operation.
  TransferGroupBox = new QGroupBox(ToQString(" \xDC"
                                             "bergabe "),
                                   this);
  TransferGroupBox->setObjectName("TransferGroupBox");
  auto* grid = new QGridLayout(TransferGroupBox);
  // Only column 1 stretches. Most fields span columns 1 to 3, while the owner and user rows span 1
  // to 2 and leave column 3 for their "..." button.
  grid->setColumnStretch(1, 1);
  int row = 0;
  // The helpers create children of the group box, so disabling the box in ResetFrame disables all
  // of them together.
  auto line = [&](const char* name) {
    auto* e = new QLineEdit(TransferGroupBox);
    e->setObjectName(name);
    return e;
  };
  auto combo = [&](const char* name, bool editable) {
    auto* c = new QComboBox(TransferGroupBox);
    c->setObjectName(name);
    c->setEditable(editable);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(20);
    return c;
  };
  auto picker = [&](const char* name, const char* hint) {
    auto* b = new QToolButton(TransferGroupBox);
    b->setObjectName(name);
    b->setText("...");
    if (hint) b->setToolTip(ToQString(hint));
    return b;
  };
  TransferKeyNameEd = line("TransferKeyNameEd");
  grid->addWidget(Caption("Schl\xFCssel", TransferGroupBox), row, 0);
  grid->addWidget(TransferKeyNameEd, row++, 1, 1, 3);
  // Editable so that an identifier can be typed. ApplyPendingStates makes it read-only for every
  // kind except issue.
  TransferKeyEmbossCombo = combo("TransferKeyEmbossCombo", true);
  TransferKeyEmbossCombo->setToolTip(ToQString("Einzelkennung, z.B. Laufnummer"));
  grid->addWidget(Caption("Kennung", TransferGroupBox), row, 0);
  grid->addWidget(TransferKeyEmbossCombo, row++, 1, 1, 3);
  // Owner lists are non-editable TOwnerCombo lists. A person list loads its entries lazily on the
  // first popup.
  auto ownerList = [&](const char* name) {
    auto* c = new TOwnerCombo(TransferGroupBox);
    c->setObjectName(name);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(20);
    return c;
  };
  TransferOldOwnerEd = ownerList("TransferOldOwnerEd");
  TransferGoOldOwnerBtn = picker("TransferGoOldOwnerBtn", nullptr);
  grid->addWidget(Caption("bisher Besitzer", TransferGroupBox), row, 0);
  grid->addWidget(TransferOldOwnerEd, row, 1, 1, 2);
  grid->addWidget(TransferGoOldOwnerBtn, row++, 3);
  TransferNewOwnerEd = ownerList("TransferNewOwnerEd");
  TransferGoNewOwnerBtn = picker("TransferGoNewOwnerBtn", "Person w\xE4hlen");
  grid->addWidget(Caption("neuer Besitzer", TransferGroupBox), row, 0);
  grid->addWidget(TransferNewOwnerEd, row, 1, 1, 2);
  grid->addWidget(TransferGoNewOwnerBtn, row++, 3);

  // Date and deadline each take a fixed-width field followed by an up-down. CheckInputs may widen
  // the date field and hide its up-down.
  auto* dateRow = new QHBoxLayout();
  TransferDateEd = line("TransferDateEd");
  TransferDateEd->setFixedWidth(101);
  TransferDateUpDown = new TUpDown(TransferGroupBox);
  TransferDateUpDown->setObjectName("TransferDateUpDown");
  TransferLimitEd = line("TransferLimitEd");
  TransferLimitEd->setFixedWidth(101);
  TransferLimitEd->setToolTip(ToQString("R\xFC"
                                        "ckgabefrist / Erinnerungstermin"));
  TransferLimitUpDown = new TUpDown(TransferGroupBox);
  TransferLimitUpDown->setObjectName("TransferLimitUpDown");
  dateRow->addWidget(TransferDateEd);
  dateRow->addWidget(TransferDateUpDown);
  dateRow->addSpacing(16);
  dateRow->addWidget(Caption("Frist", TransferGroupBox));
  dateRow->addWidget(TransferLimitEd);
  dateRow->addWidget(TransferLimitUpDown);
  dateRow->addStretch(1);
  grid->addWidget(Caption("Datum", TransferGroupBox), row, 0);
  grid->addLayout(dateRow, row++, 1, 1, 3);

  TransferUserEd = line("TransferUserEd");
  TransferGoUserBtn = picker("TransferGoUserBtn", "Benutzer w\xE4hlen");
  grid->addWidget(Caption("Durchf\xFChrung", TransferGroupBox), row, 0);
  grid->addWidget(TransferUserEd, row, 1, 1, 2);
  grid->addWidget(TransferGoUserBtn, row++, 3);
  TransferRemEd = line("TransferRemEd");
  // The remark is capped at kTransferRemarkLen characters while typing.
  TransferRemEd->setMaxLength(kTransferRemarkLen);
  grid->addWidget(Caption("Bemerkung", TransferGroupBox), row, 0);
  grid->addWidget(TransferRemEd, row++, 1, 1, 3);

  // The sign label shows the direction of the booking. The adjust field holds the typed amount,
  // and the old and new fields show the key's stock before and after.
  auto* quantityRow = new QHBoxLayout();
  TransferQuantitySignLabel = new QLabel("+", TransferGroupBox);
  TransferQuantitySignLabel->setObjectName("TransferQuantitySignLabel");
  TransferAdjustQuantityEd = line("TransferAdjustQuantityEd");
  TransferAdjustQuantityEd->setFixedWidth(50);
  TransferQuantityUpDown = new TUpDown(TransferGroupBox);
  TransferQuantityUpDown->setObjectName("TransferQuantityUpDown");
  TransferOldQuantityEd = line("TransferOldQuantityEd");
  TransferOldQuantityEd->setFixedWidth(50);
  TransferNewQuantityEd = line("TransferNewQuantityEd");
  TransferNewQuantityEd->setFixedWidth(50);
  quantityRow->addWidget(TransferQuantitySignLabel);
  quantityRow->addWidget(TransferAdjustQuantityEd);
  quantityRow->addWidget(TransferQuantityUpDown);
  quantityRow->addSpacing(16);
  quantityRow->addWidget(Caption("alt", TransferGroupBox));
  quantityRow->addWidget(TransferOldQuantityEd);
  quantityRow->addWidget(Caption("neu", TransferGroupBox));
  quantityRow->addWidget(TransferNewQuantityEd);
  quantityRow->addStretch(1);
  grid->addWidget(Caption("Anzahl", TransferGroupBox), row, 0);
  grid->addLayout(quantityRow, row++, 1, 1, 3);

  auto* checks = new QHBoxLayout();
  PrintCheck = new QCheckBox(ToQString("Quittung"), TransferGroupBox);
  PrintCheck->setObjectName("PrintCheck");
  BestandCheck = new QCheckBox(ToQString("\xDC"
                                         "bersicht"),
                               TransferGroupBox);
  BestandCheck->setObjectName("BestandCheck");
  BestandCheck->setToolTip(ToQString("Ausleihkontroll\xFC"
                                     "bersicht"));
  getSignatureCheck = new QCheckBox(ToQString("Unterschriften-Pad"), TransferGroupBox);
  getSignatureCheck->setObjectName("getSignatureCheck");
  checks->addWidget(PrintCheck);
  checks->addWidget(BestandCheck);
  checks->addWidget(getSignatureCheck);
  checks->addStretch(1);
  grid->addLayout(checks, row++, 1, 1, 3);

  auto* buttons = new QHBoxLayout();
  TransferApplyBtn = new QPushButton(ToQString("Ausf\xFChren"), TransferGroupBox);
  TransferApplyBtn->setObjectName("TransferApplyBtn");
  TransferCancelBtn = new QPushButton(ToQString("Abbruch"), TransferGroupBox);
  TransferCancelBtn->setObjectName("TransferCancelBtn");
  buttons->addStretch(1);
  buttons->addWidget(TransferApplyBtn);
  buttons->addWidget(TransferCancelBtn);
  grid->addLayout(buttons, row++, 1, 1, 3);
  // The stretch on the row after the last one keeps the form rows packed at the top of the box.
  grid->setRowStretch(row, 1);

  // Empty until TransferSheetShow adds the help browser.
  HelpPanel = new QFrame(this);
  HelpPanel->setObjectName("HelpPanel");
  HelpPanel->setMinimumWidth(180);
  auto* helpLayout = new QVBoxLayout(HelpPanel);
  helpLayout->setContentsMargins(0, 0, 0, 0);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(actions);
  // The form gets three parts of the spare width and the help panel one.
  layout->addWidget(TransferGroupBox, 3);
  layout->addWidget(HelpPanel, 1);

  connect(IssueBtn, &QPushButton::clicked, this, [this] { IssueBtnClick(); });
  connect(OrderBtn, &QPushButton::clicked, this, [this] { OrderBtnClick(); });
  connect(DamagedBtn, &QPushButton::clicked, this, [this] { DamagedBtnClick(); });
  connect(ReturnBtn, &QPushButton::clicked, this, [this] { ReturnBtnClick(); });
  connect(LostBtn, &QPushButton::clicked, this, [this] { LostBtnClick(); });
  connect(FoundBtn, &QPushButton::clicked, this, [this] { FoundBtnClick(); });
  connect(TransferApplyBtn, &QPushButton::clicked, this, [this] { TransferApplyBtnClick(); });
  connect(TransferCancelBtn, &QPushButton::clicked, this, [this] { TransferCancelBtnClick(); });
  connect(TransferGoNewOwnerBtn, &QToolButton::clicked, this,
          [this] { TransferGoNewOwnerBtnClick(); });
  connect(TransferGoUserBtn, &QToolButton::clicked, this, [this] { TransferGoUserBtnClick(); });
  // activated comes only from a user choice, not from code changing the index, so filling the list
  // does not clear an invalid mark.
  connect(TransferNewOwnerEd, &QComboBox::activated, this, [this] { TransferNewOwnerEdSelect(); });
  connect(TransferDateUpDown->UpBtn, &QToolButton::clicked, this,
          [this] { DateUpDownClick(true); });
  connect(TransferDateUpDown->DownBtn, &QToolButton::clicked, this,
          [this] { DateUpDownClick(false); });
  connect(TransferLimitUpDown->UpBtn, &QToolButton::clicked, this,
          [this] { LimitUpDownClick(true); });
  connect(TransferLimitUpDown->DownBtn, &QToolButton::clicked, this,
          [this] { LimitUpDownClick(false); });
  connect(TransferQuantityUpDown->UpBtn, &QToolButton::clicked, this,
          [this] { QuantityUpDownClick(true); });
  connect(TransferQuantityUpDown->DownBtn, &QToolButton::clicked, this,
          [this] { QuantityUpDownClick(false); });
  // SetText calls made inside CheckInputs fire textChanged again. The checking_ flag turns those
  // nested calls into no-ops.
  for (QLineEdit* e : {TransferDateEd, TransferLimitEd, TransferAdjustQuantityEd})
    connect(e, &QLineEdit::textChanged, this, [this] { CheckInputs(); });
  // Normalising on editingFinished rewrites the text only after the user leaves the field, not on
  // each keystroke.
  connect(TransferDateEd, &QLineEdit::editingFinished, this, [this] { TransferDateEdExit(); });
  connect(TransferLimitEd, &QLineEdit::editingFinished, this, [this] { TransferLimitEdExit(); });

  // ResetFrame runs after TranslateForm and sets the idle title through MLTranslate, so that title
  // is in the current language.
  TranslateForm(this);
  ResetFrame();
  gFrameTransfer = this;
}

// UnregisterView is called until PageOfView finds no page, so the frame leaves every page it was
// registered on.
TFrameTransfer::~TFrameTransfer() {
  if (gFrameTransfer == this) gFrameTransfer = nullptr;
  for (int page = PageOfView(this); page >= 0; page = PageOfView(this)) UnregisterView(page, this);
}

// Used to read back whether a field carries the clInvalid mark set by the checks.
std::uint32_t TFrameTransfer::FieldColor(const QWidget* field) {
  return BgrFromColor(field->palette().color(QPalette::Base));
}

// ---------------------------------------------------------------------------------------
// Reset

void TFrameTransfer::ResetFrame() {
  // checking_ keeps CheckInputs out while the fields are emptied. Any picking mode left on in the
  // persons or users view is switched off first.
  checking_ = true;
  if (pickingPerson_)
    if (IView* persons = ViewOf(pgPersons)) persons->SetTransferPicking(false);
  if (pickingUser_)
    if (IView* users = ViewOf(pgUsers)) users->SetTransferPicking(false);
  pickingPerson_ = pickingUser_ = false;
  // One repaint at the end, and no signals from fields that are being emptied.
  TransferGroupBox->setUpdatesEnabled(false);
  TransferGroupBox->setTitle(ToQString(MLTranslate(" \xDC"
                                                   "bergabe ")));
  // With the group box disabled, CheckInputs, RefreshView and TermsChanged all return at once
  // until StartTransfer enables it again.
  TransferGroupBox->setEnabled(false);
  for (QLineEdit* e :
       {TransferKeyNameEd, TransferDateEd, TransferLimitEd, TransferUserEd, TransferRemEd,
        TransferAdjustQuantityEd, TransferOldQuantityEd, TransferNewQuantityEd}) {
    const QSignalBlocker block(e);
    // Clearing only non-empty fields avoids a change event for fields that are already blank.
    if (!e->text().isEmpty()) e->clear();
    e->setEnabled(false);
    SetFieldColor(e, clIdle);
  }
  // ClearList also drops the pending-persons flag, which a plain QComboBox::clear would leave set.
  TransferOldOwnerEd->ClearList();
  TransferNewOwnerEd->ClearList();
  for (QComboBox* c : std::initializer_list<QComboBox*>{TransferKeyEmbossCombo, TransferOldOwnerEd,
                                                        TransferNewOwnerEd}) {
    const QSignalBlocker block(c);
    if (c->count() > 0) c->clear();
    // Only an editable combo has edit text to empty. For the owner lists the clear above is
    // enough.
    if (c->isEditable()) c->setEditText(QString());
    c->setEnabled(false);
    SetFieldColor(c, clIdle);
  }
  TransferQuantitySignLabel->setText("+");
  // Every panel is shown and uncoloured and every button is unbolded, undoing HighlightAction.
  for (QFrame* panel : {IssuePanel, OrderPanel, FoundPanel, LostPanel, DamagedPanel, ReturnPanel}) {
    panel->show();
    SetBackground(panel, clButtonPanel, QPalette::Window);
  }
  for (QPushButton* b : {IssueBtn, OrderBtn, FoundBtn, LostBtn, DamagedBtn, ReturnBtn})
    SetBold(b, false);
  for (QWidget* w : std::initializer_list<QWidget*>{
           TransferGoOldOwnerBtn, TransferGoNewOwnerBtn, TransferGoUserBtn, TransferDateUpDown,
           TransferLimitUpDown, TransferQuantityUpDown, TransferCancelBtn, TransferApplyBtn})
    w->setEnabled(false);
  // StartTransfer decides again for each booking which of these are enabled and checked.
  for (QCheckBox* c : {PrintCheck, BestandCheck, getSignatureCheck}) {
    c->setChecked(false);
    c->setEnabled(false);
  }
  TransferGroupBox->setUpdatesEnabled(true);
  checking_ = false;
}

// ---------------------------------------------------------------------------------------
// Starting

bool TFrameTransfer::StartTransfer(const TTransferStartRequest& request) {
  // Copies the request and the current selections of the keys, persons and users views into the
  // input. PrepareTransferStart then fills the shared record and may change the offered quantity.
  // Returns true only when the form was filled and shown.
  TMiniDB* db = GlueDB();
  if (!db) return false;
  TTransferStartInput input;
  input.kind = static_cast<TTransferKind>(request.kind);
  input.holderId = request.holderId;
  input.cabinetId = request.cabinetId;
  input.holdingDate = request.holdingDate;
  input.holdingReceiptNo = request.holdingReceiptNo;
  input.identifier = request.identifier;
  input.quantityLimit = request.quantityLimit;
  input.keys = request.keys;
  if (IView* keys = ViewOf(pgKeys)) {
    input.keysViewKey = keys->CurrentItemId();
    input.keysViewEditing = keys->Editing();
  }
  if (IView* persons = ViewOf(pgPersons)) input.personsViewPerson = persons->CurrentItemId();
  if (IView* users = ViewOf(pgUsers)) input.usersViewUser = users->CurrentItemId();
  // A transfer that is already pending brings its page to the front before PrepareTransferStart
  // runs.
  if (TransferRec().Pending()) ShowPage(pgIssueReturn, true);
  // Default offered quantity. PrepareTransferStart may change it before it is written into the
  // adjust field.
  int32_t offered = 1;
  const TTransferStart started = PrepareTransferStart(*db, TransferRec(), input, offered);
  // Only Started goes on. When there are no keys, or the keys view is editing, the keys page is
  // shown instead. Every other result returns false and leaves the form as it was.
  switch (started) {
    case TTransferStart::Started: break;
    case TTransferStart::NoKeysShowKeys:
    case TTransferStart::KeysEditing: ShowPage(pgKeys, true); return false;
    default: return false;
  }
  TTransferRecord& rec = TransferRec();
  // Filling many fields would otherwise run CheckInputs on half-filled data. One explicit
  // CheckInputs at the end checks the finished form.
  checking_ = true;
  HighlightAction(rec.Kind);
  // A Sign below 1 shows "-", so the label matches the booking's direction.
  TransferQuantitySignLabel->setText(rec.Sign < 1 ? "-" : "+");
  // One key: its name, cut to 40 characters, and its stock fill the fields. Several keys: the key
  // field shows the count and KeysCaption(), e.g. "3 " followed by the caption, and the old stock
  // stays empty.
  const int32_t single = rec.Keys.Count() == 1 ? rec.Keys.Get(0) : 0;
  FillOwnerList(TransferOldOwnerEd, rec.OldOwner, single);
  FillOwnerList(TransferNewOwnerEd, rec.NewOwner, single);
  if (single != 0) {
    SetText(TransferKeyNameEd, CopyLeft(db->GetDisplayName(single), 40));
    SetText(TransferOldQuantityEd, StockTextOf(*db, single, icKey));
  } else {
    SetText(TransferKeyNameEd, std::to_string(rec.Keys.Count()) + " " + KeysCaption());
    TransferOldQuantityEd->clear();
  }
  TransferKeyEmbossCombo->clear();
  TransferKeyEmbossCombo->setEditText(ToQString(request.identifier));
  SetText(TransferAdjustQuantityEd, std::to_string(offered));
  ShowUser(rec.TransferUserId);
  // Remembered so that TermsChanged can tell an untouched "now" from a typed date.
  nowWord_ = FrameTransferText(ftNow);
  SetText(TransferDateEd, nowWord_);
  TransferLimitEd->clear();
  TransferRemEd->clear();
  ApplyPendingStates();

  // Receipt, overview and signature.
  const bool bunch = rec.OldOwner.kind == okKeyBunch || rec.NewOwner.kind == okKeyBunch;
  const bool receipt = !bunch && (rec.Kind == tkIssue || rec.Kind == tkReturn ||
                                  !TemplateFileOfEvent(rec.Kind).empty());
  // The installation's "SigPad" "0" switches the pad off even where its driver is there.
  const bool pad = ProgramValues().SigPadWanted && PadLibraryReady();
  getSignatureCheck->setEnabled(pad);
  getSignatureCheck->setChecked(false);
  PrintCheck->setEnabled(receipt);
  // The receipt and overview boxes start from the user's last choice, which TransferApplyBtnClick
  // records once a booking is prepared.
  PrintCheck->setChecked(receipt && !getSignatureCheck->isChecked() && rememberReceipt_);
  // The overview is offered only for issue, return and loss.
  const bool overview = rec.Kind == tkIssue || rec.Kind == tkReturn || rec.Kind == tkLoss;
  BestandCheck->setEnabled(overview);
  BestandCheck->setChecked(overview && rememberOverview_);
  checking_ = false;
  CheckInputs();
  // The page is switched only when needed, and focus goes to the identifier, the first field the
  // user usually fills.
  if (ActivePage() != pgIssueReturn) ShowPage(pgIssueReturn, true);
  FocusControlIfPossible(TransferKeyEmbossCombo);
  return true;
}

void TFrameTransfer::HighlightAction(TTransferKind kind) {
  // The loop indexes this table by kind value, so the entries must stay in the order of the kind
  // values from tkDelivery to tkLastKind.
  const std::pair<QFrame*, QPushButton*> actions[] = {
      {nullptr, nullptr},       {OrderPanel, OrderBtn},     {IssuePanel, IssueBtn},
      {ReturnPanel, ReturnBtn}, {DamagedPanel, DamagedBtn}, {LostPanel, LostBtn},
      {FoundPanel, FoundBtn}};
  for (int k = tkDelivery; k <= tkLastKind; ++k) {
    auto [panel, button] = actions[k];
    const bool active = k == kind;
    SetBackground(panel, active ? clHighlight : clButtonPanel, QPalette::Window);
    SetBold(button, active);
  }
  // The kind's caption becomes the title, padded with a space on each side like the idle title set
  // in ResetFrame.
  std::string caption(1, ' ');
  caption += TransferKindCaption(kind);
  caption += ' ';
  TransferGroupBox->setTitle(ToQString(caption));
}

// Fills one owner list according to the holder kind. For a cabinet or stock holder with a single
// key, the list holds the key's linked cabinets that are valid. A person holder goes through the
// lazy ShowPerson. Any other kind, or a cabinet side with no usable links, gets one entry named
// after the kind and carrying ref.id.
void TFrameTransfer::FillOwnerList(TOwnerCombo* list, THolderRef ref, int32_t singleKey) {
  TMiniDB* db = GlueDB();
  list->ClearList();
  // With no database or an unknown kind, the list stays empty and SelectedId returns 0.
  if (!db || ref.kind == okUnknown) return;
  switch (ref.kind) {
    case okCabinet:
    case okStock: {
      TItemList cabinets;
      if (singleKey != 0) {
        TItemList links;
        db->ReadLinks(singleKey, icCabinet, links);
        for (int32_t i = 0; i < links.Count(); ++i)
          if (db->GetClass(links.Get(i)) == icCabinet && db->IsValid(links.Get(i)))
            cabinets.Add(links.Get(i));
      }
      if (cabinets.Count() == 0) {
        AddComboItem(list, HolderKindNames()[okCabinet], ref.id);
        list->setCurrentIndex(0);
        return;
      }
      int32_t select = ref.id;
      // With no cabinet fixed and exactly one linked cabinet, that cabinet is preselected. With
      // two or more, nothing is, and ApplyPendingStates marks the list.
      if (select == 0 && cabinets.Count() == 1) select = cabinets.Get(0);
      FillListFromItemList(list, cabinets, true, select);
      return;
    }
    case okPerson: list->ShowPerson(ref.id); return;
    default:
      AddComboItem(list, HolderKindNames()[ref.kind], ref.id);
      list->setCurrentIndex(0);
      return;
  }
}

// Sets what the user may change for the pending kind. Read-only fields turn white and editable
// ones light yellow, and some fields end up in the disabled grey. The marks at the end are the
// only clInvalid colours set here.
void TFrameTransfer::ApplyPendingStates() {
  const TTransferRecord& rec = TransferRec();
  TransferGroupBox->setEnabled(true);
  for (QWidget* w : std::initializer_list<QWidget*>{
           TransferKeyNameEd, TransferKeyEmbossCombo, TransferOldOwnerEd, TransferNewOwnerEd,
           TransferDateEd, TransferLimitEd, TransferUserEd, TransferRemEd, TransferAdjustQuantityEd,
           TransferOldQuantityEd, TransferNewQuantityEd})
    w->setEnabled(true);
  auto readOnly = [](QWidget* w) {
    SetReadOnly(w, true);
    SetFieldColor(w, clWhite);
  };
  auto editable = [](QWidget* w) {
    SetReadOnly(w, false);
    SetFieldColor(w, clEditable);
  };
  readOnly(TransferKeyNameEd);
  if (rec.Kind == tkIssue)
    editable(TransferKeyEmbossCombo);
  else
    readOnly(TransferKeyEmbossCombo);
  // The old owner can be chosen only for issue and defect. For the other kinds the list stays
  // disabled and shows the holder it was filled with.
  const bool oldOwnerChoice = rec.Kind == tkIssue || rec.Kind == tkDefect;
  TransferOldOwnerEd->setEnabled(oldOwnerChoice);
  SetFieldColor(TransferOldOwnerEd, oldOwnerChoice ? clEditable : clWhite);
  TransferNewOwnerEd->setEnabled(true);
  SetFieldColor(TransferNewOwnerEd, clEditable);
  editable(TransferDateEd);
  editable(TransferRemEd);
  editable(TransferAdjustQuantityEd);
  // Several keys book one piece each: the quantity stays 1.
  if (rec.Keys.Count() > 1) {
    TransferAdjustQuantityEd->setEnabled(false);
    SetFieldColor(TransferAdjustQuantityEd, clDisabledField);
  }
  // Only issue and loss take a deadline. For the other kinds the field is disabled and grey, and
  // TransferApplyBtnClick drops its text.
  const bool deadline = rec.Kind == tkIssue || rec.Kind == tkLoss;
  TransferLimitEd->setEnabled(deadline);
  TransferLimitUpDown->setEnabled(deadline);
  if (deadline)
    editable(TransferLimitEd);
  else
    SetFieldColor(TransferLimitEd, clDisabledField);
  readOnly(TransferUserEd);
  readOnly(TransferOldQuantityEd);
  readOnly(TransferNewQuantityEd);
  TransferDateUpDown->setEnabled(true);
  TransferCancelBtn->setEnabled(true);
  // Stays off while a booking runs. TRunEnd turns it back on afterwards.
  TransferApplyBtn->setEnabled(!running_);
  // The quantity steps are offered only when the amount itself can be edited, which excludes
  // bookings of several keys.
  TransferQuantityUpDown->setEnabled(TransferAdjustQuantityEd->isEnabled() &&
                                     !TransferAdjustQuantityEd->isReadOnly());
  TransferGoOldOwnerBtn->setEnabled(false);
  TransferGoUserBtn->setEnabled(ViewOf(pgUsers) != nullptr);
  const bool personTarget = rec.NewOwner.kind == okPerson;
  TransferGoNewOwnerBtn->setEnabled(personTarget && ViewOf(pgPersons) != nullptr);
  // A person target with nobody selected is marked. TransferNewOwnerEdSelect, or a person picked
  // in TransferSheetEnter, removes the mark.
  if (personTarget && SelectedId(TransferNewOwnerEd) == 0)
    SetFieldColor(TransferNewOwnerEd, clInvalid);
  // A stock target with several cabinets and none chosen is marked; it never blocks.
  if ((rec.NewOwner.kind == okCabinet || rec.NewOwner.kind == okStock) && rec.NewOwner.id == 0 &&
      TransferNewOwnerEd->count() > 1 && TransferNewOwnerEd->currentIndex() <= 0)
    SetFieldColor(TransferNewOwnerEd, clInvalid);
}

// With user 0 or no database, the field is emptied rather than left with an old name.
void TFrameTransfer::ShowUser(int32_t user) {
  TMiniDB* db = GlueDB();
  SetText(TransferUserEd, user != 0 && db ? db->GetDisplayName(user) : std::string());
}

// ---------------------------------------------------------------------------------------
// Live checks and up-downs

void TFrameTransfer::CheckInputs() {
  // Skips nested calls caused by its own SetText calls and any call while the form is idle. The
  // flag is raised before any field is written.
  if (checking_ || !TransferGroupBox->isEnabled()) return;
  checking_ = true;
  const TTransferRecord& rec = TransferRec();
  // Colours the date by validity and sizes the field by length. A text of 11 characters stays 101
  // wide with its up-down shown; 12 characters or more widen it to 124 and hide the up-down.
  if (TransferDateEd->isEnabled() && !TransferDateEd->isReadOnly()) {
    const std::string text = TextOf(TransferDateEd);
    SetFieldColor(TransferDateEd, TransferDateTextValid(text) ? clEditable : clInvalid);
    const bool narrow = text.size() < 12;
    TransferDateEd->setFixedWidth(narrow ? 101 : 124);
    TransferDateUpDown->setVisible(narrow);
  }
  if (TransferLimitEd->isEnabled() && !TransferLimitEd->isReadOnly())
    SetFieldColor(TransferLimitEd,
                  TransferDeadlineTextValid(TextOf(TransferLimitEd)) ? clEditable : clInvalid);
  // The block also runs for several keys, where the adjust field is disabled, so the new-stock
  // field is emptied and its colour reset.
  if (TransferAdjustQuantityEd->isEnabled() || rec.Keys.Count() > 1) {
    // A QuantityLimit of 0 or less means no limit, given as kTransferNoLimit.
    const int32_t limit = rec.QuantityLimit > 0 ? rec.QuantityLimit : kTransferNoLimit;
    const std::string typed = Trim(TextOf(TransferAdjustQuantityEd));
    const int32_t quantity = ClampTransferQuantity(StrToIntZero(typed), limit);
    // The field is rewritten only when the clamped number reads differently, e.g. typed "05"
    // becomes "5" if 5 is within the limit. An empty field is left empty so the user can type a
    // new number.
    if (typed != std::to_string(quantity) && !typed.empty())
      SetText(TransferAdjustQuantityEd, std::to_string(quantity));
    bool negative = false;
    const std::string old = TextOf(TransferOldQuantityEd);
    if (rec.Keys.Count() > 1) {
      // Each key has its own stock: the question before booking names those below 0.
      TransferNewQuantityEd->clear();
    } else {
      // TransferNewStockText sets negative when the stock after booking would be below 0, and that
      // turns the field light red below.
      SetText(TransferNewQuantityEd, TransferNewStockText(rec, old, quantity, negative));
    }
    SetFieldColor(TransferNewQuantityEd, negative ? clInvalid : clWhite);
  }
  checking_ = false;
}

// The date and deadline fields share StepTransferDateText; the last argument is false here and
// true for the deadline.
void TFrameTransfer::DateUpDownClick(bool up) {
  SetText(TransferDateEd, StepTransferDateText(TextOf(TransferDateEd), up, false));
}

void TFrameTransfer::LimitUpDownClick(bool up) {
  SetText(TransferLimitEd, StepTransferDateText(TextOf(TransferLimitEd), up, true));
}

// Steps by 1 from the parsed amount and clamps to the limit. Non-numeric text counts as 0. The new
// text fires textChanged, which runs CheckInputs.
void TFrameTransfer::QuantityUpDownClick(bool up) {
  const TTransferRecord& rec = TransferRec();
  const int32_t limit = rec.QuantityLimit > 0 ? rec.QuantityLimit : kTransferNoLimit;
  const int32_t now = StrToIntZero(Trim(TextOf(TransferAdjustQuantityEd)));
  SetText(TransferAdjustQuantityEd,
          std::to_string(ClampTransferQuantity(now + (up ? 1 : -1), limit)));
}

// A disabled field is left alone. The text is written back only when normalising changes it, which
// saves a textChanged round.
void TFrameTransfer::TransferDateEdExit() {
  if (!TransferDateEd->isEnabled()) return;
  const std::string text = TextOf(TransferDateEd);
  const std::string normal = NormalizeDateTimeText(text);
  if (normal != text) SetText(TransferDateEd, normal);
}

void TFrameTransfer::TransferLimitEdExit() {
  if (!TransferLimitEd->isEnabled()) return;
  const std::string text = TextOf(TransferLimitEd);
  const std::string normal = NormalizeDeadlineText(text);
  if (normal != text) SetText(TransferLimitEd, normal);
}

// The mark goes only when a real entry is chosen; choosing nothing keeps the field red.
void TFrameTransfer::TransferNewOwnerEdSelect() {
  if (FieldColor(TransferNewOwnerEd) == clInvalid && SelectedId(TransferNewOwnerEd) != 0)
    SetFieldColor(TransferNewOwnerEd, clEditable);
}

// ---------------------------------------------------------------------------------------
// Buttons

void TFrameTransfer::StartFromButton(TTransferKind kind, const char* document) {
  // Shows the kind's help page, then starts with nothing but the kind. The keys and holder come
  // from the current view selections, which StartTransfer adds.
  ShowTransferDocument(document);
  TTransferStartRequest request;
  request.kind = kind;
  StartTransfer(request);
}

// Returns, losses and finds book out of one holding: they start from the holder list.
void TFrameTransfer::AskStartFromKeys(TTransferKind kind, const char* document) {
  // Nothing starts here; the help page and a message point the user to the holder list.
  ShowTransferDocument(document);
  ShowInfo(FrameTransferTextFmt(ftStartFromKeys, TransferKindCaption(kind)));
}

// Issue, delivery and defect start directly, while return, loss and find only explain where to
// start.
void TFrameTransfer::IssueBtnClick() { StartFromButton(tkIssue, "issue.html"); }
void TFrameTransfer::OrderBtnClick() { StartFromButton(tkDelivery, "order.html"); }
void TFrameTransfer::DamagedBtnClick() { StartFromButton(tkDefect, "defect.html"); }
void TFrameTransfer::ReturnBtnClick() { AskStartFromKeys(tkReturn, "return.html"); }
void TFrameTransfer::LostBtnClick() { AskStartFromKeys(tkLoss, "lost.html"); }
void TFrameTransfer::FoundBtnClick() { AskStartFromKeys(tkFind, "found.html"); }

void TFrameTransfer::TransferCancelBtnClick() {
  // Does nothing while a booking runs or when nothing is pending.
  if (running_ || !TransferRec().Pending()) return;
  if (UI().Ask(TMsgKind::Confirmation, FrameTransferText(ftReallyCancel), TAskButtons::YesNo) !=
      mrYes)
    return;
  // The record's kind is cleared after the reset, so the record stays pending while ResetFrame
  // ends any picking mode.
  ResetFrame();
  TransferRec().Kind = tkNone;
}

// Puts the persons view into picking mode and switches to it. The choice comes back through
// TransferSheetEnter when this page is entered again.
void TFrameTransfer::TransferGoNewOwnerBtnClick() {
  IView* persons = ViewOf(pgPersons);
  if (!persons) return;
  pickingPerson_ = true;
  persons->SetTransferPicking(true);
  ShowPage(pgPersons, true);
}

void TFrameTransfer::TransferGoUserBtnClick() {
  IView* users = ViewOf(pgUsers);
  if (!users) return;
  pickingUser_ = true;
  users->SetTransferPicking(true);
  ShowPage(pgUsers, true);
}

// The browser is created once, on the first show or the first document, and placed in the help
// panel's layout.
void TFrameTransfer::TransferSheetShow() {
  if (HelpBrowser) return;
  HelpBrowser = new TAWebBrowser(HelpPanel);
  HelpBrowser->setObjectName("HelpBrowser");
  HelpPanel->layout()->addWidget(HelpBrowser);
}

// Takes the person or user picked in another view. A picking mode ends only when that view has a
// current item, so coming back with nothing selected keeps it active. The pick is applied only
// while a transfer is pending, and a person only when the target is a person.
void TFrameTransfer::TransferSheetEnter() {
  TTransferRecord& rec = TransferRec();
  if (pickingPerson_) {
    IView* persons = ViewOf(pgPersons);
    const int32_t person = persons ? persons->CurrentItemId() : 0;
    if (person != 0) {
      pickingPerson_ = false;
      persons->SetTransferPicking(false);
      if (rec.Pending() && rec.NewOwner.kind == okPerson) {
        rec.NewOwner.id = person;
        // While the person list is still lazy, it is reduced to the picked person. A loaded list
        // just selects that person if present. The red mark is removed only if the selection
        // really matches.
        if (TransferNewOwnerEd->PersonsPending())
          TransferNewOwnerEd->ShowPerson(person);
        else
          SelectComboIdIfPresent(TransferNewOwnerEd, person);
        if (SelectedId(TransferNewOwnerEd) == person) SetFieldColor(TransferNewOwnerEd, clEditable);
      }
    }
  }
  if (pickingUser_) {
    IView* users = ViewOf(pgUsers);
    const int32_t user = users ? users->CurrentItemId() : 0;
    if (user != 0) {
      pickingUser_ = false;
      users->SetTransferPicking(false);
      if (rec.Pending()) {
        rec.TransferUserId = user;
        ShowUser(user);
      }
    }
  }
}

// The help browser is created when the frame first becomes visible.
void TFrameTransfer::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  TransferSheetShow();
}

// ---------------------------------------------------------------------------------------
// "Ausführen"

bool TFrameTransfer::TransferApplyBtnClick() {
  TMiniDB* db = GlueDB();
  // Refuses while a booking runs, without a database, or when no transfer is pending.
  if (running_ || !db || !TransferRec().Pending()) return false;
  // Events processed while the booking runs (the pad, the print dialogs, the wait text)
  // must not start a second run.
  running_ = true;
  TransferApplyBtn->setEnabled(false);
  // Runs on every return path. Apply is enabled again only while something is still pending and
  // the form is active. After a complete booking, ResetFrame has disabled the group box, so the
  // button stays off.
  struct TRunEnd {
    TFrameTransfer* frame;
    ~TRunEnd() {
      frame->running_ = false;
      if (TransferRec().Pending() && frame->TransferGroupBox->isEnabled())
        frame->TransferApplyBtn->setEnabled(true);
    }
  } runEnd{this};

  TTransferRecord& rec = TransferRec();
  TTransferApplyInput input;
  // The owner ids come from the lists, 0 for no choice. The marked flags pass the live check's
  // verdict to PrepareTransferApply.
  input.oldOwnerId = SelectedId(TransferOldOwnerEd);
  input.newOwnerId = SelectedId(TransferNewOwnerEd);
  input.identifier = TextOf(TransferKeyEmbossCombo);
  input.dateText = TextOf(TransferDateEd);
  input.deadlineText = TextOf(TransferLimitEd);
  input.remark = TextOf(TransferRemEd);
  input.quantityText = TextOf(TransferAdjustQuantityEd);
  input.dateMarked = FieldColor(TransferDateEd) == clInvalid;
  input.deadlineMarked = TransferLimitEd->isEnabled() && FieldColor(TransferLimitEd) == clInvalid;
  // A disabled deadline field sends no text, whatever it still shows.
  if (!TransferLimitEd->isEnabled()) input.deadlineText.clear();
  if (!PrepareTransferApply(*db, rec, input)) return false;

  // The choices are remembered only once preparation has passed, and StartTransfer uses them for
  // the next booking.
  rememberReceipt_ = PrintCheck->isChecked();
  rememberOverview_ = BestandCheck->isChecked();

  // A failed signature request, a failed save, or an empty reference each stop the booking before
  // anything is written.
  if (getSignatureCheck->isChecked()) {
    if (!RequestSignature(rec)) return false;
    std::string ref;
    if (!SaveSignature("", ref) || ref.empty()) {
      ShowError(CoreText(136));
      return false;
    }
    rec.SignatureRef = ref;
  }

  const TTransferOperation op = BookTransferOperation(*db, rec);
  if (op.booked.empty()) {
    // Refused (another station held the key, or its stock moved meanwhile): the form
    // stays, showing the stock as it is now, so the next try starts from the truth.
    db->Load();
    // db->Load() comes first so that RefreshView shows the stock as it is in the reloaded store.
    RefreshView();
    return false;
  }
  AfterBooking(op);
  return true;
}

// Finishes a booking: resets the form or keeps the keys that were not booked, refreshes the other
// views, then offers the receipt, the overview and the minimum-stock notice.
void TFrameTransfer::AfterBooking(const TTransferOperation& op) {
  TMiniDB* db = GlueDB();
  const TTransferRecord& done = op.done;
  // The check states are read first, because ResetFrame unchecks both boxes.
  const bool receipt = PrintCheck->isChecked();
  const bool overview = BestandCheck->isChecked();
  if (op.Complete()) {
    ResetFrame();
  } else {
    // The keys not booked stay pending with every entry: the key field names them.
    const TTransferRecord& rest = TransferRec();
    // The key field and old stock are rewritten for the remaining keys under checking_, followed
    // by one CheckInputs.
    const int32_t single = rest.Keys.Count() == 1 ? rest.Keys.Get(0) : 0;
    checking_ = true;
    SetText(TransferKeyNameEd, single != 0 && db
                                   ? CopyLeft(db->GetDisplayName(single), 40)
                                   : std::to_string(rest.Keys.Count()) + " " + KeysCaption());
    if (single != 0 && db) SetText(TransferOldQuantityEd, StockTextOf(*db, single, icKey));
    checking_ = false;
    CheckInputs();
  }
  // The caller makes sure booked is not empty. The keys view jumps to the last booked key only for
  // single-key bookings and not while it is editing.
  const int32_t last = op.booked.back();
  if (done.Keys.Count() == 1)
    if (IView* keys = ViewOf(pgKeys); keys && !keys->Editing()) keys->ShowItem(last);
  RefreshAllFrames();
  // Only a complete booking returns to the keys page; a partial one keeps the form in front.
  if (op.Complete()) ShowPage(pgKeys, false);
  if (IView* limits = ViewOf(pgLimits)) limits->RefreshView();
  // Without a database there is nothing to print or check.
  if (!db) return;

  // The receipt is made out to the new holder of an issue, else to the one handing back.
  const int32_t holder = TransferReceiptHolder(done);
  // Cancelling the form choice for the receipt also skips the overview. go stays true when no
  // receipt was wanted.
  bool go = true;
  if (receipt) {
    const TPrintSelection chosen = PrintFormSelect(FrameTransferText(ftForm));
    go = static_cast<bool>(chosen);
    if (go) {
      TKeyReceipt r;
      r.event = done.Kind;
      r.key = done.Keys.Get(0);
      r.person = TransferReceiptPerson(done);
      r.cabinet = done.CabinetId;
      r.keyText = op.keyText;
      r.system = op.systemText;
      r.keyCount = std::to_string(done.Quantity);
      r.date = PackedDateToStr(done.Date);
      r.deadline = PackedDateToStr(done.Deadline);
      r.user = CurrentUserDisplayName();
      r.notes1 = ItemRemarkLine(*db, last);
      r.notes2 = done.Remark;
      r.seqNumber = done.ReceiptNo;
      r.label = done.Identifier;
      ShowWaitDefault();
      PrintKeyReceipt(r, db);
      HideWaitText();
    }
  }
  // The overview is printed only for a holder that is a person.
  if (go && overview && holder != 0 && db->GetClass(holder) == icPerson) {
    const TPrintSelection chosen = PrintFormSelect(FrameTransferText(ftForm));
    if (chosen) {
      ShowWaitDefault();
      PrintLendControlSheet(holder, true, db);
      HideWaitText();
    }
  }
  // The minimum-stock notice comes whatever became of the printouts.
  if (const int32_t settings = db->FindOrCreateSingleton(false);
      settings != 0 && !db->ReadLineField(settings, "MinStkKeys").empty()) {
    const std::string notice = MinimumStockNotice(*db, done.Keys);
    if (!notice.empty()) ShowInfo(notice);
  }
}

// ---------------------------------------------------------------------------------------
// The view contract

void TFrameTransfer::RefreshView() {
  // The form shows what the user typed; only the key's stock follows the store.
  TMiniDB* db = GlueDB();
  const TTransferRecord& rec = TransferRec();
  // Only a pending single-key form on an active group box shows a stock to update; several keys
  // show none.
  if (!db || !rec.Pending() || rec.Keys.Count() != 1 || !TransferGroupBox->isEnabled()) return;
  checking_ = true;
  SetText(TransferOldQuantityEd, StockTextOf(*db, rec.Keys.Get(0), icKey));
  checking_ = false;
  CheckInputs();
}

// Starts an issue from an item in another view. A key becomes the key list, and a person or key
// bunch becomes the holder. Ids of any other class, 0, or no database do nothing.
void TFrameTransfer::AddToTransfer(int32_t id) {
  TMiniDB* db = GlueDB();
  if (!db || id == 0) return;
  TTransferStartRequest request;
  request.kind = tkIssue;
  if (db->GetClass(id) == icKey)
    request.keys = {id};
  else if (db->GetClass(id) == icPerson || db->GetClass(id) == icKeyBunch)
    request.holderId = id;
  else
    return;
  StartTransfer(request);
}

// Creates the browser first, because a document may arrive before the frame has been shown.
void TFrameTransfer::ShowDocument(const std::string& url) {
  TransferSheetShow();
  HelpBrowser->Navigiere(url);
}

// Rebuilds the owner lists in the current language. Each list keeps the selected id, and with
// nothing selected uses the record's id, e.g. no choice made gives rec.NewOwner.id.
void TFrameTransfer::TermsChanged() {
  if (!TransferRec().Pending() || !TransferGroupBox->isEnabled()) return;
  const TTransferRecord& rec = TransferRec();
  const int32_t single = rec.Keys.Count() == 1 ? rec.Keys.Get(0) : 0;
  const int32_t oldId = SelectedId(TransferOldOwnerEd), newId = SelectedId(TransferNewOwnerEd);
  FillOwnerList(TransferOldOwnerEd, {rec.OldOwner.kind, oldId ? oldId : rec.OldOwner.id}, single);
  FillOwnerList(TransferNewOwnerEd, {rec.NewOwner.kind, newId ? newId : rec.NewOwner.id}, single);
  // The date field's "now" is a word of the language it was filled in; the booking reads it
  // in the language of the moment.
  if (AnsiSameText(Trim(TextOf(TransferDateEd)), nowWord_)) {
    nowWord_ = FrameTransferText(ftNow);
    SetText(TransferDateEd, nowWord_);
    CheckInputs();
  }
}

// The frame never reports editing to the view contract.
bool TFrameTransfer::Editing() const { return false; }

// =======================================================================================
// Installation

void MakeTransferView(QWidget* page) {
  // A page without a layout gets a zero-margin vertical layout before the frame is added, and the
  // frame is then registered for the page.
  auto* view = new TFrameTransfer(page);
  QLayout* layout = page->layout();
  if (!layout) {
    layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  layout->addWidget(view);
  RegisterView(pgIssueReturn, view);
}

// Registers the page factory and two menu hooks. The hooks do nothing while no frame exists.
void RegisterTransferView() {
  RegisterViewFactory(pgIssueReturn, MakeTransferView);
  InstallMenuCommand(kHookTransferSheetShow, [] {
    if (TFrameTransfer* view = FrameTransfer()) view->TransferSheetShow();
  });
  InstallMenuCommand(kHookTransferSheetEnter, [] {
    if (TFrameTransfer* view = FrameTransfer()) view->TransferSheetEnter();
  });
}

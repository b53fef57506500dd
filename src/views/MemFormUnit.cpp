/*
 * Keeps one list of remembered record IDs for the whole program and one floating tool window that
 * lists them. MemorizeRecord and ForgetRememberedRecords change the list and refresh the window
 * only if it exists. The window's buttons add the current page's record, remove the selected
 * entries, jump to the current entry, or start a key issue for the selected keys. The list and the
 * window pointer are function-local statics, so they exist before any window does. ShowMemForm
 * builds, sizes and places the window once under the main window, then refreshes and shows it on
 * every call.
 */
#include "views/MemFormUnit.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/GlueStateUnit.h"
#include "app/UnitTR100Win.h"
#include "basic/BasicsUnit.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/UserInteraction.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "basic/widgets/ScreenPlaceUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitTR100.h"
#include "data/UserRights.h"

namespace {

// Records are kept in the order they were remembered; since only MemorizeRecord appends, the list
// never holds 0 or a duplicate.
std::vector<int32_t>& List() {
  static std::vector<int32_t> ids;
  return ids;
}

// A QPointer turns null when the form is destroyed, so callers that test data() never reach a
// deleted window.
QPointer<TMemForm>& FormSlot() {
  static QPointer<TMemForm> form;
  return form;
}

// Reads the record ID that Refresh stored under Qt::UserRole.
int32_t IdOf(const QListWidgetItem* item) { return item->data(Qt::UserRole).toInt(); }

// A null hint leaves the button without a tooltip; BundBtn and OrderBtn are made this way.
QPushButton* Button(QWidget* parent, const char* caption, const char* name, const char* hint) {
  auto* b = new QPushButton(ToQString(caption), parent);
  b->setObjectName(name);
  if (hint) b->setToolTip(ToQString(hint));
  return b;
}

}  // namespace

void MemorizeRecord(int32_t id) {
  std::vector<int32_t>& ids = List();
  // Remembering 5 twice leaves the list as [5]; an ID of 0 is dropped without effect.
  if (id == 0 || std::find(ids.begin(), ids.end(), id) != ids.end()) return;
  ids.push_back(id);
  // Without an open window, the next ShowMemForm call refreshes it.
  if (TMemForm* form = FormSlot().data()) form->Refresh();
}

const std::vector<int32_t>& RememberedRecords() { return List(); }

void ForgetRememberedRecords() {
  List().clear();
  if (TMemForm* form = FormSlot().data()) form->Refresh();
}

// A tool window that stays on top starts at 220/255 opacity; changeEvent later switches it between
// 240 and 180.
TMemForm::TMemForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("MemForm");
  setWindowTitle(ToQString("Gemerkte Datens\xE4tze"));
  setWindowOpacity(220 / 255.0);
  auto* outer = new QVBoxLayout(this);
  TopPanel = new QWidget(this);
  TopPanel->setObjectName("TopPanel");
  auto* top = new QHBoxLayout(TopPanel);
  GotoBtn = Button(TopPanel, "Aufrufen", "GotoBtn", "gew\xE4hlten Datensatz anzeigen");
  AddBtn = Button(TopPanel, "Hinzuf\xFCgen", "AddBtn", "aktuellen Datensatz merken");
  DelBtn = Button(TopPanel, "Entfernen", "DelBtn", "gew\xE4hlten Datensatz entfernen");
  top->addWidget(GotoBtn);
  top->addWidget(AddBtn);
  top->addWidget(DelBtn);
  outer->addWidget(TopPanel);
  Box = new QListWidget(this);
  Box->setObjectName("Box");
  Box->setSelectionMode(QAbstractItemView::ExtendedSelection);
  outer->addWidget(Box);
  FootPanel = new QWidget(this);
  FootPanel->setObjectName("FootPanel");
  auto* foot = new QVBoxLayout(FootPanel);
  Label1 = new QLabel(ToQString("Mehrfachauswahl mit [Strg] + Mausklick"), FootPanel);
  foot->addWidget(Label1);
  auto* buttons = new QHBoxLayout;
  AusgabeBtn = Button(FootPanel, "Ausgabe", "AusgabeBtn", "Schl\xFCsselausgabe");
  BundBtn = Button(FootPanel, "Bund", "BundBtn", nullptr);
  OrderBtn = Button(FootPanel, "Bestellung", "OrderBtn", nullptr);
  BundBtn->setEnabled(false);
  OrderBtn->setEnabled(false);
  buttons->addWidget(AusgabeBtn);
  buttons->addWidget(BundBtn);
  buttons->addWidget(OrderBtn);
  foot->addLayout(buttons);
  outer->addWidget(FootPanel);
  // Each handler is connected with the form as context, so it disconnects when the form goes.
  connect(GotoBtn, &QPushButton::clicked, this, [this] { GotoBtnClick(); });
  connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
  connect(DelBtn, &QPushButton::clicked, this, [this] { DelBtnClick(); });
  connect(AusgabeBtn, &QPushButton::clicked, this, [this] { AusgabeBtnClick(); });
  TranslateForm(this);
}

// Rebuilds every item from the list, so it must run after every change to it; DelBtnClick and
// MemorizeRecord both rely on this.
void TMemForm::Refresh() {
  // Selected IDs are saved before clear(), so the selection survives the rebuild and is matched by
  // ID, not by row.
  std::vector<int32_t> selected;
  for (const QListWidgetItem* item : Box->selectedItems()) selected.push_back(IdOf(item));
  Box->clear();
  const TMiniDB* db = SessionDB();
  bool anyKey = false;
  for (int32_t id : List()) {
    // Without a session database the class is 0: no caption prefix, and the bare numeric ID is
    // shown instead of a display name.
    const int cls = db ? db->GetClass(id) : 0;
    // Issuing keys makes sense only if at least one listed record has class icKey.
    anyKey |= cls == icKey;
    std::string caption = cls ? ClassCaption(cls, false) : std::string();
    std::string text = caption.empty() ? std::string() : caption + ": ";
    text += (db ? db->GetDisplayName(id) : std::to_string(id)) + "\t";
    auto* item = new QListWidgetItem(ToQString(text), Box);
    item->setData(Qt::UserRole, id);
    if (std::find(selected.begin(), selected.end(), id) != selected.end()) item->setSelected(true);
  }
  // Go to and remove need at least one entry.
  DelBtn->setEnabled(!List().empty());
  GotoBtn->setEnabled(!List().empty());
  AusgabeBtn->setEnabled(anyKey);
}

// A current page ID of 0 is ignored by MemorizeRecord.
void TMemForm::AddBtnClick() { MemorizeRecord(CurrentPageItemId()); }

// Every selected ID is erased from the list with erase/remove; the widget is then rebuilt from
// what remains.
void TMemForm::DelBtnClick() {
  std::vector<int32_t>& ids = List();
  for (const QListWidgetItem* item : Box->selectedItems())
    ids.erase(std::remove(ids.begin(), ids.end(), IdOf(item)), ids.end());
  Refresh();
}

void TMemForm::GotoBtnClick() {
  // Uses the current item, not the selection, so with several entries selected only the focused
  // one is opened.
  if (const QListWidgetItem* item = Box->currentItem()) GotoItem(IdOf(item), true);
}

// Returns true only when StartTransfer does. Every valid listed key counts toward `listed`; only
// the selected ones are collected, and the first selected key without stock stops everything with
// an error.
bool TMemForm::AusgabeBtnClick() {
  TMiniDB* db = SessionDB();
  if (!db) return false;
  int listed = 0;
  std::vector<int32_t> keys;
  for (int i = 0; i < Box->count(); ++i) {
    const QListWidgetItem* item = Box->item(i);
    const int32_t id = IdOf(item);
    if (!db->IsValid(id) || db->GetClass(id) != icKey) continue;
    ++listed;
    if (!item->isSelected()) continue;
    // A stock field below 1 after StrToIntZero counts as no free copy.
    if (StrToIntZero(db->ReadLineField(id, fkStock)) < 1) {
      std::string text = MLTranslate("Von Schl\xFCssel \"%1\" ist kein freies Exemplar vorhanden.");
      const size_t at = text.find("%1");
      // Only the first "%1" in the translated text is replaced by the key's name.
      if (at != std::string::npos) text.replace(at, 2, db->GetDisplayName(id));
      ShowError(text);
      return false;
    }
    keys.push_back(id);
  }
  if (keys.empty()) {
    ShowError(MLTranslate("Es ist kein Schl\xFCssel markiert."));
    return false;
  }
  // Asks only when some listed keys are left unselected; for example, 3 keys listed and 2 selected
  // brings up the question, and anything but Yes cancels.
  if (listed > static_cast<int>(keys.size()) &&
      AskYesCancel(MLTranslate("Es werden nur die markierten Schl\xFCssel ausgegeben.") + "\r" +
                   MLTranslate("Fortsetzen?")) != mrYes)
    return false;
  TTransferStartRequest request;
  request.kind = 2;
  request.keys = keys;
  const int32_t shown = CurrentKeyId();
  // Only when the page shows a key bunch can the keys go to that bunch instead of a person.
  if (shown != 0 && db->GetClass(shown) == icKeyBunch) {
    const int answer =
        AskButtons(MLTranslate("Ausgabe an eine Person oder an gew\xE4hltes Schl\xFCsselbund?"),
                   MLTranslate("Person"), MLTranslate("Bund"), false, "");
    // Answer 0 cancels; answer 2 makes the shown bunch the holder; any other answer leaves
    // holderId unset.
    if (answer == 0) return false;
    if (answer == 2) request.holderId = shown;
  }
  return StartTransfer(request);
}

void TMemForm::keyPressEvent(QKeyEvent* event) {
  // Select-all selects the whole list, which ExtendedSelection allows.
  if (event->matches(QKeySequence::SelectAll)) {
    Box->selectAll();
    return;
  }
  // Escape hands focus back to the main window instead of closing the tool window.
  if (event->key() == Qt::Key_Escape) {
    if (QWidget* main = WinGlue().MainWindow.data()) main->activateWindow();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TMemForm::changeEvent(QEvent* event) {
  // Active, the window shows its full controls. Inactive with entries, it shrinks to a faded,
  // disabled list. Inactive and empty, it hides.
  if (event->type() == QEvent::ActivationChange) {
    if (isActiveWindow()) {
      setWindowOpacity(240 / 255.0);
      TopPanel->show();
      FootPanel->show();
      Box->setEnabled(true);
    } else if (!List().empty()) {
      setWindowOpacity(180 / 255.0);
      TopPanel->hide();
      FootPanel->hide();
      Box->setEnabled(false);
    } else {
      hide();
    }
  }
  // The base handler still runs for every change event.
  QWidget::changeEvent(event);
}

void ShowMemForm() {
  QPointer<TMemForm>& form = FormSlot();
  QWidget* main = WinGlue().MainWindow.data();
  if (!form) {
    // Parented to the main window (which may be null) and created only once; later calls reuse it
    // through the QPointer.
    form = new TMemForm(main);
    // Placed by its width, so that width must be the one its layout and its title give, not
    // the size a window has before it was ever shown.
    form->adjustSize();
    // PlacedSize is applied once at creation and not on later shows.
    form->resize(PlacedSize(form));
    if (main) {
      const QRect frame = main->frameGeometry();
      // Right edge 2 pixels inside the main window's frame, 50 pixels below its top.
      form->move(frame.right() - form->width() - 2, frame.top() + 50);
    }
    // The list is filled before the first show, so the window never appears empty while records
    // are remembered.
    form->Refresh();
    form->show();
    return;
  }
  form->Refresh();
  form->show();
}

// Null while no form exists.
TMemForm* MemForm() { return FormSlot().data(); }

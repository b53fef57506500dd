/*
 * Runs the doors page: a door record with its building, floor, room, position and remark, and
 * either linked cylinder records or a cylinder name and length typed on the door itself, plus a
 * grid of the keys that fit it. ShowDoor reads a record into the fields and grids, StartEdit locks
 * the door on fresh data before EnterEditMode, and SaveBtnClick reads the fields through
 * ReadInputs, checks them, and writes the door, its buildings, cylinders and a pending key in one
 * TStoreWrite. CurrentId, Editing, EditState, keyToLink_ and lastBuilding_/lastSystem_ are shared
 * by these steps. Free functions build list names, key rows and printout lines without widgets, so
 * the list and the printouts use the same rules as the view.
 */
#include "views/FrameDoorsUnit.h"

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/ListingFrameUnit.h"
#include "basic/BasicsUnit.h"
#include "basic/Cp1252.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/UserInteraction.h"
#include "basic/ValueString.h"
#include "basic/widgets/BasicsGridUnit.h"
#include "basic/widgets/BasicsWinUnit.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "data/LockingRelations.h"
#include "data/RemarkTextUnit.h"
#include "data/StoreWriteUnit.h"
#include "data/UnitTR100.h"
#include "data/UserRights.h"
#include "output/PrintSelectUnit.h"
#include "views/CategFormUnit.h"
#include "views/FloorPlanUnit.h"
#include "views/KeyBoxUnit.h"
#include "views/SystemComboUnit.h"
#include "views/TitledPrintUnit.h"

namespace {

// Line field keys of door records; kPositionField serves both the door and its cylinder, while
// kLockNumberField is only ever read from a cylinder record.
constexpr const char* kFloorField = "flr";
constexpr const char* kRoomNumberField = "romn";
constexpr const char* kRoomField = "rom";
constexpr const char* kPositionField = "pos";
constexpr const char* kCylinderNameField = "cyl";
constexpr const char* kLockNumberField = "k603";
// Once a key row's joined persons text is longer than this many characters, the next valid person
// is replaced by " ...; " and the list stops, so the text can end somewhat past this length.
constexpr size_t kPersonsCut = 100;

// Memo text goes through RemarkToStored before saving, and MemoFromRemark applies RemarkToText on
// the way back, so shown and stored remarks always pass through the same pair.
std::string RemarkFromMemo(const QPlainTextEdit* memo) {
  return RemarkToStored(FromQString(memo->toPlainText()));
}

void MemoFromRemark(QPlainTextEdit* memo, const std::string& remark) {
  memo->setPlainText(ToQString(RemarkToText(remark)));
}

// Captions are right-aligned and vertically centred, so they sit against the field in the next
// grid column.
QLabel* FieldLabel(QWidget* parent, const std::string& caption) {
  auto* label = new QLabel(ToQString(caption), parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

// Ids of 0 or below and repeats are skipped, keeping first-seen order; callers can pass 0 for "no
// building" or "no door yet" without a check.
void AddUnique(std::vector<int32_t>& ids, int32_t id) {
  if (id > 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

// All three conditions are needed: a positive id, the wanted class, and a record that is still
// valid rather than deleted.
bool IsValidOf(const TMiniDB& db, int32_t id, int cls) {
  return id > 0 && db.GetClass(id) == cls && db.IsValid(id);
}

// The building's own system: its "ks" reads "1001".
bool HasOwnSystem(const TMiniDB& db, int32_t building) {
  // Trimmed before comparing, so blanks around the stored value do not matter.
  return building > 0 && Trim(db.ReadLineField(building, fkKeySystem)) == "1001";
}

// The door's own "ks" as a code; 1001 + building codes stay as they are.
int32_t DoorSystemOf(const TMiniDB& db, int32_t door) {
  // The first valid linked cylinder's system wins over the door's own field; a door whose
  // cylinders were all deleted falls back to its own "ks" value.
  const std::vector<int32_t> cylinders = CylindersOfDoor(db, door);
  if (!cylinders.empty()) return db.ReadKeySystem(cylinders.front());
  return db.ReadKeySystem(door);
}

// Copies the list's items in their order; an empty list gives an empty vector.
std::vector<int32_t> IdsOfList(const TItemList& list) {
  return std::vector<int32_t>(list.Items(), list.Items() + list.Count());
}

// The keys grid's own look: white rows, the selected one dark blue ($6B2408) with white
// text; every cell one line, 2 pixels in from the left, except the count, which ends 8
// pixels before the cell's right edge. A name's context after a TAB stands at the right of
// the name column.
constexpr int kKeysTextInset = 2;
constexpr int kKeysCountInset = 8;
constexpr int kKeysContextGap = 8;
// What the third column leaves free at the grid's right.
constexpr int kKeysGridSpare = 26;
// The same colour as $6B2408 in the comment above, with that value's bytes read from the lowest up
// as red, green and blue.
const QColor kKeysSelected(0x08, 0x24, 0x6B);

// A key's name split at its TAB: the context is drawn only when longer than one character.
struct TKeyNameParts {
  QString name;
  QString context;
};
// Without a TAB the whole text is the name. Otherwise the context is at most kRightPartMaxChars
// characters after the TAB. Example: "K12\tHaus" gives "K12" and "Haus", while "K12\tA" gives
// "K12" and no context, because a one-character context is dropped.
TKeyNameParts SplitKeyName(const QString& text) {
  const int tab = text.indexOf(QLatin1Char('\t'));
  if (tab < 0) return {text, QString()};
  QString context = text.mid(tab + 1, kRightPartMaxChars);
  if (context.size() <= 1) context.clear();
  return {text.left(tab), context};
}

// The width a cell's text takes when drawn.
int KeysCellTextWidth(const QFontMetrics& fm, int col, const QString& text) {
  // Only the name column can hold a context; its width is name plus gap plus context, matching
  // what the delegate draws, so FitKeysColumns leaves room for both.
  if (col != 0) return fm.horizontalAdvance(text);
  const TKeyNameParts parts = SplitKeyName(text);
  int width = fm.horizontalAdvance(parts.name);
  if (!parts.context.isEmpty()) width += kKeysContextGap + fm.horizontalAdvance(parts.context);
  return width;
}

// The delegate fills and draws every cell itself and never calls the base paint, so the style's
// own selection and focus look never appears in the keys grid.
class TKeysGridDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // Saving and restoring the painter keeps this cell's pen and font changes out of whatever Qt
    // paints next.
    painter->save();
    const QRect cell = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(cell, selected ? kKeysSelected : QColor(Qt::white));
    painter->setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
    painter->setFont(option.font);
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    const QString text = index.data(Qt::DisplayRole).toString();
    const int left = cell.left() + kKeysTextInset;
    if (index.column() == 1) {
      // The count column is right-aligned in a rectangle shortened by kKeysCountInset, and it gets
      // no left inset. Example: a 60-pixel cell leaves 52 pixels, so the text ends 8 pixels before
      // the edge.
      const QRect room(cell.left(), cell.top(), cell.width() - kKeysCountInset, cell.height());
      painter->drawText(room, flags | Qt::AlignRight, text);
    } else if (index.column() == 0) {
      const TKeyNameParts parts = SplitKeyName(text);
      painter->drawText(QRect(left, cell.top(), cell.right() - left + 1, cell.height()),
                        flags | Qt::AlignLeft, parts.name);
      if (!parts.context.isEmpty()) {
        // The context starts after the drawn name plus the gap and is right-aligned so it ends
        // kKeysTextInset before the cell's edge. When the name fills the cell, the room's width is
        // 0 or less and the context is left out.
        const int from =
            left + option.fontMetrics.horizontalAdvance(parts.name) + kKeysContextGap;
        const QRect room(from, cell.top(), cell.right() - kKeysTextInset - from + 1,
                         cell.height());
        if (room.width() > 0) painter->drawText(room, flags | Qt::AlignRight, parts.context);
      }
    } else {
      painter->drawText(QRect(left, cell.top(), cell.right() - left + 1, cell.height()),
                        flags | Qt::AlignLeft, text);
    }
    painter->restore();
  }
};

// The titles of the keys grid: left-aligned like the rows, and white beside the last
// column as the rows are, not an empty grey title.
class TKeysGridHeader : public QHeaderView {
 public:
  // Titles are left-aligned like the cells, and they neither highlight nor react to clicks, so a
  // click never sorts or selects a column.
  explicit TKeysGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setHighlightSections(false);
    setSectionsClickable(false);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QHeaderView::paintEvent(event);
    // end is where the last section stops in viewport coordinates: total length minus scroll
    // offset. Example: sections 300 pixels long, no scroll, viewport 400 wide, so pixels 300 to
    // 400 are painted white. When the sections fill the viewport nothing is painted.
    const int end = length() - offset();
    if (end >= viewport()->width()) return;
    QPainter painter(viewport());
    painter.fillRect(QRect(end, 0, viewport()->width() - end, viewport()->height()), Qt::white);
  }
};

}  // namespace

// =======================================================================================
// Texts

const TMLStringList* FrameDoorsTexts() {
  // The static local is built once, on the first call; C++ makes that initialisation thread-safe.
  // Entry 0 holds the table's name, the numbers used are 1 to 6 and 8 to 11, and the table is
  // never freed.
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("FrameDoors", 0);
    t->Add255Obj("passende Schl\xFCssel", 1);
    t->Add255Obj("zutrittsberechtigte Personen", 2);
    t->Add255Obj("Diese T\xFCr wurde zwischenzeitlich gel\xF6scht#13#und kann nicht mehr "
                 "bearbeitet werden.",
                 3);
    t->Add255Obj("nur die angezeigte T\xFCr", 4);
    t->Add255Obj("die in der Liste angezeigten T\xFCren", 5);
    t->Add255Obj("Es gibt bereits eine T\xFCr mit diesem Namen.", 6);
    t->Add255Obj("Diese T\xFCr war bereits gel\xF6scht.", 8);
    t->Add255Obj("T\xFCr \"%1\" wirklich l\xF6schen?", 9);
    t->Add255Obj("Bitte schlie\xDF"
                 "en Sie zuvor die \xC4nderungen am zugeh\xF6rigen Zylinder "
                 "ab.",
                 10);
    t->Add255Obj("Der neue Zylinder ist keiner Schlie\xDF"
                 "anlage zugeordnet.",
                 11);
    return t;
  }();
  return table;
}

// The Fmt variant fills the text's %1 with the argument; number 9, the delete question, uses it.
std::string FrameDoorsText(int number) { return GetMLText(FrameDoorsTexts(), number); }
std::string FrameDoorsTextFmt(int number, const std::string& argument) {
  return GetMLTextFmt(FrameDoorsTexts(), number, argument);
}

// =======================================================================================
// Doors without widgets

void DoorNameWithBuilding(const TMiniDB& db, int32_t id, const TQStringList& /*fields*/,
                          uint8_t /*style*/, std::string& text) {
  // The name-function signature SetNameFunc expects; fields and style are ignored. A door with a
  // valid building shows that building's name in round brackets after its own name.
  const std::string name = PlainItemName(db, id);
  const int32_t building = db.ReadFirstLink(id, icBuilding);
  text = building > 0 && db.IsValid(building)
             ? DecorateWithBrackets(name, PlainItemName(db, building), kBracketRound)
             : name;
}

void DoorNameWithCylinder(const TMiniDB& db, int32_t id, const TQStringList& /*fields*/,
                          uint8_t /*style*/, std::string& text) {
  // The context is the first cylinder's name, or the door's typed cylinder name when none is
  // linked, plus the system name joined by ", " when the system is positive. Example: cylinder
  // "Z1" with a system gives "door (Z1, system name)".
  std::string context;
  const std::vector<int32_t> cylinders = CylindersOfDoor(db, id);
  const std::string cylinder = cylinders.empty() ? Trim(db.ReadLineField(id, kCylinderNameField))
                                                 : PlainItemName(db, cylinders.front());
  const int32_t system = DoorSystemOf(db, id);
  context = cylinder;
  if (system > 0) context += (context.empty() ? "" : ", ") + KeySystemName(db, system);
  text = DecorateWithBrackets(PlainItemName(db, id), context, kBracketRound);
}

// Links that are invalid, deleted or not cylinders are dropped, and repeats are removed while link
// order is kept. Callers take the front entry as the door's cylinder.
std::vector<int32_t> CylindersOfDoor(const TMiniDB& db, int32_t door) {
  std::vector<int32_t> cylinders;
  TItemList linked;
  db.ReadLinks(door, icCylinder, linked);
  for (int32_t i = 0; i < linked.Count(); ++i)
    if (IsValidOf(db, linked.Get(i), icCylinder)) AddUnique(cylinders, linked.Get(i));
  return cylinders;
}

// Used by the "only doors with several cylinders" list filter.
bool DoorHasSeveralCylinders(const TMiniDB& db, int32_t door) {
  return CylindersOfDoor(db, door).size() >= 2;
}

// With a building the search goes to FindDoorByNameInBuilding. Without one, only valid doors that
// have no building link are compared by normalized name, so names must be unique per building and
// among doors without a building. An empty normalized name never conflicts.
int32_t FindOtherDoorInBuilding(const TMiniDB& db, const std::string& name, int32_t building,
                                int32_t skip) {
  if (building > 0) return FindDoorByNameInBuilding(db, name, building, skip);
  const std::string wanted = NormalizeName(name);
  if (wanted.empty()) return 0;
  TItemList doors;
  db.ListClassValid(icDoor, doors);
  for (int32_t i = 0; i < doors.Count(); ++i) {
    const int32_t door = doors.Get(i);
    if (door == skip || db.ReadFirstLink(door, icBuilding) > 0) continue;
    if (NormalizeName(db.ReadName(door)) == wanted) return door;
  }
  return 0;
}

// One row per key from GetKeysOfDoor, sorted case-insensitively by display name with
// AnsiCompareText; std::sort is not stable, so equal names may come in any order.
std::vector<TDoorKeyRow> DoorKeyRows(const TMiniDB& db, int32_t door) {
  std::vector<TDoorKeyRow> rows;
  TItemList keys;
  GetKeysOfDoor(db, door, true, true, keys);
  for (int32_t i = 0; i < keys.Count(); ++i) {
    TDoorKeyRow row;
    row.key = keys.Get(i);
    row.name = db.GetDisplayName(row.key);
    const std::string total = Trim(db.ReadLineField(row.key, fkTotal));
    // A one-character total gets a leading blank so single and double digits line up. Example:
    // stock "3", total "5" gives "3 /  5"; total "12" gives "3 / 12".
    row.count = Trim(db.ReadLineField(row.key, fkStock)) + " / " +
                (total.size() == 1 ? " " + total : total);
    TItemList persons;
    db.ReadLinks(row.key, icPerson, persons);
    for (int32_t j = 0; j < persons.Count(); ++j) {
      if (!IsValidOf(db, persons.Get(j), icPerson)) continue;
      // The cut is checked before adding, so the person that would follow a text already over
      // kPersonsCut is replaced by the ellipsis.
      if (row.persons.size() > kPersonsCut) {
        row.persons += " ...; ";
        break;
      }
      row.persons += (row.persons.empty() ? "" : "; ") + PlainItemName(db, persons.Get(j));
    }
    rows.push_back(std::move(row));
  }
  std::sort(rows.begin(), rows.end(), [](const TDoorKeyRow& a, const TDoorKeyRow& b) {
    return AnsiCompareText(a.name, b.name) < 0;
  });
  return rows;
}

// =======================================================================================
// The view

TFrameDoors::TFrameDoors(QWidget* owner) : TFrameMother(owner, icDoor, rtDoors) {
  // The base class gets the door class and the doors right; the listing's search and building
  // combos are shown and FrameResize lays the listing out again with them.
  setObjectName("FrameDoors");
  ListingFrame->SeekCombo->show();
  ListingFrame->HouseCombo->show();
  ListingFrame->FrameResize();

  // Every field lives in the edit panel's widget; labels sit in grid column 0, fields in 1 to 3,
  // and columns 1 and 3 take the spare width.
  QWidget* panel = EdPanel->widget();
  auto* outer = new QVBoxLayout(panel);
  outer->setContentsMargins(8, 8, 8, 8);
  outer->setSpacing(6);
  auto* fields = new QGridLayout;
  fields->setHorizontalSpacing(6);
  fields->setVerticalSpacing(4);
  // Line edits get object names, which TranslateForm and the layout can use to find them.
  auto edit = [panel](const char* name) {
    auto* e = new QLineEdit(panel);
    e->setObjectName(name);
    return e;
  };
  DoorNameEd = edit("DoorNameEd");
  HouseCombo = new QComboBox(panel);
  HouseCombo->setObjectName("HouseCombo");
  FloorEd = edit("FloorEd");
  DoorPosEd = edit("DoorPosEd");
  RoomNrEd = edit("RoomNrEd");
  RoomEd = edit("RoomEd");
  DoorRemMemo = new QPlainTextEdit(panel);
  DoorRemMemo->setObjectName("DoorRemMemo");
  // The remark memo is kept at a fixed height of 44 pixels, so it never grows taller.
  DoorRemMemo->setFixedHeight(44);
  KeysystemCombo = new QComboBox(panel);
  KeysystemCombo->setObjectName("KeysystemCombo");
  CylLabel = FieldLabel(panel, "Zylinder:");
  CylLabel->setObjectName("CylLabel");
  // With the event filter, a mouse release on this label runs CylLabelClick and is consumed.
  CylLabel->setCursor(Qt::PointingHandCursor);
  CylLabel->installEventFilter(this);
  CylCombo = new QComboBox(panel);
  CylCombo->setObjectName("CylCombo");
  // Editable with NoInsert: a typed name stays as edit text and never becomes an item. ReadInputs
  // then treats it as a cylinder to find by name and length, or to create. Focus-in while editing
  // refills the list through the event filter.
  CylCombo->setEditable(true);
  CylCombo->setInsertPolicy(QComboBox::NoInsert);
  CylCombo->installEventFilter(this);
  LockLabel = FieldLabel(panel, "Schlie\xDF"
                                "ung:");
  LockLabel->setObjectName("LockLabel");
  // LockLabel works the same way as CylLabel, running LockLabelClick on release.
  LockLabel->setCursor(Qt::PointingHandCursor);
  LockLabel->installEventFilter(this);
  CylLockEd = edit("CylLockEd");
  CylPosEd = edit("CylPosEd");
  CylLenEd = edit("CylLenEd");
  FloorPlanBtn = new QPushButton(ToQString("Grundriss"), panel);
  FloorPlanBtn->setObjectName("FloorPlanBtn");
  CategoriesLabel = new QLabel(panel);
  CategoriesLabel->setObjectName("CategoriesLabel");

  // Row layout: door name, building, floor with the floor-plan button, room number and position,
  // room, remark, system, cylinder, lock number with cylinder position, length with categories.
  fields->addWidget(FieldLabel(panel, "T\xFCr:"), 0, 0);
  fields->addWidget(DoorNameEd, 0, 1, 1, 3);
  fields->addWidget(FieldLabel(panel, "Geb\xE4ude:"), 1, 0);
  fields->addWidget(HouseCombo, 1, 1, 1, 3);
  fields->addWidget(FieldLabel(panel, "Stockwerk:"), 2, 0);
  fields->addWidget(FloorEd, 2, 1);
  fields->addWidget(FloorPlanBtn, 2, 2, 1, 2);
  fields->addWidget(FieldLabel(panel, "Raum-Nr.:"), 3, 0);
  fields->addWidget(RoomNrEd, 3, 1);
  fields->addWidget(FieldLabel(panel, "Pos.:"), 3, 2);
  fields->addWidget(DoorPosEd, 3, 3);
  fields->addWidget(FieldLabel(panel, "Raum:"), 4, 0);
  fields->addWidget(RoomEd, 4, 1, 1, 3);
  fields->addWidget(FieldLabel(panel, "Bemerkung:"), 5, 0, Qt::AlignRight | Qt::AlignTop);
  fields->addWidget(DoorRemMemo, 5, 1, 1, 3);
  fields->addWidget(FieldLabel(panel, "Schlie\xDF"
                                      "anlage:"),
                    6, 0);
  fields->addWidget(KeysystemCombo, 6, 1, 1, 3);
  fields->addWidget(CylLabel, 7, 0);
  fields->addWidget(CylCombo, 7, 1, 1, 3);
  fields->addWidget(LockLabel, 8, 0);
  fields->addWidget(CylLockEd, 8, 1);
  fields->addWidget(FieldLabel(panel, "Zyl-Pos.:"), 8, 2);
  fields->addWidget(CylPosEd, 8, 3);
  fields->addWidget(FieldLabel(panel, "L\xE4nge:"), 9, 0);
  fields->addWidget(CylLenEd, 9, 1);
  fields->addWidget(CategoriesLabel, 9, 2, 1, 2);
  fields->setColumnStretch(1, 1);
  fields->setColumnStretch(3, 1);
  outer->addLayout(fields);

  // Hidden until ShowDoor finds more than one cylinder. Its visibility is also what SaveBtnClick
  // reads to leave all cylinder links untouched.
  MultiCylsGrid = new QTableWidget(panel);
  MultiCylsGrid->setObjectName("MultiCylsGrid");
  MultiCylsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  MultiCylsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  MultiCylsGrid->verticalHeader()->hide();
  MultiCylsGrid->setMaximumHeight(90);
  MultiCylsGrid->hide();
  outer->addWidget(MultiCylsGrid);

  // Whole-row single selection, 18-pixel rows, no wrapping and a white base, with the header and
  // delegate defined above giving the grid its look.
  KeysGrid = new QTableWidget(panel);
  KeysGrid->setObjectName("KeysGrid");
  KeysGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  KeysGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  KeysGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  KeysGrid->setHorizontalHeader(new TKeysGridHeader(KeysGrid));
  KeysGrid->verticalHeader()->hide();
  KeysGrid->verticalHeader()->setDefaultSectionSize(18);
  KeysGrid->setWordWrap(false);
  QPalette white = KeysGrid->palette();
  white.setColor(QPalette::Base, Qt::white);
  KeysGrid->setPalette(white);
  KeysGrid->setToolTip(ToQString("Doppelklick zeigt den markierten Schl\xFCssel"));
  KeysGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  KeysGrid->setMinimumHeight(90);
  KeysGrid->setItemDelegate(new TKeysGridDelegate(KeysGrid));
  // The third column follows the grid's width.
  KeysGrid->viewport()->installEventFilter(this);
  outer->addWidget(KeysGrid, 1);

  // The floor plan is a child of the view placed over the listing by PlaceFloorPlan. OnChanged
  // refreshes the button's mark, and OnClose swaps the listing back in.
  FloorPlanFrame = new TFloorPlanFrame(this);
  FloorPlanFrame->setObjectName("FloorPlanFrame");
  FloorPlanFrame->hide();
  FloorPlanFrame->OnChanged = [this] { UpdateFloorPlanCaption(); };
  FloorPlanFrame->OnClose = [this] {
    FloorPlanFrame->hide();
    ListingFrame->show();
  };

  // Menus.
  ListPopup->addSeparator();
  // Enabled in aboutToShow only when a list row is selected and a keys view exists.
  createAsKey1 = ListPopup->addAction(ToQString("gleichnamigen Schl\xFCssel anlegen ..."));
  // Checkable; SetOnlyMultiCyls keeps its tick in step with the list filter.
  OnlyDoorsWithMultiCyls1 =
      ListPopup->addAction(ToQString("nur T\xFCren mit mehreren Zylindern anzeigen"));
  OnlyDoorsWithMultiCyls1->setCheckable(true);
  // The three checkable name actions act as one group; SetListName sets all three ticks. "Pure"
  // starts ticked, matching no name function.
  ListnamePure1 = ListPopup->addAction(ToQString("Ansicht: nur T\xFCren-Name anzeigen"));
  ListnameWithBuilding1 = ListPopup->addAction(ToQString("Ansicht: mit Geb\xE4ude anzeigen"));
  ListnameWithKS1 = ListPopup->addAction(ToQString("Ansicht: mit Zylinder/Schlie\xDF"
                                                   "anlage anzeigen"));
  for (QAction* a : {ListnamePure1, ListnameWithBuilding1, ListnameWithKS1}) a->setCheckable(true);
  ListnamePure1->setChecked(true);
  // Categ1 is enabled only for a shown door outside editing; Count1's caption is rebuilt with the
  // list count each time the menu opens.
  Categ1 = ListPopup->addAction(ToQString("Klassifizierung ..."));
  Count1 = ListPopup->addAction(ToQString("Z\xE4hlung"));
  // The inherited list print action is made visible for this view.
  PrintList1->setVisible(true);
  // Context menu of the keys grid, holding only "go to key".
  DoorMatchingKeysPopup = new QMenu(this);
  DoorGotoKey1 = DoorMatchingKeysPopup->addAction(ToQString("zum Schl\xFCssel wechseln"));

  // Default category chooser for door categories; it fills ids with the chosen categories and
  // returns false on cancel, which Categ1Click treats as no change.
  ChooseCategories = [](std::vector<int32_t>& ids) { return SelectCategory(icDoor, 0, 0, ids); };

  connect(NewBtn, &QToolButton::clicked, this, [this] { NewBtnClick(); });
  connect(SaveBtn, &QToolButton::clicked, this, [this] { SaveBtnClick(); });
  connect(CylCombo, &QComboBox::currentTextChanged, this, [this] { CylComboChange(); });
  connect(FloorPlanBtn, &QPushButton::clicked, this, [this] { FloorPlanBtnClick(); });
  // A building change updates the floor-plan mark only while editing; in view mode ShowDoor calls
  // UpdateFloorPlanCaption itself.
  connect(HouseCombo, &QComboBox::currentIndexChanged, this, [this] {
    if (!Editing) return;
    UpdateFloorPlanCaption();
  });
  // Floor edits always update the mark, since the plan depends on building and floor.
  connect(FloorEd, &QLineEdit::textChanged, this, [this] { UpdateFloorPlanCaption(); });
  connect(Categ1, &QAction::triggered, this, [this] { Categ1Click(); });
  connect(Count1, &QAction::triggered, this, [this] { Count1Click(); });
  connect(ListnamePure1, &QAction::triggered, this, [this] { SetListName(0); });
  // Qt toggles a checkable action before triggered, so clicking the already ticked "with building"
  // passes false and returns to plain names (variant 0).
  connect(ListnameWithBuilding1, &QAction::triggered, this,
          [this](bool on) { SetListName(on ? 1 : 0); });
  connect(ListnameWithKS1, &QAction::triggered, this, [this](bool on) { SetListName(on ? 2 : 0); });
  connect(OnlyDoorsWithMultiCyls1, &QAction::triggered, this,
          [this](bool on) { SetOnlyMultiCyls(on); });
  // Needs a shown door; the keys page is opened first so the new key is created there.
  connect(createAsKey1, &QAction::triggered, this, [this] {
    TMiniDB* db = GlueDB();
    if (!db || CurrentId == 0) return;
    ShowPage(pgKeys, true);
    // A key named like the door, for this door, in the door's system.
    ::NewKey(icKey, db->GetName(CurrentId), CurrentId, DoorSystemOf(*db, CurrentId));
  });
  // Recomputed each time the menu opens, so enabled states and the count never go stale.
  connect(ListPopup, &QMenu::aboutToShow, this, [this] {
    const bool selected = ListingFrame->SelectedRow() >= 0;
    createAsKey1->setEnabled(selected && ViewOf(pgKeys) != nullptr);
    Categ1->setEnabled(CurrentId != 0 && !Editing);
    Count1->setText(ToQString(CoreTextFmt(102, std::to_string(ListingFrame->Count()))));
  });
  // GridSelectedId gives 0 when the selected row carries no id, and then nothing happens.
  auto gotoKey = [this] {
    const int32_t key = GridSelectedId(KeysGrid);
    if (key != 0) GotoItem(key, true);
  };
  connect(KeysGrid, &QTableWidget::cellDoubleClicked, this, [gotoKey](int, int) { gotoKey(); });
  connect(DoorGotoKey1, &QAction::triggered, this, gotoKey);
  // "Go to key" is enabled only when a key row is selected and the keys view exists and is not
  // editing, so switching never cuts into an edit there.
  connect(KeysGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    IView* keys = ViewOf(pgKeys);
    DoorGotoKey1->setEnabled(GridSelectedId(KeysGrid) != 0 && keys && !keys->Editing());
    DoorMatchingKeysPopup->popup(KeysGrid->viewport()->mapToGlobal(at));
  });
  // Double-clicking a row of several cylinders goes to that cylinder.
  connect(MultiCylsGrid, &QTableWidget::cellDoubleClicked, this, [this](int, int) {
    const int32_t cylinder = GridSelectedId(MultiCylsGrid);
    if (cylinder != 0) GotoItem(cylinder, true);
  });
  // eventFilter handles only the two labels, the cylinder combo and the keys viewport itself, so
  // events of these fields are passed on to TFrameMother::eventFilter.
  for (QWidget* field : std::initializer_list<QWidget*>{DoorNameEd, FloorEd, DoorPosEd, RoomNrEd,
                                                        RoomEd, DoorRemMemo, CylPosEd, CylLenEd})
    field->installEventFilter(this);

  // Translation first, then layout and tooltips, then ClearDisplay, which ends in view mode with
  // empty fields.
  TranslateForm(this);
  InitLayout();
  ClearDisplay();
}

TFrameDoors::~TFrameDoors() = default;

void TFrameDoors::InitLayout() {
  // The base layout runs first; the tooltips are then set on top of it.
  TFrameMother::InitLayout();
  CylLabel->setToolTip(ToQString("zum Zylinder wechseln"));
  LockLabel->setToolTip(ToQString("Zylinder nach Schlie\xDF"
                                  "ung suchen"));
}

// ----- modes ------------------------------------------------------------------------------

void TFrameDoors::SetFieldsEditable(bool editable) {
  // In view mode edits are read-only and combos disabled. CylLockEd stays disabled even while
  // editing, because the lock number comes from the cylinder and SaveBtnClick never writes it.
  for (QWidget* field : std::initializer_list<QWidget*>{DoorNameEd, FloorEd, DoorPosEd, RoomNrEd,
                                                        RoomEd, DoorRemMemo, CylPosEd, CylLenEd})
    ApplyControlLook(field, editable ? TControlLook::Editable : TControlLook::ReadOnly);
  for (QWidget* combo : std::initializer_list<QWidget*>{HouseCombo, KeysystemCombo, CylCombo})
    ApplyControlLook(combo, editable ? TControlLook::Editable : TControlLook::Disabled);
  ApplyControlLook(CylLockEd, TControlLook::Disabled);
}

// Edit and delete show only with a door; print shows with a door or any list entries. The list is
// enabled again after EnterEditMode disabled it.
void TFrameDoors::ShowViewMode() {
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
}

// Drops the key that was waiting to be linked, so a cancelled new door links nothing.
void TFrameDoors::DiscardEdit() {
  keyToLink_ = 0;
  ShowViewMode();
}

// EditState 2 (new) is kept; only view (0) becomes editing (1). The listing is disabled so the
// selection cannot change during an edit.
void TFrameDoors::EnterEditMode() {
  Editing = true;
  if (EditState == 0) EditState = 1;
  ListingFrame->setEnabled(false);
  for (QWidget* b : std::initializer_list<QWidget*>{NewBtn, EdBtn, KillBtn, PrintBtn}) b->hide();
  SaveBtn->show();
  CancelBtn->show();
  ArrangeButtons(ButtonLayout);
  SetFieldsEditable(true);
}

// CylCombo's signals are blocked so clearing does not run CylComboChange. The system combo is
// refilled and left with no selection, and the floor plan and several-cylinders grid are hidden.
void TFrameDoors::ClearDisplay() {
  CurrentId = 0;
  keyToLink_ = 0;
  ListingFrame->ClearSelection();
  const QSignalBlocker block(CylCombo);
  for (QLineEdit* e :
       {DoorNameEd, FloorEd, DoorPosEd, RoomNrEd, RoomEd, CylLockEd, CylPosEd, CylLenEd})
    e->clear();
  DoorRemMemo->clear();
  HouseCombo->clear();
  FillOwnSystemCombo(KeysystemCombo, WinText(3));
  KeysystemCombo->setCurrentIndex(-1);
  CylCombo->clear();
  CylCombo->setEditText(QString());
  CategoriesLabel->clear();
  KeysGrid->clear();
  KeysGrid->setRowCount(0);
  KeysGrid->setColumnCount(0);
  MultiCylsGrid->hide();
  FloorPlanFrame->hide();
  ListingFrame->show();
  FloorPlanBtn->setText(ToQString(MLTranslate("Grundriss")));
  ShowViewMode();
}

// Lists valid buildings and selects selectId; without a database the combo is filled from an empty
// list.
void TFrameDoors::FillHouseCombo(int32_t selectId) {
  TItemList buildings;
  if (TMiniDB* db = GlueDB()) db->ListClassValid(icBuilding, buildings);
  FillListFromItemList(HouseCombo, buildings, true, selectId);
}

// Cylinder 0 or no database empties lock number, position and length.
void TFrameDoors::ShowCylinderFields(int32_t cylinder) {
  TMiniDB* db = GlueDB();
  if (!db || cylinder == 0) {
    CylLockEd->clear();
    CylPosEd->clear();
    CylLenEd->clear();
    return;
  }
  CylLockEd->setText(ToQString(db->ReadLineField(cylinder, kLockNumberField)));
  CylPosEd->setText(ToQString(db->ReadLineField(cylinder, kPositionField)));
  CylLenEd->setText(ToQString(db->ReadLineField(cylinder, fkLength)));
}

// Returns silently without a database or for ids of 0 or below. An id that is no longer a valid
// door clears the display only when it is the one shown, and a door with an empty name is not
// shown. ShowViewMode runs here, so calling this during an edit ends edit mode.
void TFrameDoors::ShowDoor(int32_t id) {
  TMiniDB* db = GlueDB();
  if (!db || id <= 0) return;
  if (!IsValidOf(*db, id, icDoor)) {
    if (CurrentId == id) ClearDisplay();
    return;
  }
  if (db->ReadName(id).empty()) return;
  ListingFrame->SelectId(id);
  CurrentId = id;
  ShowViewMode();
  const QSignalBlocker block(CylCombo);
  DoorNameEd->setText(ToQString(db->ReadName(id)));
  FillHouseCombo(db->ReadFirstLink(id, icBuilding));
  FloorEd->setText(ToQString(db->ReadLineField(id, kFloorField)));
  RoomNrEd->setText(ToQString(db->ReadLineField(id, kRoomNumberField)));
  RoomEd->setText(ToQString(db->ReadLineField(id, kRoomField)));
  DoorPosEd->setText(ToQString(db->ReadLineField(id, kPositionField)));
  MemoFromRemark(DoorRemMemo, db->ReadLineField(id, fkRemark));

  const std::vector<int32_t> cylinders = CylindersOfDoor(*db, id);
  // Several cylinders fill a grid with titles in row 0 and one cylinder per row from row 1, with
  // row 1 selected.
  MultiCylsGrid->setVisible(cylinders.size() > 1);
  if (cylinders.size() > 1) {
    SetGridColCount(MultiCylsGrid, 2);
    SetGridRowCount(MultiCylsGrid, static_cast<int>(cylinders.size()) + 1);
    SetCylindersGridTitles();
    for (size_t i = 0; i < cylinders.size(); ++i) {
      const int row = static_cast<int>(i) + 1;
      SetGridCell(MultiCylsGrid, 0, row, db->GetDisplayName(cylinders[i]));
      SetGridCell(MultiCylsGrid, 1, row, KeySystemName(*db, db->ReadKeySystem(cylinders[i])));
      SetGridRowId(MultiCylsGrid, row, cylinders[i]);
    }
    GridSelectRow(MultiCylsGrid, 1);
  }
  FillOwnSystemCombo(KeysystemCombo, WinText(3));
  CylCombo->clear();
  if (!cylinders.empty()) {
    const int32_t cylinder = cylinders.front();
    const int32_t system = db->ReadKeySystem(cylinder);
    // Codes above ksBuildingBase select the single ksBuildingBase entry; the building itself is
    // shown by HouseCombo, and ReadInputs adds it back. Example: ksBuildingBase + 4 selects that
    // entry.
    SelectComboId(system > ksBuildingBase ? ksBuildingBase : system, KeysystemCombo);
    AddComboItem(CylCombo, db->GetDisplayName(cylinder), cylinder);
    CylCombo->setCurrentIndex(0);
    ShowCylinderFields(cylinder);
  } else {
    const int32_t system = db->ReadKeySystem(id);
    SelectComboId(system > ksBuildingBase ? ksBuildingBase : system, KeysystemCombo);
    CylCombo->setEditText(ToQString(db->ReadLineField(id, kCylinderNameField)));
    CylLockEd->clear();
    CylLenEd->setText(ToQString(db->ReadLineField(id, fkLength)));
    CylPosEd->setText(ToQString(db->ReadLineField(id, kPositionField)));
  }
  // The categories.
  std::string categories;
  // Names of valid linked categories, joined by ", ".
  TItemList linked;
  db->ReadLinks(id, icCategory, linked);
  for (int32_t i = 0; i < linked.Count(); ++i)
    if (IsValidOf(*db, linked.Get(i), icCategory))
      categories += (categories.empty() ? "" : ", ") + db->GetDisplayName(linked.Get(i));
  CategoriesLabel->setText(ToQString(categories));
  ShowKeys();
  UpdateFloorPlanCaption();
}

// Row 0 holds titles; row 1 holds the pending key when keyToLink_ is set, and the doors's keys
// follow. At least two rows are kept so an empty door shows a blank row 1. Example: three keys
// plus a pending one give max(2, 3+1+1) = 5 rows, the keys in rows 2 to 4.
void TFrameDoors::ShowKeys() {
  TMiniDB* db = GlueDB();
  const QSignalBlocker block(KeysGrid);
  std::vector<TDoorKeyRow> rows;
  if (db && CurrentId != 0) rows = DoorKeyRows(*db, CurrentId);
  SetGridColCount(KeysGrid, 3);
  const int extra = keyToLink_ != 0 ? 1 : 0;
  SetGridRowCount(KeysGrid, std::max<int>(2, static_cast<int>(rows.size()) + 1 + extra));
  SetKeysGridTitles();
  // Row 1 is blanked first, so no old text is left over when it stays empty or holds only the
  // pending key's name.
  for (int c = 0; c < 3; ++c) SetGridCell(KeysGrid, c, 1, "");
  if (extra && db) {
    SetGridCell(KeysGrid, 0, 1, " " + db->GetDisplayName(keyToLink_));
    SetGridRowId(KeysGrid, 1, keyToLink_);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i) + 1 + extra;
    SetGridCell(KeysGrid, 0, row, " " + rows[i].name);
    SetGridCell(KeysGrid, 1, row, " " + rows[i].count);
    SetGridCell(KeysGrid, 2, row, " " + rows[i].persons);
    SetGridRowId(KeysGrid, row, rows[i].key);
  }
  GridClearSelection(KeysGrid);
  FitKeysColumns();
}

void TFrameDoors::SetKeysGridTitles() {
  SetGridCell(KeysGrid, 0, 0, " " + FrameDoorsText(1));
  SetGridCell(KeysGrid, 1, 0, " " + MLTranslate("Bestand"));
  SetGridCell(KeysGrid, 2, 0, " " + FrameDoorsText(2));
}

// Titles of the several-cylinders grid: the cylinder caption and core text 1 for the system
// column.
void TFrameDoors::SetCylindersGridTitles() {
  SetGridCell(MultiCylsGrid, 0, 0, " " + CylinderCaption());
  SetGridCell(MultiCylsGrid, 1, 0, " " + CoreText(1));
}

// Columns 0 and 1 become as wide as their widest text over all rows, titles included, plus one "X"
// width; column 2 then takes what is left.
void TFrameDoors::FitKeysColumns() {
  if (KeysGrid->columnCount() != 3) return;
  const QFontMetrics fm(KeysGrid->font());
  const int spare = fm.horizontalAdvance(QLatin1Char('X'));
  for (int col = 0; col < 2; ++col) {
    int widest = 0;
    for (int row = 0; row < GridRowCount(KeysGrid); ++row)
      widest = std::max(widest, KeysCellTextWidth(fm, col, ToQString(GridCell(KeysGrid, col, row))));
    KeysGrid->setColumnWidth(col, widest + spare);
  }
  StretchKeysPersonsColumn();
}

// Column 2 gets the viewport width minus kKeysGridSpare and the first two columns, but never less
// than one "X". Example: viewport 600 with columns 200 and 60 gives 600 − 26 − 260 = 314.
void TFrameDoors::StretchKeysPersonsColumn() {
  if (KeysGrid->columnCount() != 3) return;
  const int spare = QFontMetrics(KeysGrid->font()).horizontalAdvance(QLatin1Char('X'));
  const int used = KeysGrid->columnWidth(0) + KeysGrid->columnWidth(1);
  KeysGrid->setColumnWidth(2, std::max(spare, KeysGrid->viewport()->width() - kKeysGridSpare - used));
}

// Without a database or a chosen building there is no mark; otherwise FloorPlanExists is asked for
// the building and the floor as typed.
void TFrameDoors::UpdateFloorPlanCaption() {
  TMiniDB* db = GlueDB();
  const int32_t building = GetComboId(HouseCombo, 0);
  const bool exists =
      db && building > 0 &&
      FloorPlanExists(*db, MandantState().DataPath, building, FromQString(FloorEd->text()));
  // The mark says a plan exists for the building and floor.
  FloorPlanBtn->setText(ToQString(MLTranslate("Grundriss") + (exists ? " \x95" : "")));
}

// After the base refresh, a view with no door and no edit is set to view mode again so the buttons
// match.
void TFrameDoors::RefreshView() {
  TFrameMother::RefreshView();
  if (!Editing && CurrentId == 0) ShowViewMode();
}

// Refuses without a database, without a shown door, or without the doors right; the message in the
// branch below is shown only for the blocked cylinder case.
bool TFrameDoors::CanEdit() {
  TMiniDB* db = GlueDB();
  if (!db || CurrentId == 0 || RightDenied(rtDoors)) return false;
  // A cylinder being edited in the cylinders view decides the door's system and length:
  // the door waits until that edit is done.
  if (IView* cylinders = ViewOf(pgCylinders)) {
    const std::vector<int32_t> own = CylindersOfDoor(*db, CurrentId);
    if (cylinders->Editing() &&
        std::find(own.begin(), own.end(), cylinders->CurrentItemId()) != own.end()) {
      ShowInfo(FrameDoorsText(10));
      return false;
    }
  }
  return true;
}

// Order matters: lock on fresh data, refresh, then check the door still exists, since another
// station may have deleted it; if so the lock is released and the display cleared. ShowDoor must
// run before EnterEditMode because it resets view mode.
bool TFrameDoors::StartEdit() {
  TMiniDB* db = GlueDB();
  if (!db || CurrentId == 0 || Editing || !CanEdit()) return false;
  if (!LockOnFreshData(*db, CurrentId)) return false;
  RefreshIfChanged();
  if (!IsValidOf(*db, CurrentId, icDoor)) {
    db->UnlockItem(CurrentId);
    ShowError(FrameDoorsText(3));
    ClearDisplay();
    return false;
  }
  ShowDoor(CurrentId);
  EditState = 1;
  EnterEditMode();
  // With a cylinder record the cylinder decides the system.
  if (!CylindersOfDoor(*db, CurrentId).empty())
    ApplyControlLook(KeysystemCombo, TControlLook::Disabled);
  FocusControlIfPossible(DoorNameEd);
  return true;
}

// The question shows the door's name in place of %1.
std::string TFrameDoors::DeleteQuestion(const std::string& name) {
  return FrameDoorsTextFmt(9, name);
}

// A new door with no name, no preset system and no key to link.
void TFrameDoors::NewBtnClick() { NewDoor("", 0, 0); }

// Refused while editing or without the right. The preset system is the given one, else the last
// saved new door's. A code above ksBuildingBase also selects its building: ksBuildingBase + 7
// selects building 7 and the building-own entry. A key given here is shown in row 1 and linked
// when the door is saved.
bool TFrameDoors::NewDoor(const std::string& name, int32_t system, int32_t key) {
  if (Editing || RightDenied(rtDoors)) return false;
  ClearDisplay();
  ListingFrame->ClearSelection();
  ReloadAndRefresh();
  FillHouseCombo(lastBuilding_);
  int32_t code = system != 0 ? system : lastSystem_;
  // ksBuildingBase itself, as ViewCall passes for a key without a system, selects no building; the
  // building-own entry then needs a building chosen before saving.
  if (code > ksBuildingBase) SelectComboObject(HouseCombo, code - ksBuildingBase);
  FillOwnSystemCombo(KeysystemCombo, WinText(3));
  SelectComboId(code > ksBuildingBase ? ksBuildingBase : code, KeysystemCombo);
  EditState = 2;
  EnterEditMode();
  DoorNameEd->setText(ToQString(name));
  keyToLink_ = key;
  if (key != 0) ShowKeys();
  FocusControlIfPossible(DoorNameEd);
  return true;
}

// ----- cylinders --------------------------------------------------------------------------

void TFrameDoors::FillCylCombo() {
  TMiniDB* db = GlueDB();
  if (!db) return;
  const int32_t building = GetComboId(HouseCombo, 0);
  int32_t system = GetComboId(KeysystemCombo, 0);
  if (system == ksBuildingBase) system = ksBuildingBase + building;
  if (system == 0 && HasOwnSystem(*db, building)) system = ksBuildingBase + building;
  std::vector<std::pair<std::string, int32_t>> entries;
  TItemList cylinders;
  GetItemsOfClassInSystem(*db, icCylinder, system, cylinders);
  for (int32_t i = 0; i < cylinders.Count(); ++i)
    entries.emplace_back(db->GetDisplayName(cylinders.Get(i)), cylinders.Get(i));
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return AnsiCompareText(a.first, b.first) < 0; });
  const QString typed = CylCombo->currentText();
  // A cylinder counts as chosen only when the edit text still equals the selected item's text;
  // typing over a selection chooses nothing.
  const int32_t chosen =
      CylCombo->currentIndex() >= 0 && CylCombo->itemText(CylCombo->currentIndex()) == typed
          ? ComboItemId(CylCombo, CylCombo->currentIndex())
          : 0;
  // Signals blocked so rebuilding the list does not run CylComboChange; the chosen cylinder is
  // selected again if it is still listed, otherwise the typed text is put back.
  const QSignalBlocker block(CylCombo);
  CylCombo->clear();
  AddComboItem(CylCombo, "-", 0);
  for (const auto& [text, id] : entries) AddComboItem(CylCombo, text, id);
  int index = -1;
  for (int i = 0; i < CylCombo->count() && chosen != 0; ++i)
    if (ComboItemId(CylCombo, i) == chosen) index = i;
  CylCombo->setCurrentIndex(index);
  if (index < 0) CylCombo->setEditText(typed);
}

// Only while editing. A listed cylinder locks the system combo to that cylinder's system and shows
// its fields. Typed text or "-" (id 0) frees the combo and empties the cylinder fields.
void TFrameDoors::CylComboChange() {
  if (!Editing) return;
  const int index = CylCombo->currentIndex();
  const int32_t id = index >= 0 && CylCombo->itemText(index) == CylCombo->currentText()
                         ? ComboItemId(CylCombo, index)
                         : 0;
  if (id != 0) {
    ApplyControlLook(KeysystemCombo, TControlLook::Disabled);
    if (TMiniDB* db = GlueDB()) {
      const int32_t system = db->ReadKeySystem(id);
      SelectComboId(system > ksBuildingBase ? ksBuildingBase : system, KeysystemCombo);
    }
    ShowCylinderFields(id);
  } else {
    ApplyControlLook(KeysystemCombo, TControlLook::Editable);
    ShowCylinderFields(0);
  }
}

// ----- saving -----------------------------------------------------------------------------

TDoorInputs TFrameDoors::ReadInputs() {
  TDoorInputs in;
  TMiniDB* db = GlueDB();
  in.name = Trim(FromQString(DoorNameEd->text()));
  in.floor = Trim(FromQString(FloorEd->text()));
  in.roomNumber = Trim(FromQString(RoomNrEd->text()));
  in.room = Trim(FromQString(RoomEd->text()));
  in.position = Trim(FromQString(DoorPosEd->text()));
  in.remark = RemarkFromMemo(DoorRemMemo);
  in.building = GetComboId(HouseCombo, 0);
  if (in.building < 0) in.building = 0;
  in.system = GetComboId(KeysystemCombo, 0);
  if (in.system == ksBuildingBase) in.system = ksBuildingBase + in.building;
  in.cylinderName = Trim(FromQString(CylCombo->currentText()));
  if (in.cylinderName == "-") in.cylinderName.clear();
  in.lockNumber = Trim(FromQString(CylLockEd->text()));
  in.cylinderLength = Trim(FromQString(CylLenEd->text()));
  in.cylinderPosition = Trim(FromQString(CylPosEd->text()));
  if (!db || in.cylinderName.empty()) return in;
  // A cylinder chosen in the list is that cylinder, whatever its length now says.
  const int index = CylCombo->currentIndex();
  // A valid listed item is taken as is and marked chosen; only typed names are looked up.
  if (index >= 0 && CylCombo->itemText(index) == CylCombo->currentText() &&
      IsValidOf(*db, ComboItemId(CylCombo, index), icCylinder)) {
    in.cylinderId = ComboItemId(CylCombo, index);
    in.cylinderChosen = true;
    return in;
  }
  // A typed name is searched by name and length in the system, or in the building's own system
  // when none is chosen. Example: "Z7" with length "30/35" and no match gives 0, which
  // SaveBtnClick takes as a cylinder to create.
  TKeySystemCode code = in.system;
  if (code == 0 && HasOwnSystem(*db, in.building)) code = ksBuildingBase + in.building;
  in.cylinderId = FindCylinderByNameAndLength(*db, code, in.cylinderName, in.cylinderLength);
  return in;
}

// Checks run in order: name given, fresh data loaded, name free, system usable. The write then
// locks every record whose links change, re-checks on that locked data, and commits all or
// nothing; messages follow only after the write's scope ends.
bool TFrameDoors::SaveBtnClick() {
  TMiniDB* db = GlueDB();
  if (!db || !Editing) return false;
  if (Trim(FromQString(DoorNameEd->text())).empty()) {
    ShowError(CoreText(31));
    FocusControlIfPossible(DoorNameEd);
    return false;
  }
  // The views show the data as it is now; the questions come before the write.
  ReloadAndRefresh();
  TDoorInputs in = ReadInputs();
  // EditState 2 or no shown door means a new record; existing is 0 then, which AddUnique skips.
  const bool isNew = EditState == 2 || CurrentId == 0;
  const int32_t existing = isNew ? 0 : CurrentId;
  // Checked again inside the write, because another station may take the name between this check
  // and the lock.
  if (FindOtherDoorInBuilding(*db, in.name, in.building, existing) != 0) {
    ShowError(FrameDoorsText(6) + "\r" + CoreText(119));
    FocusControlIfPossible(DoorNameEd);
    return false;
  }
  // Still ksBuildingBase means the building-own entry with no building chosen.
  if (in.system == ksBuildingBase) {
    ShowError(CoreText(37));
    FocusControlIfPossible(KeysystemCombo);
    return false;
  }
  const bool ownSystem = HasOwnSystem(*db, in.building);
  // A building with its own system and no system chosen: on yes the door takes the building's
  // code.
  if (ownSystem && in.system == 0 && AskYesNo(CoreText(38)) == mrYes)
    in.system = ksBuildingBase + in.building;
  // A building-own code whose building has no own system is replaced by the building's plain
  // system when it is below ksBuildingBase, else by none, and the user is told which.
  if (in.system >= ksBuildingBase && !ownSystem) {
    const int32_t buildingSystem = in.building > 0 ? db->ReadKeySystem(in.building) : 0;
    in.system = buildingSystem > 0 && buildingSystem < ksBuildingBase ? buildingSystem : 0;
    ShowInfo(CoreText(41) + "\r" +
             (in.system > 0 ? CoreTextFmt(40, KeySystemName(*db, in.system)) : CoreText(39)));
  }
  // With several cylinders no cylinder link or field is touched by this save.
  const bool severalCylinders = !MultiCylsGrid->isHidden();
  // A typed name of no cylinder of that system and length makes one.
  const bool newCylinder = !severalCylinders && in.cylinderId == 0 && !in.cylinderName.empty();
  // Only an info: the cylinder is still created, without a system.
  if (newCylinder && in.system == 0) ShowInfo(FrameDoorsText(11));

  // Locked together: the door, its current buildings, its current cylinders when single, the new
  // building, the chosen cylinder and the pending key. Records created later join through Include.
  std::vector<int32_t> records;
  AddUnique(records, existing);
  if (existing) {
    TItemList old;
    db->ReadLinks(existing, icBuilding, old);
    for (int32_t id : IdsOfList(old)) AddUnique(records, id);
    if (!severalCylinders) {
      db->ReadLinks(existing, icCylinder, old);
      for (int32_t id : IdsOfList(old)) AddUnique(records, id);
    }
  }
  AddUnique(records, in.building);
  if (!severalCylinders) AddUnique(records, in.cylinderId);
  AddUnique(records, keyToLink_);

  // Refusals are only recorded inside the block; the messages in the switch come after the write
  // object's scope has ended.
  enum class TRefusal { None, Blocked, NameTaken, Gone, NotCreated, NotSaved };
  TRefusal refusal = TRefusal::None;
  std::string blocking;
  int32_t saved = existing;
  {
    TStoreWrite write(*db, records);
    if (!write.Ok()) {
      refusal = TRefusal::Blocked;
      // An empty blocking station is passed on as "*".
      blocking = write.Blocking().empty() ? "*" : write.Blocking();
    } else if (existing && !IsValidOf(*db, existing, icDoor)) {
      refusal = TRefusal::Gone;
    } else if (FindOtherDoorInBuilding(*db, in.name, in.building, existing) != 0) {
      refusal = TRefusal::NameTaken;
    } else {
      // A building or cylinder deleted meanwhile is not linked.
      const int32_t building = IsValidOf(*db, in.building, icBuilding) ? in.building : 0;
      const int32_t chosen = IsValidOf(*db, in.cylinderId, icCylinder) ? in.cylinderId : 0;
      if (isNew) {
        saved = db->NewRecord(icDoor);
        // If the new door cannot join the write, saved becomes 0 and the save is refused.
        if (saved != 0 && !write.Include({saved})) saved = 0;
      }
      int32_t cylinder = chosen;
      // A cylinder is created only in single mode, when no valid cylinder was chosen or found and
      // a name is typed. If that fails, the whole save is refused.
      if (saved != 0 && !severalCylinders && cylinder == 0 && !in.cylinderName.empty()) {
        cylinder = db->NewRecord(icCylinder);
        if (cylinder != 0 && !write.Include({cylinder})) cylinder = 0;
        if (cylinder == 0) saved = 0;
      }
      if (saved == 0) {
        refusal = TRefusal::NotCreated;
      } else {
        // The one building.
        TItemList old;
        db->ReadLinks(saved, icBuilding, old);
        for (int32_t id : IdsOfList(old))
          if (id != building) db->RemoveLinkBoth(saved, id, icBuilding, icDoor);
        if (building > 0 && !db->ReadHasLink(saved, icBuilding, building))
          db->AddLinkBoth(saved, building, icBuilding, icDoor);
        db->SetField(saved, fkName, in.name);
        db->SetField(saved, kFloorField, in.floor);
        db->SetField(saved, kRoomNumberField, in.roomNumber);
        db->SetField(saved, kRoomField, in.room);
        db->SetField(saved, kPositionField, in.position);
        // A system of 0 is stored as an empty field.
        db->SetField(saved, fkKeySystem, in.system > 0 ? std::to_string(in.system) : "");
        db->SetField(saved, fkRemark, in.remark);
        if (!severalCylinders) {
          // Only a newly created cylinder gets the typed name and the system; a chosen one keeps
          // its own.
          if (cylinder != 0 && cylinder != chosen) {
            db->SetField(cylinder, fkName, in.cylinderName);
            if (in.system > 0) db->SetField(cylinder, fkKeySystem, std::to_string(in.system));
          }
          // Exactly the chosen cylinder, or none.
          db->ReadLinks(saved, icCylinder, old);
          for (int32_t id : IdsOfList(old))
            if (id != cylinder) db->RemoveLinkBoth(saved, id, icCylinder, icDoor);
          if (cylinder != 0 && !db->ReadHasLink(saved, icCylinder, cylinder))
            db->AddLinkBoth(saved, cylinder, icCylinder, icDoor);
          // With a cylinder, length and position go to the cylinder, and the door's own system,
          // cylinder name and length are emptied, so the system is then read from the cylinder by
          // DoorSystemOf. Without one, the typed name and length stay on the door.
          if (cylinder != 0) {
            db->SetField(cylinder, fkLength, in.cylinderLength);
            db->SetField(cylinder, kPositionField, in.cylinderPosition);
            db->SetField(saved, fkKeySystem, "");
            db->SetField(saved, kCylinderNameField, "");
            db->SetField(saved, fkLength, "");
          } else {
            db->SetField(saved, kCylinderNameField, in.cylinderName);
            db->SetField(saved, fkLength, in.cylinderLength);
          }
        }
        // The pending key is linked only while it is still a valid key and not linked already.
        if (keyToLink_ != 0 && IsValidOf(*db, keyToLink_, icKey) &&
            !db->ReadHasLink(keyToLink_, icDoor, saved))
          db->AddLinkBoth(keyToLink_, saved, icDoor, icKey);
        // A failed commit leaves NotSaved; nothing of this save is kept.
        if (!write.Commit()) refusal = TRefusal::NotSaved;
      }
    }
  }
  // NotCreated and NotSaved return without a message from this method.
  switch (refusal) {
    case TRefusal::None: break;
    case TRefusal::Blocked: TellSaveBlocked(blocking); return false;
    case TRefusal::NameTaken: TellNameTaken(FrameDoorsText(6), DoorNameEd); return false;
    case TRefusal::Gone: TellRecordGone(existing, FrameDoorsText(3)); return false;
    case TRefusal::NotCreated:
    case TRefusal::NotSaved: return false;
  }

  // Only a new door sets the presets for the next one.
  if (isNew) {
    lastBuilding_ = in.building;
    lastSystem_ = in.system;
  }
  keyToLink_ = 0;
  // Releases the lock StartEdit took; a new door had none.
  if (existing) db->UnlockItem(existing);
  db->RefreshName(saved);
  CurrentId = saved;
  ShowViewMode();
  FillKeySystemFilter(*db);
  RefreshAllFrames();
  // When PageOfView reports no page for this view, its own list is refreshed as well.
  if (PageOfView(&GlueView()) < 0) ListingFrame->Refresh();
  ShowDoor(saved);
  FocusList();
  return true;
}

// ----- categories -------------------------------------------------------------------------

void TFrameDoors::Categ1Click() {
  // Refused while editing, without a door, or without the right. The dialog starts from the
  // current links; on cancel nothing is written.
  TMiniDB* db = GlueDB();
  if (!db || CurrentId == 0 || Editing || RightDenied(rtDoors)) return;
  const int32_t door = CurrentId;
  TItemList linked;
  db->ReadLinks(door, icCategory, linked);
  std::vector<int32_t> chosen = IdsOfList(linked);
  if (!ChooseCategories || !ChooseCategories(chosen)) return;
  // The door, its old categories and the chosen ones are locked together before any link changes.
  std::vector<int32_t> records{door};
  for (int32_t id : IdsOfList(linked)) AddUnique(records, id);
  for (int32_t id : chosen) AddUnique(records, id);
  std::string blocking;
  {
    TStoreWrite write(*db, records);
    if (!write.Ok()) {
      blocking = write.Blocking().empty() ? "*" : write.Blocking();
    } else if (IsValidOf(*db, door, icDoor)) {
      // The fresh links: a category another station added meanwhile is replaced as well.
      TItemList now;
      db->ReadLinks(door, icCategory, now);
      std::vector<int32_t> current = IdsOfList(now);
      // The categories read fresh must join the lock too, or the write stops with their holder as
      // the blocking station.
      if (!write.Include(current)) {
        blocking = write.Blocking();
      } else {
        // Links not chosen are removed and chosen valid categories added, so the door ends with
        // exactly the chosen ones that still exist.
        for (int32_t id : current)
          if (std::find(chosen.begin(), chosen.end(), id) == chosen.end())
            db->RemoveLinkBoth(door, id, icCategory, icDoor);
        for (int32_t id : chosen)
          if (IsValidOf(*db, id, icCategory) && !db->ReadHasLink(door, icCategory, id))
            db->AddLinkBoth(door, id, icCategory, icDoor);
        write.Commit();
      }
    }
  }
  // "*" means no station is named, so the general lock failure is shown; a named station gets the
  // locked message.
  if (blocking == "*")
    ShowLockFailed();
  else if (!blocking.empty())
    db->ShowLockedMessage(blocking, true);
  // The door is shown again, which also clears the display if it was deleted meanwhile.
  ShowDoor(door);
}

// ----- list -------------------------------------------------------------------------------

void TFrameDoors::SetListName(int variant) {
  // The ticks are set even without a database. Variant 0 removes the name function, 1 adds the
  // building and 2 adds cylinder and system.
  listVariant_ = variant;
  ListnamePure1->setChecked(variant == 0);
  ListnameWithBuilding1->setChecked(variant == 1);
  ListnameWithKS1->setChecked(variant == 2);
  TMiniDB* db = GlueDB();
  if (!db) return;
  db->SetNameFunc(icDoor, variant == 1   ? DoorNameWithBuilding
                          : variant == 2 ? DoorNameWithCylinder
                                         : nullptr);
  RefreshAllFrames();
  if (PageOfView(&GlueView()) < 0) ListingFrame->Refresh();
}

// The filter fetches the database on each call, so no pointer is kept in the lambda.
void TFrameDoors::SetOnlyMultiCyls(bool on) {
  OnlyDoorsWithMultiCyls1->setChecked(on);
  if (on)
    ListingFrame->Filter = [](int32_t id) {
      TMiniDB* db = GlueDB();
      return db && DoorHasSeveralCylinders(*db, id);
    };
  else
    ListingFrame->Filter = nullptr;
  ListingFrame->Refresh();
}

// Shows the same count text as the menu entry's caption.
void TFrameDoors::Count1Click() {
  ShowInfo(CoreTextFmt(102, std::to_string(ListingFrame->Count())));
}

// ----- floor plan -------------------------------------------------------------------------

void TFrameDoors::PlaceFloorPlan() { FloorPlanFrame->setGeometry(ListingFrame->geometry()); }

// Toggles between floor plan and listing. Opening needs a chosen building and shows the plan for
// the floor as typed.
void TFrameDoors::FloorPlanBtnClick() {
  if (FloorPlanFrame->isVisible()) {
    FloorPlanFrame->hide();
    ListingFrame->show();
    return;
  }
  const int32_t building = GetComboId(HouseCombo, 0);
  if (building <= 0) return;
  PlaceFloorPlan();
  FloorPlanFrame->show();
  FloorPlanFrame->raise();
  ListingFrame->hide();
  FloorPlanFrame->ShowPlan(building, FromQString(FloorEd->text()), this);
}

// ----- printing ---------------------------------------------------------------------------

std::vector<std::string> TFrameDoors::DoorListLines(const TMiniDB& db,
                                                    const std::vector<int32_t>& ids,
                                                    const std::vector<std::string>& columns) {
  // Header and cells follow kColumns order, not the order of the chosen columns. Example: columns
  // {"Raum", "T\xFCr"} give the header with the door column first. With no door column and no key
  // column the result is empty.
  auto has = [&columns](const char* caption) {
    return std::find(columns.begin(), columns.end(), caption) != columns.end();
  };
  std::vector<std::string> lines;
  std::string header;
  static const char* const kColumns[] = {"T\xFCr",
                                         "Raum-Nr.",
                                         "Raum",
                                         "Geb\xE4ude",
                                         "Stockwerk",
                                         "Schlie\xDF"
                                         "anlage",
                                         "Position",
                                         "Zylinder",
                                         "Zyl.-L\xE4nge",
                                         "Bemerkung"};
  for (const char* c : kColumns)
    if (has(c)) header += (header.empty() ? "" : "\t") + std::string(c);
  if (header.empty() && !has("Schl\xFCssel")) return lines;
  lines.push_back(header);
  // Every 32nd door lets pending events run.
  int done = 0;
  for (int32_t door : ids) {
    // A long list keeps the window painted.
    if (++done % 32 == 0) UI().ProcessPendingEvents();
    // Invalid doors are skipped, so the result can have fewer door lines than ids.
    if (!IsValidOf(db, door, icDoor)) continue;
    const std::vector<int32_t> cylinders = CylindersOfDoor(db, door);
    const int32_t cylinder = cylinders.empty() ? 0 : cylinders.front();
    const int32_t building = db.ReadFirstLink(door, icBuilding);
    const int32_t system = DoorSystemOf(db, door);
    // With a cylinder record, position, name and length come from its first cylinder; otherwise
    // from the door's own fields.
    const std::string cells[] = {
        db.GetDisplayName(door),
        db.ReadLineField(door, kRoomNumberField),
        db.ReadLineField(door, kRoomField),
        building > 0 ? db.GetDisplayName(building) : "",
        db.ReadLineField(door, kFloorField),
        system > 0 ? KeySystemName(db, system) : "",
        cylinder ? db.ReadLineField(cylinder, kPositionField)
                 : db.ReadLineField(door, kPositionField),
        cylinder ? db.GetDisplayName(cylinder) : db.ReadLineField(door, kCylinderNameField),
        cylinder ? db.ReadLineField(cylinder, fkLength) : db.ReadLineField(door, fkLength),
        ItemRemarkLine(db, door)};
    std::string line;
    bool first = true;
    for (size_t i = 0; i < std::size(kColumns); ++i)
      if (has(kColumns[i])) {
        line += (first ? "" : "\t") + cells[i];
        first = false;
      }
    lines.push_back(line);
    if (has("Schl\xFCssel"))
      for (const TDoorKeyRow& row : DoorKeyRows(db, door)) {
        std::string keyLine = "\t" + row.name;
        if (!has("Besitzer")) {
          lines.push_back(keyLine);
          continue;
        }
        // Every holder by name (up to 40 characters), the first beside the key, the others
        // on lines of their own below it.
        TItemList persons;
        db.ReadLinks(row.key, icPerson, persons);
        bool first = true;
        // Example: a key with persons A and B gives "\tkey\tA" then "\t\tB"; a key without valid
        // persons gives "\tkey\t".
        for (int32_t j = 0; j < persons.Count(); ++j) {
          if (!IsValidOf(db, persons.Get(j), icPerson)) continue;
          const std::string name = PlainItemName(db, persons.Get(j)).substr(0, 40);
          lines.push_back((first ? keyLine : "\t") + "\t" + name);
          first = false;
        }
        if (first) lines.push_back(keyLine + "\t");
      }
  }
  return lines;
}

// Needs the list-print right and a database. printFields_ gets its defaults only on the first
// call; after that the dialog's ticks persist.
void TFrameDoors::PrintMenu() {
  if (RightDenied(rtPrintLists)) return;
  TMiniDB* db = GlueDB();
  if (!db) return;
  // The columns are chosen once a run; the dialog keeps the ticks.
  if (printFields_.empty())
    for (const auto& [caption, ticked] :
         std::vector<std::pair<const char*, bool>>{{"T\xFCr", true},
                                                   {"Raum-Nr.", true},
                                                   {"Raum", false},
                                                   {"Geb\xE4ude", true},
                                                   {"Stockwerk", false},
                                                   {"Schlie\xDF"
                                                    "anlage",
                                                    false},
                                                   {"Position", false},
                                                   {"Zylinder", false},
                                                   {"Zyl.-L\xE4nge", false},
                                                   {"Bemerkung", false},
                                                   {"Schl\xFCssel", true},
                                                   {"Besitzer", false}})
      printFields_.push_back({caption, ticked});
  ClearPrintChoices();
  // Choice 0 prints the shown door and is enabled only with one; choice 1 prints the listed doors.
  AddPrintChoice(FrameDoorsText(4), 0, CurrentId != 0, false, true);
  AddPrintChoice(FrameDoorsText(5), 1, true, true, true);
  int code = -1;
  const TPrintSelection chosen = ExecutePrintSelect(printFields_, code);
  if (!chosen) return;
  std::vector<std::string> columns;
  for (const TPrintField& field : printFields_)
    if (field.checked) columns.push_back(field.caption);
  if (columns.empty()) return;
  std::vector<int32_t> ids;
  // Listed ids go in listing order, with repeats and zero ids removed by AddUnique.
  if (code == 0)
    ids.push_back(CurrentId);
  else
    for (int row = 0; row < ListingFrame->Count(); ++row) AddUnique(ids, ListingFrame->IdAt(row));
  const std::vector<std::string> lines = DoorListLines(*db, ids, columns);
  // More than one line means at least one door line after the header; otherwise nothing is
  // printed.
  if (lines.size() > 1) PrintTitledLines("T\xFCren", lines);
}

// Printing goes through the same menu; the result is always true.
bool TFrameDoors::PrintPage() {
  PrintMenu();
  return true;
}

// ----- events -----------------------------------------------------------------------------

void TFrameDoors::resizeEvent(QResizeEvent* event) {
  // The listing takes half the width but at least 150 pixels, capped at the width, and the edit
  // panel gets the rest. Example: 800 wide gives 400 and 400; 200 gives 150 and 50; 120 gives 120
  // and 0.
  TFrameMother::resizeEvent(event);
  const int top = ListingFrame->y();
  const int listWidth = std::max(150, width() / 2);
  ListingFrame->setGeometry(0, top, std::min(listWidth, width()), ListingFrame->height());
  EdPanel->setGeometry(ListingFrame->width(), top, std::max(0, width() - ListingFrame->width()),
                       EdPanel->height());
  PlaceFloorPlan();
}

// An empty cylinder text opens the cylinders page. Otherwise ReadInputs resolves the cylinder,
// chosen or found by name and length; when none is found nothing happens.
void TFrameDoors::CylLabelClick() {
  if (Trim(FromQString(CylCombo->currentText())).empty()) {
    ShowPage(pgCylinders, true);
    return;
  }
  const int32_t cylinder = ReadInputs().cylinderId;
  if (cylinder != 0) GotoItem(cylinder, true);
}

// Stock list of cylinders of every system, searched for the lock number shown.
void TFrameDoors::LockLabelClick() {
  ShowStockList(icCylinder, ksAll, 0, "", Trim(FromQString(CylLockEd->text())));
  SelectFromStockList();
}

// Releases on the two labels are consumed; everything else goes on to the base class, including
// the combo's focus-in and the viewport's resize after they are handled here.
bool TFrameDoors::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == CylLabel) {
      CylLabelClick();
      return true;
    }
    if (watched == LockLabel) {
      LockLabelClick();
      return true;
    }
  }
  if (watched == CylCombo && event->type() == QEvent::FocusIn && Editing) FillCylCombo();
  // Only the persons column depends on the grid's width; the others on the rows.
  if (watched == KeysGrid->viewport() && event->type() == QEvent::Resize)
    StretchKeysPersonsColumn();
  return TFrameMother::eventFilter(watched, event);
}

// =======================================================================================
// Registration

void RegisterDoorsView() {
  // The factory builds the view on its page and registers its glue view for the doors page.
  RegisterViewFactory(pgDoors, [](QWidget* page) {
    auto* view = new TFrameDoors(page);
    view->PlaceIn(page);
    RegisterView(pgDoors, &view->GlueView());
  });
}

// Titles are rewritten only once the grids exist; the keys columns are refitted because the title
// widths change with the language.
void TFrameDoors::TermsChanged() {
  FillOwnSystemCombo(KeysystemCombo, WinText(3));
  // The captions the code sets follow the language too.
  if (KeysGrid->columnCount() == 3) {
    SetKeysGridTitles();
    FitKeysColumns();
  }
  if (MultiCylsGrid->columnCount() == 2) SetCylindersGridTitles();
  UpdateFloorPlanCaption();
}

// Only kCmdNew with a valid key. Example: key "K1" with no second name gives "K1", since Trim
// removes the trailing blank. A key without a system gets the building-own entry, which the
// building chosen when saving completes.
void TFrameDoors::ViewCall(int command, int32_t id) {
  TMiniDB* db = GlueDB();
  if (command != kCmdNew || !db || !IsValidOf(*db, id, icKey)) return;
  // A door for a key: named as the key, in its system (the building's own when it has none),
  // the key linked to it when the door is saved.
  const std::string name = Trim(db->GetName(id) + " " + db->GetField(id, fkSecondName));
  const int32_t system = db->ReadKeySystem(id);
  NewDoor(name, system != 0 ? system : ksBuildingBase, id);
}

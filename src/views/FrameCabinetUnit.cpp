/*
 * Shows and edits key cabinet records: a name, three free text fields stored as "pan", "col" and
 * "row", a remark, the users allowed access and a grid of the keys linked to the cabinet. Free
 * functions build the key rows (filtered by search text and locking system, sorted by hook text),
 * fill and size the grid, and turn the grid as shown into TAB print lines. TFrameCabinet plugs
 * these into the list and edit panel it inherits from TFrameMother. StartEdit locks and reloads
 * before entering edit mode, and NewBtnClick clears the panel and sets EditState 2. SaveBtnClick
 * writes the cabinet and every user whose link changes under one TStoreWrite, then reloads the
 * saved record.
 */
#include "views/FrameCabinetUnit.h"

#include <algorithm>

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/MainFormUnit.h"
#include "basic/BasicsUnit.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/SearchLikeGoogleUnit.h"
#include "basic/UserInteraction.h"
#include "basic/SLUnit.h"
#include "basic/widgets/BasicsWinUnit.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "data/LockingRelations.h"
#include "data/MiniDBUnit.h"
#include "data/RemarkTextUnit.h"
#include "data/StoreWriteUnit.h"
#include "data/UnitTR100.h"
#include "data/UserRights.h"
#include "views/TitledPrintUnit.h"

namespace {

// Checks run in this order so the validity and class lookups only happen for an id that has a
// record; zero, negative or deleted ids give false.
bool IsCabinet(const TMiniDB& db, int32_t id) {
  return id > 0 && db.HasRecord(id) && db.IsValid(id) && db.GetClass(id) == icCabinet;
}

// Copies the Count() ids in list order; an empty list gives an empty vector.
std::vector<int32_t> Ids(const TItemList& list) {
  return std::vector<int32_t>(list.Items(), list.Items() + list.Count());
}

}  // namespace

const TMLStringList* FrameCabinetTexts() {
  // Built on the first call and kept for the program's run. Entry 0 names the table, and the
  // others are looked up by number through FrameCabinetText.
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("FrameCabinet", 0);
    t->Add255Obj("Dieser Schl\xFCsselschrank wurde zwischenzeitlich gel\xF6scht#13#und kann "
                 "nicht mehr bearbeitet werden.",
                 1);
    t->Add255Obj("Es gibt bereits einen Schl\xFCsselschrank mit diesem Namen.", 2);
    t->Add255Obj("Es kann kein neuer Schl\xFCsselschrank angelegt werden.", 3);
    t->Add255Obj("Dieser Schrank ist noch mit Schl\xFCsseln verkn\xFCpft.", 4);
    t->Add255Obj("Anzahl aktuell / max.", 5);
    t->Add255Obj("Bitte w\xE4hlen Sie einen Schl\xFCsselschrank", 6);
    return t;
  }();
  return table;
}

std::string FrameCabinetText(int number) { return GetMLText(FrameCabinetTexts(), number); }

// Example: "3" and "12" give "\t3 / 12 ", while "3" and "5" give "\t3 /   5 ", because a
// one-character maximum gets two extra blanks so the slashes line up. A missing side shows as "?",
// and only when both are empty is the cell empty.
std::string CabinetCountCell(const std::string& current, const std::string& maximum) {
  if (current.empty() && maximum.empty()) return "";
  const std::string cur = current.empty() ? "?" : current;
  const std::string max = maximum.empty() ? "?" : maximum;
  return "\t" + cur + " / " + (max.size() == 1 ? "  " : "") + max + " ";
}

// Ids that are invalid or not keys are dropped, and so are keys of another locking system unless
// system is ksAll. A search that trims to nothing turns filtering off.
std::vector<TCabinetKeyRow> CabinetKeyRows(const TMiniDB& db, int32_t cabinet,
                                           const std::vector<int32_t>& ids,
                                           const std::string& search, int32_t system) {
  std::vector<TCabinetKeyRow> rows;
  TSearchLikeGoogle seek;
  const bool seeking = !Trim(search).empty();
  if (seeking) seek.SetSearchText(search);
  // One buffer handed to every Matches call of this loop.
  std::string scratch;
  rows.reserve(ids.size());
  for (int32_t key : ids) {
    if (!db.IsValid(key) || db.GetClass(key) != icKey) continue;
    if (system != ksAll && db.ReadKeySystem(key) != system) continue;
    TCabinetKeyRow row;
    row.key = key;
    // The leading blank is padding for the screen. Trimming trailing blanks means a key without
    // hook text ends with an empty cell, not a lone blank.
    std::string hook = " " + GetHookText(db, key, cabinet);
    while (!hook.empty() && hook.back() == ' ') hook.pop_back();
    row.hook = std::move(hook);
    row.name = " " + db.GetDisplayName(key);
    // The search sees hook and name together. Rows are dropped here, before the two link reads for
    // the count, so filtered keys cost no count lookups.
    if (seeking && !seek.Matches(row.hook + " " + row.name, scratch)) continue;
    row.count = CabinetCountCell(db.ReadLinkValue(key, cabinet, fkCabinetStock),
                                 db.ReadLinkValue(key, cabinet, fkCabinetOwned));
    rows.push_back(std::move(row));
  }
  // Stable, so keys with equal hook text keep the order of ids.
  std::stable_sort(rows.begin(), rows.end(), [](const TCabinetKeyRow& a, const TCabinetKeyRow& b) {
    return AnsiCompareText(a.hook, b.hook) < 0;
  });
  return rows;
}

// All keys linked to the cabinet, with no search and every locking system.
std::vector<TCabinetKeyRow> CabinetKeyRows(const TMiniDB& db, int32_t cabinet) {
  TItemList keys;
  db.ReadLinks(cabinet, icKey, keys);
  return CabinetKeyRows(db, cabinet, Ids(keys), "", ksAll);
}

// Each text column is as wide as its title plus padding, widened to its widest cell but never
// beyond kCabinetColumnMaxWidth. The row scan stops once the cap is reached, so long grids cost
// little.
void FitCabinetKeysColumns(QTableWidget* grid) {
  const QFontMetrics cells(grid->font());
  const QFontMetrics titles(grid->horizontalHeader()->font());
  for (int c = 0; c < kCabinetKeysTextColumns && c < grid->columnCount(); ++c) {
    const QTableWidgetItem* title = grid->horizontalHeaderItem(c);
    int width = title ? titles.horizontalAdvance(title->text()) + kCabinetCellPadding : 0;
    for (int r = 0; r < grid->rowCount() && width < kCabinetColumnMaxWidth; ++r)
      if (const QTableWidgetItem* item = grid->item(r, c))
        width = std::max(width, cells.horizontalAdvance(item->text()) + kCabinetCellPadding);
    grid->setColumnWidth(c, std::min(kCabinetColumnMaxWidth, width));
  }
  // The fourth column holds nothing to see; it must not show as an empty strip.
  for (int c = kCabinetKeysTextColumns; c < grid->columnCount(); ++c)
    grid->setColumnHidden(c, true);
}

// Repaints are off while the cells are set, and sorting is off so rows do not move under setItem.
// Sorting is not switched back on here.
void FillCabinetKeysGrid(QTableWidget* grid, const std::vector<TCabinetKeyRow>& rows) {
  grid->setUpdatesEnabled(false);
  grid->setSortingEnabled(false);
  grid->clearContents();
  grid->setRowCount(static_cast<int>(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::string* cells[] = {&rows[r].hook, &rows[r].name, &rows[r].count};
    for (int c = 0; c < kCabinetKeysTextColumns; ++c) {
      auto* item = new QTableWidgetItem(ToQString(*cells[c]));
      // Every cell carries the key id, so the print and the double click can read it from column 0
      // whatever text the cell shows.
      item->setData(Qt::UserRole, rows[r].key);
      grid->setItem(static_cast<int>(r), c, item);
    }
  }
  FitCabinetKeysColumns(grid);
  grid->setUpdatesEnabled(true);
}

// The header and every row go through KeepTickedColumns, so the field order here must match
// printFields_: hook, key name, locking system, count.
std::vector<std::string> CabinetPrintLines(const TMiniDB& db, const QTableWidget* grid,
                                           const std::vector<TPrintField>& fields) {
  std::vector<std::string> lines;
  std::string head;
  for (size_t i = 0; i < fields.size(); ++i) head += (i ? "\t" : "") + fields[i].caption;
  lines.push_back(KeepTickedColumns(head, fields));
  for (int row = 0; row < grid->rowCount(); ++row) {
    // Before the row's cells are read: the events may refill the grid.
    if (row % 16 == 15) UI().ProcessPendingEvents();
    const QTableWidgetItem* hook = grid->item(row, 0);
    const int32_t key = hook ? hook->data(Qt::UserRole).toInt() : 0;
    // Rows without a first cell, or whose key record no longer exists, are left out of the print.
    if (key <= 0 || !db.HasRecord(key)) continue;
    // The grid's count cell begins with the TAB that aligns it right on screen; in a TAB
    // line it would push the count into a column of its own.
    std::string count = grid->item(row, 2) ? FromQString(grid->item(row, 2)->text()) : "";
    if (!count.empty() && count[0] == '\t') count.erase(0, 1);
    lines.push_back(KeepTickedColumns(FromQString(hook->text()) + "\t" + db.GetDisplayName(key) +
                                          "\t" + ItemKeySystemName(db, key) + "\t" + count,
                                      fields));
  }
  return lines;
}

// Builds the edit fields in EdPanel, puts the users list beside the listing and the keys grid in a
// tab, then wires the fill callbacks and buttons. It ends in view mode with nothing shown.
TFrameCabinet::TFrameCabinet(QWidget* owner) : TFrameMother(owner, icCabinet, rtBuildings) {
  setObjectName("FrameCabinet");
  ListingFrame->SeekCombo->show();
  ListingFrame->FrameResize();
  QWidget* panel = EdPanel->widget();
  auto* outer = new QVBoxLayout(panel);
  outer->setContentsMargins(8, 8, 8, 8);
  auto* fields = new QGridLayout;
  auto edit = [panel](const char* name) {
    auto* e = new QLineEdit(panel);
    e->setObjectName(name);
    return e;
  };
  NameEd = edit("NameEd");
  PanelEd = edit("PanelEd");
  ColEd = edit("ColEd");
  RowEd = edit("RowEd");
  RemMemo = new QPlainTextEdit(panel);
  RemMemo->setObjectName("RemMemo");
  RemMemo->setFixedHeight(54);
  fields->addWidget(new QLabel(ToQString(" Schrank:"), panel), 0, 0);
  fields->addWidget(NameEd, 0, 1, 1, 3);
  fields->addWidget(new QLabel(ToQString(" F\xE4"
                                         "cher-Anz.:"),
                               panel),
                    1, 0);
  fields->addWidget(PanelEd, 1, 1);
  fields->addWidget(new QLabel(ToQString("Spalten:"), panel), 2, 0);
  fields->addWidget(ColEd, 2, 1);
  fields->addWidget(new QLabel(ToQString("Reihen:"), panel), 2, 2);
  fields->addWidget(RowEd, 2, 3);
  fields->addWidget(new QLabel(ToQString("Bemerkung:"), panel), 3, 0, Qt::AlignTop);
  fields->addWidget(RemMemo, 3, 1, 1, 3);
  outer->addLayout(fields);
  // The allowed users sit below the list, the keys right of it below the fields.
  UsersLabel = new QLabel(ToQString("Benutzer mit Zugriffserlaubnis"), this);
  UsersLabel->setObjectName("UsersLabel");
  UsersLabel->setWordWrap(true);
  UsersBox = new QListWidget(this);
  UsersBox->setObjectName("UsersBox");
  auto* keysPages = new QTabWidget(panel);
  keysPages->setObjectName("KeysPageControl");
  KeysListingGridFrame = new TListingGridFrame(nullptr);
  KeysListingGridFrame->setObjectName("KeysListingGridFrame");
  KeysListingGridFrame->ItemType = icKey;
  KeysListingGridFrame->Grid->setColumnCount(4);
  KeysListingGridFrame->FrameResize();
  // Lets eventFilter refit the key columns whenever the grid is resized.
  KeysListingGridFrame->Grid->installEventFilter(this);
  keysPages->addTab(KeysListingGridFrame, ToQString("Schl\xFCssel in diesem Schrank"));
  TermsChanged();
  // ContextId is the cabinet set by ShowRecord; while it is 0 no ids are read and the grid stays
  // empty.
  KeysListingGridFrame->OnGetIds = [this](TItemList& ids) {
    if (TMiniDB* db = GlueDB(); db && KeysListingGridFrame->ContextId > 0)
      db->ReadLinks(KeysListingGridFrame->ContextId, icKey, ids);
  };
  // The counter is read before the rows are built. If another fill moved it in the meantime, these
  // rows are stale and are dropped, so the newest fill wins.
  KeysListingGridFrame->FillProc = [](QTableWidget* grid, int32_t cabinet, uint8_t,
                                      const int* counter, int32_t system, int, uint8_t,
                                      QComboBox* search, const TItemList& ids) {
    TMiniDB* db = GlueDB();
    if (!db || cabinet <= 0) return;
    const int mine = *counter;
    const std::vector<TCabinetKeyRow> rows = CabinetKeyRows(
        *db, cabinet, Ids(ids), search ? FromQString(search->currentText()) : std::string(),
        system);
    if (*counter == mine) FillCabinetKeysGrid(grid, rows);
  };
  connect(KeysListingGridFrame->Grid, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int) { KeysListingGridFrameGridDblClick(row); });
  outer->addWidget(keysPages, 1);
  PrintList1->setVisible(true);
  // Held as a function object, so PrintMenu only hands over the title and lines.
  PrintLines = [](const std::string& title, const std::vector<std::string>& lines) {
    return PrintTitledLines(title, lines);
  };
  connect(NewBtn, &QToolButton::clicked, this, [this] { NewBtnClick(); });
  connect(SaveBtn, &QToolButton::clicked, this, [this] { SaveBtnClick(); });
  // Translation and layout come first; ClearDisplay then leaves the frame in view mode with no
  // record.
  TranslateForm(this);
  InitLayout();
  ClearDisplay();
}

TFrameCabinet::~TFrameCabinet() = default;

void TFrameCabinet::InitLayout() { TFrameMother::InitLayout(); }

// Example for the list width: at width 1289 it is 309 + 500/5 = 409; at width 600 it is 309 +
// (-189/5) = 272; it never drops below 154. With 500 pixels below the top, the list gets 300 of
// them, never less than 117.
void TFrameCabinet::resizeEvent(QResizeEvent* event) {
  TFrameMother::resizeEvent(event);
  // The list a fifth of the width and three fifths of the height, the allowed users below
  // it; the fields and the keys right of it.
  const int top = ListingFrame->y();
  const int below = std::max(0, height() - top);
  // 309 pixels at the smallest page width (789) and a fifth of what the page grows beyond.
  const int listWidth = std::min(width(), std::max(309 / 2, 309 + (width() - 789) / 5));
  const int listHeight = std::max(234 / 2, below * 3 / 5);
  ListingFrame->setGeometry(0, top, listWidth, std::min(below, listHeight));
  const int usersTop = ListingFrame->geometry().bottom() + 1;
  // The label wraps, so its height depends on the list width it gets.
  const int labelHeight = UsersLabel->heightForWidth(std::max(1, listWidth - 4)) + 4;
  UsersLabel->setGeometry(4, usersTop + 2, listWidth - 4, labelHeight);
  UsersBox->setGeometry(0, usersTop + labelHeight + 2, listWidth,
                        std::max(0, height() - usersTop - labelHeight - 2));
  EdPanel->setGeometry(listWidth, top, std::max(0, width() - listWidth), below);
}

// Returns true even when the print dialog is cancelled.
bool TFrameCabinet::PrintPage() {
  PrintMenu();
  return true;
}

// Needs the print right, an open database and a shown cabinet. The four print fields are made
// once, all ticked, and kept on the view, so later calls keep the user's ticks. The lines come
// from the keys grid as it is filled now, so its search and system filter also limit the print.
void TFrameCabinet::PrintMenu() {
  if (RightDenied(rtPrintLists)) return;
  TMiniDB* db = GlueDB();
  if (!db) return;
  if (CurrentId == 0) {
    ShowInfo(FrameCabinetText(6));
    return;
  }
  if (printFields_.empty())
    for (const std::string& caption : {std::string("Haken"), KeyCaption(),
                                       std::string("Schlie\xDF"
                                                   "anlage"),
                                       std::string("Anzahl")})
      printFields_.push_back({caption, true});
  ClearPrintChoices();
  const std::string title = MLTranslate("Schl\xFCsselschrank");
  AddPrintChoice(title, 0, true, true, true);
  // The chosen code is not read; this view offers only one choice.
  int code = -1;
  const TPrintSelection chosen = ExecutePrintSelect(printFields_, code);
  if (!chosen) return;
  PrintLines(title + " " + db->ReadName(CurrentId),
             CabinetPrintLines(*db, KeysListingGridFrame->Grid, printFields_));
}

// The users list is only editable with the full users right. Without it any selection is dropped,
// so nothing stays marked in a list that cannot be changed.
void TFrameCabinet::SetFieldsEditable(bool editable) {
  for (QWidget* field : std::initializer_list<QWidget*>{NameEd, PanelEd, ColEd, RowEd, RemMemo})
    ApplyControlLook(field, editable ? TControlLook::Editable : TControlLook::ReadOnly);
  // The users only with the full users right.
  const bool users = editable && Session().RightLevels[rtUsers] == rlYes;
  UsersBox->setEnabled(users);
  ApplyControlLook(UsersBox, users ? TControlLook::Editable : TControlLook::ReadOnly);
  if (!users) UsersBox->clearSelection();
}

// EditState 0 means no edit. Edit, delete and print are offered only while a cabinet is shown.
void TFrameCabinet::ShowViewMode() {
  Editing = false;
  EditState = 0;
  ListingFrame->setEnabled(true);
  const bool shown = CurrentId != 0;
  NewBtn->show();
  EdBtn->setVisible(shown);
  KillBtn->setVisible(shown);
  PrintBtn->setVisible(shown);
  SaveBtn->hide();
  CancelBtn->hide();
  ArrangeButtons(ButtonLayout);
  SetFieldsEditable(false);
}

// Returns to view mode without writing anything.
void TFrameCabinet::DiscardEdit() { ShowViewMode(); }

// EditState stays 2 for a new record and becomes 1 otherwise. The listing is disabled so the shown
// record cannot change during the edit.
void TFrameCabinet::EnterEditMode() {
  Editing = true;
  if (EditState == 0) EditState = 1;
  ListingFrame->setEnabled(false);
  for (QWidget* b : std::initializer_list<QWidget*>{NewBtn, EdBtn, KillBtn, PrintBtn}) b->hide();
  SaveBtn->show();
  CancelBtn->show();
  ArrangeButtons(ButtonLayout);
  SetFieldsEditable(true);
}

// CurrentId 0 is the "nothing shown" state that the buttons and PrintMenu test.
void TFrameCabinet::ClearDisplay() {
  CurrentId = 0;
  ListingFrame->ClearSelection();
  for (QLineEdit* e : {NameEd, PanelEd, ColEd, RowEd}) e->clear();
  RemMemo->clear();
  UsersBox->clear();
  KeysListingGridFrame->ClearSelection();
  ShowViewMode();
}

// Every valid user is listed and ticked only when linked to the cabinet; cabinet 0 lists them all
// unticked. The user id in UserRole is what CheckedUsers reads back.
void TFrameCabinet::FillUsersBox(int32_t cabinet) {
  UsersBox->clear();
  TMiniDB* db = GlueDB();
  if (!db) return;
  TItemList linked;
  if (cabinet) db->ReadLinks(cabinet, icUser, linked);
  TItemList users;
  db->ListClassValid(icUser, users);
  for (int32_t user : Ids(users)) {
    auto* item = new QListWidgetItem(ToQString(db->GetDisplayName(user)), UsersBox);
    item->setData(Qt::UserRole, user);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(linked.IndexOf(user) >= 0 ? Qt::Checked : Qt::Unchecked);
  }
}

// Ids of the ticked users in list order.
std::vector<int32_t> TFrameCabinet::CheckedUsers() const {
  std::vector<int32_t> users;
  for (int i = 0; i < UsersBox->count(); ++i)
    if (UsersBox->item(i)->checkState() == Qt::Checked)
      users.push_back(UsersBox->item(i)->data(Qt::UserRole).toInt());
  return users;
}

// An id that is not a live cabinet only clears the panel when it is the one shown, so a stale id
// for another record leaves the display alone. ContextId is set before Fill so OnGetIds reads this
// cabinet's keys.
void TFrameCabinet::ShowRecord(int32_t id) {
  TMiniDB* db = GlueDB();
  if (!db || id <= 0) return;
  if (!IsCabinet(*db, id)) {
    if (CurrentId == id) ClearDisplay();
    return;
  }
  ListingFrame->SelectId(id);
  CurrentId = id;
  ShowViewMode();
  NameEd->setText(ToQString(db->ReadName(id)));
  PanelEd->setText(ToQString(db->ReadLineField(id, "pan")));
  ColEd->setText(ToQString(db->ReadLineField(id, "col")));
  RowEd->setText(ToQString(db->ReadLineField(id, "row")));
  RemMemo->setPlainText(ToQString(RemarkToText(db->ReadLineField(id, fkRemark))));
  FillUsersBox(id);
  KeysListingGridFrame->ContextId = id;
  KeysListingGridFrame->Fill();
}

// Reads the key from column 0 whichever cell was double-clicked; rows without a key do nothing.
void TFrameCabinet::KeysListingGridFrameGridDblClick(int row) {
  const QTableWidgetItem* item = KeysListingGridFrame->Grid->item(row, 0);
  const int32_t key = item ? item->data(Qt::UserRole).toInt() : 0;
  if (key > 0) GotoItem(key, true);
}

void TFrameCabinet::RefreshView() {
  // A building added, renamed or deleted elsewhere shows in the keys grid's filter.
  const bool filterChanged = KeysListingGridFrame->FillHouseCombo();
  TFrameMother::RefreshView();
  // Showing the record fills the grid; while editing it is not shown again.
  if (Editing && filterChanged) KeysListingGridFrame->Fill();
  // With no record the buttons are reset to the empty view-mode state.
  if (!Editing && CurrentId == 0) ShowViewMode();
}

bool TFrameCabinet::eventFilter(QObject* watched, QEvent* event) {
  // Refits on every resize of the keys grid; the event is still passed on, so nothing is
  // swallowed.
  if (watched == KeysListingGridFrame->Grid && event->type() == QEvent::Resize)
    FitCabinetKeysColumns(KeysListingGridFrame->Grid);
  return TFrameMother::eventFilter(watched, event);
}

// Refused without a shown cabinet, during an edit or without the buildings right. The lock comes
// before ShowRecord, so the fields are reloaded from the data as it is at lock time.
bool TFrameCabinet::StartEdit() {
  if (CurrentId == 0 || Editing || RightDenied(rtBuildings)) return false;
  if (!LockCurrentForEdit(FrameCabinetText(1))) return false;
  ShowRecord(CurrentId);
  EditState = 1;
  EnterEditMode();
  FocusControlIfPossible(NameEd);
  return true;
}

// ClearDisplay empties the users list, so FillUsersBox(0) lists all users unticked again.
// EditState 2 tells SaveBtnClick to create a record.
void TFrameCabinet::NewBtnClick() {
  if (Editing || RightDenied(rtBuildings)) return;
  ClearDisplay();
  ReloadAndRefresh();
  FillUsersBox(0);
  EditState = 2;
  EnterEditMode();
  FocusControlIfPossible(NameEd);
}

bool TFrameCabinet::CanDelete() {
  TMiniDB* db = GlueDB();
  if (!db) return false;
  // A cabinet with any linked key cannot be deleted.
  if (db->ReadLinkCount(CurrentId, icKey) > 0) {
    ShowError(FrameCabinetText(4));
    return false;
  }
  return true;
}

bool TFrameCabinet::SaveBtnClick() {
  TMiniDB* db = GlueDB();
  if (!db || !Editing) return false;
  const std::string name = Trim(FromQString(NameEd->text()));
  if (name.empty()) {
    ShowError(CoreText(31));
    FocusControlIfPossible(NameEd);
    return false;
  }
  const std::string remark = RemarkToStored(FromQString(RemMemo->toPlainText()));
  // Also treated as new when no record is shown, whatever EditState says.
  const bool isNew = EditState == 2 || CurrentId == 0;
  const int32_t existing = isNew ? 0 : CurrentId;
  const bool usersChange = Session().RightLevels[rtUsers] == rlYes;
  const std::vector<int32_t> wanted = CheckedUsers();
  // Every record the save may change: the cabinet, and with the users right each ticked and each
  // now linked user, since a link is written on both sides. Ids of 0 or below and repeats are
  // skipped. Example: cabinet 7 linked to users 3 and 5, ticked 5 and 9, gives {7, 5, 9, 3}.
  std::vector<int32_t> records{};
  auto add = [&records](int32_t id) {
    if (id > 0 && std::find(records.begin(), records.end(), id) == records.end())
      records.push_back(id);
  };
  add(existing);
  if (usersChange) {
    for (int32_t user : wanted) add(user);
    if (existing) {
      TItemList now;
      db->ReadLinks(existing, icUser, now);
      for (int32_t user : Ids(now)) add(user);
    }
  }
  // Refusals are only noted inside the block; their messages come after it, once the write object
  // is gone.
  enum class TRefusal { None, Blocked, NameTaken, Gone, NotCreated, NotSaved };
  TRefusal refusal = TRefusal::None;
  std::string blocking;
  int32_t saved = existing;
  {
    TStoreWrite write(*db, records);
    if (!write.Ok()) {
      refusal = TRefusal::Blocked;
      // "*" stands for a blocked write that names no blocker.
      blocking = write.Blocking().empty() ? "*" : write.Blocking();
    } else if (FindItemByName(*db, icCabinet, name, existing) != 0) {
      refusal = TRefusal::NameTaken;
    } else if (existing && !IsCabinet(*db, existing)) {
      refusal = TRefusal::Gone;
    } else {
      if (isNew) {
        saved = db->NewRecord(icCabinet);
        // The new record must join the write too; if it cannot, the save counts as not created.
        if (saved != 0 && !write.Include({saved})) saved = 0;
      }
      if (saved == 0) {
        refusal = TRefusal::NotCreated;
      } else {
        db->SetField(saved, fkName, name);
        db->SetField(saved, "pan", Trim(FromQString(PanelEd->text())));
        db->SetField(saved, "col", Trim(FromQString(ColEd->text())));
        db->SetField(saved, "row", Trim(FromQString(RowEd->text())));
        db->SetField(saved, fkRemark, remark);
        bool ok = true;
        if (usersChange) {
          // The users linked on the fresh data join the write under the same check.
          TItemList now;
          db->GetLinks(saved, icUser, now);
          if (!write.Include(Ids(now))) {
            ok = false;
          } else {
            // Example: linked now {3, 5}, ticked {5, 9}: the link to 3 is removed and one to 9
            // added; invalid ticked users are not linked. Without the users right no user link is
            // touched.
            for (int32_t user : Ids(now))
              if (std::find(wanted.begin(), wanted.end(), user) == wanted.end())
                db->RemoveLinkBoth(saved, user, icUser, icCabinet);
            for (int32_t user : wanted)
              if (db->IsValid(user) && now.IndexOf(user) < 0)
                db->AddLinkBoth(saved, user, icUser, icCabinet);
          }
        }
        if (!ok) {
          refusal = TRefusal::Blocked;
          blocking = write.Blocking().empty() ? "*" : write.Blocking();
        } else if (!write.Commit()) {
          refusal = TRefusal::NotSaved;
        }
      }
    }
  }
  switch (refusal) {
    case TRefusal::None: break;
    case TRefusal::Blocked: TellSaveBlocked(blocking); return false;
    case TRefusal::NameTaken: TellNameTaken(FrameCabinetText(2), NameEd); return false;
    case TRefusal::Gone: TellRecordGone(existing, FrameCabinetText(1)); return false;
    case TRefusal::NotCreated: ShowError(FrameCabinetText(3)); return false;
    case TRefusal::NotSaved: return false;
  }
  // A new record was never locked, so only an edited one is unlocked. View mode is set before the
  // other frames refresh, so this view is no longer editing when they do.
  db->RefreshName(saved);
  if (existing) db->UnlockItem(existing);
  CurrentId = saved;
  ShowViewMode();
  RefreshAllFrames();
  // A view not placed on any page is not reached by RefreshAllFrames, so its list is refreshed
  // directly.
  if (PageOfView(&GlueView()) < 0) ListingFrame->Refresh();
  ShowRecord(saved);
  FocusList();
  return true;
}

void RegisterCabinetsView() {
  // The view is built only when its page is first needed and is then registered under pgCabinets.
  RegisterViewFactory(pgCabinets, [](QWidget* page) {
    auto* view = new TFrameCabinet(page);
    view->PlaceIn(page);
    RegisterView(pgCabinets, &view->GlueView());
  });
}

// Entry order matters: the keys frame is translated first, then the building filter is refilled
// (refilling the grid only if it changed), then the titles are set, each with a leading blank; the
// fourth stays empty.
void TFrameCabinet::TermsChanged() {
  KeysListingGridFrame->TermsChanged();
  // "alle Gebäude" and "ohne Gebäude-Zuordnung" in the language now in force.
  if (KeysListingGridFrame->FillHouseCombo()) KeysListingGridFrame->Fill();
  QTableWidget* grid = KeysListingGridFrame->Grid;
  grid->setHorizontalHeaderLabels({ToQString(" " + MLTranslate("Haken")),
                                   ToQString(" " + KeyCaption()),
                                   ToQString(" " + FrameCabinetText(5)), QString()});
  // Each title shows whole, however narrow the rows.
  FitCabinetKeysColumns(grid);
}

/*
 * Runs the buildings page: a listing of buildings, an edit panel for name, second name, address,
 * key system and remark, and list-only frames showing the doors and persons linked to the selected
 * building. Free helpers supply the page's message texts, collect a building's doors from links in
 * both directions, and build the tab-separated lines used for printing. The view switches between
 * ShowViewMode and EnterEditMode, and EditState is 0 while viewing, 1 while editing a shown record
 * and 2 for a new one. Saving, creating a floor and the pre-delete step change the store only
 * inside a TStoreWrite scope that must report Ok first. After a save or a delete, names,
 * key-system lists and other frames are rebuilt, because building names and a building's own
 * system feed them.
 */
#include "views/FrameBuildings2Unit.h"

#include <algorithm>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/LinkingFrameUnit.h"
#include "app/MainFormUnit.h"
#include "basic/BasicsUnit.h"
#include "basic/Cp1252.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/widgets/BasicsWinUnit.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "data/HistoryUnit.h"
#include "data/LockingRelations.h"
#include "data/MiniDBUnit.h"
#include "data/RemarkTextUnit.h"
#include "data/StoreWriteUnit.h"
#include "data/UnitTR100.h"
#include "data/UserRights.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintUnit.h"
#include "views/SpecialDeleteUnit.h"
#include "views/SystemComboUnit.h"
#include "views/TitledPrintUnit.h"

namespace {

// Field key for the address, shared by ShowRecord, SaveBtnClick and BuildingListLines, so reading,
// writing and printing all use the same field.
constexpr const char* kAddressField = "Adr";
// The message of a building whose own locking system records still use; not in the
// original table, so it takes the next free number.
constexpr int kOwnSystemInUseText = 20;

// Turns the memo text into the stored remark form; MemoFromRemark below is the reverse, so a
// remark survives a show-and-save round trip.
std::string RemarkFromMemo(const QPlainTextEdit* memo) {
  return RemarkToStored(FromQString(memo->toPlainText()));
}

void MemoFromRemark(QPlainTextEdit* memo, const std::string& remark) {
  memo->setPlainText(ToQString(RemarkToText(remark)));
}

// Right-aligned so every caption sits flush against the field column of the grid.
QLabel* FieldLabel(QWidget* parent, const std::string& caption) {
  auto* label = new QLabel(ToQString(caption), parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

// Drops IDs of zero or below and IDs already present, keeping first-seen order. The linear search
// makes building a list quadratic in its size.
void AddUnique(std::vector<int32_t>& ids, int32_t id) {
  if (id > 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

// With no database the text stays empty. The sort key is the upper-cased text, so the door list
// sorts without regard to case.
TListEntryText PlainEntry(int32_t id) {
  TListEntryText entry;
  if (TMiniDB* db = GlueDB()) entry.text = PlainItemName(*db, id);
  entry.sortKey = AnsiUpperCase(entry.text);
  return entry;
}

}  // namespace

// Built once on the first call, as a function-local static, and the same table is returned every
// time after. Entry 0 holds the table's name. The empty entries keep the numbering continuous, so
// FrameBuildingsText(n) always finds the entry added with number n.
const TMLStringList* FrameBuildingsTexts() {
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("FrameBuildings", 0);
    t->Add255Obj("Dieses Geb\xE4ude wurde zwischenzeitlich gel\xF6scht#13#und kann nicht mehr "
                 "bearbeitet werden.",
                 1);
    t->Add255Obj("Es gibt bereits ein Geb\xE4ude mit diesem Namen.", 2);
    t->Add255Obj("Es kann kein neues Geb\xE4ude angelegt werden.", 3);
    t->Add255Obj("Dieses Geb\xE4ude war bereits gel\xF6scht.", 4);
    t->Add255Obj("Das Geb\xE4ude kann nicht gel\xF6scht werden#13#solange T\xFCren zugeordnet "
                 "sind.",
                 5);
    t->Add255Obj("Geb\xE4ude \"%1\" wirklich l\xF6schen?", 6);
    t->Add255Obj("keine Daten zum Drucken", 7);
    t->Add255Obj("T\xFCren des ausgew\xE4hlten Geb\xE4udes", 8);
    t->Add255Obj("", 9);
    t->Add255Obj("T\xFCren am Geb\xE4ude %1", 10);
    t->Add255Obj("", 11);
    t->Add255Obj("Anschrift", 12);
    t->Add255Obj("", 13);
    t->Add255Obj("Bemerkung", 14);
    t->Add255Obj("nur das angezeigte Geb\xE4ude", 15);
    t->Add255Obj("T\xFCren und Schl\xFCssel zum Geb\xE4ude", 16);
    t->Add255Obj("die in der Liste angezeigten Geb\xE4ude", 17);
    t->Add255Obj("eigene Anlage", 18);
    t->Add255Obj("Bezeichnung eines neuen Stockwerks", 19);
    t->Add255Obj("Das Geb\xE4ude kann nicht gel\xF6scht werden#13#solange Datens\xE4tze seine "
                 "eigene Schlie\xDF"
                 "anlage verwenden.",
                 kOwnSystemInUseText);
    return t;
  }();
  return table;
}

std::string FrameBuildingsText(int number) { return GetMLText(FrameBuildingsTexts(), number); }
// Hands the argument to the lookup for entries that carry a %1, such as 6 and 10.
std::string FrameBuildingsTextFmt(int number, const std::string& argument) {
  return GetMLTextFmt(FrameBuildingsTexts(), number, argument);
}

// Both parts are trimmed before joining, so the uniqueness check in SaveBtnClick ignores leading
// and trailing spaces.
std::string BuildingListedName(const std::string& name, const std::string& name2) {
  return NameWithSecondName(Trim(name), Trim(name2));
}

// Returns an empty list for an ID of zero or below. The first pass takes the building's own door
// links, keeping only valid records of the door class. The second pass scans every valid door for
// a link to the building. The result holds the linked doors first, then those found only by the
// scan, with no duplicates. Each call reads all doors, and CanDelete and PrintMenu both call it.
std::vector<int32_t> DoorsOfBuilding(const TMiniDB& db, int32_t building) {
  std::vector<int32_t> doors;
  if (building <= 0) return doors;
  TItemList linked;
  db.ReadLinks(building, icDoor, linked);
  for (int32_t i = 0; i < linked.Count(); ++i)
    if (db.GetClass(linked.Get(i)) == icDoor && db.IsValid(linked.Get(i)))
      AddUnique(doors, linked.Get(i));
  // A door whose building link names the building without the building's back link (an
  // older program, a broken import) is still in it.
  TItemList all;
  db.ListClassValid(icDoor, all);
  for (int32_t i = 0; i < all.Count(); ++i)
    if (db.ReadHasLink(all.Get(i), icBuilding, building)) AddUnique(doors, all.Get(i));
  return doors;
}

std::vector<std::string> DoorsAndKeysLines(const TMiniDB& db, int32_t building) {
  // The first line is the header: the door caption, a tab, then the key caption.
  std::vector<std::string> lines{ClassCaption(icDoor, false) + "\t" + KeyCaption()};
  std::vector<std::pair<std::string, int32_t>> doors;
  for (int32_t door : DoorsOfBuilding(db, building))
    doors.emplace_back(PlainItemName(db, door), door);
  std::sort(doors.begin(), doors.end(),
            [](const auto& a, const auto& b) { return AnsiCompareText(a.first, b.first) < 0; });
  // Each line is the door name, a tab, then that door's key names, sorted without regard to case
  // and joined with ", ". A door without keys ends in a bare tab. Example: door "B" with keys "Z"
  // and "a" gives "B\ta, Z".
  for (const auto& [name, door] : doors) {
    TItemList keys;
    GetKeysOfDoor(db, door, true, false, keys);
    std::vector<std::string> names;
    for (int32_t i = 0; i < keys.Count(); ++i) names.push_back(db.GetDisplayName(keys.Get(i)));
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
    std::string joined;
    for (const std::string& key : names) joined += (joined.empty() ? "" : ", ") + key;
    lines.push_back(name + "\t" + joined);
  }
  return lines;
}

std::vector<std::string> BuildingListLines(const TMiniDB& db, const std::vector<int32_t>& ids) {
  // Four columns in this order, which must match printFields_ in PrintMenu, because PrintBuildings
  // drops columns by their position.
  std::vector<std::string> lines{"Name\t" + FrameBuildingsText(12) + "\t" +
                                 "Schlie\xDF"
                                 "anlage\t" +
                                 FrameBuildingsText(14)};
  for (int32_t id : ids) {
    // IDs that are not valid buildings add no line. If none qualify, only the header is left and
    // PrintBuildings reports that there is no data.
    if (db.GetClass(id) != icBuilding || !db.IsValid(id)) continue;
    const std::string ks = Trim(db.ReadLineField(id, fkKeySystem));
    // A stored "1001" shows text 18. Otherwise a positive key system shows its name, and anything
    // else leaves the cell empty.
    const std::string system =
        ks == "1001" ? FrameBuildingsText(18)
                     : (db.ReadKeySystem(id) > 0 ? KeySystemName(db, db.ReadKeySystem(id)) : "");
    lines.push_back(db.GetDisplayName(id) + "\t" + db.ReadLineField(id, kAddressField) + "\t" +
                    system + "\t" + ItemRemarkLine(db, id));
  }
  return lines;
}

// =======================================================================================
// The view

TFrameBuildings2::TFrameBuildings2(QWidget* owner) : TFrameMother(owner, icBuilding, rtBuildings) {
  // Widgets are created first, then translated and laid out. ClearDisplay comes last because it
  // fills the combo and clears both linking frames, which must exist by then.
  setObjectName("FrameBuildings2");
  ListingFrame->SeekCombo->show();
  ListingFrame->FrameResize();
  JournalBtn->show();

  QWidget* panel = EdPanel->widget();
  auto* outer = new QVBoxLayout(panel);
  outer->setContentsMargins(8, 8, 8, 8);
  outer->setSpacing(6);
  auto* fields = new QGridLayout;
  fields->setHorizontalSpacing(6);
  fields->setVerticalSpacing(4);
  BuildingNameEd = new QLineEdit(panel);
  BuildingNameEd->setObjectName("BuildingNameEd");
  BuildingName2Ed = new QLineEdit(panel);
  BuildingName2Ed->setObjectName("BuildingName2Ed");
  BuildingAdrEd = new QLineEdit(panel);
  BuildingAdrEd->setObjectName("BuildingAdrEd");
  HouseKeysystemCombo = new QComboBox(panel);
  HouseKeysystemCombo->setObjectName("HouseKeysystemCombo");
  BuildingRemMemo = new QPlainTextEdit(panel);
  BuildingRemMemo->setObjectName("BuildingRemMemo");
  BuildingRemMemo->setFixedHeight(54);
  fields->addWidget(FieldLabel(panel, "Geb\xE4ude(teil):"), 0, 0);
  fields->addWidget(BuildingNameEd, 0, 1);
  fields->addWidget(FieldLabel(panel, "[Zusatzbezeichnung]:"), 1, 0);
  fields->addWidget(BuildingName2Ed, 1, 1);
  fields->addWidget(FieldLabel(panel, "Anschrift:"), 2, 0);
  fields->addWidget(BuildingAdrEd, 2, 1);
  fields->addWidget(FieldLabel(panel, "Schlie\xDF"
                                      "anlage:"),
                    3, 0);
  fields->addWidget(HouseKeysystemCombo, 3, 1);
  fields->addWidget(FieldLabel(panel, "Bemerkung:"), 4, 0, Qt::AlignRight | Qt::AlignTop);
  fields->addWidget(BuildingRemMemo, 4, 1);
  fields->setColumnStretch(1, 1);
  outer->addLayout(fields);

  // The doors lie below the list, outside the scrolled fields.
  DoorsPageControl = new QTabWidget(this);
  DoorsPageControl->setObjectName("DoorsPageControl");
  // Created without a parent; addTab makes the tab widget its parent, as Qt does.
  DoorsLinkingFrame = new TLinkingFrame(nullptr);
  DoorsLinkingFrame->setObjectName("DoorsLinkingFrame");
  DoorsLinkingFrame->LinkedType = icDoor;
  DoorsLinkingFrame->TabMarking = false;
  DoorsLinkingFrame->TitleLabel->setText(ToQString("T\xFCren im gew\xE4hlten Geb\xE4ude(teil)"));
  DoorsLinkingFrame->Formatter = [](int32_t id, uint8_t) { return PlainEntry(id); };
  DoorsPageControl->addTab(DoorsLinkingFrame, ToQString(ClassCaption(icDoor, true)));
  FloorsTab = new QWidget;
  auto* floors = new QVBoxLayout(FloorsTab);
  NewFloorBtn = new QToolButton(FloorsTab);
  NewFloorBtn->setText(ToQString("Neu"));
  floors->addWidget(NewFloorBtn);
  floors->addStretch(1);
  DoorsPageControl->addTab(FloorsTab, ToQString("Stockwerke"));
  // The floors are not offered yet: their tab stays hidden.
  DoorsPageControl->setTabVisible(1, false);

  // The persons below the fields take all the height the fields leave.
  PersLinkingFrame = new TLinkingFrame(panel);
  PersLinkingFrame->setObjectName("PersLinkingFrame");
  PersLinkingFrame->LinkedType = icPerson;
  PersLinkingFrame->TabMarking = false;
  PersLinkingFrame->TitleLabel->setText(ToQString("zugeordnete Personen ..."));
  PersLinkingFrame->Goto1->setText(ToQString("zur Person wechseln"));
  outer->addWidget(PersLinkingFrame, 1);
  // Both frames only list (the links are made from the door and the person): nothing to
  // tick, so no select buttons and no room kept for them.
  for (TLinkingFrame* frame : {DoorsLinkingFrame, PersLinkingFrame}) {
    frame->SelectAllBtn->hide();
    frame->SelectNoneBtn->hide();
  }

  PrintList1->setVisible(true);

  // Returns an empty string on cancel, and NewFloorBtnClick treats that as nothing to do.
  // NewFloorBtnClick and both print functions call these members only when they are set.
  AskFloorName = [] {
    std::string name;
    if (!InputText(FrameBuildingsText(19), name, true)) return std::string();
    return name;
  };
  PrintLines = [](const std::string& title, const std::vector<std::string>& lines) {
    return PrintTitledLines(title, lines);
  };

  connect(NewBtn, &QToolButton::clicked, this, [this] { NewBtnClick(); });
  connect(SaveBtn, &QToolButton::clicked, this, [this] { SaveBtnClick(); });
  connect(NewFloorBtn, &QToolButton::clicked, this, [this] { NewFloorBtnClick(); });
  // The history is shown only while a record is displayed.
  connect(JournalBtn, &QToolButton::clicked, this, [this] {
    if (CurrentId != 0) ShowHistoryOf(CurrentId);
  });
  // The four text fields send their events to this frame's eventFilter.
  for (QWidget* field : std::initializer_list<QWidget*>{BuildingNameEd, BuildingName2Ed,
                                                        BuildingAdrEd, BuildingRemMemo})
    field->installEventFilter(this);

  TranslateForm(this);
  InitLayout();
  ClearDisplay();
}

TFrameBuildings2::~TFrameBuildings2() = default;

void TFrameBuildings2::InitLayout() { TFrameMother::InitLayout(); }

void TFrameBuildings2::SetFieldsEditable(bool editable) {
  for (QWidget* field : std::initializer_list<QWidget*>{BuildingNameEd, BuildingName2Ed,
                                                        BuildingAdrEd, BuildingRemMemo})
    ApplyControlLook(field, editable ? TControlLook::Editable : TControlLook::ReadOnly);
  // In view mode the combo is disabled, while the text fields stay read-only so they can still be
  // selected and copied.
  ApplyControlLook(HouseKeysystemCombo, editable ? TControlLook::Editable : TControlLook::Disabled);
}

void TFrameBuildings2::ShowViewMode() {
  // Resets both edit flags and re-enables the list. The record buttons depend on a shown record.
  // Print also appears when the list has rows. The journal button is enabled only when a history
  // view exists.
  Editing = false;
  EditState = 0;
  ListingFrame->setEnabled(true);
  const bool shown = CurrentId != 0;
  NewBtn->show();
  EdBtn->setVisible(shown);
  KillBtn->setVisible(shown);
  JournalBtn->setVisible(shown);
  JournalBtn->setEnabled(ViewOf(pgHistory) != nullptr);
  PrintBtn->setVisible(shown || ListingFrame->Count() > 0);
  SaveBtn->hide();
  CancelBtn->hide();
  ArrangeButtons(ButtonLayout);
  SetFieldsEditable(false);
}

// Only the mode changes; the field contents are left as they are.
void TFrameBuildings2::DiscardEdit() { ShowViewMode(); }

void TFrameBuildings2::EnterEditMode() {
  Editing = true;
  // A 2 already set by NewBtnClick is kept. The list is disabled so the selection cannot change
  // during an edit.
  if (EditState == 0) EditState = 1;
  ListingFrame->setEnabled(false);
  for (QWidget* b : std::initializer_list<QWidget*>{NewBtn, EdBtn, KillBtn, JournalBtn, PrintBtn})
    b->hide();
  SaveBtn->show();
  CancelBtn->show();
  ArrangeButtons(ButtonLayout);
  SetFieldsEditable(true);
}

void TFrameBuildings2::ClearDisplay() {
  // CurrentId is reset first, so the ShowViewMode call at the end hides the record buttons. An
  // index of -1 leaves no system selected.
  CurrentId = 0;
  ListingFrame->ClearSelection();
  BuildingNameEd->clear();
  BuildingName2Ed->clear();
  BuildingAdrEd->clear();
  BuildingRemMemo->clear();
  FillOwnSystemCombo(HouseKeysystemCombo, FrameBuildingsText(18));
  HouseKeysystemCombo->setCurrentIndex(-1);
  DoorsLinkingFrame->Clear();
  PersLinkingFrame->Clear();
  ShowViewMode();
}

void TFrameBuildings2::ShowRecord(int32_t id) {
  TMiniDB* db = GlueDB();
  // Returns without changes when there is no database or the ID is zero or below. A record that is
  // missing, invalid or not a building clears the display only when it is the one currently shown.
  if (!db || id <= 0) return;
  if (!db->HasRecord(id) || !db->IsValid(id) || db->GetClass(id) != icBuilding) {
    if (CurrentId == id) ClearDisplay();
    return;
  }
  // A building with an empty name is not shown, and the previous display stays.
  if (db->ReadName(id).empty()) return;
  ListingFrame->SelectId(id);
  CurrentId = id;
  ShowViewMode();
  BuildingNameEd->setText(ToQString(db->ReadName(id)));
  BuildingName2Ed->setText(ToQString(db->ReadLineField(id, fkSecondName)));
  BuildingAdrEd->setText(ToQString(db->ReadLineField(id, kAddressField)));
  FillOwnSystemCombo(HouseKeysystemCombo, FrameBuildingsText(18));
  const std::string ks = Trim(db->ReadLineField(id, fkKeySystem));
  // A stored "1001" selects the own-system entry, whose ID is ksBuildingBase. Any other value
  // selects the read key system.
  SelectComboId(ks == "1001" ? ksBuildingBase : db->ReadKeySystem(id), HouseKeysystemCombo);
  MemoFromRemark(BuildingRemMemo, db->ReadLineField(id, fkRemark));
  // Both frames are pointed at this building and reloaded, so they always reflect the store rather
  // than earlier contents.
  for (TLinkingFrame* frame : {DoorsLinkingFrame, PersLinkingFrame}) {
    frame->SetOwner(id, 0);
    frame->LoadLinks();
    frame->ShowList(false);
  }
}

void TFrameBuildings2::RefreshView() {
  TFrameMother::RefreshView();
  // With nothing shown and no edit running, the buttons are recomputed after the base refresh.
  if (!Editing && CurrentId == 0) ShowViewMode();
}

bool TFrameBuildings2::StartEdit() {
  TMiniDB* db = GlueDB();
  if (!db || CurrentId == 0 || Editing) return false;
  if (RightDenied(rtBuildings)) return false;
  // The rights check and the lock come before any display change. If either fails, nothing
  // changes.
  if (!LockCurrentForEdit(FrameBuildingsText(1))) return false;
  // Reloads the fields after locking so the edit starts from the stored state. ShowRecord goes
  // through ShowViewMode, which zeroes EditState, so EditState is set again right after.
  ShowRecord(CurrentId);
  EditState = 1;
  EnterEditMode();
  FocusControlIfPossible(BuildingNameEd);
  return true;
}

void TFrameBuildings2::NewBtnClick() {
  // Does nothing while an edit runs or when rights are missing.
  if (Editing || RightDenied(rtBuildings)) return;
  ClearDisplay();
  ListingFrame->ClearSelection();
  ReloadAndRefresh();
  FillOwnSystemCombo(HouseKeysystemCombo, FrameBuildingsText(18));
  // Index 0 preselects the first combo entry for a new building. EditState 2 tells SaveBtnClick to
  // create a record.
  HouseKeysystemCombo->setCurrentIndex(0);
  EditState = 2;
  EnterEditMode();
  FocusControlIfPossible(BuildingNameEd);
}

bool TFrameBuildings2::SaveBtnClick() {
  TMiniDB* db = GlueDB();
  if (!db || !Editing) return false;
  // An empty or all-blank name is refused before anything is read or locked.
  const std::string name = Trim(FromQString(BuildingNameEd->text()));
  if (name.empty()) {
    ShowError(CoreText(31));
    FocusControlIfPossible(BuildingNameEd);
    return false;
  }
  const std::string name2 = Trim(FromQString(BuildingName2Ed->text()));
  const std::string address = Trim(FromQString(BuildingAdrEd->text()));
  const std::string remark = RemarkFromMemo(BuildingRemMemo);
  // The own-system entry carries 1001: the building's own code is 1001 + its ID.
  const int32_t system = GetComboId(HouseKeysystemCombo, 0);
  const std::string listed = BuildingListedName(name, name2);
  const bool isNew = EditState == 2 || CurrentId == 0;
  const int32_t existing = isNew ? 0 : CurrentId;

  // Reloads before checking so that names and deletions made by other stations are seen. The
  // outcome is recorded as a refusal, and its message is shown only after the write scope has
  // closed.
  ReloadAndRefresh();
  enum class TRefusal { None, Blocked, NameTaken, Gone, NotCreated, NotSaved };
  TRefusal refusal = TRefusal::None;
  std::string blocking;
  std::string oldName;
  int32_t saved = existing;
  {
    TStoreWrite write(*db, existing ? std::vector<int32_t>{existing} : std::vector<int32_t>{});
    if (!write.Ok()) {
      refusal = TRefusal::Blocked;
      // When the write names no blocker, "*" marks the failure, and TellSaveBlocked receives that
      // marker.
      blocking = write.Blocking().empty() ? "*" : write.Blocking();
    } else if (FindItemByName(*db, icBuilding, listed, existing) != 0) {
      refusal = TRefusal::NameTaken;
    } else if (existing && (!db->HasRecord(existing) || !db->IsValid(existing) ||
                            db->GetClass(existing) != icBuilding)) {
      refusal = TRefusal::Gone;
    } else {
      if (isNew) {
        saved = db->NewRecord(icBuilding);
        // A new record that cannot join the write is treated as not created.
        if (saved != 0 && !write.Include({saved})) saved = 0;
      } else {
        // The old display name is read before the fields change, so a rename can be told apart in
        // the history.
        oldName = db->GetDisplayName(existing);
      }
      if (saved == 0) {
        refusal = TRefusal::NotCreated;
      } else {
        db->SetField(saved, fkName, name);
        db->SetField(saved, fkSecondName, name2);
        db->SetField(saved, fkKeySystem, system > 0 ? std::to_string(system) : "");
        db->SetField(saved, kAddressField, address);
        db->SetField(saved, fkRemark, remark);
        // The history line is saved with the change, so a kill after the save loses none.
        db->RefreshName(saved);
        const std::string newName = db->GetDisplayName(saved);
        if (isNew)
          write.AddHistoryLine(History().NewLine(icBuilding, saved, newName, ""));
        else if (oldName != newName)
          write.AddHistoryLine(History().RenLine(icBuilding, saved, newName, oldName));
        // A failed commit returns false without a message of its own.
        if (!write.Commit()) refusal = TRefusal::NotSaved;
      }
    }
  }
  switch (refusal) {
    case TRefusal::None: break;
    case TRefusal::Blocked: TellSaveBlocked(blocking); return false;
    case TRefusal::NameTaken: TellNameTaken(FrameBuildingsText(2), BuildingNameEd); return false;
    case TRefusal::Gone: TellRecordGone(existing, FrameBuildingsText(1)); return false;
    case TRefusal::NotCreated: ShowError(FrameBuildingsText(3)); return false;
    case TRefusal::NotSaved: return false;
  }

  db->RefreshName(saved);
  // Only an edited record was locked by StartEdit; a new one has nothing to unlock.
  if (existing) db->UnlockItem(existing);
  CurrentId = saved;
  ShowViewMode();
  // Building names are part of the names of doors and persons, and a building with a
  // system of its own is one of the systems.
  db->RefreshAllNames();
  FillKeySystemFilter(*db);
  BuildLockingSystemList();
  RefreshAllFrames();
  // When this view is not on a page, its listing is refreshed directly.
  if (PageOfView(&GlueView()) < 0) ListingFrame->Refresh();
  ShowRecord(saved);
  FocusList();
  return true;
}

bool TFrameBuildings2::CanDelete() {
  // Checks run in order: doors, then the building's own system, then pending input. The first one
  // that fails shows its message and stops the delete.
  TMiniDB* db = GlueDB();
  if (!db) return false;
  // The store decides, not the link frame: a door another station put into the building
  // since the frame was filled counts.
  if (!DoorsOfBuilding(*db, CurrentId).empty()) {
    ShowError(FrameBuildingsText(5));
    return false;
  }
  // The building's own system code is ksBuildingBase plus its ID. For building 7, any record using
  // ksBuildingBase + 7 blocks the delete.
  if (IsKeySystemUsed(*db, ksBuildingBase + CurrentId)) {
    ShowError(FrameBuildingsText(kOwnSystemInUseText));
    return false;
  }
  // Pending input that CheckPendingInput reports also blocks the delete.
  return !CheckPendingInput();
}

bool TFrameBuildings2::BeforeDelete(TStoreWrite& write, int32_t id) {
  // Persons whose building link names the building without its back link lose it too.
  TMiniDB* db = GlueDB();
  if (!db) return false;
  // Every valid person is scanned, not just the building's back links.
  TItemList persons;
  db->ListClassValid(icPerson, persons);
  std::vector<int32_t> holders;
  for (int32_t i = 0; i < persons.Count(); ++i)
    if (db->ReadHasLink(persons.Get(i), icBuilding, id)) holders.push_back(persons.Get(i));
  if (holders.empty()) return true;
  // If the holders cannot join the write, false is returned and the delete does not go ahead.
  if (!write.Include(holders)) return false;
  for (int32_t person : holders) db->RemoveLinkBoth(person, id, icBuilding, icPerson);
  return true;
}

void TFrameBuildings2::AfterDelete(int32_t /*id*/, bool deleted) {
  // The cleanup runs only when the record was actually deleted.
  if (!deleted) return;
  TMiniDB* db = GlueDB();
  if (!db) return;
  // Links of other records to buildings that are gone: persons first, then doors.
  RemoveDanglingBuildingLinks(*db, icPerson, true);
  RemoveDanglingBuildingLinks(*db, icDoor, true);
  db->RefreshAllNames();
  FillKeySystemFilter(*db);
  BuildLockingSystemList();
}

std::string TFrameBuildings2::DeleteQuestion(const std::string& name) {
  return FrameBuildingsTextFmt(6, name);
}

bool TFrameBuildings2::NewFloorBtnClick() {
  TMiniDB* db = GlueDB();
  // Needs a shown building. A cancelled or all-blank name returns false with no message.
  if (!db || CurrentId == 0) return false;
  const std::string floor = Trim(AskFloorName ? AskFloorName() : std::string());
  if (floor.empty()) return false;
  const int32_t building = CurrentId;
  bool made = false;
  std::string blocking;
  {
    // The building is locked for the whole step. If it has since become invalid, nothing is
    // created and no message is shown.
    TStoreWrite write(*db, {building});
    if (!write.Ok()) {
      blocking = write.Blocking().empty() ? "*" : write.Blocking();
    } else if (db->IsValid(building)) {
      // Floor names are unique per building: two buildings may each have an "EG".
      bool taken = false;
      TItemList floors;
      db->ReadLinks(building, icFloor, floors);
      // The loop stops at the first floor whose normalized name matches. A duplicate then returns
      // false silently.
      for (int32_t i = 0; i < floors.Count() && !taken; ++i)
        taken = db->GetClass(floors.Get(i)) == icFloor && db->IsValid(floors.Get(i)) &&
                NormalizeName(db->ReadName(floors.Get(i))) == NormalizeName(floor);
      if (!taken) {
        const int32_t id = db->NewRecord(icFloor);
        // A floor whose record cannot join the write gets no name or link, and nothing is
        // committed.
        if (id != 0 && write.Include({id})) {
          db->SetField(id, fkName, floor);
          db->AddLinkBoth(id, building, icBuilding, icFloor);
          made = write.Commit();
        }
      }
    }
  }
  // "*" means the write named no blocker, so the generic lock message is shown. A named blocker
  // gets the store's locked message.
  if (blocking == "*")
    ShowLockFailed();
  else if (!blocking.empty())
    db->ShowLockedMessage(blocking, true);
  // The frames are refreshed whether or not a floor was made.
  RefreshAllFrames();
  return made;
}

// ----- printing ---------------------------------------------------------------------------

bool TFrameBuildings2::PrintDoorsAndKeys() {
  // Without a database or a shown building, the user is told there is no data to print.
  TMiniDB* db = GlueDB();
  if (!db || CurrentId == 0) {
    ShowInfo(FrameBuildingsText(7));
    return false;
  }
  if (RightDenied(rtPrintLists)) return false;
  // Its printer is offered first where the user wants that; it prints as a list, so "in
  // Datei" writes a spreadsheet.
  const TPrintSelection chosen = [] {
    if (!AskPrintForm()) return TPrintSelection::WithoutDialog();
    ClearPrintChoices();
    AddPrintChoice(FrameBuildingsText(8), 0, true, true, false);
    TPrintFields none;
    int code = 0;
    return ExecutePrintSelect(none, code);
  }();
  if (!chosen) return false;
  std::string name = db->GetDisplayName(CurrentId);
  // Cut to 40 bytes, which are 40 characters in a one-byte code page.
  if (name.size() > 40) name.resize(40);
  return PrintLines &&
         PrintLines(FrameBuildingsTextFmt(10, name), DoorsAndKeysLines(*db, CurrentId));
}

bool TFrameBuildings2::PrintBuildings(bool onlyShown) {
  TMiniDB* db = GlueDB();
  if (!db || RightDenied(rtPrintLists)) return false;
  std::vector<int32_t> ids;
  // onlyShown prints just the current building. Otherwise all listing rows are printed in list
  // order, without duplicates.
  if (onlyShown) {
    if (CurrentId != 0) ids.push_back(CurrentId);
  } else {
    for (int row = 0; row < ListingFrame->Count(); ++row) AddUnique(ids, ListingFrame->IdAt(row));
  }
  std::vector<std::string> lines = BuildingListLines(*db, ids);
  // Only the ticked columns (all while none were chosen yet).
  if (!printFields_.empty()) {
    for (std::string& line : lines) {
      std::string kept;
      size_t column = 0, at = 0;
      bool first = true;
      for (;;) {
        const size_t tab = line.find('\t', at);
        // A length of npos takes the rest of the line as the last cell.
        const std::string cell = line.substr(at, tab == std::string::npos ? tab : tab - at);
        if (column < printFields_.size() && printFields_[column].checked) {
          kept += (first ? "" : "\t") + cell;
          first = false;
        }
        if (tab == std::string::npos) break;
        at = tab + 1;
        ++column;
      }
      line = kept;
    }
  }
  // Fewer than two lines means only the header is left.
  if (lines.size() < 2) {
    ShowInfo(FrameBuildingsText(7));
    return false;
  }
  return PrintLines && PrintLines(BuildingsCaption(), lines);
}

void TFrameBuildings2::PrintMenu() {
  if (RightDenied(rtPrintLists)) return;
  TMiniDB* db = GlueDB();
  if (!db) return;
  // Filled only on the first call with the four columns in BuildingListLines' order, all ticked.
  // The choices made in the dialog then persist between calls.
  if (printFields_.empty())
    for (const char* caption : {"Name", "Anschrift",
                                "Schlie\xDF"
                                "anlage",
                                "Bemerkung"})
      printFields_.push_back({caption, true});
  ClearPrintChoices();
  // The shown building (code 0) applies only when one is shown. Doors and keys (code 2) also needs
  // the building to have doors. The listed buildings use code 1.
  AddPrintChoice(FrameBuildingsText(15), 0, CurrentId != 0, false, true);
  AddPrintChoice(FrameBuildingsText(16), 2,
                 CurrentId != 0 && !DoorsOfBuilding(*db, CurrentId).empty(), false, false);
  AddPrintChoice(FrameBuildingsText(17), 1, true, true, true);
  int code = -1;
  const TPrintSelection chosen = ExecutePrintSelect(printFields_, code);
  if (!chosen) return;
  // Code 2 prints doors and keys, code 0 prints just the shown building, and any other code prints
  // the listed buildings.
  if (code == 2) {
    PrintDoorsAndKeys();
    return;
  }
  PrintBuildings(code == 0);
}

bool TFrameBuildings2::PrintPage() {
  // Returns true whether or not anything was printed.
  PrintMenu();
  return true;
}

void TFrameBuildings2::resizeEvent(QResizeEvent* event) {
  TFrameMother::resizeEvent(event);
  // The list 309 pixels wide on the smallest page (789) and half of what the page grows
  // beyond, half of the height below the buttons; the doors below it down to the bottom;
  // the fields with the persons at its right, the whole height.
  const int top = ListingFrame->y();
  // Example: at width 989, the list gets 309 + 100 = 409 pixels. At width 589 it gets 209. Its
  // width never drops below 154 (309 / 2) unless the page is narrower than that. The height is
  // half of what lies below the top, at least 117, and never more than the whole.
  const int below = std::max(0, height() - top);
  const int listWidth = std::min(width(), std::max(309 / 2, 309 + (width() - 789) / 2));
  const int listHeight = std::min(below, std::max(234 / 2, below / 2));
  ListingFrame->setGeometry(0, top, listWidth, listHeight);
  DoorsPageControl->setGeometry(0, top + listHeight, listWidth, below - listHeight);
  EdPanel->setGeometry(listWidth, top, std::max(0, width() - listWidth), below);
}

// =======================================================================================
// Registration

void RegisterBuildingsView() {
  // When the page is first needed, the view is created inside it, placed, and its glue view is
  // registered under pgBuildings.
  RegisterViewFactory(pgBuildings, [](QWidget* page) {
    auto* view = new TFrameBuildings2(page);
    view->PlaceIn(page);
    RegisterView(pgBuildings, &view->GlueView());
  });
}

// Refills the combo so the own-system entry uses the current text 18.
void TFrameBuildings2::TermsChanged() { FillOwnSystemCombo(HouseKeysystemCombo, FrameBuildingsText(18)); }

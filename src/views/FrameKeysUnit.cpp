/*
 * Runs the keys page: a key list on the left and, on the right, the fields of one key or key
 * bunch, its link pages (doors, groups, cylinders, keys on a bunch) and a grid of its holders. The
 * free functions StoreKey, FindDuplicateKeyName, KeyDeleteRefusal and DuplicateKeyRecord do the
 * store work without widgets. KeySaveBtnClick gathers the fields into a TKeyInput, opens one
 * TStoreWrite over every record the save touches, checks and stores inside it, and commits
 * together with the history lines. CurrentId, Editing, KeysEditState (0 viewing, 1 editing, 2 new)
 * and pendingNewId_ carry state between calls. ShowKey refills everything from the store,
 * ShowViewMode and ShowEditMode switch buttons and field looks, and other views reach the page
 * through TGlue.
 */
#include "views/FrameKeysUnit.h"

#include <algorithm>
#include <limits>
#include <set>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/AppControlUnit.h"
#include "app/CommandNames.h"
#include "app/LoginUnit.h"
#include "app/MainFormUnit.h"
#include "app/SigFormUnit.h"
#include "basic/BasicsUnit.h"
#include "basic/Cp1252.h"
#include "basic/DateClock.h"
#include "basic/FileCtrl2.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/SLUnit.h"
#include "basic/TempFilesUnit.h"
#include "basic/UserInteraction.h"
#include "basic/widgets/BasicsGridUnit.h"
#include "basic/widgets/BasicsWinUnit.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "data/HistoryUnit.h"
#include "data/LockingRelations.h"
#include "data/MiniDBUnit.h"
#include "data/RemarkTextUnit.h"
#include "data/StockUnit.h"
#include "data/StoreWriteUnit.h"
#include "data/TransferUnit.h"
#include "data/UnitTR100.h"
#include "data/UserRights.h"
#include "output/PrintPreviewUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintUnit.h"
#include "views/CabInFrameUnit.h"
#include "views/KeyBoxUnit.h"
#include "views/SplitUnit.h"

// =======================================================================================
// Texts

const TMLStringList* FrameKeysTexts() {
  // Built once, on the first call, by the immediately invoked lambda; the second argument of each
  // entry is the number that FrameKeysText and FrameKeysTextFmt look the text up by.
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("FrameKeys", 0);
    t->Add255Obj("Dieser Schl\xFCssel wurde zwischenzeitlich gel\xF6scht#13#und kann nicht "
                 "mehr bearbeitet werden.",
                 1);
    t->Add255Obj("Bitte beenden Sie zuerst die Eingabe auf der Schr\xE4nke-Karteikarte.", 2);
    t->Add255Obj("Geben Sie bei der Neuanlage nur#13#die Gesamtzahl der Exemplare ein "
                 "(rechts).#13#Die verf\xFCgbare Anzahl \xE4ndert sich#13#automatisch z.B. bei "
                 "der Schl\xFCsselausgabe.",
                 3);
    t->Add255Obj("Es gibt bereits einen Schl\xFCssel mit diesem Namen.", 4);
    t->Add255Obj("Die verf\xFCgbare Anzahl weicht von der Eingabe bei den Schr\xE4nken ab "
                 "(Summe %1).",
                 5);
    t->Add255Obj("Die Gesamtzahl weicht von der Eingabe bei den Schr\xE4nken ab (Summe %1).", 6);
    t->Add255Obj("Der Schl\xFCssel kann nicht gel\xF6scht werden#13#solange er einem Besitzer "
                 "zugeordnet ist.",
                 7);
    t->Add255Obj("Dem Bund sind noch Schl\xFCssel zugeordnet.", 8);
    t->Add255Obj("Schl\xFCssel %1 wirklich l\xF6schen?", 9);
    t->Add255Obj("Es ist bereits ein Transfer mit einem anderem Schl\xFCssel gestartet.#13#"
                 "Bitte beenden Sie zun\xE4"
                 "chst den angezeigten Vorgang.",
                 10);
    t->Add255Obj("Ein Generalhauptschl\xFCssel (GHS) schlie\xDFt alle Zylinder einer "
                 "Schlie\xDF"
                 "anlage.#13#Deshalb werden automatisch alle zugeh\xF6rigen "
                 "T\xFCren als schlie\xDF"
                 "bar gekennzeichnet.",
                 11);
    t->Add255Obj("Ansicht: Schl\xFCssel und Schlie\xDF"
                 "anlage",
                 12);
    t->Add255Obj("Ansicht: Schl\xFCssel und Schlie\xDFung", 13);
    t->Add255Obj("nur der angezeigte Schl\xFCssel", 16);
    t->Add255Obj("die in der Liste angezeigten Schl\xFCssel", 17);
    t->Add255Obj("Liste aller Besitzer von", 18);
    t->Add255Obj("Liste aller Besitzer", 19);
    t->Add255Obj("Quittung zur Ausgabe an", 20);
    t->Add255Obj("Schl\xFCsselquittung", 21);
    t->Add255Obj("am Bund enthaltene Schl\xFCssel", 22);
    t->Add255Obj("Besitzer des Schl\xFCssels %1", 23);
    t->Add255Obj("Die Besitzerliste enth\xE4lt keine Daten zum Drucken.", 24);
    t->Add255Obj("Besitzer", 25);
    t->Add255Obj("Ausgabe", 26);
    t->Add255Obj("von insgesamt", 27);
    t->Add255Obj("Bund", 28);
    t->Add255Obj("Aus einem Schl\xFCsselbund kann kein Verlust gebucht werden.", 29);
    t->Add255Obj("Die Einschnitte konnten nicht gespeichert werden.", 30);
    return t;
  }();
  return table;
}

// Texts 5, 6, 9 and 23 carry a %1 that FrameKeysTextFmt fills with its argument; FrameKeysText is
// for the texts without one.
std::string FrameKeysText(int number) { return GetMLText(FrameKeysTexts(), number); }
std::string FrameKeysTextFmt(int number, const std::string& argument) {
  return GetMLTextFmt(FrameKeysTexts(), number, argument);
}

// =======================================================================================
// Saving, deleting, duplicating without widgets

namespace {

// The total of an existing key stays as it is: the entry is empty or the one it began with.
bool KeepsTotal(const std::string& text, bool isNew, const std::string& atStart) {
  // Example: an existing key shown with total "12" keeps its total when the user leaves "12",
  // types " 12 " or clears the field. A new key never keeps one, so its entry has to parse.
  const std::string entry = Trim(text);
  return !isNew && (entry.empty() || entry == Trim(atStart));
}

}  // namespace

// Used both while typing (the total field is marked when this fails) and again before a save. For
// a new key, or a changed entry of an existing one, only ParseTotalEntry within kKeyTotalMaxChars
// decides.
bool TotalEntryAccepted(const std::string& text, bool isNew, const std::string& atStart) {
  int32_t total = 0;
  return KeepsTotal(text, isNew, atStart) || ParseTotalEntry(text, total, kKeyTotalMaxChars);
}

// Writes the edited fields of `id` into db and reports the counts and the rename in `out` for the
// history. It returns false only when the total entry does not parse, and in that case nothing has
// been written yet. Counts are worked out in 64 bits and clamped to the 32-bit range before they
// are stored as text.
bool StoreKey(TMiniDB& db, int32_t id, bool isNew, const TKeyInput& input, TStoredKey& out) {
  // Reset first, so a false return never leaves the values of an earlier save in `out`.
  out = TStoredKey{};
  int32_t entered = 0;
  // An existing key whose total was cleared, or left as it was shown, keeps the total it has.
  const bool keepTotal = KeepsTotal(input.total, isNew, input.totalAtStart);
  if (!keepTotal && !ParseTotalEntry(input.total, entered, kKeyTotalMaxChars)) return false;
  out.created = isNew;
  // A new key starts with every piece in stock: an entry of 3 gives total 3 and stock 3.
  int64_t total = entered, stock = entered;
  if (!isNew) {
    out.oldName = db.GetName(id);
    // The change the user made, applied to the counts as they are now: a booking made
    // during the edit is kept. A total shown empty or unreadable counts from the stored one.
    int32_t shown = 0;
    // Worked example: stored total 10 and stock 7, total shown at the start "10", entry 12. Then
    // delta = 2, total = 12 and stock = 9. If an issue booked during the edit had already lowered
    // the stock to 6, the result would be 8, so the booking is kept.
    const std::string storedTotal = Trim(db.GetField(id, fkTotal));
    const int64_t stored = StrToIntZero(storedTotal);
    // The start value is parsed without a length limit; when it is empty or unreadable, the stored
    // total stands in for it, so a kept entry gives delta 0.
    if (!ParseTotalEntry(input.totalAtStart, shown)) shown = static_cast<int32_t>(stored);
    if (keepTotal) entered = shown;
    const int64_t delta = int64_t{entered} - shown;
    // The total is floored at 0. Example: stored 2, shown 5, entry 0 gives delta -5 and total
    // max(0, -3) = 0.
    total = std::max<int64_t>(0, stored + delta);
    stock = int64_t{StrToIntZero(Trim(db.GetField(id, fkStock)))} + delta;
    out.totalChanged = delta != 0;
    out.totalDelta = static_cast<int32_t>(delta);
    // With no change, `out` reports the counts as stored, which the history and the caller read;
    // the fields are not written either.
    if (!out.totalChanged) {
      total = stored;
      stock = StrToIntZero(Trim(db.GetField(id, fkStock)));
    }
  }
  // Keeps the text inside the int32 range, e.g. a stored total of 2147483647 plus a delta of 1 is
  // written as 2147483647.
  auto clamp32 = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
  };
  out.total = std::to_string(clamp32(total));
  out.stock = std::to_string(clamp32(stock));
  db.SetField(id, fkName, input.name);
  // A system of 0 or less is stored as ksBuildingBase; FindDuplicateKeyName maps both sides the
  // same way.
  db.SetField(id, fkKeySystem, std::to_string(input.system > 0 ? input.system : ksBuildingBase));
  db.SetField(id, fkSecondName, input.name2);
  db.SetField(id, fkKeyType, std::to_string(input.keyType));
  // "k603" is the field LockNrEd shows and the list formatter appends in name mode 1.
  db.SetField(id, "k603", input.lockNr);
  // The counts are written only for a new key or a changed total, so an unchanged total never
  // overwrites stock that other stations booked in the meantime.
  if (isNew || out.totalChanged) {
    db.SetField(id, fkStock, out.stock);
    db.SetField(id, fkTotal, out.total);
  }
  db.SetField(id, fkRemark, input.remark);
  db.SetField(id, fkMinimum, input.minStock);
  // Door links are removed on both sides. KeySaveBtnClick adds the doors of a general master key
  // to its write for this reason, and it skips the doors link page for such a key.
  if (input.keyType == kKeyTypeGeneralMaster) {
    // It opens its whole system: links to single doors would only contradict that.
    TItemList doors;
    db.GetLinks(id, icDoor, doors);
    for (int32_t i = 0; i < doors.Count(); ++i) db.RemoveLinkBoth(id, doors.Get(i), icDoor, icKey);
  }
  return true;
}

// Returns the first other valid record of the class whose name with second name equals fullName,
// ignoring case and surrounding blanks, or 0. For keys, only a key in the same system counts (0 or
// less is read as ksBuildingBase on both sides); bunches compare across the whole class.
int32_t FindDuplicateKeyName(const TMiniDB& db, int cls, const std::string& fullName,
                             int32_t system, int32_t self) {
  const int32_t wantedSystem = system > 0 ? system : ksBuildingBase;
  TItemList all;
  db.ListClassValid(cls, all);
  for (int32_t i = 0; i < all.Count(); ++i) {
    const int32_t id = all.Get(i);
    // `self` is the record being saved: renaming a key to its own name is not a duplicate. For a
    // new key the caller passes pendingNewId_, which is 0 before the first attempt.
    if (id == self) continue;
    const std::string name =
        NameWithSecondName(db.ReadName(id), Trim(db.ReadLineField(id, fkSecondName)));
    if (!AnsiSameText(Trim(name), fullName)) continue;
    if (cls == icKey) {
      const int32_t other = db.ReadKeySystem(id);
      if ((other > 0 ? other : ksBuildingBase) != wantedSystem) continue;
    }
    return id;
  }
  return 0;
}

// Returns the message that refuses the deletion, or an empty string when the key may go. The
// checks run in order: valid split daughters (CoreText 76), holdings by a person, a loss or a
// bunch (text 7), and for a bunch any valid key still on it (text 8).
std::string KeyDeleteRefusal(const TMiniDB& db, int32_t id) {
  TItemList daughters;
  // The record itself is skipped in case it appears among its own daughters; daughters already
  // deleted or missing do not count.
  db.ReadLinks(id, lkDaughters, daughters);
  for (int32_t i = 0; i < daughters.Count(); ++i)
    if (daughters.Get(i) != id && db.HasRecord(daughters.Get(i)) && db.IsValid(daughters.Get(i)))
      return CoreText(76);
  // The holder lines decide, not the links: a holding booked by another station counts.
  // Defective pieces are gone for good and hold nothing back.
  for (const THolderEntry& e : LoadHolderRecs(db, id, false))
    if (e.Kind == okPerson || e.Kind == okLost || e.Kind == okKeyBunch) return FrameKeysText(7);
  // Only a bunch has keys linked to it that can block its deletion.
  if (db.GetClass(id) == icKeyBunch) {
    TItemList keys;
    db.ReadLinks(id, icKey, keys);
    for (int32_t i = 0; i < keys.Count(); ++i)
      if (db.HasRecord(keys.Get(i)) && db.IsValid(keys.Get(i))) return FrameKeysText(8);
  }
  return "";
}

namespace {

// The field that holds the values of one link ("o" + the linked record's ID).
bool IsLinkValueKey(const std::string& key) {
  // Example: "o123" and "O7" match; "o" (too short) and "o12a" (a letter after the first) do not.
  return key.size() > 1 && (key[0] == 'o' || key[0] == 'O') &&
         key.find_first_not_of("0123456789", 1) == std::string::npos;
}

}  // namespace

// Makes a copy of `source` in the same class and returns its ID, or 0 when the source is missing,
// the write cannot take the linked records, or no record can be made. All linked records are
// included in the write before the new record is created, so a refusal at that point leaves no
// half-made copy behind.
int32_t DuplicateKeyRecord(TStoreWrite& write, TMiniDB& db, int32_t source) {
  if (!db.HasRecord(source)) return 0;
  const int cls = db.GetClass(source);
  TQStringList fields;
  db.ReadRecord(source, fields);
  std::vector<std::pair<int, std::vector<int32_t>>> links;
  TQStringList copy;
  // Each line is "key=value"; a line without '=' is taken whole as its key.
  for (const TStringItem& item : fields.Items()) {
    const std::string& line = item.text;
    const size_t eq = line.find('=');
    const std::string key = eq == std::string::npos ? line : line.substr(0, eq);
    int kind = 0;
    // IsLinkField reports the linked class in `kind`; link lines themselves are never copied as
    // text, and only door, cylinder, group and cabinet links are re-made for the copy after it
    // exists.
    if (IsLinkField(key, kind)) {
      // Holders (persons, bunches) and the split family stay with the original.
      if (kind == icDoor || kind == icCylinder || kind == icGroup || kind == icCabinet) {
        TItemList targets;
        db.ReadLinks(source, kind, targets);
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < targets.Count(); ++i)
          if (targets.Get(i) > 0 && db.HasRecord(targets.Get(i))) ids.push_back(targets.Get(i));
        links.emplace_back(kind, std::move(ids));
      }
      continue;
    }
    // Per-link values ("ct", "tl", "po" of a cabinet) and holder data are not copied.
    if (AnsiSameText(key, "i") || AnsiSameText(key, "c") || AnsiSameText(key, "GUID") ||
        AnsiSameText(key, "extID") || AnsiSameText(key, fkHolders) ||
        AnsiSameText(key, fkIssuedIdents) || AnsiSameText(key, fkLocksmithID) ||
        AnsiSameText(key, "k304") || IsLinkValueKey(key))
      continue;
    // The lines kept above become the copy's text. The class line ("c") was skipped so that it can
    // be put first, before the record text is built.
    copy.Add(line);
  }
  // Every link target of the copy is held by the write, because AddLinkBoth changes the target
  // records as well.
  std::vector<int32_t> targets;
  for (const auto& [kind, ids] : links) targets.insert(targets.end(), ids.begin(), ids.end());
  if (!write.Include(targets)) return 0;
  const int32_t copyId = db.NewRecord(cls);
  if (copyId == 0 || !write.Include({copyId})) return 0;
  copy.InsertObject(0, "c=" + std::to_string(cls), 0);
  db.PutRecordText(copyId, BuildRecordLine(copy));
  // The suffix keeps the copy apart from the source under FindDuplicateKeyName.
  db.SetField(copyId, fkName, db.GetField(copyId, fkName) + " *Kopie*");
  // Nobody holds a piece of the copy: all its pieces are in stock.
  const std::string total = db.GetField(copyId, fkTotal);
  // Stock is set to the copied total: the holdings were not copied, so nothing of the copy is out.
  db.SetField(copyId, fkStock, total);
  for (const auto& [kind, ids] : links)
    for (int32_t target : ids) db.AddLinkBoth(copyId, target, kind, cls);
  return copyId;
}

namespace {

// The history lines of a key's save, handed to its write: saved with the change, so a
// kill after the save loses none.
void AddKeySaveHistory(TStoreWrite& write, TMiniDB& db, int cls, int32_t id,
                       const std::string& name, const TStoredKey& stored) {
  // The name is refreshed first so the history shows the name as saved. A new key gets "stock /
  // total" such as "1 / 1"; a rename gets new and old name; a changed total gets the signed delta
  // such as "+2" with the new "9 / 12".
  db.RefreshName(id);
  const std::string display = db.GetValidDisplayName(id);
  THistory& history = History();
  if (stored.created)
    write.AddHistoryLine(history.NewLine(cls, id, display, stored.stock + " / " + stored.total));
  else if (stored.oldName != name)
    write.AddHistoryLine(history.RenLine(cls, id, name, stored.oldName));
  if (!stored.created && stored.totalChanged)
    write.AddHistoryLine(history.TotalLine(
        cls, id, display, (stored.totalDelta > 0 ? "+" : "") + std::to_string(stored.totalDelta),
        stored.stock + " / " + stored.total));
}

}  // namespace

namespace {

// The holder as the grid and its search show it: the part of the reference text before a
// TAB (a person's display name carries its department behind one).
std::string HolderText(const TMiniDB& db, const THolderEntry& e) {
  // Example: a reference text "Name\tDept" gives "Name"; a text without a TAB is only trimmed.
  std::string text = HolderRefText(db, {e.Kind, e.HolderId});
  const size_t tab = text.find('\t');
  if (tab != std::string::npos) text.resize(tab);
  return Trim(text);
}

}  // namespace

// =======================================================================================
// The glue part: what the window and the other views reach through the registry.

class TFrameKeys::TGlue : public IView {
 public:
  // Forwards the registry's IView calls to the frame, so the page and the other views reach the
  // keys page only through this object.
  explicit TGlue(TFrameKeys& frame) : frame_(frame) {}
  void RefreshView() override { frame_.RefreshView(); }
  void ClearView() override { frame_.ClearDisplay(); }
  bool Editing() const override { return frame_.Editing; }
  // The list row is selected before the key is shown, so list and fields agree.
  void ShowItem(int32_t id) override {
    frame_.ListingFrame->SelectId(id);
    frame_.ShowKey(id);
  }
  int32_t CurrentItemId() const override { return frame_.CurrentId; }
  QComboBox* SystemCombo() override { return frame_.KeyKeysystemCombo; }
  QComboBox* SystemFilterCombo() override { return frame_.ListingFrame->SysCombo; }
  QComboBox* BuildingFilterCombo() override { return frame_.ListingFrame->HouseCombo; }
  void HideSearchPanel() override {}
  bool HandleCommand(char letter) override { return frame_.HandleCommand(letter); }
  // Returns false when nothing was being edited, so the caller can tell whether an edit was ended.
  bool CancelEdit() override {
    if (!frame_.Editing) return false;
    frame_.KeyCancelBtnClick();
    return true;
  }
  bool Print() override { return frame_.PrintPage(); }
  void RepaintList() override { frame_.ListingFrame->update(); }
  IRecordFlowView* RecordFlow() override { return &frame_; }
  // In order: the list's terms, then the captions and grid titles, then the holder names in the
  // grid.
  void TermsChanged() override {
    frame_.ListingFrame->TermsChanged();
    frame_.ApplySettings();
    frame_.RenameHolders();
  }
  void SettingsChanged() override { frame_.ApplySettings(); }
  void ViewCall(int command, int32_t id) override { frame_.ViewCall(command, id); }
  int SelectHolder(int32_t key, int32_t holder, int mode, const std::string& receiptNo,
                   const std::string& firstDate) override {
    return frame_.SelectHolder(key, holder, mode, receiptNo, firstDate);
  }
  int KeysEditState() const override { return frame_.KeysEditState; }
  bool NewKey(int cls, const std::string& name, int32_t door, int32_t system) override {
    return frame_.NewKey(cls, name, door, system);
  }

 private:
  TFrameKeys& frame_;
};

// =======================================================================================
// The view

namespace {

// Upper bound of the list's width; resizeEvent gives the list at most half of the frame.
constexpr int kListWidth = 301;
// Colours are BGR values and go through ColorFromBgr in SetBase.
constexpr uint32_t clInvalidField = 0xA0A0FF;
constexpr uint32_t clSeekActive = 0x00FFFF;

// Starts disabled; UpdateHolderActions enables each button by the kind of the selected holding.
QToolButton* FootButton(QWidget* parent, const char* caption, const char* name) {
  auto* button = new QToolButton(parent);
  button->setText(ToQString(caption));
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setMinimumHeight(24);
  button->setObjectName(name);
  button->setEnabled(false);
  return button;
}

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

// The linking frame fills its tab sheet through a layout without margins.
TLinkingFrame* LinkFrame(QWidget* sheet, uint8_t linkedType, const std::string& title) {
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  TLinkingFrame* frame = NewLinkingFrame(sheet, linkedType, title);
  layout->addWidget(frame);
  return frame;
}

// Set in all three colour groups, so the colour stays when the window is inactive or the field is
// disabled.
void SetBase(QWidget* w, uint32_t bgr) {
  QPalette p = w->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    p.setColor(group, QPalette::Base, ColorFromBgr(bgr));
  w->setPalette(p);
}

}  // namespace

TFrameKeys::TFrameKeys(QWidget* owner) : TFrameMother(owner, icKey, rtKeys) {
  setObjectName("FrameKeys");
  glue_ = std::make_unique<TGlue>(*this);
  // After a deletion every view refreshes; this list too when the view is not registered.
  Flow.RefreshAll = [this] {
    // RefreshAllFrames reaches only registered views; the list is refreshed here as well when this
    // frame is not registered on a page.
    RefreshAllFrames();
    if (PageOfView(glue_.get()) < 0) ListingFrame->Refresh();
  };
  ListingFrame->Setup(icKey, icKeyBunch, kListWidth, 230);
  ListingFrame->CaptionLabel->setText(ToQString("Schl\xFCssel-Liste"));
  ListingFrame->SeekCombo->show();
  ListingFrame->SysCombo->show();
  // All systems until the shared list of systems fills the filter.
  AddComboItem(ListingFrame->SysCombo, CoreText(70), ksAll);
  // The filter starts on "all systems", its only entry at this point.
  ListingFrame->SysCombo->setCurrentIndex(0);
  ListingFrame->FrameResize();
  JournalBtn->show();
  TransferBtn->setText(ToQString("Ausgabe"));
  TransferBtn->setToolTip(ToQString("Schl\xFCssel ausgeben"));

  QWidget* panel = EdPanel->widget();
  auto* outer = new QVBoxLayout(panel);
  outer->setContentsMargins(8, 8, 8, 8);
  outer->setSpacing(6);

  // The fields.
  auto* fields = new QGridLayout;
  fields->setHorizontalSpacing(6);
  fields->setVerticalSpacing(4);
  KeyNameLabel = FieldLabel(panel, "Schl\xFCssel:");
  KeyNameLabel->setObjectName("KeyNameLabel");
  // Made of a caption already in the user's language, set again at a language switch.
  SetNoTranslate(KeyNameLabel);
  KeyNameEd = FieldEdit(panel, "KeyNameEd");
  KeyName2Ed = FieldEdit(panel, "KeyName2Ed");
  KeyName2Ed->setToolTip(ToQString("[Zusatzbezeichnung]"));
  KeyKeysystemCombo = new QComboBox(panel);
  KeyKeysystemCombo->setObjectName("KeyKeysystemCombo");
  KeyTypeCombo = new QComboBox(panel);
  KeyTypeCombo->setObjectName("KeyTypeCombo");
  LockLabel = FieldLabel(panel, "Schlie\xDFung:");
  LockLabel->setObjectName("LockLabel");
  LockLabel->setCursor(Qt::PointingHandCursor);
  // eventFilter turns a mouse press on this label into LockLabelClick; CabLabel gets the same
  // treatment with CabLabelClick.
  LockLabel->installEventFilter(this);
  LockNrEd = FieldEdit(panel, "LockNrEd");
  KeyCutEd = FieldEdit(panel, "KeyCutEd");
  KeyCutEd->setToolTip(ToQString("Einschnitte"));
  // The counts' limit is a rule of the entry (TotalEntryAccepted), not a length of the
  // fields: that would cut a longer input, and a stored count shown, into another number.
  KeyInventoryEd = FieldEdit(panel, "KeyInventoryEd");
  // The inventory, total and minimum fields share one fixed width.
  KeyInventoryEd->setFixedWidth(50);
  // A right click opens the inventory menu instead of the standard edit menu.
  KeyInventoryEd->setContextMenuPolicy(Qt::CustomContextMenu);
  OfTotalLabel = new QLabel(ToQString(FrameKeysText(27)), panel);
  OfTotalLabel->setObjectName("OfTotalLabel");
  KeyTotalEd = FieldEdit(panel, "KeyTotalEd");
  KeyTotalEd->setFixedWidth(50);
  PcsLabel = new QLabel(ToQString("verf\xFCgbar"), panel);
  MinStockLabel = new QLabel(ToQString("min."), panel);
  MinStockEd = FieldEdit(panel, "MinStockEd");
  MinStockEd->setFixedWidth(50);
  KeyRemMemo = new QPlainTextEdit(panel);
  KeyRemMemo->setObjectName("KeyRemMemo");
  KeyRemMemo->setFixedHeight(48);
  CabLabel = FieldLabel(panel, "Schrank:");
  CabLabel->setObjectName("CabLabel");
  CabLabel->setCursor(Qt::PointingHandCursor);
  CabLabel->installEventFilter(this);
  // The cabinet rows of the key; SaveRows and LoadRows connect them to the store.
  CabInFrame = new TCabInFrame(panel);

  fields->addWidget(KeyNameLabel, 0, 0);
  fields->addWidget(KeyNameEd, 0, 1);
  fields->addWidget(KeyName2Ed, 0, 2);
  fields->addWidget(FieldLabel(panel, "Schlie\xDF"
                                      "anlage:"),
                    1, 0);
  fields->addWidget(KeyKeysystemCombo, 1, 1);
  auto* typeRow = new QHBoxLayout;
  typeRow->addWidget(new QLabel(ToQString("Typ:"), panel));
  typeRow->addWidget(KeyTypeCombo, 1);
  fields->addLayout(typeRow, 1, 2);
  fields->addWidget(LockLabel, 2, 0);
  fields->addWidget(LockNrEd, 2, 1);
  fields->addWidget(KeyCutEd, 2, 2);
  auto* counts = new QHBoxLayout;
  counts->setSpacing(6);
  counts->addWidget(KeyInventoryEd);
  counts->addWidget(PcsLabel);
  counts->addWidget(OfTotalLabel);
  counts->addWidget(KeyTotalEd);
  counts->addWidget(MinStockLabel);
  counts->addWidget(MinStockEd);
  counts->addStretch(1);
  fields->addWidget(FieldLabel(panel, "Anzahl:"), 3, 0);
  fields->addLayout(counts, 3, 1, 1, 2);
  fields->addWidget(CabLabel, 4, 0, Qt::AlignRight | Qt::AlignTop);
  fields->addWidget(CabInFrame, 4, 1, 1, 2, Qt::AlignLeft | Qt::AlignTop);
  fields->addWidget(FieldLabel(panel, "Bemerkung:"), 5, 0, Qt::AlignRight | Qt::AlignTop);
  fields->addWidget(KeyRemMemo, 5, 1, 1, 2);
  fields->setColumnStretch(1, 1);
  fields->setColumnStretch(2, 1);
  outer->addLayout(fields);

  // The link pages above the holders, each as wide as the fields: side by side, neither
  // had room for its tabs, buttons and columns on a small screen.
  Splitter = new QSplitter(Qt::Vertical, panel);
  // The link pages form the upper half of the vertical splitter, the holders panel the lower half.
  LinkPageControl = new QTabWidget(Splitter);
  LinkPageControl->setObjectName("LinkPageControl");
  LinkDoorsSheet = new QWidget;
  LinkGroupsSheet = new QWidget;
  LinkCylsSheet = new QWidget;
  LinkKeysSheet = new QWidget;
  LinkDoorsFrame = LinkFrame(LinkDoorsSheet, icDoor, "Schl\xFCssel passt zu den T\xFCren ...");
  LinkGroupsFrame = LinkFrame(LinkGroupsSheet, icGroup, "schlie\xDFt gesamte Gruppe ...");
  LinkCylsFrame = LinkFrame(LinkCylsSheet, icCylinder, "schlie\xDFt einzelne Zylinder ...");
  LinkDoorsFrame->setObjectName("LinkDoorsFrame");
  LinkGroupsFrame->setObjectName("LinkGroupsFrame");
  LinkCylsFrame->setObjectName("LinkCylsFrame");
  LinkDoorsFrame->ShowHouseFilter = true;
  GhsDoorsDetailedCheck = new QCheckBox(ToQString("GHS ausf\xFChrlich"), LinkDoorsFrame->TopPanel);
  GhsDoorsDetailedCheck->setObjectName("GhsDoorsDetailedCheck");
  GhsDoorsDetailedCheck->adjustSize();
  GhsDoorsDetailedCheck->hide();
  {
    auto* layout = new QVBoxLayout(LinkKeysSheet);
    layout->setContentsMargins(0, 0, 0, 0);
    LinkKeysListBox = new QListWidget(LinkKeysSheet);
    LinkKeysListBox->setObjectName("LinkKeysListBox");
    LinkKeysListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    InstallListRowPainter(LinkKeysListBox);
    layout->addWidget(LinkKeysListBox);
  }
  LinkPageControl->addTab(LinkDoorsSheet, ToQString("T\xFCren"));
  LinkPageControl->addTab(LinkGroupsSheet, ToQString("Schlie\xDFgruppen"));
  LinkPageControl->addTab(LinkCylsSheet, ToQString("Zylinder"));
  LinkPageControl->addTab(LinkKeysSheet, ToQString("Schl\xFCssel am Bund"));
  // Tab 3 ("keys on the bunch") is hidden until a bunch is shown or edited.
  LinkPageControl->setTabVisible(3, false);
  LinkPageControl->setCurrentIndex(0);

  RightPanel = new QFrame(Splitter);
  RightPanel->setObjectName("RightPanel");
  auto* right = new QVBoxLayout(RightPanel);
  right->setContentsMargins(0, 0, 0, 0);
  OwnerSeekEd = FieldEdit(RightPanel, "OwnerSeekEd");
  OwnerSeekEd->setToolTip(ToQString("Name suchen"));
  OwnerSeekEd->setPlaceholderText(ToQString("Name suchen"));
  OwnersGrid = new QTableWidget(RightPanel);
  OwnersGrid->setObjectName("OwnersGrid");
  OwnersGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  OwnersGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  OwnersGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  OwnersGrid->setAlternatingRowColors(true);
  OwnersGrid->verticalHeader()->hide();
  OwnersGrid->verticalHeader()->setDefaultSectionSize(18);
  OwnersGrid->setWordWrap(false);
  OwnersGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  OwnersGrid->setMouseTracking(true);
  // Through the viewport filter, a resize refits the holder column and mouse moves set the remark
  // tooltip.
  OwnersGrid->viewport()->installEventFilter(this);
  OwnersGrid->setMinimumHeight(80);
  {
    QPalette grid = OwnersGrid->palette();
    grid.setColor(QPalette::AlternateBase, ColorFromBgr(clListRowOdd));
    OwnersGrid->setPalette(grid);
  }
  FootPanel = new QFrame(RightPanel);
  FootPanel->setObjectName("FootPanel");
  auto* foot = new QHBoxLayout(FootPanel);
  foot->setContentsMargins(0, 0, 0, 0);
  KeyGotoMaBtn = FootButton(FootPanel, "Person zeigen", "KeyGotoMaBtn");
  KeyRetractionBtn = FootButton(FootPanel,
                                "R\xFC"
                                "cknahme",
                                "KeyRetractionBtn");
  KeyLostBtn = FootButton(FootPanel, "Verlust", "KeyLostBtn");
  KeyFoundBtn = FootButton(FootPanel, "Wiedergefunden", "KeyFoundBtn");
  for (QToolButton* b : {KeyGotoMaBtn, KeyRetractionBtn, KeyLostBtn, KeyFoundBtn})
    foot->addWidget(b);
  foot->addStretch(1);
  right->addWidget(OwnerSeekEd);
  right->addWidget(OwnersGrid, 1);
  right->addWidget(FootPanel);
  Splitter->addWidget(LinkPageControl);
  Splitter->addWidget(RightPanel);
  Splitter->setChildrenCollapsible(false);
  Splitter->setStretchFactor(0, 1);
  Splitter->setStretchFactor(1, 1);
  // Equal values make the two panes share the height evenly, whatever the real size turns out to
  // be.
  Splitter->setSizes({1000, 1000});  // halves of whatever room there is
  LinkPageControl->setMinimumHeight(80);
  RightPanel->setMinimumHeight(80);
  outer->addWidget(Splitter, 1);

  // Menus.
  KeyOwnersPopup = new QMenu(this);
  // Each holder action also has a foot button where one exists; the two paths call the same
  // handler.
  KeyGotoMa1 = KeyOwnersPopup->addAction(ToQString("Person zeigen"));
  KeyRetraction1 = KeyOwnersPopup->addAction(ToQString("R\xFC"
                                                       "cknahme"));
  KeyLost1 = KeyOwnersPopup->addAction(ToQString("Verlust"));
  KeyFound1 = KeyOwnersPopup->addAction(ToQString("Wiedergefunden"));
  KeyOwnersPopup->addSeparator();
  Frist1 = KeyOwnersPopup->addAction(ToQString("Details bearbeiten ..."));
  KeyPrintReceipt1 = KeyOwnersPopup->addAction(ToQString("Quittung drucken"));
  PrintLendControl1 = KeyOwnersPopup->addAction(ToQString("Verleihkontrolle drucken"));
  ShowSig1 = KeyOwnersPopup->addAction(ToQString("Unterschrift anzeigen"));
  KeyPrintOwners1 = KeyOwnersPopup->addAction(ToQString("Besitzerliste drucken"));
  KeyOwnersPopup->addSeparator();
  ShowAllOwners1 = KeyOwnersPopup->addAction(ToQString(CoreText(70)));
  ShowClock1 = KeyOwnersPopup->addAction(ToQString("Ausgabezeit anzeigen"));
  ShowClock1->setCheckable(true);

  LinkKeysPopup = new QMenu(this);
  ShowLinkedKey1 = LinkKeysPopup->addAction(ToQString("Schl\xFCssel zeigen"));
  RemoveKeyFromBunch1 = LinkKeysPopup->addAction(ToQString("vom Bund nehmen (R\xFC"
                                                           "cknahme)"));

  InventurPopupMenu = new QMenu(this);
  Inventur1 = InventurPopupMenu->addAction(ToQString("Inventur ..."));

  ListPopup->addSeparator();
  createAsDoor1 = ListPopup->addAction(ToQString("als T\xFCr anlegen"));
  Split1 = ListPopup->addAction(ToQString("Datensatz-Splitting ..."));
  SplitRebook1 = ListPopup->addAction(ToQString("Splitting Umbuchung ..."));
  ShowOnlyBunches1 = ListPopup->addAction(ToQString("nur Schl\xFCsselbunde anzeigen"));
  ShowOnlyBunches1->setCheckable(true);
  ViewKeyKS1 = ListPopup->addAction(ToQString(FrameKeysText(12)));
  ViewKeyLock1 = ListPopup->addAction(ToQString(FrameKeysText(13)));
  ViewKeyKS1->setCheckable(true);
  ViewKeyLock1->setCheckable(true);
  // Its text, the number of listed entries, is set each time the list menu opens in
  // KeysPopupPopup.
  Count1 = ListPopup->addAction(QString());
  PrintList1->setVisible(true);

  // Handlers.
  connect(NewBtn, &QToolButton::clicked, this, [this] { NewKey(icKey, "", 0, 0); });
  // The "new" button always starts a key; a bunch is started through ViewCall with kCmdNew.
  connect(SaveBtn, &QToolButton::clicked, this, [this] { KeySaveBtnClick(); });
  // Removes every handler connected to the cancel button's clicked signal before, so a cancel runs
  // KeyCancelBtnClick alone.
  disconnect(CancelBtn, &QToolButton::clicked, nullptr, nullptr);
  connect(CancelBtn, &QToolButton::clicked, this, [this] { KeyCancelBtnClick(); });
  connect(JournalBtn, &QToolButton::clicked, this, [this] {
    if (CurrentId != 0) ShowHistoryOf(CurrentId);
  });
  connect(TransferBtn, &QToolButton::clicked, this, [this] { KeyTransferBtnClick(); });
  connect(KeyNameEd, &QLineEdit::editingFinished, this, [this] { KeyNameEdExit(); });
  connect(KeyTotalEd, &QLineEdit::textEdited, this, [this](const QString& text) {
    // The entry counts as new in state 2 or with no record shown, as in KeySaveBtnClick, so the
    // live mark and the save check give the same answer.
    if (Editing)
      MarkTotalInvalid(!TotalEntryAccepted(FromQString(text), KeysEditState == 2 || CurrentId == 0,
                                           totalAtStart_));
  });
  // Choosing a system re-runs the type guess from the name, the same as leaving the name field.
  connect(KeyKeysystemCombo, &QComboBox::activated, this, [this] { KeyNameEdExit(); });
  connect(KeyInventoryEd, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // Inventory is offered only for a plain key that is shown, not for a bunch.
    Inventur1->setEnabled(CurrentId != 0 && GlueDB() && GlueDB()->GetClass(CurrentId) == icKey);
    InventurPopupMenu->popup(KeyInventoryEd->mapToGlobal(at));
  });
  connect(Inventur1, &QAction::triggered, this, [this] { Inventur1Click(); });
  // A row more or less moves what stands below the rows at once.
  CabInFrame->OnSizeChanged = [this](int) {
    // Activating the panel's layout right away moves the widgets below the cabinet rows as their
    // number changes.
    if (QLayout* layout = EdPanel->widget()->layout()) layout->activate();
  };
  for (TLinkingFrame* frame : {LinkDoorsFrame, LinkGroupsFrame, LinkCylsFrame})
    connect(frame->EdBtn, &QPushButton::clicked, this,
            [this, frame] { LinkFrameEdBtnClick(frame); });
  connect(GhsDoorsDetailedCheck, &QCheckBox::clicked, this, [this] { ShowDoorLinks(); });
  connect(LinkKeysListBox, &QListWidget::itemDoubleClicked, this,
          [this] { LinkKeysListBoxDblClick(); });
  connect(LinkKeysListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // A right click first makes the item under the mouse the current one, so the menu acts on it.
    if (QListWidgetItem* item = LinkKeysListBox->itemAt(at)) LinkKeysListBox->setCurrentItem(item);
    const bool chosen = SelectedListId(LinkKeysListBox) != 0;
    ShowLinkedKey1->setEnabled(chosen);
    // Taking a key off a bunch is a booking and is not offered while the page is editing.
    RemoveKeyFromBunch1->setEnabled(chosen && !Editing);
    LinkKeysPopup->popup(LinkKeysListBox->viewport()->mapToGlobal(at));
  });
  connect(ShowLinkedKey1, &QAction::triggered, this, [this] { LinkKeysListBoxDblClick(); });
  connect(RemoveKeyFromBunch1, &QAction::triggered, this, [this] { RemoveKeyFromBunch1Click(); });
  connect(OwnerSeekEd, &QLineEdit::textChanged, this, [this] { OwnerSeekEdChange(); });
  connect(OwnersGrid, &QTableWidget::itemSelectionChanged, this, [this] { OwnersGridClick(); });
  connect(OwnersGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    if (row >= 0) KeyGotoMaBtnClick();
  });
  connect(OwnersGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    UpdateHolderActions();
    // The check follows the value SetViewFlag('A', -1) gives, the same value ApplySettings and
    // FillOwnersGrid use for the issue times.
    ShowClock1->setChecked(SetViewFlag('A', -1));
    KeyOwnersPopup->popup(OwnersGrid->viewport()->mapToGlobal(at));
  });
  connect(KeyGotoMaBtn, &QToolButton::clicked, this, [this] { KeyGotoMaBtnClick(); });
  connect(KeyGotoMa1, &QAction::triggered, this, [this] { KeyGotoMaBtnClick(); });
  connect(KeyRetractionBtn, &QToolButton::clicked, this, [this] { KeyRetractionBtnClick(); });
  connect(KeyRetraction1, &QAction::triggered, this, [this] { KeyRetractionBtnClick(); });
  connect(KeyLostBtn, &QToolButton::clicked, this, [this] { KeyLostBtnClick(); });
  connect(KeyLost1, &QAction::triggered, this, [this] { KeyLostBtnClick(); });
  connect(KeyFoundBtn, &QToolButton::clicked, this, [this] { KeyFoundBtnClick(); });
  connect(KeyFound1, &QAction::triggered, this, [this] { KeyFoundBtnClick(); });
  connect(Frist1, &QAction::triggered, this, [this] { Frist1Click(); });
  connect(KeyPrintReceipt1, &QAction::triggered, this, [this] { KeyPrintReceipt1Click(); });
  connect(PrintLendControl1, &QAction::triggered, this, [this] { PrintLendControl1Click(); });
  connect(ShowSig1, &QAction::triggered, this, [this] { ShowSig1Click(); });
  connect(KeyPrintOwners1, &QAction::triggered, this, [this] { KeyPrintOwners1Click(); });
  connect(ShowAllOwners1, &QAction::triggered, this, [this] { OwnerSeekEd->clear(); });
  connect(ShowClock1, &QAction::triggered, this, [this] { ShowClock1Click(); });
  connect(ListPopup, &QMenu::aboutToShow, this, [this] { KeysPopupPopup(); });
  connect(createAsDoor1, &QAction::triggered, this, [this] { createAsDoor1Click(); });
  connect(Split1, &QAction::triggered, this, [this] { Split1Click(false); });
  connect(SplitRebook1, &QAction::triggered, this, [this] { Split1Click(true); });
  connect(ShowOnlyBunches1, &QAction::triggered, this, [this] { ShowOnlyBunches1Click(); });
  // Name mode 0 appends the key's system to its list entry, mode 1 its "k603" closing; both are
  // stored for the user.
  connect(ViewKeyKS1, &QAction::triggered, this, [this] { SetListNameMode(0, true, true); });
  connect(ViewKeyLock1, &QAction::triggered, this, [this] { SetListNameMode(1, true, true); });
  // These fields pass their events through eventFilter; anything it does not handle goes on to
  // TFrameMother::eventFilter.
  for (QWidget* field :
       std::initializer_list<QWidget*>{KeyNameEd, KeyName2Ed, LockNrEd, KeyCutEd, KeyInventoryEd,
                                       KeyTotalEd, MinStockEd, KeyRemMemo})
    field->installEventFilter(this);

  // The list names a key with its locking system or its closing (ListOption).
  ListingFrame->Formatter = [](int32_t id, uint8_t option) {
    // Entries of classes other than icKey, e.g. bunches, keep the standard text. The extra text
    // goes after a TAB and is left out when it is empty.
    TMiniDB* db = GlueDB();
    if (!db) return TListEntryText{};
    TListEntryText entry = StandardListEntry(*db, id);
    if (db->GetClass(id) != icKey) return entry;
    const std::string extra = option == 1 ? Trim(db->ReadLineField(id, "k603"))
                                          : KeySystemName(*db, db->ReadKeySystem(id));
    if (!extra.empty()) entry.text += "\t" + extra;
    return entry;
  };
  // Order matters: the combos are filled and the form translated before ApplySettings sets the
  // captions, and ClearDisplay comes last, so the page starts in view mode with nothing shown.
  FillLockingSystemCombo(KeyKeysystemCombo, true);
  TranslateForm(this);
  ApplySettings();
  InitLayout();
  ClearDisplay();
}

// The glue may be registered on more than one page; the loop unregisters it from each until
// PageOfView finds none.
TFrameKeys::~TFrameKeys() {
  for (int page = PageOfView(glue_.get()); page >= 0; page = PageOfView(glue_.get())) {
    UnregisterPageCommands(page, glue_.get());
    UnregisterView(page, glue_.get());
  }
}

IView& TFrameKeys::KeysGlue() { return *glue_; }

void TFrameKeys::FillKeyTypeCombo() {
  const int index = KeyTypeCombo->currentIndex();
  const QSignalBlocker block(KeyTypeCombo);
  KeyTypeCombo->clear();
  // Index 0 is "-" and index n is key type n, so the combo index is the type number that ShowKey
  // sets and KeySaveBtnClick stores.
  KeyTypeCombo->addItem(QStringLiteral("-"));
  for (int type = 1; type < kKeyTypeCount; ++type)
    KeyTypeCombo->addItem(ToQString(KeyTypeAbbrevOf(type) + " - " + KeyTypeLongName(type)));
  // Refilled with signals blocked and the old index put back, so a language change keeps the
  // chosen type without firing handlers.
  KeyTypeCombo->setCurrentIndex(index);
}

// Re-applies everything that depends on language, terms or view flags: captions, the key type
// combo, the minimum stock fields and the holders grid's titles and widths.
void TFrameKeys::ApplySettings() {
  // Made of a caption already in the user's language.
  ListingFrame->PlaceholderPanel->setText(ToQString("<" + KeysCaption() + ">"));
  SetNoTranslate(ListingFrame->PlaceholderPanel);
  if (ShowAllOwners1) ShowAllOwners1->setText(ToQString(CoreText(70)));
  CabInFrame->ApplySettings();
  SetKeyNameLabel(nameLabelClass_);
  FillKeyTypeCombo();
  ApplyMinimumStock();
  // The holders grid's titles and widths.
  const bool times = SetViewFlag('A', -1);
  // Row 0 of the grid is its title row; the holder rows start at 1.
  SetGridColCount(OwnersGrid, 6);
  const std::vector<std::string> titles = {FrameKeysText(25), CoreText(114), CoreText(115),
                                           FrameKeysText(26), CoreText(49),  CoreText(10)};
  for (int c = 0; c < 6; ++c) SetGridCell(OwnersGrid, c, 0, titles[static_cast<size_t>(c)]);
  const QFontMetrics fm(OwnersGrid->font());
  // The width of a sample date text is measured in the grid's font; with times shown, the issue
  // column is widened by the width of " 24:00".
  const int dateWidth = fm.horizontalAdvance(QStringLiteral("2003-99-99X"));
  OwnersGrid->setColumnWidth(1, fm.horizontalAdvance(ToQString(titles[1] + "X")) + 8);
  OwnersGrid->setColumnWidth(2, fm.horizontalAdvance(ToQString(titles[2] + "X")) + 8);
  OwnersGrid->setColumnWidth(
      3, dateWidth + (times ? fm.horizontalAdvance(QStringLiteral(" 24:00")) : 0));
  OwnersGrid->setColumnWidth(4, dateWidth);
  OwnersGrid->setColumnWidth(5, 200);
  FitHolderColumn();
}

// Example: a viewport 700 wide with the other columns at 400 gives the holder 300, or
// kHolderColumnWidth if that is larger.
void TFrameKeys::FitHolderColumn() {
  // The holder's name is what the grid is read by: it takes the width the other columns
  // leave, and never less than its own.
  int others = 0;
  for (int c = 1; c < OwnersGrid->columnCount(); ++c) others += OwnersGrid->columnWidth(c);
  OwnersGrid->setColumnWidth(
      0, std::max(kHolderColumnWidth, OwnersGrid->viewport()->width() - others));
}

void TFrameKeys::SetListNameMode(int mode, bool store, bool refreshAll) {
  // Any value other than 0 or 1 is ignored and leaves the mode as it was.
  if (mode != 0 && mode != 1) return;
  nameMode_ = mode;
  ViewKeyKS1->setChecked(mode == 0);
  ViewKeyLock1->setChecked(mode == 1);
  ListingFrame->ListOption = static_cast<uint8_t>(mode);
  TMiniDB* db = GlueDB();
  if (!db) return;
  // Stored in the user record's "KeyName" field only with a logged-in user, outside read-only
  // mode, and when that record is of class icUser; the login hook calls this with store = false.
  if (store) {
    const int32_t user = Session().CurrentUserId;
    if (user > 0 && !MandantState().ReadOnlyMode) {
      TStoreWrite write(*db, {user});
      if (write.Ok() && db->GetClass(user) == icUser) {
        db->SetField(user, "KeyName", std::to_string(mode));
        write.Commit();
      }
    }
  }
  // Every view is refreshed because other pages list keys too; the list itself is refreshed as
  // well when the frame is not registered.
  if (refreshAll) {
    RefreshAllFrames();
    if (PageOfView(glue_.get()) < 0) ListingFrame->Refresh();
  }
}

// ----- modes ------------------------------------------------------------------------------

void TFrameKeys::SetFieldsEditable(bool editable, int cls, bool daughter) {
  // Name, second name, closing, cuts and remark follow the editing state directly.
  for (QWidget* f :
       std::initializer_list<QWidget*>{KeyNameEd, KeyName2Ed, LockNrEd, KeyCutEd, KeyRemMemo})
    ApplyControlLook(f, editable ? TControlLook::Editable : TControlLook::ReadOnly);
  for (QWidget* c : std::initializer_list<QWidget*>{KeyKeysystemCombo, KeyTypeCombo})
    ApplyControlLook(c, editable ? TControlLook::Editable : TControlLook::Disabled);
  // The available count changes only by bookings and the inventory.
  ApplyControlLook(KeyInventoryEd, editable ? TControlLook::Disabled : TControlLook::ReadOnly);
  // Total and minimum stock can be edited only for a key that is not a split daughter; a bunch or
  // a daughter shows them disabled while editing and read-only otherwise.
  const bool counts = editable && cls == icKey && !daughter;
  for (QWidget* f : std::initializer_list<QWidget*>{KeyTotalEd, MinStockEd})
    ApplyControlLook(f, counts ? TControlLook::Editable
                               : (editable ? TControlLook::Disabled : TControlLook::ReadOnly));
  // The cabinet rows follow the same editing state.
  if (editable)
    CabInFrame->StartEdit();
  else
    CabInFrame->EndEdit();
}

// Ends any edit display: state 0, list enabled, and the edit, delete and history buttons only with
// a record shown.
void TFrameKeys::ShowViewMode(int cls) {
  Editing = false;
  KeysEditState = 0;
  ListingFrame->setEnabled(true);
  const bool shown = CurrentId != 0;
  NewBtn->show();
  TransferBtn->show();
  EdBtn->setVisible(shown);
  KillBtn->setVisible(shown);
  JournalBtn->setVisible(shown);
  // Printing stays possible without a shown key as long as the list has entries.
  PrintBtn->setVisible(shown || ListingFrame->Count() > 0);
  SaveBtn->hide();
  CancelBtn->hide();
  ArrangeButtons(ButtonLayout);
  SetFieldsEditable(false, cls, false);
  for (TLinkingFrame* frame : {LinkDoorsFrame, LinkGroupsFrame, LinkCylsFrame})
    frame->ShowList(false);
  // The "keys on the bunch" tab shows only for bunches.
  LinkPageControl->setTabVisible(3, cls == icKeyBunch);
  SetKeyNameLabel(cls);
  MarkTotalInvalid(false);
  KeyInventoryEd->setToolTip(QString());
}

// `state` becomes KeysEditState: StartEditKey passes 1, NewKey passes 2. The list is disabled so
// the record cannot change during the edit.
void TFrameKeys::ShowEditMode(int cls, int state) {
  Editing = true;
  KeysEditState = state;
  ListingFrame->setEnabled(false);
  for (QWidget* b :
       std::initializer_list<QWidget*>{NewBtn, EdBtn, KillBtn, JournalBtn, TransferBtn, PrintBtn})
    b->hide();
  SaveBtn->show();
  CancelBtn->show();
  ArrangeButtons(ButtonLayout);
  TMiniDB* db = GlueDB();
  // A daughter is a record with a mother link; its counts stay locked in SetFieldsEditable.
  const bool daughter = db && CurrentId != 0 && db->ReadFirstLink(CurrentId, lkMother) != 0;
  SetFieldsEditable(true, cls, daughter);
  ShowCutField();
  // A bunch opens what its keys open: its own link pages stay as they are.
  for (TLinkingFrame* frame : {LinkDoorsFrame, LinkGroupsFrame, LinkCylsFrame})
    frame->ShowList(cls == icKey);
  LinkPageControl->setTabVisible(3, cls == icKeyBunch);
  if (cls == icKeyBunch) LinkPageControl->setCurrentWidget(LinkKeysSheet);
  SetKeyNameLabel(cls);
  UpdateHolderActions();
}

// Called on every show, clear and edit start, so the field follows whether the locksmith store is
// open right now.
void TFrameKeys::ShowCutField() {
  // The cuts are kept in the locksmith store: without it the field would take a value that
  // no save can keep.
  const bool shown = LocksmithStore().IsOpen();
  if (!shown) KeyCutEd->clear();
  KeyCutEd->setVisible(shown);
}

// The class is kept so ApplySettings can set the caption again after a language switch.
void TFrameKeys::SetKeyNameLabel(int cls) {
  nameLabelClass_ = cls;
  KeyNameLabel->setText(ToQString((cls == icKeyBunch ? FrameKeysText(28) : KeyCaption()) + ":"));
}

void TFrameKeys::MarkTotalInvalid(bool invalid) {
  // Clearing the mark restores the editable look only while the field can be edited; in view mode
  // the look set by SetFieldsEditable stays.
  if (invalid)
    SetBase(KeyTotalEd, clInvalidField);
  else if (Editing && !KeyTotalEd->isReadOnly() && KeyTotalEd->isEnabled())
    ApplyControlLook(KeyTotalEd, TControlLook::Editable);
}

void TFrameKeys::ClearDisplay() {
  // A record made by a refused save is removed before the display forgets it.
  DropPendingNew();
  CurrentId = 0;
  totalAtStart_.clear();
  ListingFrame->ClearSelection();
  for (QLineEdit* e :
       {KeyNameEd, KeyName2Ed, LockNrEd, KeyCutEd, KeyInventoryEd, KeyTotalEd, MinStockEd})
    e->clear();
  KeyRemMemo->clear();
  ShowCutField();
  KeyKeysystemCombo->setCurrentIndex(-1);
  KeyTypeCombo->setCurrentIndex(-1);
  CabInFrame->Clear(true);
  holdings_.clear();
  {
    const QSignalBlocker block(OwnerSeekEd);
    OwnerSeekEd->clear();
  }
  // One row leaves only the title row.
  SetGridRowCount(OwnersGrid, 1);
  LinkKeysListBox->clear();
  for (TLinkingFrame* frame : {LinkDoorsFrame, LinkGroupsFrame, LinkCylsFrame}) {
    frame->SetOwner(0, 0);
    frame->Clear();
  }
  GhsDoorsDetailedCheck->hide();
  // View mode for a key, since no record is shown.
  ShowViewMode(icKey);
  UpdateHolderActions();
}

// Unlike KeyCancelBtnClick, the record's lock is not released here.
void TFrameKeys::DiscardEdit() {
  DropPendingNew();
  ShowViewMode(GlueDB() && CurrentId ? GlueDB()->GetClass(CurrentId) : icKey);
}

// ----- showing ----------------------------------------------------------------------------

void TFrameKeys::ShowKey(int32_t id) {
  // Loads a key or bunch into every part of the page and leaves edit mode. IDs of 0 or less,
  // missing records and other classes are ignored, and a record deleted in the meantime clears the
  // page only when it was the one shown.
  TMiniDB* db = GlueDB();
  if (!db || id <= 0) return;
  const int cls = db->GetClass(id);
  if (!db->HasRecord(id) || (cls != icKey && cls != icKeyBunch)) return;
  if (!db->IsValid(id)) {
    // Deleted meanwhile: nothing on screen to act on.
    if (CurrentId == id) ClearDisplay();
    return;
  }
  // The list row is selected first, so list and fields show the same record.
  ListingFrame->SelectId(id);
  CurrentId = id;
  const std::string name = db->GetName(id);
  KeyNameEd->setText(ToQString(name));
  FitCaptionFont(KeyNameEd, name);
  KeyName2Ed->setText(ToQString(db->ReadLineField(id, fkSecondName)));
  const int32_t system = db->ReadKeySystem(id);
  // The system combo is refilled before the selection, so a system another station added can be
  // selected.
  FillLockingSystemCombo(KeyKeysystemCombo, true);
  SelectComboObject(KeyKeysystemCombo, system);
  // A key without a system of its own (1001 without a building) shows "-".
  if (KeyKeysystemCombo->currentIndex() < 0) SelectComboObject(KeyKeysystemCombo, ksNone);
  int type = StrToIntZero(Trim(db->ReadLineField(id, fkKeyType)));
  // A stored type outside 1 to kKeyTypeCount - 1, or unreadable, shows as index 0 ("-").
  if (type <= 0 || type >= kKeyTypeCount) type = 0;
  KeyTypeCombo->setCurrentIndex(type);
  LockNrEd->setText(ToQString(db->ReadLineField(id, "k603")));
  ShowCutField();
  // The cuts are read only when the field is visible, i.e. when the locksmith store is open.
  KeyCutEd->setText(KeyCutEd->isHidden() ? QString() : ToQString(LocksmithField(*db, id, "kc")));
  KeyInventoryEd->setText(ToQString(db->ReadLineField(id, fkStock)));
  KeyTotalEd->setText(ToQString(db->ReadLineField(id, fkTotal)));
  MinStockEd->setText(ToQString(db->ReadLineField(id, fkMinimum)));
  KeyRemMemo->setPlainText(ToQString(RemarkToText(db->ReadLineField(id, fkRemark))));

  // The doors frame has no system context; the cylinder and group frames are limited to the key's
  // system.
  LinkDoorsFrame->SetOwner(id, 0);
  LinkCylsFrame->SetOwner(id, system);
  LinkGroupsFrame->SetOwner(id, system);
  CabInFrame->LoadRows(id);
  // View mode is set before the door list, because ShowDoorLinks reads the detail check that view
  // mode leaves as it is.
  ShowViewMode(cls);
  ShowDoorLinks();

  // Cylinders: a key's own links; a bunch's keys' cylinders.
  if (cls == icKey) {
    // A key lists its own cylinder links. A bunch lists the cylinders of its keys with LinkedIds
    // cleared, so none of them counts as its own link.
    LinkCylsFrame->LoadLinks();
  } else {
    TItemList cylinders;
    GetCylindersOfKeysOf(*db, id, cylinders);
    LinkCylsFrame->LinkedIds.Clear();
    std::vector<TListRow> rows;
    for (int32_t i = 0; i < cylinders.Count(); ++i)
      rows.push_back({db->GetDisplayName(cylinders.Get(i)), cylinders.Get(i)});
    LinkCylsFrame->ListModel->SetRows(std::move(rows));
  }
  // Groups with the groups linked to them, until nothing is added.
  {
    TItemList groups;
    if (cls == icKey)
      db->ReadLinks(id, icGroup, groups);
    else
      GetGroupsOfKeysOf(*db, id, groups);
    // Taken before ExpandGroupLinks adds the groups linked to the groups, so the tab is marked
    // only for direct links.
    const bool own = cls == icKey && groups.Count() > 0;
    ExpandGroupLinks(*db, groups);
    LinkGroupsFrame->LinkedIds.Clear();
    // LinkedIds holds only the direct links, while the list also shows the groups reached through
    // them.
    if (cls == icKey) db->ReadLinks(id, icGroup, LinkGroupsFrame->LinkedIds);
    std::vector<TListRow> rows;
    for (int32_t i = 0; i < groups.Count(); ++i)
      rows.push_back({db->GetDisplayName(groups.Get(i)), groups.Get(i)});
    LinkGroupsFrame->ListModel->SetRows(std::move(rows));
    LinkGroupsFrame->MarkTab(own);
  }
  ShowBunchKeys();
  {
    // Blocked so the clear does not fill the grid; OwnerSeekEdChange then fills it once.
    const QSignalBlocker block(OwnerSeekEd);
    OwnerSeekEd->clear();
  }
  OwnerSeekEdChange();
}

// For a general master key with the detail check off, the door list shows one row naming the
// system with ID 0 and no own links. Otherwise it lists the doors the key opens and marks the tab
// when the key has direct door links.
void TFrameKeys::ShowDoorLinks() {
  TMiniDB* db = GlueDB();
  if (!db || CurrentId == 0) return;
  const TKeySystemCode master = GeneralMasterKeySystem(*db, CurrentId);
  GhsDoorsDetailedCheck->setVisible(master != 0);
  // The check is kept at the right edge of the doors frame's top panel, 4 pixels in and never left
  // of 0; resizeEvent places it the same way.
  GhsDoorsDetailedCheck->move(
      std::max(0, LinkDoorsFrame->TopPanel->width() - GhsDoorsDetailedCheck->width() - 4), 2);
  if (master != 0 && !GhsDoorsDetailedCheck->isChecked()) {
    LinkDoorsFrame->LinkedIds.Clear();
    LinkDoorsFrame->ListModel->SetRows({{CoreText(19) + " " + KeySystemName(*db, master), 0}});
    LinkDoorsFrame->MarkTab(false);
    return;
  }
  TItemList doors;
  GetDoorsOpenedBy(*db, CurrentId, doors);
  std::vector<TListRow> rows;
  rows.reserve(static_cast<size_t>(doors.Count()));
  for (int32_t i = 0; i < doors.Count(); ++i)
    rows.push_back({NameWithContext(*db, doors.Get(i), kBracketRound), doors.Get(i)});
  LinkDoorsFrame->ListModel->SetRows(std::move(rows));
  LinkDoorsFrame->LinkedIds.Clear();
  db->ReadLinks(CurrentId, icDoor, LinkDoorsFrame->LinkedIds);
  LinkDoorsFrame->MarkTab(LinkDoorsFrame->LinkedIds.Count() > 0);
}

void TFrameKeys::ShowBunchKeys() {
  LinkKeysListBox->clear();
  TMiniDB* db = GlueDB();
  if (!db || CurrentId == 0) return;
  TItemList keys;
  db->ReadLinks(CurrentId, icKey, keys);
  for (int32_t i = 0; i < keys.Count(); ++i) {
    const int32_t key = keys.Get(i);
    // Links to records that no longer exist are skipped.
    if (!db->HasRecord(key)) continue;
    std::string line = db->GetDisplayName(key);
    // The identifier of the key at this bunch goes before the first TAB: "K1\tinfo" with
    // identifier "A" becomes "K1 (A)\tinfo", and a line without a TAB gets it at the end.
    const std::string identifier = IdentifierOfHolder(*db, key, CurrentId);
    if (!identifier.empty()) {
      const size_t tab = line.find('\t');
      const std::string mark = " (" + identifier + ")";
      if (tab == std::string::npos)
        line += mark;
      else
        line.insert(tab, mark);
    }
    AddListItem(LinkKeysListBox, line, key);
  }
}

void TFrameKeys::ApplyMinimumStock() {
  TMiniDB* db = GlueDB();
  // With minimum stock in use, the total caption reads "max." and the minimum field shows;
  // otherwise text 27 and the "available" label show.
  const bool minStock = db && MinimumStockUsed(*db);
  OfTotalLabel->setText(ToQString(minStock ? "max." : FrameKeysText(27)));
  MinStockLabel->setVisible(minStock);
  MinStockEd->setVisible(minStock);
  PcsLabel->setVisible(!minStock);
}

void TFrameKeys::RefreshView() {
  // Another station may have switched the minimum stock on or off in the shared store.
  if (TMiniDB* db = GlueDB(); db && MinimumStockUsed(*db) == MinStockEd->isHidden())
    ApplyMinimumStock();
  // Re-applied only when the setting and the shown field disagree: minimum stock used while its
  // field is hidden, or the other way round.
  ListingFrame->Refresh();
  // During an edit only the cabinet choices are refreshed, so nothing the user typed is
  // overwritten.
  if (Editing) {
    CabInFrame->FillCabinetCombos();
    return;
  }
  if (CurrentId != 0)
    ShowKey(CurrentId);
  else
    ShowViewMode(icKey);
}

// ----- editing ----------------------------------------------------------------------------

bool TFrameKeys::StartEditKey(bool drop) {
  // Starts editing the shown record and returns whether it did. It refuses without a record,
  // during an edit, without the right, while the cabinets page edits, or when the lock fails. With
  // `drop`, the lock is released and CurrentId cleared after loading, so the save makes a new
  // record of the same class from the shown values.
  TMiniDB* db = GlueDB();
  if (!db || CurrentId == 0 || Editing) return false;
  if (RightDeniedFor(rtKeys, CurrentId)) return false;
  if (IView* cabinets = ViewOf(pgCabinets); cabinets && cabinets->Editing()) {
    ShowError(FrameKeysText(2));
    return false;
  }
  // Text 1 is shown when the record was deleted in the meantime.
  if (!LockCurrentForEdit(FrameKeysText(1), false)) return false;
  const int cls = db->GetClass(CurrentId);
  // The record is shown again after locking, so the edit starts from current data.
  ShowKey(CurrentId);
  // Taken after ShowKey, so it matches the text in the total field; StoreKey measures the user's
  // change against it.
  totalAtStart_ = Trim(db->ReadLineField(CurrentId, fkTotal));
  ShowEditMode(cls, 1);
  if (drop) {
    db->UnlockItem(CurrentId);
    CurrentId = 0;
    for (TLinkingFrame* frame : {LinkDoorsFrame, LinkGroupsFrame, LinkCylsFrame})
      frame->SetOwner(0, frame->ContextId);
    NewClass = static_cast<uint8_t>(cls);
    // With the record dropped the edit counts as new, so there is no start value for the total.
    totalAtStart_.clear();
  }
  UpdateHolderActions();
  FocusControlIfPossible(KeyNameEd);
  return true;
}

// Starts a new key or bunch in edit state 2 and returns whether it did; it refuses during any
// edit, without the right, or while the cabinets page edits. A key takes the last saved system
// unless one is given, the cabinet defaults to the last one or the user's linked cabinet, and a
// given door starts the door link edit.
bool TFrameKeys::NewKey(int cls, const std::string& name, int32_t door, int32_t system) {
  TMiniDB* db = GlueDB();
  if (!db || KeysEditState != 0) return false;
  // Reloaded before the rights check, so it sees the current store.
  ReloadAndRefresh();
  if (RightDenied(rtKeys)) return false;
  if (IView* cabinets = ViewOf(pgCabinets); cabinets && cabinets->Editing()) {
    ShowError(FrameKeysText(2));
    return false;
  }
  ClearDisplay();
  ListingFrame->ClearSelection();
  NewClass = static_cast<uint8_t>(cls == icKeyBunch ? icKeyBunch : icKey);
  ShowEditMode(NewClass, 2);
  // A new key starts with a total of one piece.
  KeyTotalEd->setText(QStringLiteral("1"));
  KeyTypeCombo->setCurrentIndex(0);
  totalAtStart_.clear();
  int32_t chosen = system;
  if (chosen == 0 && NewClass == icKey) chosen = LastSystem;
  FillLockingSystemCombo(KeyKeysystemCombo, true);
  if (chosen != 0) SelectComboObject(KeyKeysystemCombo, chosen);
  for (TLinkingFrame* frame : {LinkDoorsFrame, LinkGroupsFrame, LinkCylsFrame}) {
    // The doors frame gets no system, the others the chosen one, as in ShowKey.
    frame->SetOwner(0, frame == LinkDoorsFrame ? 0 : chosen);
    frame->FillHouseCombo();
    frame->HouseCombo->setCurrentIndex(-1);
  }
  int32_t cabinet = LastCabinet;
  if (cabinet == 0 && Session().CurrentUserId > 0)
    cabinet = db->ReadOnlyLink(Session().CurrentUserId, icCabinet);
  CabInFrame->LoadRows(0);
  CabInFrame->StartEdit();
  CabInFrame->PresetCabinet(cabinet);
  if (door != 0 && NewClass == icKey) {
    LinkPageControl->setCurrentWidget(LinkDoorsSheet);
    LinkDoorsFrame->StartEdit(door);
  }
  // An unnamed bunch gets CoreText(85) as its name.
  KeyNameEd->setText(ToQString(name.empty() && NewClass == icKeyBunch ? CoreText(85) : name));
  KeyInventoryEd->setToolTip(ToQString(FrameKeysText(3)));
  FocusControlIfPossible(KeyNameEd);
  return true;
}

void TFrameKeys::KeyNameEdExit() {
  // The guess runs only while editing and while the type is "-" or unset, so a chosen type is
  // never replaced.
  if (!Editing || KeyTypeCombo->currentIndex() > 0) return;
  std::string name = Trim(FromQString(KeyNameEd->text()));
  // Only the first word is parsed: a name "XY 12" gives "XY". A type ParseKeyType returns outside
  // 1 to kKeyTypeCount - 1 changes nothing.
  const size_t blank = name.find(' ');
  if (blank != std::string::npos) name.resize(blank);
  const int type = ParseKeyType(name);
  if (type > 0 && type < kKeyTypeCount) KeyTypeCombo->setCurrentIndex(type);
}

// Opens the check list of a link page during an edit. The system combo is disabled from here on
// because the cylinder and group frames were just given the chosen system as their context.
void TFrameKeys::LinkFrameEdBtnClick(TLinkingFrame* frame) {
  TMiniDB* db = GlueDB();
  if (!db || !Editing) return;
  RefreshIfChanged();
  KeyKeysystemCombo->setEnabled(false);
  const int32_t system = GetComboObjectId(KeyKeysystemCombo, 0);
  frame->SetOwner(CurrentId, frame == LinkDoorsFrame ? 0 : system);
  // For a general master key, select-all is disabled and text 11 shown; the door list is not
  // opened at all, while cylinders and groups are.
  if (KeyTypeCombo->currentIndex() == kKeyTypeGeneralMaster) {
    frame->SelectAllBtn->setEnabled(false);
    ShowInfo(FrameKeysText(11));
    if (frame == LinkDoorsFrame) return;
  }
  frame->OpenCheckList();
}

// Deletes the record a refused new save made, in its own write together with the records the
// deletion touches; if that write cannot be had, the record stays.
void TFrameKeys::DropPendingNew() {
  TMiniDB* db = GlueDB();
  // pendingNewId_ is cleared before the write, so no later call tries the same record again.
  if (!db || pendingNewId_ == 0) return;
  const int32_t id = pendingNewId_;
  pendingNewId_ = 0;
  // The record a refused save made: it holds nothing anyone else saw, so it goes.
  TStoreWrite write(*db, {id});
  if (write.Ok() && db->HasRecord(id) && write.Include(RecordsTouchedByDelete(*db, id)) &&
      db->MarkDeleted(id))
    write.Commit();
}

void TFrameKeys::KeyCancelBtnClick() {
  TMiniDB* db = GlueDB();
  // The record of a refused new save is removed before the mode changes.
  DropPendingNew();
  // An existing record is shown in view mode, unlocked and reloaded; a new one never saved leaves
  // an empty page.
  if (CurrentId != 0) {
    ShowViewMode(db ? db->GetClass(CurrentId) : icKey);
    if (db) db->UnlockItem(CurrentId);
    RefreshView();
  } else {
    ClearDisplay();
  }
  FocusList();
}

// Saves the edit and returns true once the key is on disk, even when the cuts then fail. Checks
// without the store come first: name, cabinet rows, total entry and the own-cabinets right. Then
// link changes are prepared, one write takes every record involved, the store checks and writes
// run inside it, and messages are shown only after the write is closed.
bool TFrameKeys::KeySaveBtnClick() {
  TMiniDB* db = GlueDB();
  if (!db || !Editing) return false;
  const std::string name = Trim(FromQString(KeyNameEd->text()));
  if (name.empty()) {
    ShowError(CoreText(31));
    FocusControlIfPossible(KeyNameEd);
    return false;
  }
  std::string error;
  // A first pass over the cabinet rows; the second pass, after the key is stored, runs inside the
  // write.
  if (!CabInFrame->SaveRows(*db, true, error)) {
    ShowError(error);
    return false;
  }
  // A key dropped from StartEditKey has no CurrentId and counts as new too.
  const bool isNew = KeysEditState == 2 || CurrentId == 0;
  const int cls = isNew ? NewClass : db->GetClass(CurrentId);
  TKeyInput input;
  input.cls = cls;
  input.name = name;
  input.name2 = Trim(FromQString(KeyName2Ed->text()));
  input.system = GetComboObjectId(KeyKeysystemCombo, 0);
  // The combo index is the type number; -1 (none chosen) is stored as 0.
  input.keyType = std::max(0, KeyTypeCombo->currentIndex());
  input.lockNr = Trim(FromQString(LockNrEd->text()));
  input.total = Trim(FromQString(KeyTotalEd->text()));
  // A new key has no start value, so KeepsTotal is false and the entry must parse.
  input.totalAtStart = isNew ? std::string() : totalAtStart_;
  input.minStock = Trim(FromQString(MinStockEd->text()));
  input.remark = RemarkToStored(FromQString(KeyRemMemo->toPlainText()));
  // Checked again here because the live mark only colours the field.
  if (!TotalEntryAccepted(input.total, isNew, input.totalAtStart)) {
    MarkTotalInvalid(true);
    ShowError(CoreTextFmt(18, input.total));
    FocusControlIfPossible(KeyTotalEd);
    return false;
  }
  MarkTotalInvalid(false);
  // With the right limited to own cabinets, at least one chosen cabinet must belong to the user.
  if (Session().RightLevels[rtKeys] == rlOwnCabinets) {
    const TItemList cabinets = CabInFrame->GetCabinetIds();
    if (!UserHasAnyCabinet(cabinets)) {
      ShowError(CoreText(122));
      return false;
    }
  }

  // The ticks of the link frames: their questions come before the write.
  const bool general = input.keyType == kKeyTypeGeneralMaster;
  // Prepared before the write, so any questions the frames ask come before records are held.
  std::vector<TLinkChange> changes;
  for (TLinkingFrame* frame : {LinkDoorsFrame, LinkCylsFrame, LinkGroupsFrame}) {
    // A general master key keeps no door links.
    if (cls != icKey || !frame->CheckListShown() || (general && frame == LinkDoorsFrame)) continue;
    TLinkChange change;
    // An existing key compares the ticks with its stored links; a new key has none, so every
    // ticked ID is wanted.
    if (!isNew) {
      change = frame->PrepareLinks(CurrentId, icKey);
    } else {
      frame->SyncTicks();
      change.kind = frame->LinkedType;
      change.ownerClass = icKey;
      change.oneSided = frame->LinkFlag;
      for (int32_t i = 0; i < frame->LinkedIds.Count(); ++i)
        change.wanted.push_back(frame->LinkedIds.Get(i));
    }
    changes.push_back(std::move(change));
  }

  // The records the write holds: the key, its cabinets now and chosen, every record whose
  // links change (a general master key's doors too).
  const int32_t existing = isNew ? pendingNewId_ : CurrentId;
  std::vector<int32_t> records;
  // Collects each positive ID once; 0 (no record yet) is left out.
  auto add = [&records](int32_t id) {
    if (id > 0 && std::find(records.begin(), records.end(), id) == records.end())
      records.push_back(id);
  };
  // For a new key this is the record of an earlier refused save, or 0 on the first attempt.
  add(existing);
  if (existing) {
    TItemList now;
    db->GetLinks(existing, icCabinet, now);
    for (int32_t i = 0; i < now.Count(); ++i) add(now.Get(i));
    // A general master key's door links are removed in StoreKey, which changes the door records as
    // well.
    if (general) {
      db->GetLinks(existing, icDoor, now);
      for (int32_t i = 0; i < now.Count(); ++i) add(now.Get(i));
    }
  }
  // Both the cabinets linked now and those chosen are held, because the rows move the key between
  // them.
  const TItemList chosenCabinets = CabInFrame->GetCabinetIds();
  for (int32_t i = 0; i < chosenCabinets.Count(); ++i) add(chosenCabinets.Get(i));
  for (const TLinkChange& change : changes)
    for (int32_t id : LinkChangeRecords(*db, change)) add(id);

  // The outcome is kept and told after the block, so no message waits while the write holds
  // records.
  enum class TRefusal { None, Blocked, Duplicate, Gone, Rows, NotSaved };
  TRefusal refusal = TRefusal::None;
  std::string blocking;
  TStoredKey stored;
  int32_t saved = existing;
  const std::string fullName = NameWithSecondName(name, input.name2);
  {
    // The write ends at the closing brace, before any message is shown.
    TStoreWrite write(*db, records);
    auto blocked = [&] {
      refusal = TRefusal::Blocked;
      // "*" is passed when the write names no blocking record.
      blocking = write.Blocking().empty() ? "*" : write.Blocking();
    };
    if (!write.Ok()) {
      blocked();
    } else if (FindDuplicateKeyName(*db, cls, fullName, input.system, existing) != 0) {
      // Checked inside the write, against data no other station can change during the save.
      refusal = TRefusal::Duplicate;
    } else if (!isNew && (!db->HasRecord(existing) || !db->IsValid(existing) ||
                          db->GetClass(existing) != cls)) {
      // An edited record that was deleted or changed class in the meantime is not saved over.
      refusal = TRefusal::Gone;
    } else {
      // Every check passed. A new record is made once: a refused save keeps its ID for the
      // next try.
      if (isNew && (saved == 0 || !db->HasRecord(saved))) {
        // A refused save later in this block keeps pendingNewId_, so the next attempt reuses this
        // record instead of making another.
        saved = db->NewRecord(cls);
        pendingNewId_ = saved;
      }
      // Linked records the fresh data adds (a cabinet link made meanwhile ...).
      std::vector<int32_t> more{saved};
      // Cabinets and doors linked to the record now are added, since they may have changed after
      // the record list was built.
      TItemList linked;
      for (int kind : {int(icCabinet), int(icDoor)}) {
        db->GetLinks(saved, kind, linked);
        for (int32_t i = 0; i < linked.Count(); ++i) more.push_back(linked.Get(i));
      }
      // NewRecord gave no record.
      if (saved == 0) {
        refusal = TRefusal::NotSaved;
      } else if (!write.Include(more)) {
        blocked();
      } else if (!StoreKey(*db, saved, isNew, input, stored)) {
        refusal = TRefusal::NotSaved;
      } else {
        // The cabinet rows are saved for the stored key ID, which for a new key exists only now.
        CabInFrame->KeyId = saved;
        if (!CabInFrame->SaveRows(*db, false, error)) {
          refusal = TRefusal::Rows;
        } else {
          // A new key gets its links with its fresh ID; an existing key passes 0.
          if (!ApplyAllLinkChanges(write, *db, changes, isNew ? saved : 0)) {
            blocked();
          } else {
            // The history lines go into the same write, so they are committed with the change.
            AddKeySaveHistory(write, *db, cls, saved, name, stored);
            if (!write.Commit()) refusal = TRefusal::NotSaved;
          }
        }
      }
    }
  }
  // Each refusal gives its own message and return; only None goes on.
  switch (refusal) {
    case TRefusal::None: break;
    case TRefusal::Blocked: TellSaveBlocked(blocking); return false;
    case TRefusal::Duplicate: TellNameTaken(FrameKeysText(4), KeyNameEd); return false;
    case TRefusal::Gone: TellRecordGone(existing, FrameKeysText(1), false); return false;
    case TRefusal::Rows: ShowError(error); return false;
    case TRefusal::NotSaved: return false;
  }

  // Saved: the new record is no longer one to drop.
  pendingNewId_ = 0;
  db->RefreshName(saved);
  // The cuts live in the locksmith store, written once the key is on disk; a value the
  // store did not take is told and stays in the field for another try.
  const std::string cuts = Trim(FromQString(KeyCutEd->text()));
  // Stays true when the cuts need no writing.
  bool cutsSaved = true;
  // The cuts are written only when the field is visible and the value differs from the store.
  if (!KeyCutEd->isHidden() && cuts != LocksmithField(*db, saved, "kc"))
    cutsSaved = SetLocksmithField(*db, saved, "kc", cuts);
  // A new key's system, and its cabinet when exactly one was chosen, become the presets for the
  // next new key.
  if (isNew && cls == icKey) {
    LastSystem = input.system;
    if (chosenCabinets.Count() == 1) LastCabinet = chosenCabinets.Get(0);
  }
  // Only an edited record was locked; a new one is left as it is.
  if (existing && !isNew) db->UnlockItem(existing);
  CurrentId = saved;
  // The list of systems is rebuilt, since the save may have changed the key's system.
  BuildLockingSystemList();
  ShowViewMode(cls);
  RefreshAllFrames();
  if (PageOfView(glue_.get()) < 0) ListingFrame->Refresh();
  ShowKey(saved);
  // The counts against the cabinet rows.
  int32_t sumTotal = 0, sumStock = 0;
  // Returns bit flags: kCabinetStockDiffers and kCabinetTotalsDiffer, with the cabinet sums in
  // sumStock and sumTotal for texts 5 and 6.
  const int differs = SumCabinetTotals(*db, saved, db->ReadLineField(saved, fkTotal),
                                       db->ReadLineField(saved, fkStock), sumTotal, sumStock);
  std::string note;
  // The two notes are joined with "\r" into one message.
  if (differs & kCabinetStockDiffers) note += FrameKeysTextFmt(5, std::to_string(sumStock)) + "\r";
  if (differs & kCabinetTotalsDiffer) note += FrameKeysTextFmt(6, std::to_string(sumTotal));
  if (!note.empty()) ShowInfo(note);
  if (!cutsSaved) {
    ShowError(FrameKeysText(30));
    // The key is saved, so true is returned; editing is opened again with the typed cuts so they
    // can be saved once more.
    if (StartEditKey(false)) KeyCutEd->setText(ToQString(cuts));
    return true;
  }
  FocusList();
  return true;
}

// Copies the shown key into a new record, saves a history line with it, shows the copy and starts
// editing it; returns the copy's ID, or 0 with CoreText(113). The write starts with the source
// only; DuplicateKeyRecord adds the linked records and the copy.
int32_t TFrameKeys::DuplicateKey() {
  TMiniDB* db = GlueDB();
  if (!db || Editing || CurrentId == 0) return 0;
  if (RightDeniedFor(rtKeys, CurrentId)) return 0;
  const int32_t source = CurrentId;
  int32_t copy = 0;
  std::string blocking;
  {
    TStoreWrite write(*db, {source});
    // A source deleted in the meantime is not copied.
    if (write.Ok() && db->HasRecord(source) && db->IsValid(source)) {
      copy = DuplicateKeyRecord(write, *db, source);
      if (copy != 0) {
        // The history line is saved with the copy, so a kill after the save loses none.
        write.AddHistoryLine(History().NewLine(
            db->GetClass(copy), copy, db->GetValidDisplayName(copy),
            db->ReadLineField(copy, fkStock) + " / " + db->ReadLineField(copy, fkTotal)));
        // A failed commit counts as no copy.
        if (!write.Commit()) copy = 0;
      }
    }
    if (copy == 0 && !write.Blocking().empty()) blocking = write.Blocking();
  }
  if (copy == 0) {
    ShowError(CoreText(113));
    return 0;
  }
  CurrentId = copy;
  RefreshAllFrames();
  if (PageOfView(glue_.get()) < 0) ListingFrame->Refresh();
  ShowKey(copy);
  // The copy opens for editing, so its " *Kopie*" name can be changed right away.
  StartEditKey(false);
  return copy;
}

// kCmdDuplicate copies the key; any other letter goes to the shortcut handling.
bool TFrameKeys::HandleCommand(char letter) {
  if (letter == kCmdDuplicate) {
    DuplicateKey();
    return true;
  }
  return HandleShortcut(letter);
}

// ----- deleting ---------------------------------------------------------------------------

bool TFrameKeys::CanDelete() {
  // Refuses without the right or when KeyDeleteRefusal has a message, which is then shown.
  TMiniDB* db = GlueDB();
  if (!db) return false;
  if (RightDeniedFor(rtKeys, CurrentId)) return false;
  const std::string refusal = KeyDeleteRefusal(*db, CurrentId);
  if (refusal.empty()) return true;
  ShowError(refusal);
  // A holding found in the store may not be in the grid yet: every view is refreshed so it shows.
  if (refusal == FrameKeysText(7)) RefreshAllFrames();
  return false;
}

// The name is put in quotes in question 9.
std::string TFrameKeys::DeleteQuestion(const std::string& name) {
  return FrameKeysTextFmt(9, "\"" + name + "\"");
}

bool TFrameKeys::BeforeDelete(TStoreWrite& write, int32_t id) {
  TMiniDB* db = GlueDB();
  // Reset on every call, so AfterDelete reports only this deletion.
  returnRefused_ = false;
  if (!db) return false;
  // A copy's pieces in stock go back to her mother with the deletion, in the same write.
  if (!ReturnCopyStockInWrite(write, *db, id)) {
    // Marked only when the stock return failed while no record blocked the write; AfterDelete then
    // shows CoreText(77).
    returnRefused_ = write.Blocking().empty();
    return false;
  }
  return true;
}

void TFrameKeys::AfterDelete(int32_t /*id*/, bool deleted) {
  // The flag is cleared after use in every case.
  if (!deleted && returnRefused_) ShowError(CoreText(77));
  returnRefused_ = false;
}

// ----- issue ------------------------------------------------------------------------------

void TFrameKeys::KeyTransferBtnClick() {
  // Starts an issue of the shown key on the issue page, or shows the transfer already prepared
  // there.
  TMiniDB* db = GlueDB();
  if (!db || CurrentId == 0 || RightDenied(rtIssue)) return;
  const std::string available = Trim(FromQString(KeyInventoryEd->text()));
  // With an available count below 1 the user confirms first; "0", or text StrToIntZero reads as 0,
  // asks, while an empty field does not.
  if (!available.empty() && StrToIntZero(available) < 1 && AskYesCancel(CoreText(111)) != mrYes)
    return;
  ShowPage(pgIssueReturn, true);
  const TTransferRecord& pending = TransferRec();
  // While a transfer is pending, no new one starts; text 10 appears only when that transfer
  // concerns another key.
  if (pending.Pending()) {
    // A transfer of this key is already prepared: its page shows it. The key is in its
    // list; KeyId is set only while a booking runs.
    if (pending.Keys.IndexOf(CurrentId) < 0 && pending.KeyId != CurrentId)
      ShowError(FrameKeysText(10));
    return;
  }
  TTransferStartRequest request;
  request.kind = tkIssue;
  // The issue starts from the cabinet selected in the cabinet rows.
  request.cabinetId = CabInFrame->SelectedCabinet();
  request.keys = {CurrentId};
  StartTransfer(request);
  // Pending events are processed so the started transfer is on screen before the document is
  // shown.
  UI().ProcessPendingEvents();
  ShowTransferDocument("issue.html");
}

// Calls from other views: kCmdNew starts a bunch, 'T' shows the given key and starts an issue when
// nothing is being edited, and kKeysCallReturn selects the holder `id` of the shown key in return
// mode.
void TFrameKeys::ViewCall(int command, int32_t id) {
  switch (command) {
    case kCmdNew: NewKey(icKeyBunch, "", 0, 0); break;
    case 'T':
      if (id != 0 && id != CurrentId && !Editing) ShowKey(id);
      if (!Editing) KeyTransferBtnClick();
      break;
    case kKeysCallReturn: SelectHolder(CurrentId, id, 3, "", ""); break;
    default: break;
  }
}

// ----- list pop-up and tools --------------------------------------------------------------

void TFrameKeys::KeysPopupPopup() {
  // The list's selected ID is used only when a row is selected; otherwise actions that need one
  // are disabled.
  TMiniDB* db = GlueDB();
  const int32_t selected = ListingFrame->SelectedRow() >= 0 ? ListingFrame->SelectedId() : 0;
  Ed1->setEnabled(selected != 0);
  createAsDoor1->setEnabled(selected != 0);
  // Splitting is offered only for plain keys.
  Split1->setEnabled(selected != 0 && db && db->GetClass(selected) == icKey);
  SplitRebook1->setEnabled(Split1->isEnabled());
  PrintList1->setEnabled(ListingFrame->Count() > 0);
  Count1->setText(ToQString(CoreTextFmt(102, std::to_string(ListingFrame->Count()))));
}

void TFrameKeys::createAsDoor1Click() {
  TMiniDB* db = GlueDB();
  if (!db || CurrentId == 0) return;
  // The doors page is shown first; its view starts the door only when it is not editing itself.
  ShowPage(pgDoors, true);
  // The doors view starts a door for this key: named as it, in its system, linked to it.
  if (IView* doors = ViewOf(pgDoors); doors && !doors->Editing()) doors->ViewCall(kCmdNew, CurrentId);
}

void TFrameKeys::Split1Click(bool rebook) {
  TMiniDB* db = GlueDB();
  if (!db) return;
  if (Editing) {
    ShowError(CoreText(32));
    return;
  }
  // The selected list row wins over the shown key.
  const int32_t key = ListingFrame->SelectedRow() >= 0 ? ListingFrame->SelectedId() : CurrentId;
  if (key == 0 || RightDenied(rtKeys)) return;
  // Splitting works only on records without a mother link, rebooking only on split daughters.
  const bool daughter = db->ReadFirstLink(key, lkMother) != 0;
  bool done = false;
  if (!rebook) {
    if (daughter) {
      ShowError(CoreText(78));
      return;
    }
    done = ExecuteSplit(key);
  } else {
    if (!daughter) {
      ShowError(CoreText(84));
      return;
    }
    done = ExecuteSplitRebook(key);
  }
  if (done) RefreshAllFrames();
}

void TFrameKeys::ShowOnlyBunches1Click() {
  TMiniDB* db = GlueDB();
  // The filter captures the store pointer as it is now and lets only bunches through.
  if (ShowOnlyBunches1->isChecked())
    ListingFrame->Filter = [db](int32_t id) { return db && db->GetClass(id) == icKeyBunch; };
  else
    ListingFrame->Filter = nullptr;
  ListingFrame->Refresh();
}

// Counts the shown key's stock while the key is locked for editing. An edit already running is
// used when it is state 1; a new key (state 2) gets no inventory.
void TFrameKeys::Inventur1Click() {
  TMiniDB* db = GlueDB();
  if (!db || CurrentId == 0 || db->GetClass(CurrentId) != icKey) return;
  // Only an edit started here is cancelled again afterwards, which also releases the lock.
  const bool started = !Editing && StartEditKey(false);
  if (KeysEditState == 1) {
    ExecuteInventory(CurrentId);
    // The new stock is shown at once, since the record stays in edit mode.
    KeyInventoryEd->setText(ToQString(db->ReadLineField(CurrentId, fkStock)));
  }
  if (started) KeyCancelBtnClick();
}

void TFrameKeys::LockLabelClick() {
  TMiniDB* db = GlueDB();
  if (!db) return;
  int32_t system = GetComboObjectId(KeyKeysystemCombo, 0);
  // Without a system and without a shown key, every system is searched.
  if (system == 0 && CurrentId == 0) system = ksAll;
  const std::string closing = Trim(FromQString(LockNrEd->text()));
  // The closing is passed in quotes as the search text.
  ShowStockList(icKey, system, 0, "", "\"" + closing + "\"");
  const int32_t chosen = SelectFromStockList();
  // A chosen key is shown only outside editing.
  if (chosen != 0 && !Editing) ShowKey(chosen);
}

void TFrameKeys::CabLabelClick() {
  const int32_t cabinet = CabInFrame->SelectedCabinet();
  // With no cabinet selected, the cabinets page opens instead.
  if (cabinet != 0)
    GotoItem(cabinet, true);
  else
    ShowPage(pgCabinets, true);
}

void TFrameKeys::LinkKeysListBoxDblClick() {
  const int32_t key = SelectedListId(LinkKeysListBox);
  // Mode 0 only selects the key's holding by this bunch.
  if (key != 0) SelectHolder(key, CurrentId, 0, "", "");
}

void TFrameKeys::RemoveKeyFromBunch1Click() {
  const int32_t key = SelectedListId(LinkKeysListBox);
  // Mode 3 starts the return of the key from the bunch when exactly one holding matches.
  if (key != 0) SelectHolder(key, CurrentId, 3, "", "");
}

// ----- holders grid -----------------------------------------------------------------------

void TFrameKeys::OwnerSeekEdChange() {
  // The search field gets another colour while it holds text.
  SetBase(OwnerSeekEd, OwnerSeekEd->text().isEmpty() ? 0xFFFFFF : clSeekActive);
  FillOwnersGrid();
}

// Refills the grid from the holder lines of the shown key. Each grid row stores the holding's
// index + 1 as its ID, so 0 means "no holding", and the search keeps the holdings whose holder
// text contains it, ignoring case.
void TFrameKeys::FillOwnersGrid() {
  TMiniDB* db = GlueDB();
  holdings_.clear();
  // Blocked so the refill does not call the selection handler row by row.
  const QSignalBlocker block(OwnersGrid);
  SetGridRowCount(OwnersGrid, 1);
  if (db && CurrentId != 0) holdings_ = LoadHolderRecs(*db, CurrentId);
  const std::string search = AnsiLowerCase(Trim(FromQString(OwnerSeekEd->text())));
  const bool times = SetViewFlag('A', -1);
  std::vector<size_t> shown;
  for (size_t i = 0; i < holdings_.size(); ++i) {
    const THolderEntry& e = holdings_[i];
    const std::string holder = HolderText(*db, e);
    // Example: search "ab" keeps "Cabinet 2" and drops "Stock".
    if (!search.empty() && AnsiLowerCase(holder).find(search) == std::string::npos) continue;
    shown.push_back(i);
  }
  SetGridRowCount(OwnersGrid, static_cast<int>(shown.size()) + 1);
  for (size_t r = 0; r < shown.size(); ++r) {
    const THolderEntry& e = holdings_[shown[r]];
    const int row = static_cast<int>(r) + 1;
    std::string issued = IsoDateToLocalStr(e.FirstDate);
    if (times && !e.Time.empty()) issued += " " + e.Time;
    SetGridCell(OwnersGrid, 0, row, HolderText(*db, e));
    SetGridCell(OwnersGrid, 1, row, e.Count);
    SetGridCell(OwnersGrid, 2, row, e.Identifier);
    SetGridCell(OwnersGrid, 3, row, issued);
    SetGridCell(OwnersGrid, 4, row, IsoDateToLocalStr(e.Deadline));
    SetGridCell(OwnersGrid, 5, row, e.Remark);
    SetGridRowId(OwnersGrid, row, static_cast<int32_t>(shown[r]) + 1);
  }
  // No row stays selected after a refill, so every holder action is disabled until the user picks
  // one.
  GridClearSelection(OwnersGrid);
  UpdateHolderActions();
}

// Only the holder column changes with the terms; the holdings themselves are not reloaded.
void TFrameKeys::RenameHolders() {
  TMiniDB* db = GlueDB();
  if (!db) return;
  const QSignalBlocker block(OwnersGrid);
  for (int row = 1; row < GridRowCount(OwnersGrid); ++row) {
    const int32_t index = GridRowId(OwnersGrid, row);
    if (index >= 1 && index <= static_cast<int32_t>(holdings_.size()))
      SetGridCell(OwnersGrid, 0, row, HolderText(*db, holdings_[static_cast<size_t>(index - 1)]));
  }
}

const THolderEntry* TFrameKeys::SelectedHolding() const {
  // Row IDs are index + 1 into holdings_: no selection, or an ID outside 1 to the size, gives
  // null.
  const int32_t index = GridSelectedId(OwnersGrid);
  if (index < 1 || index > static_cast<int32_t>(holdings_.size())) return nullptr;
  return &holdings_[static_cast<size_t>(index - 1)];
}

// Disables every holder button and action, then enables by the selected holding's kind. Showing
// the signature needs only a selection; everything else also needs view mode.
void TFrameKeys::UpdateHolderActions() {
  // "Show all" makes sense only while a search is typed.
  ShowAllOwners1->setEnabled(!OwnerSeekEd->text().isEmpty());
  QWidget* buttons[] = {KeyGotoMaBtn, KeyRetractionBtn, KeyLostBtn, KeyFoundBtn};
  QAction* actions[] = {KeyGotoMa1,        Frist1,          KeyRetraction1,
                        KeyLost1,          KeyFound1,       KeyPrintReceipt1,
                        PrintLendControl1, KeyPrintOwners1, ShowSig1};
  for (QWidget* b : buttons) b->setEnabled(false);
  for (QAction* a : actions) a->setEnabled(false);
  const THolderEntry* held = SelectedHolding();
  if (!held) return;
  ShowSig1->setEnabled(true);
  if (Editing) return;
  auto enable = [](std::initializer_list<QObject*> items) {
    for (QObject* o : items) {
      if (auto* w = qobject_cast<QWidget*>(o)) w->setEnabled(true);
      if (auto* a = qobject_cast<QAction*>(o)) a->setEnabled(true);
    }
  };
  switch (held->Kind) {
    case okPerson:
      enable({KeyGotoMaBtn, KeyGotoMa1, KeyRetractionBtn, KeyRetraction1, KeyLostBtn, KeyLost1,
              KeyPrintReceipt1, PrintLendControl1, Frist1, KeyPrintOwners1});
      break;
    case okKeyBunch:
      // A bunch cannot lose a key: no person could be booked for the loss.
      enable({KeyRetractionBtn, KeyRetraction1, KeyPrintReceipt1, PrintLendControl1, Frist1,
              KeyPrintOwners1});
      break;
    case okLost:
      enable({KeyGotoMaBtn, KeyGotoMa1, KeyFoundBtn, KeyFound1, KeyPrintReceipt1, PrintLendControl1,
              Frist1, KeyPrintOwners1});
      break;
    case okDefective: enable({KeyPrintReceipt1, Frist1, KeyPrintOwners1}); break;
    case okSupplier:
    case okCabinet:
    // Supplier, cabinet and stock lines allow only editing the details and printing the holder
    // list.
    case okStock: enable({Frist1, KeyPrintOwners1}); break;
    default: break;
  }
}

void TFrameKeys::KeyGotoMaBtnClick() {
  const THolderEntry* held = SelectedHolding();
  // Only person and loss lines name a person to go to.
  if (!held || (held->Kind != okPerson && held->Kind != okLost) || held->HolderId == 0) return;
  GotoItem(held->HolderId, true);
}

// Starts a booking out of the selected holding: kind 3 return, 5 loss, 6 found (the documents
// shown match these). Return fits persons and bunches, loss only persons, found only loss lines;
// the holding's count is the most that may be booked.
void TFrameKeys::StartHolderTransfer(int kind) {
  const THolderEntry* selected = SelectedHolding();
  if (!selected || Editing || CurrentId == 0) return;
  // Taken as a copy, because holdings_ is refilled by FillOwnersGrid and the request below reads
  // the entry after GotoItem and ShowTransferDocument.
  const THolderEntry held = *selected;
  const bool fits = (kind == 3 && (held.Kind == okPerson || held.Kind == okKeyBunch)) ||
                    (kind == 5 && held.Kind == okPerson) || (kind == 6 && held.Kind == okLost);
  if (!fits) {
    // A loss from a bunch is refused with its own text; other mismatches end silently.
    if (kind == 5 && held.Kind == okKeyBunch) ShowError(FrameKeysText(29));
    return;
  }
  // Returns need rtReturn, loss and found need rtLossFind.
  if (RightDenied(kind == 3 ? rtReturn : rtLossFind)) return;
  // The holding's pieces are the limit of what may be booked out of it.
  int32_t count = 0;
  // Example: a count of "2" limits the booking to 2 pieces; "", "0" or text that does not parse
  // gives message 18.
  if (!TryStrToInt(Trim(held.Count), count) || count < 1) {
    ShowError(CoreTextFmt(18, held.Count));
    return;
  }
  // For a return or loss the person is shown first; a found booking stays on this page.
  if (kind != 6 && held.Kind == okPerson) GotoItem(held.HolderId, false);
  ShowTransferDocument(kind == 3 ? "return.html" : kind == 5 ? "lost.html" : "found.html");
  TTransferStartRequest request;
  request.kind = kind;
  request.holderId = held.HolderId;
  // Only a return goes back into the cabinet the holding came from.
  request.cabinetId = kind == 3 ? held.CabinetId : 0;
  request.holdingDate = held.FirstDate;
  request.holdingReceiptNo = held.ReceiptNo;
  request.identifier = held.Identifier;
  request.quantityLimit = count;
  StartTransfer(request);
}

// Shows `key` and selects the holdings of `holder` (a person or bunch), optionally limited to a
// receipt number and first date, and returns how many match. It returns 0 while editing, when the
// key cannot be shown, or when none match; with exactly one match in mode 3 the return starts
// right away.
int TFrameKeys::SelectHolder(int32_t key, int32_t holder, int mode, const std::string& receiptNo,
                             const std::string& firstDate) {
  // While a key is edited, nothing else is shown or started here.
  if (KeysEditState != 0) return 0;
  if (key != CurrentId) ShowKey(key);
  // ShowKey may have refused the key, e.g. when it was deleted.
  if (CurrentId != key) return 0;
  // Clearing the search refills the grid, so every holding is looked at.
  OwnerSeekEd->clear();
  std::vector<int> rows;
  for (int row = 1; row < GridRowCount(OwnersGrid); ++row) {
    const int32_t index = GridRowId(OwnersGrid, row);
    if (index < 1 || index > static_cast<int32_t>(holdings_.size())) continue;
    const THolderEntry& e = holdings_[static_cast<size_t>(index - 1)];
    // Only the holders a key can be taken back from: a lost line names the person too.
    if (e.Kind != okPerson && e.Kind != okKeyBunch) continue;
    if (e.HolderId != holder) continue;
    if (!receiptNo.empty() && e.ReceiptNo != receiptNo) continue;
    if (!firstDate.empty() && e.FirstDate != firstDate) continue;
    rows.push_back(row);
  }
  if (rows.empty()) return 0;
  // With several matches, the search is set to the holder's name, which refills the grid to that
  // holder, and the rows of the first match are selected again by their holding index.
  if (rows.size() >= 2) {
    const THolderEntry& e = holdings_[static_cast<size_t>(GridRowId(OwnersGrid, rows[0]) - 1)];
    TMiniDB* db = GlueDB();
    const int32_t first = GridRowId(OwnersGrid, rows[0]);
    OwnerSeekEd->setText(ToQString(db ? HolderText(*db, e) : ""));
    for (int row = 1; row < GridRowCount(OwnersGrid); ++row)
      if (GridRowId(OwnersGrid, row) == first) GridSelectRow(OwnersGrid, row);
  } else {
    GridSelectRow(OwnersGrid, rows[0]);
  }
  FocusControlIfPossible(OwnersGrid);
  UpdateHolderActions();
  // A single match in mode 3 starts the return; every other case shows the keys page with the
  // selection.
  if (rows.size() == 1 && mode == 3)
    KeyRetractionBtnClick();
  else
    ShowPage(pgKeys, true);
  return static_cast<int>(rows.size());
}

// Switches the issue times on or off, then resizes the columns and refills the grid with or
// without them.
void TFrameKeys::ShowClock1Click() {
  ToggleViewFlag('A');
  ApplySettings();
  FillOwnersGrid();
}

// Edits the details of the selected holding, outside editing and with the issue right. The key is
// locked on fresh data for the edit and unlocked afterwards, and the grid is refilled either way.
void TFrameKeys::Frist1Click() {
  TMiniDB* db = GlueDB();
  const THolderEntry* selected = SelectedHolding();
  if (!db || !selected) return;
  if (Editing) {
    ShowError(CoreText(100));
    return;
  }
  if (RightDenied(rtIssue)) return;
  const THolderEntry held = *selected;
  if (!LockOnFreshData(*db, held.KeyId)) return;
  const bool saved = EditHolding(held);
  db->UnlockItem(held.KeyId);
  FillOwnersGrid();
  // The limits page shows holding dates, so it is refreshed after a saved change.
  if (saved)
    if (IView* limits = ViewOf(pgLimits)) limits->RefreshView();
}

void TFrameKeys::ShowSig1Click() {
  const THolderEntry* held = SelectedHolding();
  if (!held) return;
  // Without a signature reference, or when it cannot be shown, message 137 is shown.
  if (held->SignatureRef.empty() || !ShowSignature(held->SignatureRef)) ShowInfo(CoreText(137));
}

void TFrameKeys::PrintLendControl1Click() {
  const THolderEntry* held = SelectedHolding();
  // The lend control sheet is only for persons and needs the print-lists right and a chosen print
  // form.
  if (!held || held->Kind != okPerson || RightDenied(rtPrintLists)) return;
  const TPrintSelection chosen = PrintFormSelect(CoreText(4));
  if (!chosen) return;
  PrintLendControlSheet(held->HolderId, true);
}

void TFrameKeys::KeyPrintOwners1Click() {
  if (RightDenied(rtPrintLists)) return;
  const TPrintSelection chosen = PrintFormSelect(CoreText(4));
  if (!chosen) return;
  PrintHolderList();
}

void TFrameKeys::KeyPrintReceipt1Click() {
  if (RightDenied(rtPrintLists)) return;
  PrintSelectedReceipt();
}

// Prints the holders grid as it stands, title row and search filter included. It goes through a
// temporary file of tab-separated lines that is deleted on every path, and returns whether it
// printed.
bool TFrameKeys::PrintHolderList() {
  TMiniDB* db = GlueDB();
  if (!db || CurrentId == 0) {
    ShowInfo(FrameKeysText(24));
    return false;
  }
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; row < GridRowCount(OwnersGrid); ++row) {
    std::vector<std::string> cells;
    for (int col = 0; col < GridColCount(OwnersGrid); ++col)
      cells.push_back(GridCell(OwnersGrid, col, row));
    rows.push_back(std::move(cells));
  }
  const std::string file = CreateTempFile();
  // A file that could not be made or written is reported with its name.
  if (file.empty() || !SaveTextFile(TabPrintLines(rows), file)) {
    if (!file.empty()) DeleteTempFile(file);
    ShowError(CoreText(134) + "\r" + file);
    return false;
  }
  ShowWaitDefault();
  const bool printed = PrintStringGrid(FrameKeysTextFmt(23, db->GetDisplayName(CurrentId)), file,
                                       GridColCount(OwnersGrid));
  HideWaitText();
  DeleteTempFile(file);
  // No message when printing failed because the application is closing.
  if (!printed && !ApplicationTerminated()) ShowInfo(CoreText(29));
  return printed;
}

// Prints the receipt for the selected holding: issue for persons and bunches, loss for loss lines,
// defect for defective ones; other kinds print nothing. The grid's entry is matched against
// freshly loaded holder lines, and the last match supplies the receipt's details.
bool TFrameKeys::PrintSelectedReceipt() {
  TMiniDB* db = GlueDB();
  const THolderEntry* held = SelectedHolding();
  if (!db || !held || CurrentId == 0) return false;
  int event = 0;
  switch (held->Kind) {
    case okPerson:
    case okKeyBunch: event = tkIssue; break;
    case okLost: event = tkLoss; break;
    case okDefective: event = tkDefect; break;
    default: return false;
  }
  const TPrintSelection chosen = PrintFormSelect(CoreText(4));
  if (!chosen) return false;
  THolderEntry full = *held;
  for (const THolderEntry& e : LoadHolderRecs(*db, CurrentId, false))
    if (e.Kind == held->Kind && e.HolderId == held->HolderId && e.ReceiptNo == held->ReceiptNo &&
        e.FirstDate == held->FirstDate)
      full = e;
  TKeyReceipt receipt;
  receipt.event = event;
  receipt.key = CurrentId;
  // Only person and loss lines name a person on the receipt.
  receipt.person = held->Kind == okPerson || held->Kind == okLost ? held->HolderId : 0;
  receipt.cabinet = held->CabinetId;
  // The holding keeps its dates as "YYYY-MM-DD"; the receipt shows them as the first one did.
  receipt.deadline = IsoDateToLocalStr(full.Deadline);
  receipt.label = full.Identifier;
  receipt.seqNumber = full.ReceiptNo;
  receipt.notes1 = ItemRemarkLine(*db, CurrentId);
  receipt.notes2 = full.Remark;
  receipt.user = CurrentUserDisplayName();
  receipt.date = IsoDateToLocalStr(full.FirstDate);
  receipt.keyCount = full.Count;
  receipt.system = KeySystemName(*db, db->ReadKeySystem(CurrentId));
  receipt.keyText = db->GetDisplayName(CurrentId);
  return PrintKeyReceipt(receipt, db);
}

// List rows with ID 0 are left out.
std::vector<int32_t> TFrameKeys::ListedKeys() const {
  std::vector<int32_t> keys;
  for (int row = 0; row < ListingFrame->Count(); ++row)
    if (ListingFrame->IdAt(row) != 0) keys.push_back(ListingFrame->IdAt(row));
  return keys;
}

// Offers the print choices with the codes handled below: 0 the shown key, 1 the listed keys, 2 the
// holder list, 3 the receipt of a person's holding, 4 the keys on the bunch. Each choice is
// enabled only when it has something to print.
void TFrameKeys::PrintMenu() {
  TMiniDB* db = GlueDB();
  if (!db || RightDenied(rtPrintLists)) return;
  const THolderEntry* held = SelectedHolding();
  const bool isBunch = CurrentId != 0 && db->GetClass(CurrentId) == icKeyBunch;
  // A holder list exists when the first data row carries a holding index.
  const bool hasHolders = GridRowCount(OwnersGrid) > 1 && GridRowId(OwnersGrid, 1) != 0;
  const std::string keyName = CurrentId ? db->GetDisplayName(CurrentId) : std::string();
  ClearPrintChoices();
  AddPrintChoice(FrameKeysText(16), 0, CurrentId != 0, false, true);
  AddPrintChoice(FrameKeysText(17), 1, true, true, true);
  AddPrintChoice(CurrentId ? FrameKeysText(18) + " " + keyName : FrameKeysText(19), 2, hasHolders,
                 false, false);
  const bool personHeld = held && held->Kind == okPerson;
  // The receipt is a form: "in Datei" writes it into a PDF file.
  AddPrintChoice(personHeld ? FrameKeysText(20) + " " + HolderText(*db, *held) : FrameKeysText(21),
                 3, personHeld, false, false, true);
  AddPrintChoice(FrameKeysText(22), 4, isBunch, false, false);
  int code = -1;
  const TPrintSelection chosen = ExecutePrintSelect(PrintKeyList(), code);
  if (!chosen) return;
  switch (code) {
    case 0:
      if (CurrentId) PrintRecordsToFile({CurrentId}, 0);
      break;
    case 1: PrintRecordsToFile(ListedKeys(), 0); break;
    case 2: PrintHolderList(); break;
    case 3: PrintSelectedReceipt(); break;
    // The bunch's keys are printed with the bunch's ID passed along.
    case 4: {
      TItemList keys;
      db->ReadLinks(CurrentId, icKey, keys);
      std::vector<int32_t> list(keys.Items(), keys.Items() + keys.Count());
      PrintRecordsToFile(list, CurrentId);
      break;
    }
    default: break;
  }
}

// ----- events -----------------------------------------------------------------------------

void TFrameKeys::resizeEvent(QResizeEvent* event) {
  // The list takes kListWidth, but never more than half the frame, and the edit panel takes the
  // rest.
  TFrameMother::resizeEvent(event);
  const int top = ListingFrame->y();
  const int listWidth = std::min(kListWidth, width() / 2);
  ListingFrame->setGeometry(0, top, listWidth, ListingFrame->height());
  EdPanel->setGeometry(listWidth, top, std::max(0, width() - listWidth), EdPanel->height());
  GhsDoorsDetailedCheck->move(
      std::max(0, LinkDoorsFrame->TopPanel->width() - GhsDoorsDetailedCheck->width() - 4), 2);
}

bool TFrameKeys::eventFilter(QObject* watched, QEvent* event) {
  // Clicks on the two labels are consumed here, so they act like links.
  if (event->type() == QEvent::MouseButtonPress) {
    if (watched == LockLabel) {
      LockLabelClick();
      return true;
    }
    if (watched == CabLabel) {
      CabLabelClick();
      return true;
    }
  }
  // The holder column is refitted whenever the grid's viewport changes size.
  if (watched == OwnersGrid->viewport() && event->type() == QEvent::Resize) FitHolderColumn();
  if (watched == OwnersGrid->viewport() && event->type() == QEvent::MouseMove) {
    // Table rows are counted from 0 without the title row, while grid rows count the title as row
    // 0, hence + 1; below the last row rowAt gives -1, so row 0 gets no tooltip.
    const int row = OwnersGrid->rowAt(static_cast<QMouseEvent*>(event)->pos().y()) + 1;
    // The tooltip, the remark of the row under the mouse, is set only when the row changes.
    if (row != HoverRow) {
      HoverRow = row;
      const bool data = row >= 1 && row < GridRowCount(OwnersGrid) && GridColCount(OwnersGrid) >= 6;
      OwnersGrid->setToolTip(data ? ToQString(Trim(GridCell(OwnersGrid, 5, row))) : QString());
    }
  }
  return TFrameMother::eventFilter(watched, event);
}

// =======================================================================================
// Registration

void RegisterKeysView() {
  // The view is made on demand for the keys page and registered there through its glue, both as
  // the view and for the page commands.
  RegisterViewFactory(pgKeys, [](QWidget* page) {
    auto* view = new TFrameKeys(page);
    view->PlaceIn(page);
    RegisterView(pgKeys, &view->KeysGlue());
    RegisterPageCommands(pgKeys, &view->KeysGlue());
  });
}

void AddKeysUserValuesHook() {
  // The hook is shared with the other views that keep a user's list order: this one is
  // added to whatever was installed before.
  const TMenuCommand before = MenuCommandOf(kHookUserValues);
  // The hook is chained: the command installed before still runs first, then the keys view takes
  // the user's name mode without storing it again and refreshes every view.
  InstallMenuCommand(kHookUserValues, [before] {
    if (before) before();
    IView* page = ViewOf(pgKeys);
    if (auto* view = page ? dynamic_cast<TFrameKeys*>(page->RecordFlow()) : nullptr)
      view->SetListNameMode(LoginState().UserValues.keyNameMode, false, true);
  });
}

/*
 * Imports rows, either from a table or from plain row lists, into the record database. Each column
 * is mapped to a field catalogue entry, and each row fills per-class slots. Records are then
 * matched by given ID, external ID or name within a building or locking-system scope, or created.
 * The remaining cells are written as fields and links, and handover columns book issues, returns,
 * losses and defects. RunTableImport drives everything inside one bulk write: it rolls back on a
 * row error, a cancel or a refused person removal, and commits otherwise. TImportIndexes caches
 * lookups for one run and collects the building-side links of new records, which PayLinks writes
 * once before persons are removed and the write commits.
 */
#include "import/ImportEngineUnit.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "basic/BasicsUnit.h"
#include "basic/Cp1252.h"
#include "basic/DateClock.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/UserInteraction.h"
#include "basic/ValueString.h"
#include "data/FieldCatalogueUnit.h"
#include "data/HolderUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RemarkTextUnit.h"
#include "data/StockUnit.h"
#include "data/StoreWriteUnit.h"
#include "data/TransferUnit.h"
#include "data/UnitTR100.h"
#include "import/ImportJournalUnit.h"

// =======================================================================================
// Texts

namespace {

// Pairs a text number with its text; the entry numbered 0 holds the unit's own name rather than a
// message.
struct TTextEntry {
  int number;
  const char* text;
};

// Literals are split right after a hex escape so that the following letter is not read as part of
// the escape, since a hex escape in C++ takes every hex digit that follows it.
const TTextEntry kEngineTexts[] = {
    {0, "ImportEngineUnit"},
    {ieErrorInRow, "Fehler in Zeile %1"},
    {ieKeySystemUnknown, "Schlie\xDF"
                         "anlage \"%1\" unbekannt"},
    {ieBuildingUnknown, "Geb\xE4ude \"%1\" unbekannt"},
    {ieCannotCreate, "%1 kann nicht angelegt werden."},
    {ieKeyNotFound, "Schl\xFCssel nicht gefunden."},
    {iePersonNotFound, "Person nicht gefunden."},
    {ieBadDate, "Kein oder fehlerhaftes Datum."},
    {ieReturnBeforeIssue, "Das R\xFC"
                          "cknahmedatum liegt vor dem Ausgabedatum."},
    {ieDoneNote,
     "Die Datei wurde verarbeitet.#13##13#Bitte vergleichen Sie den Import mit Ihren "
     "Unterlagen#13#auf Vollst\xE4ndigkeit und Richtigkeit.#13##13#Falls Ihnen Abweichungen "
     "auffallen, senden Sie Ihre Datei bitte#13#an Merivan, um den Import angleichen zu "
     "k\xF6nnen."},
    {ieLockedBy, "Der Import wurde nicht gestartet: %1 bearbeitet gerade Daten."},
    {ieNoReservation, "Kein Schreibzugriff m\xF6glich."},
    {ieBookingRefused, "Die \xDC"
                       "bergabe wurde nicht gebucht: %1"},
    {ieSaveFailed, "Die Daten konnten nicht gespeichert werden. Es wurde nichts importiert."},
    {ieCancelled, "Der Import wurde abgebrochen. Es wurde nichts importiert."},
    {ieIssue, "Ausgabe"},
    {ieReturn, "R\xFC"
               "cknahme"},
    {ieLoss, "Verlust"},
    {ieDefect, "Defekt"},
    {ieNoStoredPersonListed,
     "Keine der gespeicherten Personen steht in der Tabelle. Gespeicherte Personen werden "
     "so nicht gel\xF6scht; es wurde nichts importiert."},
    {ieBadKeyTotal, "Die Gesamtanzahl \"%1\" ist keine g\xFCltige Anzahl."},
    {ieTotalBelowOut,
     "Die Gesamtanzahl \"%1\" ist kleiner als die Zahl der Exemplare, die nicht verf\xFCgbar "
     "sind (ausgegeben, verloren, defekt):"},
    {ieKeyNamed, "Schl\xFC"
                 "ssel \"%1\":"},
};

// Fills %1 of the numbered text with the argument, looking it up in the shared table by number.
std::string TextFmt(int number, const std::string& argument) {
  return GetMLTextFmt(ImportEngineTexts(), number, argument);
}

}  // namespace

const TMLStringList* ImportEngineTexts() {
  // The table is built on the first call only (a function-local static, initialised once), and
  // each text is added with its number as the object, so lookups go by number and not by position.
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    for (const auto& e : kEngineTexts) t->Add255Obj(e.text, e.number);
    return t;
  }();
  return table;
}

std::string ImportEngineText(int number) { return GetMLText(ImportEngineTexts(), number); }
std::string ImportEngineTextFmt(int number, const std::string& argument) {
  return TextFmt(number, argument);
}

// =======================================================================================
// Per-run lookups

namespace {

// kExtIdKey is the field holding a record's external ID; kFromImportKey marks the persons a run
// listed, and RemoveUnlistedPersons reads and clears it.
constexpr char kExtIdKey[] = "extID";
constexpr char kFromImportKey[] = "fromImport";

// The scope a record of the class is looked for in: doors by building, keys, cylinders
// and groups by locking system, all others in one.
bool ScopedBySystem(int cls) { return cls == icKey || cls == icCylinder || cls == icGroup; }

// Joins scope and the two strings with \x01 separators, so scope 3 with "A" and "B" gives
// "3\x01A\x01B"; external IDs use the same form with an empty second part.
std::string NameKey(int32_t scope, const std::string& a, const std::string& b) {
  std::string key = std::to_string(scope);
  key += '\x01';
  key += a;
  key += '\x01';
  key += b;
  return key;
}

}  // namespace

// Lookups for one run, built lazily per class on first use. Candidates are checked against the
// database again on every find, so an entry left stale by a rename or a moved link is skipped
// rather than returned. Update only adds keys and never removes old ones.
class TImportIndexes {
 public:
  explicit TImportIndexes(TMiniDB& db) : db_(db) {}

  // The first valid record of that name and second name. With `extId` given, a record that
  // holds another external ID is someone else of the same name and never matches.
  int32_t FindByName(int cls, int32_t scope, const std::string& name, const std::string& name2,
                     const std::string& extId = "") {
    // The first lookup of a class lists every record of it and indexes them all.
    TClassIndex& index = Of(cls);
    auto it = index.byName.find(NameKey(scope, name, name2));
    if (it == index.byName.end()) return 0;
    for (int32_t id : it->second) {
      // The key may be stale: the record must still be valid, of the class, in the scope and under
      // exactly this name and second name.
      if (!db_.IsValid(id) || db_.GetClass(id) != cls || !InScope(cls, id, scope) ||
          db_.ReadName(id) != name || db_.ReadLineField(id, fkSecondName) != name2)
        continue;
      if (!extId.empty()) {
        const std::string held = db_.ReadLineField(id, kExtIdKey);
        // A record holding no external ID still matches; one holding "E2" is skipped for a row
        // carrying "E1".
        if (!held.empty() && held != extId) continue;
      }
      // Insert keeps candidate lists sorted, so among several matches the lowest ID is returned.
      return id;
    }
    return 0;
  }

  // Unlike FindByName there is no IsValid check, so a record that is not valid is still found by
  // its external ID, and ImportTableRow can then revive it.
  int32_t FindByExtId(int cls, int32_t scope, const std::string& extId) {
    TClassIndex& index = Of(cls);
    auto it = index.byExt.find(NameKey(scope, extId, ""));
    if (it == index.byExt.end()) return 0;
    for (int32_t id : it->second)
      if (db_.GetClass(id) == cls && InScope(cls, id, scope) &&
          db_.ReadLineField(id, kExtIdKey) == extId)
        return id;
    return 0;
  }

  // Buildings are indexed on their own, by trimmed upper-case name with no scope, from the full
  // class list on the first call; before that, Update does not add buildings, because the first
  // build picks them up.
  int32_t FindBuilding(const std::string& name) {
    if (!buildingsBuilt_) {
      buildingsBuilt_ = true;
      TItemList list;
      db_.ListClass(icBuilding, list);
      for (int32_t i = 0; i < list.Count(); ++i) AddBuilding(list.Get(i));
    }
    // Trimming and case are ignored: " east wing" and "EAST WING" look up the same list, and each
    // candidate's current name is compared again.
    auto it = buildings_.find(AnsiUpperCase(Trim(name)));
    if (it == buildings_.end()) return 0;
    for (int32_t id : it->second)
      if (db_.IsValid(id) && db_.GetClass(id) == icBuilding &&
          AnsiUpperCase(Trim(db_.ReadName(id))) == AnsiUpperCase(Trim(name)))
        return id;
    return 0;
  }

  // The other side of a new record's link (`target` lists `id` under `kind`), written for
  // all new records of a target at once by PayLinks: adding them one by one would rewrite
  // a building's growing door list once per new door. Whoever sets that link during the run
  // asks Owes first, so the link is written once; PayLinks runs before anything reads it.
  void OweLink(int32_t target, int kind, int32_t id) {
    TOwed& owed = owed_[{target, kind}];
    // The set answers Owes and rejects repeats; the vector keeps the order in which records were
    // first owed, which is the order they are appended in PayLinks.
    if (owed.set.insert(id).second) owed.ids.push_back(id);
  }
  bool Owes(int32_t target, int kind, int32_t id) const {
    auto it = owed_.find({target, kind});
    return it != owed_.end() && it->second.set.count(id) != 0;
  }
  // Pays what is still owed: a record a later row took away from the target (its own side
  // of the link gone) is not listed there, and none is listed twice.
  void PayLinks() {
    // owed_ is an ordered map, so targets are paid in ascending (target, kind) order.
    for (auto& [where, owed] : owed_) {
      const auto [target, kind] = where;
      // A target that no longer exists gets nothing.
      if (!db_.HasRecord(target)) continue;
      // Repeats are removed before the existing list is read, so the set below starts from a list
      // without them.
      ListOnce(target, kind);
      TItemList have;
      db_.ReadLinks(target, kind, have);
      std::unordered_set<int32_t> listed;
      listed.reserve(static_cast<size_t>(have.Count()) + owed.ids.size());
      for (int32_t i = 0; i < have.Count(); ++i) listed.insert(have.Get(i));
      // A record is paid only if it still links back to the target under the target's class. For
      // example, door 120 owed to building 7 and later moved by a row to building 9 fails
      // ReadHasLink(120, building, 7) and is not listed under 7.
      const int ownKind = db_.GetClass(target);
      std::vector<int32_t> pay;
      pay.reserve(owed.ids.size());
      for (int32_t id : owed.ids)
        if (db_.ReadHasLink(id, ownKind, target) && listed.insert(id).second) pay.push_back(id);
      db_.AddNewLinks(target, pay, kind);
    }
    // Cleared so that a second call writes nothing again.
    owed_.clear();
  }
  // The target's link list of `kind` without repeats (lists from earlier versions may hold
  // some); each list is cleaned once per run.
  void ListOnce(int32_t target, int kind) {
    // cleaned_ remembers each (target, kind), so DropRepeatedLinks runs at most once per pair in a
    // run.
    if (cleaned_.insert({target, kind}).second) db_.DropRepeatedLinks(target, kind);
  }

  // A record was made, renamed or linked: it is found under what it holds now.
  void Update(int32_t id) {
    const int cls = db_.GetClass(id);
    // Classes outside 1..255 have no slot in index_.
    if (cls <= 0 || cls > 255) return;
    if (cls == icBuilding && buildingsBuilt_) AddBuilding(id);
    // A class not indexed yet is skipped; its later first lookup lists the record from the
    // database anyway.
    if (index_[cls]) Add(*index_[cls], cls, id);
  }

 private:
  struct TClassIndex {
    std::unordered_map<std::string, std::vector<int32_t>> byName;
    std::unordered_map<std::string, std::vector<int32_t>> byExt;
  };

  // Keeps the list sorted and free of repeats: inserting 5 into {3, 5, 9} leaves it unchanged.
  static void Insert(std::vector<int32_t>& ids, int32_t id) {
    auto at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at == ids.end() || *at != id) ids.insert(at, id);
  }

  void AddBuilding(int32_t id) { Insert(buildings_[AnsiUpperCase(Trim(db_.ReadName(id)))], id); }

  // A door is indexed under each building it links to, or under 0 when it has none; keys,
  // cylinders and groups under their locking system; every other class under 0.
  std::vector<int32_t> Scopes(int cls, int32_t id) const {
    if (cls == icDoor) {
      TItemList houses;
      db_.ReadLinks(id, icBuilding, houses);
      std::vector<int32_t> scopes;
      for (int32_t i = 0; i < houses.Count(); ++i) scopes.push_back(houses.Get(i));
      if (scopes.empty()) scopes.push_back(0);
      return scopes;
    }
    if (ScopedBySystem(cls)) return {db_.ReadKeySystem(id)};
    return {0};
  }

  // Mirrors Scopes when a candidate is checked: a door looked for in scope 0 matches only if it
  // links to no building at all.
  bool InScope(int cls, int32_t id, int32_t scope) const {
    if (cls == icDoor) {
      if (scope == 0) return db_.ReadLinkCount(id, icBuilding) == 0;
      return db_.ReadHasLink(id, icBuilding, scope);
    }
    if (ScopedBySystem(cls)) return db_.ReadKeySystem(id) == scope;
    return true;
  }

  void Add(TClassIndex& index, int cls, int32_t id) {
    static const std::string_view keys[] = {fkName, fkSecondName, kExtIdKey};
    std::string values[3];
    // Name, second name and external ID are read in one call, in the order of keys.
    db_.ReadLineFields(id, keys, values, 3);
    for (int32_t scope : Scopes(cls, id)) {
      Insert(index.byName[NameKey(scope, values[0], values[1])], id);
      // Records without an external ID are kept out of byExt, so an empty ID never matches.
      if (!values[2].empty()) Insert(index.byExt[NameKey(scope, values[2], "")], id);
    }
  }

  TClassIndex& Of(int cls) {
    if (!index_[cls]) {
      index_[cls] = std::make_unique<TClassIndex>();
      TItemList list;
      db_.ListClass(cls, list);
      // Reserves twice the record count up front, so the name map need not regrow while the class
      // is indexed.
      index_[cls]->byName.reserve(static_cast<size_t>(list.Count()) * 2);
      for (int32_t i = 0; i < list.Count(); ++i) Add(*index_[cls], cls, list.Get(i));
    }
    return *index_[cls];
  }

  struct TOwed {
    std::vector<int32_t> ids;  // in the order they were made
    std::unordered_set<int32_t> set;
  };

  TMiniDB& db_;
  // One index per class number 0..255, created by Of on first use.
  std::array<std::unique_ptr<TClassIndex>, 256> index_;
  bool buildingsBuilt_ = false;
  std::unordered_map<std::string, std::vector<int32_t>> buildings_;
  // What PayLinks still has to write, keyed by (target, link kind).
  std::map<std::pair<int32_t, int>, TOwed> owed_;
  // Pairs whose link list has already had its repeats removed in this run.
  std::set<std::pair<int32_t, int>> cleaned_;
};

// =======================================================================================
// Helpers

namespace {

// Holds an index for functions called without one.
struct TIndexGuard {
  std::unique_ptr<TImportIndexes> own;
  // With no run-wide index, a private one is built and lives only as long as the guard, so its
  // cache serves just the one call that made it.
  TImportIndexes& Get(TImportRun& run) {
    if (run.indexes) return *run.indexes;
    if (!own) own = std::make_unique<TImportIndexes>(run.db);
    return *own;
  }
};

// A single link of `kind` from `id` to `target` (and back), each side listing the other
// once: other links of that kind go. The target's side of a record made in this run is
// owed and written at the end of the run, not here.
void SetSingleLink(TImportRun& run, int32_t id, int32_t target, int kind, int kindBack) {
  TMiniDB& db = run.db;
  TItemList old;
  db.ReadLinks(id, kind, old);
  // Every other target of this kind loses the link on both sides; the wanted target keeps it.
  for (int32_t i = 0; i < old.Count(); ++i)
    if (old.Get(i) != target) db.RemoveLinkBoth(id, old.Get(i), kind, kindBack);
  // The record's own list may hold the target twice; repeats go before the presence check, so it
  // ends up listed once.
  db.DropRepeatedLinks(id, kind);
  if (!db.ReadHasLink(id, kind, target)) db.AddLink(id, target, kind);
  TIndexGuard guard;
  TImportIndexes& indexes = guard.Get(run);
  // A record made in this run is owed to the target, and PayLinks writes that side at the end of
  // the run; writing it here too would list the record twice.
  if (indexes.Owes(target, kindBack, id)) return;
  // The target's list is rid of repeats once per run before the presence check.
  indexes.ListOnce(target, kindBack);
  if (!db.ReadHasLink(target, kindBack, id)) db.AddLink(target, id, kindBack);
}

void Note(TImportRun& run, TImportChangeKind kind, int cls, int32_t id, const std::string& name,
          const std::string& detail = "") {
  // Changes are collected only when the run asked for them, each tagged with the run's current
  // row.
  if (run.changes) run.changes->push_back({kind, run.row, cls, id, name, detail});
}

void Journal(TImportRun& run, const std::string& type, const std::string& name,
             const std::string& fresh, const std::string& diff, const std::string& total) {
  if (!run.journal) return;
  // A journal line has six tab-separated columns, with the second left empty: type, blank, name,
  // fresh state, difference and total.
  run.journal->push_back(type + "\t\t" + name + '\t' + fresh + '\t' + diff + '\t' + total);
}

// The locking system of that name (named systems 1..40, compared trimmed in upper case).
int32_t FindKeySystemByName(const TMiniDB& db, const std::string& name) {
  // An empty or blank name finds no system; otherwise the codes are tried in ascending order and
  // the first whose name matches is returned.
  const std::string wanted = AnsiUpperCase(Trim(name));
  if (wanted.empty()) return 0;
  for (TKeySystemCode code = ksFirstNamed; code <= ksLastNamed; ++code) {
    const std::string n = KeySystemName(db, code);
    if (!n.empty() && AnsiUpperCase(Trim(n)) == wanted) return code;
  }
  return 0;
}

std::string CutTo(const std::string& text, int length) { return CopyLeft(text, length); }

// Records what the booking tells the user instead of showing it: the row's error names it.
class TCaptureInteraction : public IUserInteraction {
 public:
  std::string text;
  void ShowMessage(TMsgKind, const std::string& t) override {
    if (!text.empty()) text += "\r";
    text += t;
  }
  int Ask(TMsgKind, const std::string&, TAskButtons) override { return mrCancel; }
  int AskButtons(const std::string&, const std::string&, const std::string&, bool,
                 const std::string&) override {
    return 0;
  }
  bool InputText(const std::string&, std::string&, bool) override { return false; }
  void ProcessPendingEvents() override {}
};

}  // namespace

// =======================================================================================
// Names

std::string ImportRemarkText(const std::string& cell) {
  // Splits the cell at each "<BR>" in any case. The positions found in the upper-case copy cut the
  // original cell, so the text keeps its own case.
  std::vector<std::string> lines;
  const std::string upper = AnsiUpperCase(cell);
  size_t start = 0;
  for (;;) {
    const size_t at = upper.find("<BR>", start);
    if (at == std::string::npos) {
      lines.push_back(cell.substr(start));
      break;
    }
    lines.push_back(cell.substr(start, at - start));
    start = at + 4;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return RemarkLinesToStored(lines);
}

// Both parts are trimmed: "Anna" and " Berg " give "Berg, Anna"; when either part is empty, the
// other is returned alone.
std::string ImportPersonName(const std::string& firstName, const std::string& surname) {
  const std::string first = Trim(firstName);
  const std::string last = Trim(surname);
  if (last.empty()) return first;
  if (first.empty()) return last;
  return last + ", " + first;
}

// A trailing bracket becomes the second name: "Door 5 [East]" gives "Door 5" and "East", and "A
// [b] [c]" splits at the last bracket, giving "A [b]" and "c".
void SplitImportName12(const std::string& cell, std::string& name, std::string& name2) {
  const std::string text = Trim(cell);
  name2.clear();
  const size_t open = text.rfind('[');
  // open > 0 keeps a cell that is only "[x]" whole as the name.
  if (!text.empty() && text.back() == ']' && open != std::string::npos && open > 0) {
    name = Trim(text.substr(0, open));
    name2 = Trim(text.substr(open + 1, text.size() - open - 2));
    return;
  }
  name = text;
}

// Decides which catalogue fields the import uses; RunTableImport reports the captions of the rest
// as unused.
bool ImportTakesField(const TFieldEntry& e) {
  const std::string& key = e.dbKey;
  if (key == "(DbID)" || key == kExtIdKey || key == "(ks)") return true;
  if (e.refClass == icBuilding && key == "(LonelyRef)") return true;
  if (e.refClass && AnsiUpperCase(CopyLeft(e.check, 5)) == "NAME:") return true;
  const int slotCls = e.refClass ? e.refClass : e.cls;
  if (e.isVirtual) {
    // Virtual values are only kept for whoever reads them: the person's name, and what
    // ImportHandoverRow and its bookings read.
    if (slotCls == icPerson) return key == "persname1" || key == "persname2";
    static const char* const handover[] = {"transcnt", "transdate", "backdate", "BigKeyFlag",
                                           "rem",      "keyemboss", "beleg"};
    if (slotCls == kImportHandoverClass)
      for (const char* k : handover)
        if (key == k) return true;
    return false;
  }
  // Non-virtual fields: the name fields are always taken; read-only fields and those without a key
  // never are; plain keys are taken; of the parenthesised keys, only those listed below are taken.
  if (key == fkName || key == fkSecondName || key == "(n12)") return true;
  if (e.readonly || key.empty()) return false;
  if (key.front() != '(') return true;
  return key == "(r)" || key == "(total)" || key == "(kt)" || key == "(LonelyRef)" ||
         key == "(MultiRef)";
}

// A slot counts as named by the row when it has a name, an external ID or any given ID, negative
// ones included.
bool ImportRowHasData(const TImportSlot& slot) {
  return !slot.name.empty() || !slot.extId.empty() || slot.givenId != 0;
}

// Maps columns to catalogue entries, repeating the entries after the repeat marker. For example,
// entries {5, 6, R, 7, 8} over 7 columns give 5, 6, 7, 8, 7, 8, 7. Without a marker, or with the
// marker last, the columns past the entries stay 0.
std::vector<int32_t> ImportColumnObjects(const std::vector<int32_t>& entries, int colCount) {
  std::vector<int32_t> objects(static_cast<size_t>(std::max(colCount, 0)), 0);
  int repeat = -1;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i] == kImportRepeatEntry) {
      repeat = static_cast<int>(i);
      break;
    }
  size_t e = 0;
  for (int c = 0; c < colCount; ++c) {
    // The marker itself never fills a column; it is stepped over.
    if (e < entries.size() && static_cast<int>(e) == repeat) ++e;
    if (e >= entries.size()) {
      // With nothing after the marker, or no marker at all, the remaining columns keep 0.
      if (repeat < 0 || repeat + 1 >= static_cast<int>(entries.size())) break;
      e = static_cast<size_t>(repeat) + 1;
    }
    objects[static_cast<size_t>(c)] = entries[e++];
  }
  return objects;
}

// =======================================================================================
// Matching, creating, writing

int32_t ImportMatchRecord(TImportRun& run, TImportSlot& slot) {
  // A slot already matched in this row answers at once.
  if (slot.id) return slot.id;
  TMiniDB& db = run.db;
  const int cls = slot.cls;
  // A negative given ID never matches, so the record can only be created from the row's name.
  if (slot.givenId < 0) return 0;
  // A given ID of the right class is taken without a validity check, and neither name nor external
  // ID is compared.
  if (slot.givenId > 0 && db.HasRecord(slot.givenId) && db.GetClass(slot.givenId) == cls) {
    slot.id = slot.givenId;
    return slot.id;
  }
  TIndexGuard guard;
  TImportIndexes& indexes = guard.Get(run);
  const int32_t scope = cls == icDoor ? slot.building : (ScopedBySystem(cls) ? slot.keySystem : 0);
  int32_t found = 0;
  bool byName = false;
  // The external ID is tried first. The name search then passes the row's external ID, so a record
  // of the same name that holds another ID is passed over, and byName records that the name found
  // it.
  auto find = [&](int32_t where) {
    if (!slot.extId.empty()) found = indexes.FindByExtId(cls, where, slot.extId);
    if (!found && !slot.name.empty()) {
      found = indexes.FindByName(cls, where, slot.name, slot.name2, slot.extId);
      byName = found != 0;
    }
  };
  find(scope);
  // With reuseDoors, a door that has no building is taken and linked to the row's building only,
  // and it is now indexed under that building.
  if (!found && cls == icDoor && run.job.reuseDoors && slot.building != 0) {
    find(0);
    if (found) {
      SetSingleLink(run, found, slot.building, icBuilding, icDoor);
      indexes.Update(found);
      Note(run, TImportChangeKind::Update, cls, found, slot.name);
    }
  }
  // Found by name, a record without an external ID takes the row's: a later row of the same
  // name with another external ID is somebody else, and the next run finds it by its ID.
  if (byName && !slot.extId.empty() && db.ReadLineField(found, kExtIdKey).empty()) {
    db.SetField(found, kExtIdKey, slot.extId);
    indexes.Update(found);
  }
  slot.id = found;
  return found;
}

int32_t ImportStoreRecord(TImportRun& run, TImportSlot& slot) {
  const int cls = slot.cls;
  // Nothing is made for a class outside the record classes, for the handover class, without a
  // name, or when the slot already has a record; each of these returns the slot's current ID,
  // possibly 0.
  if (cls <= 0 || cls == kImportHandoverClass || slot.name.empty() || slot.id) return slot.id;
  TMiniDB& db = run.db;
  const int32_t id = db.NewNamedRecord(cls, slot.name, slot.name2);
  if (!id) return 0;
  if (ScopedBySystem(cls) && slot.keySystem != 0) db.SetKeySystem(id, slot.keySystem);
  TIndexGuard guard;
  // Only doors and persons get the row's building, and only when that ID really is a building.
  if ((cls == icDoor || cls == icPerson) && slot.building != 0 &&
      db.GetClass(slot.building) == icBuilding) {
    db.AddLink(id, slot.building, icBuilding);
    // During a run, the building's side is owed and written once by PayLinks; a call without run
    // indexes writes it right away.
    if (run.indexes)
      run.indexes->OweLink(slot.building, cls, id);
    else
      db.AddLink(slot.building, id, cls);
  }
  if (!slot.extId.empty()) db.SetField(id, kExtIdKey, slot.extId);
  // Indexed at once, so later rows of the same run find the new record by name or external ID.
  guard.Get(run).Update(id);
  slot.id = id;
  Note(run, TImportChangeKind::Create, cls, id, slot.name);
  Journal(run, ClassCaption(cls, false), slot.name, "Neu", "", "");
  return id;
}

// Returns whether the cell was written: false for a missing record, an empty key, an unparsable
// key total or key type, an unusable link, or an unknown parenthesised key.
bool ApplyImportField(TImportRun& run, int32_t id, const TFieldEntry& entry,
                      const std::string& cell, TImportSlots& slots) {
  TMiniDB& db = run.db;
  if (id <= 0 || !db.HasRecord(id)) return false;
  const std::string& key = entry.dbKey;
  if (key.empty()) return false;
  if (key.front() != '(') {
    db.SetField(id, key, cell);
    // Changing a name or the external ID changes what the record is found under, so it is indexed
    // again.
    if (key == fkName || key == fkSecondName || key == kExtIdKey) {
      TIndexGuard guard;
      guard.Get(run).Update(id);
    }
    return true;
  }
  if (key == "(n12)") {
    std::string n, n2;
    SplitImportName12(cell, n, n2);
    db.SetField(id, fkName, n);
    db.SetField(id, fkSecondName, n2);
    TIndexGuard guard;
    guard.Get(run).Update(id);
    return true;
  }
  if (key == "(r)") {
    db.SetField(id, fkRemark, ImportRemarkText(cell));
    return true;
  }
  if (key == "(total)") {
    // For any class other than a key, the total is stored as text, without checks.
    if (db.GetClass(id) != icKey) {
      db.SetField(id, fkTotal, cell);
      return true;
    }
    // An empty cell says nothing about the key; the first pass refused a cell that is no count.
    int32_t total = 0;
    if (!ParseTotalEntry(cell, total)) return false;
    // For example, total 10, stock 7 and cell 12: MoveImportedKeyTotal sets total 12 and stock 9
    // and returns +2, and the journal shows "+2" and "12".
    const int32_t diff = MoveImportedKeyTotal(db, id, std::to_string(total));
    // MoveImportedKeyTotal leaves an empty stock empty, so a key without a stock starts with the
    // total as its stock.
    db.SetFieldIfEmpty(id, fkStock, std::to_string(total));
    if (diff != 0)
      Journal(run, ClassCaption(icKey, false), db.ReadName(id), "",
              (diff > 0 ? "+" : "") + std::to_string(diff), std::to_string(total));
    return true;
  }
  if (key == "(kt)") {
    const int type = ParseKeyType(cell);
    // A key type below 1 is refused and the field stays as it was.
    if (type < 1) return false;
    db.SetField(id, fkKeyType, std::to_string(type));
    return true;
  }
  if (key == "(LonelyRef)" || key == "(MultiRef)") {
    // own is the record of the column's own class; id is the referenced record. A link needs both,
    // and a record is never linked to itself.
    const int32_t own = slots[entry.cls].id;
    if (own <= 0 || own == id || !entry.refClass) return false;
    if (key == "(LonelyRef)") {
      SetSingleLink(run, own, id, entry.refClass, entry.cls);
    } else {
      // A multiple link is added on both sides if missing, and other links of the kind stay.
      if (!db.ReadHasLink(own, entry.refClass, id)) db.AddLink(own, id, entry.refClass);
      if (!db.ReadHasLink(id, entry.cls, own)) db.AddLink(id, own, entry.cls);
    }
    return true;
  }
  return false;
}

// =======================================================================================
// Handovers

namespace {

// Books one handover on its own record; false with the reason the booking gave.
bool Book(TImportRun& run, TTransferKind kind, int32_t key, int32_t person, TPackedDate date,
          TPackedDate issueDate, int32_t count, const TQStringList& values, std::string& error) {
  TMiniDB& db = run.db;
  TTransferRecord rec;
  rec.Kind = kind;
  rec.KeyId = key;
  rec.Keys.Add(key);
  // The key's cabinet is passed only if its first cabinet link really is a cabinet.
  const int32_t cabinet = db.ReadFirstLink(key, icCabinet);
  SetTransferOwners(db, rec, person, db.GetClass(cabinet) == icCabinet ? cabinet : 0);
  // A loss books the key to a lost marker that names the person.
  if (kind == tkLoss) rec.NewOwner = {okLost, person};
  rec.Date = date;
  // A return or loss carries the issue date as its holding date, when there is one.
  if (kind != tkIssue && kind != tkDefect && issueDate)
    rec.HoldingDate = PackedDateToIsoStr(issueDate);
  rec.Quantity = count;
  rec.QuantityLimit = count;
  rec.Remark = CutTo(values.Value("rem"), kTransferRemarkLen);
  rec.Identifier = CutTo(values.Value("keyemboss"), kTransferIdentifierLen);
  if (kind == tkIssue) rec.ReceiptNo = CutTo(values.Value("beleg"), kTransferReceiptNoLen);
  rec.NegativeStockAllowed = true;
  // The capture is the user interaction only while BookTransfer runs; what it collected becomes
  // the row's error text.
  TCaptureInteraction capture;
  TTransferResult result;
  {
    TUserInteractionScope scope(capture);
    result = BookTransfer(db, rec);
  }
  if (result != TTransferResult::Booked) {
    error = TextFmt(ieBookingRefused, capture.text);
    return false;
  }
  // Maps the transfer kind to the number of its caption for the change note.
  static const int names[] = {0, 0, ieIssue, ieReturn, ieDefect, ieLoss, 0};
  const std::string name = db.ReadName(key);
  const int32_t sign = TransferSign(kind);
  Note(run, TImportChangeKind::Handover, icKey, key, name,
       ImportEngineText(names[kind]) + " " + std::to_string(count));
  // The journal gets "+" or "-" from TransferSign, and the key's stock as read after the booking.
  Journal(run, ClassCaption(icKey, false), name, "", (sign < 0 ? "-" : "+") + std::to_string(count),
          db.ReadLineField(key, fkStock));
  return true;
}

// The person already holds this very handover (the same key, date, count and marking):
// the row was imported before.
bool HoldsHandover(const TMiniDB& db, int32_t key, int32_t person, TPackedDate date, int32_t count,
                   const std::string& identifier) {
  // An issue counts as held when a person entry matches the date in ISO form, the count, and the
  // marking trimmed and cut to the same length Book writes, so that importing the same file again
  // books nothing twice.
  const THolderEntries entries = ParseHolderEntries(db.ReadLineField(key, fkHolders), key);
  const std::string iso = PackedDateToIsoStr(date);
  const std::string ident = Trim(CopyLeft(identifier, kTransferIdentifierLen));
  for (const THolderEntry& e : entries)
    if (e.Kind == okPerson && e.HolderId == person && e.FirstDate == iso &&
        StrToIntZero(e.Count) == count && Trim(e.Identifier) == ident)
      return true;
  return false;
}

}  // namespace

bool ImportHandoverRow(TImportRun& run, const TQStringList& values, TImportSlots& slots,
                       std::string& error) {
  // A row without handover columns books nothing and succeeds.
  if (values.Count() == 0) return true;
  int32_t count = 1;
  // Without a count column one piece is booked; a count column below 1 skips the handover without
  // an error.
  if (values.IndexOfName("transcnt") >= 0) {
    count = StrToIntZero(values.Value("transcnt"));
    if (count < 1) return true;
  }
  const int32_t key = slots[icKey].id;
  const int32_t person = slots[icPerson].id;
  if (key <= 0 || run.db.GetClass(key) != icKey) {
    error = ImportEngineText(ieKeyNotFound);
    return false;
  }
  if (person <= 0 || run.db.GetClass(person) != icPerson) {
    error = ImportEngineText(iePersonNotFound);
    return false;
  }
  TPackedDate issue = StrToPackedDate(Trim(values.Value("transdate")));
  TPackedDate back = StrToPackedDate(Trim(values.Value("backdate")));
  // Both dates have their century fixed before they are compared.
  FixCentury(issue);
  FixCentury(back);
  if (!issue && !back) {
    error = ImportEngineText(ieBadDate);
    return false;
  }
  // Checked only when both dates are given; a row with only a return date books the return alone.
  if (issue && back && back < issue) {
    error = ImportEngineText(ieReturnBeforeIssue);
    return false;
  }
  // A flag of 8 books the return as a loss; a flag of 4 books a defect after the return. Any other
  // value books a plain return.
  const int flag = StrToIntZero(values.Value("BigKeyFlag"));
  if (issue) {
    // A handover the person already holds is only noted and journaled as a repeat, and the return
    // below is still booked.
    if (HoldsHandover(run.db, key, person, issue, count, values.Value("keyemboss"))) {
      const std::string name = run.db.ReadName(key);
      Note(run, TImportChangeKind::HandoverSkipped, icKey, key, name,
           ImportEngineText(ieIssue) + " " + std::to_string(count));
      Journal(run, ClassCaption(icKey, false), name, "doppelt", "", "");
    } else if (!Book(run, tkIssue, key, person, issue, 0, count, values, error)) {
      return false;
    }
  }
  if (back) {
    const TTransferKind kind = flag == 8 ? tkLoss : tkReturn;
    if (!Book(run, kind, key, person, back, issue, count, values, error)) return false;
    if (flag == 4 && !Book(run, tkDefect, key, person, back, issue, count, values, error))
      return false;
  }
  return true;
}

// =======================================================================================
// The run

namespace {

// The cells of the run, from a table or from plain rows.
struct TRowSource {
  // Exactly one of table and rows is set; first is the first data row, count the number of data
  // rows, cols the column count.
  TImportTable* table = nullptr;
  const std::vector<std::vector<std::string>>* rows = nullptr;
  std::vector<int32_t> objects;  // per column
  int first = 0;
  int count = 0;
  int cols = 0;

  // A table answers for itself; plain rows return an empty cell for any row or column out of
  // range.
  const std::string& Cell(int col, int row) const {
    static const std::string empty;
    if (table) return table->Cell(col, row);
    // Plain rows count from 1, as a grid below its caption row.
    if (row < 1 || row > static_cast<int>(rows->size())) return empty;
    const auto& r = (*rows)[static_cast<size_t>(row - 1)];
    return col >= 0 && col < static_cast<int>(r.size()) ? r[static_cast<size_t>(col)] : empty;
  }
  // Only tables are marked; plain rows have nowhere to show it.
  void Mark(int col, int row) const {
    if (table) table->SetMark(col, row, 1);
  }
  // A column without a catalogue entry yields 0, which ImportTableRow skips.
  int32_t Object(int col) const {
    return col >= 0 && col < static_cast<int>(objects.size()) ? objects[static_cast<size_t>(col)]
                                                              : 0;
  }
};

// Restores the parsing format when the run ends.
struct TDateFormatScope {
  // The format in force is saved as the scope is made, before it is replaced, and it is restored
  // only if one was set.
  std::string old = DateFormatText();
  bool set = false;
  explicit TDateFormatScope(const std::string& format) {
    if (!format.empty()) {
      SetDateFormat(format);
      set = true;
    }
  }
  ~TDateFormatScope() {
    if (set) SetDateFormat(old);
  }
};

// The date-format names the dialog offers ("DD.MM.YYYY") as the formats the parser takes.
std::string ParsingFormat(const std::string& choice) {
  // Only D and Y are lowered: "DD.MM.YYYY" becomes "dd.MM.yyyy", and M is kept as it is.
  std::string f;
  for (char c : choice) {
    if (c == 'D')
      f += 'd';
    else if (c == 'Y')
      f += 'y';
    else
      f += c;
  }
  return f;
}

// Columns windowFirst..windowLast are the repetition groups this pass leaves out; lastCol is the
// last column it reads. The defaults -1 and -2 leave no column out.
struct TRowContext {
  const TRowSource& src;
  int row = 0;
  int windowFirst = -1;  // excluded columns [windowFirst .. windowLast]; -1 = none
  int windowLast = -2;
  int lastCol = 0;
};

bool InWindow(const TRowContext& c, int col) { return col >= c.windowFirst && col <= c.windowLast; }

// Imports one pass over one row. Returns false with error set when the row must stop the run; a
// row without any filled catalogue column returns true and changes nothing.
bool ImportTableRow(TImportRun& run, const TRowContext& c, TImportSlots& slots,
                    TImportValues& values, std::string& error) {
  TMiniDB& db = run.db;
  const TTableImportJob& job = run.job;
  const std::vector<TFieldEntry>& catalogue = FieldCatalogue();
  // Column 0, the repeat marker and numbers past the catalogue have no entry.
  auto entryOf = [&](int col) -> const TFieldEntry* {
    const int32_t object = c.src.Object(col);
    if (object <= 0 || object == kImportRepeatEntry ||
        object >= static_cast<int32_t>(catalogue.size()))
      return nullptr;
    return &catalogue[static_cast<size_t>(object)];
  };

  bool any = false;
  for (int col = 0; col <= c.lastCol && !any; ++col)
    if (!InWindow(c, col) && entryOf(col) && !Trim(c.src.Cell(col, c.row)).empty()) any = true;
  if (!any) return true;

  // Values and all 256 slots are reset for each pass, and every slot starts with the job's key
  // system and building.
  for (auto& v : values)
    if (!v.Empty()) v.Clear();
  for (int i = 0; i < 256; ++i) {
    TImportSlot& s = slots[static_cast<size_t>(i)];
    s = TImportSlot();
    s.cls = static_cast<uint8_t>(i);
    s.keySystem = job.keySystem;
    s.building = job.building;
  }
  TIndexGuard guard;
  TImportIndexes& indexes = guard.Get(run);

  // Columns used up in the first pass; the second pass skips them.
  std::vector<uint8_t> marked(static_cast<size_t>(c.lastCol + 1), 0);
  // First pass: what the row says about the records.
  for (int col = 0; col <= c.lastCol; ++col) {
    if (InWindow(c, col)) continue;
    const TFieldEntry* e = entryOf(col);
    if (!e) continue;
    const std::string cell = Trim(c.src.Cell(col, c.row));
    const int slotCls = e->refClass ? e->refClass : e->cls;
    TImportSlot& slot = slots[static_cast<size_t>(slotCls)];
    const std::string& key = e->dbKey;
    if (key == "(DbID)") {
      slot.givenId = StrToIntZero(cell);
      marked[static_cast<size_t>(col)] = 1;
    } else if (key == kExtIdKey) {
      slot.extId = CopyLeft(cell, kImportExtIdMaxLen);
      marked[static_cast<size_t>(col)] = 1;
    } else if (key == "(ks)") {
      marked[static_cast<size_t>(col)] = 1;
      if (cell.empty()) continue;
      const int32_t code = FindKeySystemByName(db, cell);
      if (!code) {
        error = TextFmt(ieKeySystemUnknown, cell);
        return false;
      }
      for (auto& s : slots) s.keySystem = code;
    } else if (key == "(total)" && slotCls == icKey) {
      // Written in the second pass; a cell that is no count fails the row here, so that the
      // check finds it and the key's counts never move by a difference made of a typo.
      int32_t total = 0;
      if (!cell.empty() && !ParseTotalEntry(cell, total)) {
        error = TextFmt(ieBadKeyTotal, cell);
        return false;
      }
    } else if (e->refClass == icBuilding && key == "(LonelyRef)") {
      marked[static_cast<size_t>(col)] = 1;
      if (cell.empty()) continue;
      int32_t house = indexes.FindBuilding(cell);
      // An unknown building is created only when the job allows buildings; it then becomes the
      // building of every slot.
      if (!house && run.mayCreate[icBuilding]) {
        house = db.NewNamedRecord(icBuilding, cell, "");
        if (house) {
          indexes.Update(house);
          Note(run, TImportChangeKind::Create, icBuilding, house, cell);
          Journal(run, ClassCaption(icBuilding, false), cell, "Neu", "", "");
        }
      }
      if (!house) {
        error = TextFmt(ieBuildingUnknown, cell);
        return false;
      }
      for (auto& s : slots) s.building = house;
    } else {
      // A NAME: column names the record it refers to, in the referenced class's slot, as one name
      // or split like "(n12)".
      if (e->refClass && AnsiUpperCase(CopyLeft(e->check, 5)) == "NAME:") {
        const std::string target = e->check.substr(5);
        TImportSlot& ref = slots[e->refClass];
        if (target == "(n12)")
          SplitImportName12(cell, ref.name, ref.name2);
        else
          ref.name = cell;
        ref.name = CopyLeft(ref.name, kImportNameMaxLen);
        ref.name2 = CopyLeft(ref.name2, kImportNameMaxLen);
      }
      // Virtual values are kept per slot class for the person's name and for the handover, and are
      // not written as fields.
      if (e->isVirtual) {
        values[static_cast<size_t>(slotCls)].SetValue(key, cell);
        marked[static_cast<size_t>(col)] = 1;
        continue;
      }
      if (key == fkName) {
        slot.name = CopyLeft(cell, kImportNameMaxLen);
        marked[static_cast<size_t>(col)] = 1;
      } else if (key == fkSecondName) {
        slot.name2 = CopyLeft(cell, kImportNameMaxLen);
        marked[static_cast<size_t>(col)] = 1;
      } else if (key == "(n12)") {
        SplitImportName12(cell, slot.name, slot.name2);
        slot.name = CopyLeft(slot.name, kImportNameMaxLen);
        slot.name2 = CopyLeft(slot.name2, kImportNameMaxLen);
        marked[static_cast<size_t>(col)] = 1;
      }
    }
  }

  // The person's name from first name and surname.
  const TQStringList& personValues = values[icPerson];
  // First name and surname replace the person slot's name, unless both are empty.
  if (personValues.IndexOfName("persname1") >= 0 || personValues.IndexOfName("persname2") >= 0) {
    const std::string name =
        ImportPersonName(personValues.Value("persname1"), personValues.Value("persname2"));
    if (!name.empty()) slots[icPerson].name = CopyLeft(name, kImportNameMaxLen);
  }

  // Records the row refers to that must exist already.
  for (int cls = 1; cls < 256; ++cls) {
    // The content class is skipped here. The next loop makes it from its name when it is not
    // found.
    if (cls == job.contentClass || cls == kImportHandoverClass) continue;
    TImportSlot& s = slots[static_cast<size_t>(cls)];
    if (!ImportRowHasData(s) || run.mayCreate[static_cast<size_t>(cls)]) continue;
    // A referenced record of a class the run may not create must exist, or the row fails.
    if (!ImportMatchRecord(run, s)) {
      error = TextFmt(ieCannotCreate, ClassCaption(cls, false));
      return false;
    }
  }
  // Find or make the records.
  for (int cls = 1; cls < 256; ++cls) {
    if (cls == kImportHandoverClass) continue;
    TImportSlot& s = slots[static_cast<size_t>(cls)];
    if (!ImportRowHasData(s)) continue;
    const bool known = ImportMatchRecord(run, s) != 0;
    if (known) {
      // Only records of the content class are noted as updated; referenced ones are not.
      if (cls == job.contentClass) Note(run, TImportChangeKind::Update, cls, s.id, s.name);
    } else if (!ImportStoreRecord(run, s) && !s.name.empty()) {
      // A record that could not be made is no row that went through.
      error = TextFmt(ieCannotCreate, ClassCaption(cls, false));
      return false;
    }
  }

  // Second pass: the other cells as fields and links.
  for (int col = 0; col <= c.lastCol; ++col) {
    // Read-only, virtual and first-pass columns are skipped, as are columns whose slot got no
    // record.
    if (InWindow(c, col) || marked[static_cast<size_t>(col)]) continue;
    const TFieldEntry* e = entryOf(col);
    if (!e || e->readonly || e->isVirtual) continue;
    const int slotCls = e->refClass ? e->refClass : e->cls;
    const int32_t id = slots[static_cast<size_t>(slotCls)].id;
    if (!id) continue;
    const std::string cell = Trim(c.src.Cell(col, c.row));
    // The total is judged against the key as it stands now, after the bookings and counts of
    // earlier rows.
    if (e->dbKey == "(total)" && db.GetClass(id) == icKey) {
      // The key as this row finds it: an earlier row may have booked or counted it.
      if (std::string why = ImportKeyTotalRefusal(db, id, cell); !why.empty()) {
        error = std::move(why);
        return false;
      }
    }
    ApplyImportField(run, id, *e, cell, slots);
  }

  // Revival and renaming of a record the row named by ID: the content class's record.
  if (job.contentClass > 0 && job.contentClass < 256) {
    TImportSlot& s = slots[static_cast<size_t>(job.contentClass)];
    if (s.id && (s.givenId > 0 || !s.extId.empty())) {
      bool changed = false;
      if (!db.IsValid(s.id)) {
        db.DeleteField(s.id, "v");
        changed = true;
      }
      if (!s.name.empty() && db.ReadName(s.id) != s.name) {
        db.SetField(s.id, fkName, s.name);
        changed = true;
      }
      if (!s.name2.empty() && db.ReadLineField(s.id, fkSecondName) != s.name2) {
        db.SetField(s.id, fkSecondName, s.name2);
        changed = true;
      }
      if (changed) indexes.Update(s.id);
    }
  }

  // Persons: the building of the row, the mark of being listed.
  if (job.contentClass == icPerson) {
    const int32_t person = slots[icPerson].id;
    if (person) {
      const int32_t house = slots[icPerson].building;
      if (job.building == 0 && house != 0 && db.GetClass(house) == icBuilding)
        SetSingleLink(run, person, house, icBuilding, icPerson);
      // The mark tells RemoveUnlistedPersons that the person was listed in this run.
      if (job.removeUnlistedPersons) db.SetField(person, kFromImportKey, "1");
    }
  }

  // The handover comes after all records exist and their fields are written, so it sees the key
  // and person of this row.
  if (!ImportHandoverRow(run, values[kImportHandoverClass], slots, error)) return false;

  // Cells are marked only once the whole pass has succeeded, leaving out the excluded groups.
  for (int col = 0; col <= c.lastCol; ++col)
    if (!InWindow(c, col)) c.src.Mark(col, c.row);
  return true;
}

// NoneListed: no person carried the mark; Refused: only new persons were listed while others would
// go; Done: removal ran.
enum class TUnlistedRemoval { NoneListed, Refused, Done };

// Deletes the valid persons the run did not list and that hold no key. Nothing is deleted
// when the run listed nobody, nor when it listed no person stored before it: a file read
// with the wrong separator or columns names nobody who is there, and would otherwise
// replace the whole staff.
TUnlistedRemoval RemoveUnlistedPersons(TImportRun& run) {
  TMiniDB& db = run.db;
  TItemList persons;
  db.ListClass(icPerson, persons);
  std::vector<int32_t> unlisted;
  int listed = 0, listedStored = 0;
  for (int32_t i = 0; i < persons.Count(); ++i) {
    const int32_t p = persons.Get(i);
    // Each mark is cleared while counting. listedStored counts listed persons whose ID is at most
    // the last ID from before the run.
    if (!db.ReadLineField(p, kFromImportKey).empty()) {
      db.DeleteField(p, kFromImportKey);
      ++listed;
      if (p <= run.lastIdBefore) ++listedStored;
    } else if (db.IsValid(p) && db.ReadLinkCount(p, icKey) == 0) {
      unlisted.push_back(p);
    }
  }
  if (listed == 0) return TUnlistedRemoval::NoneListed;
  // Refused only when someone would be deleted: a run that lists nothing but new persons, with no
  // one unlisted, still passes.
  if (listedStored == 0 && !unlisted.empty()) return TUnlistedRemoval::Refused;
  // Deletions belong to no row, so their notes carry row 0.
  run.row = 0;
  for (int32_t p : unlisted) {
    const std::string name = db.ReadName(p);
    // A person that cannot be marked deleted is skipped without note or journal line.
    if (!db.MarkDeleted(p)) continue;
    Note(run, TImportChangeKind::Delete, icPerson, p, name);
    Journal(run, ClassCaption(icPerson, false), name, "", "-1", "");
  }
  return TUnlistedRemoval::Done;
}

void ShowRowError(const TTableImportJob& job, int row, const std::string& reason) {
  // Batch runs show nothing; the caller reads the error from the result.
  if (job.batch) return;
  ShowError(TextFmt(ieErrorInRow, std::to_string(row)) + "\r" + reason);
}

}  // namespace

TTableImportResult RunTableImport(TMiniDB& db, TTableImportJob& job) {
  TTableImportResult result;
  TRowSource src;
  // A table's marks are cleared and its data rows start after the fixed rows. Given entries set
  // the caption objects; otherwise the captions supply them.
  if (job.table) {
    job.table->ClearMarks();
    src.table = job.table;
    src.cols = job.table->ColCount();
    src.first = job.table->FixedRows();
    src.count = std::max(0, job.table->RowCount() - src.first);
    if (!job.entries.empty()) {
      src.objects = ImportColumnObjects(job.entries, src.cols);
      for (int c = 0; c < src.cols; ++c)
        job.table->SetCaptionObject(c, src.objects[static_cast<size_t>(c)]);
    } else {
      for (int c = 0; c < src.cols; ++c) src.objects.push_back(job.table->CaptionObject(c));
    }
  } else {
    // Plain rows count from 1, as Cell expects, and the column count is the largest of the column
    // list and every row's length.
    src.rows = &job.rows;
    src.first = 1;
    src.count = static_cast<int>(job.rows.size());
    int cols = static_cast<int>(job.columns.size());
    for (const auto& r : job.rows) cols = std::max(cols, static_cast<int>(r.size()));
    src.cols = cols;
    src.objects = job.entries.empty() ? job.columns : ImportColumnObjects(job.entries, cols);
  }
  // An unusable content class returns an empty result before anything is locked.
  if (job.contentClass <= 0 || job.contentClass > 255) return result;
  {
    const std::vector<TFieldEntry>& catalogue = FieldCatalogue();
    // Each unused field's caption is listed once, even when several columns use it.
    for (int32_t object : src.objects) {
      if (object <= 0 || object == kImportRepeatEntry ||
          object >= static_cast<int32_t>(catalogue.size()))
        continue;
      const TFieldEntry& e = catalogue[static_cast<size_t>(object)];
      if (!ImportTakesField(e) && std::find(result.unusedFields.begin(), result.unusedFields.end(),
                                            e.caption) == result.unusedFields.end())
        result.unusedFields.push_back(e.caption);
    }
  }

  // The repetition layout: the columns before the repetition entry, then group after group.
  const int n = static_cast<int>(job.entries.size());
  int r = -1;
  // For example, entries {a, b, R, c, d} give r = 2 and width 2; over 7 columns, passes = (7 - 2 +
  // 1) / 2 = 3. The passes read columns 0-3, then 0, 1, 4, 5, then 0, 1, 6.
  for (int i = 0; i < n; ++i)
    if (job.entries[static_cast<size_t>(i)] == kImportRepeatEntry) {
      r = i;
      break;
    }
  // Repetition needs at least one entry after the marker.
  const bool repeat = r >= 0 && r < n - 1;
  const int width = repeat ? n - r - 1 : 0;
  // A last group cut short still counts: its missing cells are empty.
  const int passes = repeat ? std::max(1, (src.cols - r + width - 1) / width) : 1;

  // The date format holds for the whole run and is restored on every return below.
  TDateFormatScope dateFormat(ParsingFormat(job.dateFormat));

  // A dry run checks instead of writing, so Commit then reports Checked.
  TBulkWrite run(db, job.dryRun ? TBulkMode::Check : TBulkMode::Write);
  if (!run.Ok()) {
    result.blocking = run.Blocking();
    // An empty blocker, or an unusable lock file, means no one else holds the data: the user lacks
    // rights.
    const bool unusable = result.blocking.empty() || result.blocking == kLockFileUnusable;
    if (unusable) {
      // Missing rights are named: waiting for a write access would never help.
      result.error = db.MissingRightsRefusalText();
      if (result.error.empty()) result.error = ImportEngineText(ieNoReservation);
    } else {
      result.error = TextFmt(ieLockedBy, result.blocking);
    }
    if (!job.batch) {
      if (unusable)
        ShowError(result.error);
      else
        db.ShowExclusiveDenied(result.blocking);
    }
    return result;
  }
  if (job.progress) run.SetProgress(job.progress);

  TImportIndexes indexes(db);
  // lastIdBefore keeps the last ID from before any record of this run, and RemoveUnlistedPersons
  // uses it to tell stored persons from new ones.
  TImportRun ctx{db, job, &indexes, {}, &result.changes, &result.journal, 0, db.LastID};
  // These classes may always be made; buildings and doors follow the job's flags, the door line
  // overriding the loop.
  for (int cls : {icDoor, icKey, icPerson, icCylinder, icGroup, icCabinet}) ctx.mayCreate[cls] = 1;
  ctx.mayCreate[icBuilding] = job.createBuildings ? 1 : 0;
  ctx.mayCreate[icDoor] = job.createDoors ? 1 : 0;

  const bool removing = job.contentClass == icPerson && job.removeUnlistedPersons;
  if (removing) {
    // Marks a broken earlier run left behind would count those persons as listed.
    TItemList persons;
    db.ListClass(icPerson, persons);
    for (int32_t i = 0; i < persons.Count(); ++i)
      if (!db.ReadLineField(persons.Get(i), kFromImportKey).empty())
        db.DeleteField(persons.Get(i), kFromImportKey);
  }

  // The 256 slots and their values are allocated once and reused by every row.
  auto slots = std::make_unique<TImportSlots>();
  auto values = std::make_unique<TImportValues>();
  bool failed = false;
  for (int i = 0; i < src.count && !failed; ++i) {
    // Step returning false ends the loop; Cancelled decides below whether that was a cancel.
    if (!run.Step(i, src.count)) break;
    const int row = src.first + i;
    ctx.row = row;
    for (int k = 0; k < passes; ++k) {
      TRowContext c{src, row};
      if (repeat) {
        c.windowFirst = r;
        c.windowLast = r - 1 + k * width;
        c.lastCol = r - 1 + (k + 1) * width;
        if (k > 0) {
          // A group with nothing in it is no handover.
          bool any = false;
          for (int col = c.windowLast + 1; col <= c.lastCol && !any; ++col)
            any = !Trim(src.Cell(col, row)).empty();
          if (!any) continue;
        }
      } else {
        c.lastCol = src.cols - 1;
      }
      std::string error;
      if (!ImportTableRow(ctx, c, *slots, *values, error)) {
        result.errorRow = row;
        result.error = error;
        failed = true;
        break;
      }
    }
    // Counts rows, not groups, and only rows whose every pass succeeded.
    if (!failed) ++result.rowsDone;
  }
  if (!failed && run.Cancelled()) {
    result.cancelled = true;
    result.error = ImportEngineText(ieCancelled);
  }
  // A failed row or a cancel undoes every earlier row: nothing is imported.
  if (failed || result.cancelled) {
    run.Rollback();
    if (failed) ShowRowError(job, result.errorRow, result.error);
    return result;
  }

  // Links are paid before person removal and commit, so both see each building's complete lists.
  indexes.PayLinks();
  const TUnlistedRemoval removal =
      removing ? RemoveUnlistedPersons(ctx) : TUnlistedRemoval::Done;
  // A run that listed no person still commits; outside dry runs this is only logged.
  if (removal == TUnlistedRemoval::NoneListed && !job.dryRun)
    LogError("Import file contains no data", "");
  if (removal == TUnlistedRemoval::Refused) {
    run.Rollback();
    result.error = ImportEngineText(ieNoStoredPersonListed);
    if (!job.batch) ShowError(result.error);
    return result;
  }

  const TBulkResult saved = run.Commit();
  // A dry run ends here as ok but not saved.
  if (saved == TBulkResult::Checked) {
    result.ok = true;
    return result;
  }
  if (saved != TBulkResult::Saved) {
    result.error = ImportEngineText(ieSaveFailed);
    if (!job.batch) ShowError(result.error);
    return result;
  }
  result.ok = true;
  result.saved = true;
  // The journal file is written only after a real save, and only when there are lines.
  if (job.writeJournal && !result.journal.empty())
    result.journalFile = WriteImportJournal(result.journal, job.journalFolder);
  return result;
}

// =======================================================================================
// Shared procedures

std::string ImportKeyTotalRefusal(const TMiniDB& db, int32_t key, const std::string& cell,
                                  TEmptyStock emptyStock) {
  int32_t total = 0;
  // An empty or unparsable cell is not refused here; the first pass of a row reports a bad count.
  if (cell.empty() || !ParseTotalEntry(cell, total)) return "";
  const std::string stockText = Trim(db.ReadLineField(key, fkStock));
  const std::string totalText = Trim(db.ReadLineField(key, fkTotal));
  // No refusal when a missing stock will take the total, or when the total is unchanged.
  if ((stockText.empty() && emptyStock == TEmptyStock::TakesTotal) ||
      std::to_string(total) == totalText)
    return "";
  // The total moves the stock by the same difference: below the pieces out it would leave
  // a stock below 0, pieces held by somebody that the key no longer has.
  const int64_t out = int64_t{StrToIntZero(totalText)} - StrToIntZero(stockText);
  if (total >= out) return "";
  return TextFmt(ieTotalBelowOut, std::to_string(total)) + " " + std::to_string(out);
}

std::string ImportKeyTotalFault(const TMiniDB& db, int32_t key, const std::string& total,
                                TEmptyStock emptyStock) {
  // An unparsable total is reported first; with key 0 only the syntax is checked.
  if (int32_t count = 0; !ParseTotalEntry(total, count)) return TextFmt(ieBadKeyTotal, Trim(total));
  return key ? ImportKeyTotalRefusal(db, key, total, emptyStock) : std::string();
}

int32_t FindRefusedImportedKeyTotal(const TMiniDB& db, std::string& why) {
  // Every key ApplyImportedKeyTotals would move, judged before any of them moves.
  TItemList keys;
  db.ListClass(icKey, keys);
  // Keys are checked in the order ListClass gives; the first refused key is returned with its
  // reason, or 0 with why emptied.
  for (int32_t i = 0; i < keys.Count(); ++i) {
    const int32_t key = keys.Get(i);
    const std::string imported = db.ReadLineField(key, "imptotal");
    if (imported.empty()) continue;
    why = ImportKeyTotalFault(db, key, imported, TEmptyStock::TakesTotal);
    if (!why.empty()) return key;
  }
  why.clear();
  return 0;
}

std::string ImportKeyTotalMessage(const std::string& where, const std::string& keyName,
                                  const std::string& why) {
  // The place, when given, comes first on its own line, then the key's name and the reason.
  return (where.empty() ? std::string() : where + "\r") + TextFmt(ieKeyNamed, keyName) + " " + why;
}

int32_t MoveImportedKeyTotal(TMiniDB& db, int32_t key, const std::string& imported) {
  const std::string total = db.ReadLineField(key, fkTotal);
  // Compared as text, so "010" against "10" is written but moves no stock, because the difference
  // is 0.
  if (imported == total) return 0;
  auto clamp32 = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
  };
  // Differences beyond the 32-bit range are clamped instead of wrapping.
  const int32_t diff = clamp32(int64_t{StrToIntZero(imported)} - StrToIntZero(total));
  db.SetField(key, fkTotal, imported);
  const std::string stock = db.ReadLineField(key, fkStock);
  // An empty stock stays empty. For example, total 10, stock 4 and imported 15 give total 15 and
  // stock 9, returning 5.
  if (!stock.empty() && diff != 0)
    db.SetField(key, fkStock, std::to_string(clamp32(int64_t{StrToIntZero(stock)} + diff)));
  return diff;
}

void ApplyImportedKeyTotals(TMiniDB& db) {
  TItemList keys;
  db.ListClass(icKey, keys);
  for (int32_t i = 0; i < keys.Count(); ++i) {
    const int32_t key = keys.Get(i);
    const std::string imported = db.ReadLineField(key, "imptotal");
    // The imported total is removed before it is moved, so applying twice moves the key only once.
    if (!imported.empty()) {
      db.DeleteField(key, "imptotal");
      MoveImportedKeyTotal(db, key, imported);
    }
    // Runs after the move, so a key without a stock takes the new total rather than the old one.
    if (db.ReadLineField(key, fkStock).empty()) {
      const std::string total = db.ReadLineField(key, fkTotal);
      if (!total.empty()) db.SetField(key, fkStock, total);
    }
  }
}

void ApplyImportedCylinderTotals(TMiniDB& db) {
  TItemList cylinders;
  db.ListClass(icCylinder, cylinders);
  for (int32_t i = 0; i < cylinders.Count(); ++i) {
    const int32_t cyl = cylinders.Get(i);
    const std::string imported = db.ReadLineField(cyl, "imptotal");
    if (imported.empty()) continue;
    // A cylinder's imported total becomes its "ccnt" value, and its total field is removed.
    db.DeleteField(cyl, "imptotal");
    db.DeleteField(cyl, fkTotal);
    db.SetField(cyl, "ccnt", imported);
  }
}

void ImportRowQuery(TQStringList& entry, int cls, const std::string& name,
                    const std::string& position) {
  entry.Clear();
  // Only keys and cylinders get a class entry; the position and the name are added only when not
  // empty.
  if (cls == icKey)
    entry.Add("Class=Key");
  else if (cls == icCylinder)
    entry.Add("Class=Cyl");
  if (!position.empty()) entry.Add("k205=" + position);
  if (!name.empty()) entry.Add("Name=" + name);
}

void SetAbsCount(TQStringList& entry, const std::string& count) {
  // With no count, "Neu" is shown as the new value and AbsCnt is left empty.
  entry.SetValue("New", count.empty() ? std::string("Neu") : count);
  entry.SetValue("AbsCnt", count);
  entry.SetValue("Important", "1");
}

bool ApplyCountChange(TMiniDB& db, int32_t id, const std::string& value, const std::string& field,
                      TQStringList& entry, const std::string& secondField) {
  // Refuses, with an internal error message, a missing record, field or value.
  if (id <= 0 || field.empty() || value.empty() || !db.HasRecord(id)) {
    ShowError("Internal Error: ChangeCount()");
    return false;
  }
  const std::string old = db.ReadLineField(id, field);
  db.SetField(id, field, value);
  // In 64 bits: counts of a foreign file must not wrap.
  const int64_t diff = int64_t{StrToIntZero(value)} - StrToIntZero(old);
  if (diff != 0 && !secondField.empty()) {
    const int64_t second = StrToIntZero(db.ReadLineField(id, secondField));
    db.SetField(id, secondField, std::to_string(second + diff));
  }
  entry.SetValue("AbsCnt", value);
  if (diff != 0) {
    entry.SetValue("CntDiff", std::to_string(diff));
    entry.SetValue("Important", "1");
  }
  return true;
}

bool MarkImportant(TQStringList& entry, TImportImportantList& list) {
  // The flag is cleared before the entry is listed, so each entry is added at most once.
  if (entry.Value("Important").empty()) return false;
  entry.SetValue("Important", "");
  list.Add(entry.GetCommaText());
  return true;
}

std::vector<std::string> ImportSummaryTable(const TImportImportantList& list) {
  std::vector<std::string> lines;
  lines.reserve(list.Lines().size() + 1);
  for (const std::string& comma : list.Lines()) {
    TQStringList e;
    e.SetCommaText(comma);
    std::string diff = e.Value("CntDiff");
    // Positive differences get a "+"; negative ones already carry their "-".
    if (!diff.empty() && diff.front() != '-') diff = "+" + diff;
    lines.push_back(e.Value("Class") + '\t' + e.Value("k205") + '\t' + e.Value("Name") + '\t' +
                    e.Value("New") + '\t' + diff + '\t' + e.Value("AbsCnt"));
  }
  // Lines sort by class, position and name; the header is inserted after sorting, so it stays
  // first.
  std::sort(lines.begin(), lines.end());
  lines.insert(lines.begin(), kImportSummaryHeader);
  return lines;
}

// Shows the closing note once the file has been processed.
void ShowImportDoneNote() { ShowInfo(ImportEngineText(ieDoneNote)); }

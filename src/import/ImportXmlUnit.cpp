/*
 * Imports a locking plan from an XML document in one of two dialects, told apart by the document
 * element's name. XmlElementNames maps a dialect to a table of element names. RunXmlImport uses
 * that table to collect the cylinder, single-key, group-key and lock elements, and a TXmlPass
 * built over the store takes them in that order, looking names up in upper-case indexes.
 * ImportXmlBytes runs RunXmlImport twice on the same document. The first run is a check in which
 * the pass creates nothing. The second runs only when the check took at least one element: it
 * creates records, applies the summed piece totals and saves.
 */
#include "import/ImportXmlUnit.h"

#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "basic/BasicsUnit.h"
#include "basic/Cp1252.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "data/LockingRelations.h"
#include "data/MiniDBUnit.h"
#include "data/UnitTR100.h"
#include "import/ImportEngineUnit.h"
#include "import/ImportJournalUnit.h"
#include "import/ImportPlanUnit.h"
#include "import/XmlUnit.h"

// Built on the first call by the lambda and kept for the program's life. Entry 0 holds the table's
// name and entries 1 to 9 the messages of the XML import, fetched by number through ImportXmlText.
const TMLStringList* ImportXmlTexts() {
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("ImportXml", 0);
    t->Add255Obj("Die XML-Datei wird gepr\xFC" "ft.", 1);
    t->Add255Obj("Ladefehler!#13#Der Importvorgang konnte nicht gestartet werden.", 2);
    t->Add255Obj("Bitte senden Sie Ihre XML-Datei zur Pr\xFC" "fung an Merivan.", 3);
    t->Add255Obj("Die XML-Datei wurde nicht importiert.", 4);
    t->Add255Obj("Die XML-Datei wird importiert.", 5);
    t->Add255Obj("Die XML-Datei wurde unvollst\xE4ndig importiert.", 6);
    t->Add255Obj("Die XML-Datei enth\xE4lt keine Zylinder, Schl\xFCssel oder Schlie\xDF"
                 "ungen, die importiert werden konnten.",
                 7);
    t->Add255Obj("XML-Schlie\xDFplan importieren", 8);
    t->Add255Obj("Fehler im Element <%1> Nr.", 9);
    return t;
  }();
  return table;
}

std::string ImportXmlText(int number) { return GetMLText(ImportXmlTexts(), number); }

// A null element counts as unknown. The dialect is judged by the element's name alone, so any
// other root name makes ImportXmlBytes refuse the file with text 3.
int GetXmlDialect(const TMerivanXmlNode* documentElement) {
  if (!documentElement) return xdUnknown;
  const std::string& name = documentElement->XmlNodeName();
  if (name == "dorider") return xdDorider;
  if (name == "ExportByZerUdaravu") return xdZerUdaravu;
  return xdUnknown;
}

// Entry 13 is text, and StrToIntZero gives 0 where it is empty or no number. RunXmlImport passes
// the result as the group keys' type: with xdDorider's "2" group keys get type 2, and with
// xdZerUdaravu's "0" ImportXmlKey writes no type.
int TXmlElementNames::GroupKeyType() const { return StrToIntZero(e[13]); }

// Entries as RunXmlImport and TXmlPass read them: 1 and 2 are the cylinder list and its items; 3
// to 9 a cylinder's position, name, pieces, type, key, door and room; 10 to 12 the key list with
// its group and single items; 14 and 15 a key's name and pieces; 16 and 17 the lock list and its
// items; 18 and 19 a lock's key and cylinder reference. An empty entry makes that element or field
// absent, so xdZerUdaravu has no single keys. The tables are static, so TXmlPass may keep pointers
// into them.
const TXmlElementNames& XmlElementNames(int dialect) {
  static const TXmlElementNames none;
  static const TXmlElementNames dorider{
      {"",
       "Zylinder", "Schliessung", "Sortierung", "SchluesselNummer", "Zylinderanzahl",
       "Bemerkung_1", "SchluesselNummer", "TuerNr", "Raumbezeichnung", "Schluessel",
       "Gruppenschluessel", "Einzelschluessel", "2", "SchluesselNummer", "Anzahl",
       "Funktion", "Funktion", "SchluesselNummer_Aus", "SchluesselNummer_In", "1"}};
  static const TXmlElementNames zerUdaravu{
      {"",
       "Cylinders", "Cylinder", "PositionNumber", "ShortDescription", "Pieces",
       "", "", "DoorDescription", "RoomDescription", "Keys",
       "Key", "", "0", "ShortDescription", "Pieces",
       "Locks", "Lock", "KeyPositionNumber", "CylinderPositionNumber", ""}};
  switch (dialect) {
    case xdDorider: return dorider;
    case xdZerUdaravu: return zerUdaravu;
    default: return none;
  }
}

namespace {

// The child's text; an empty entry is never found.
std::string ChildText(const TMerivanXmlNode* node, const std::string& name) {
  return name.empty() ? std::string() : Trim(node->XmlChildText(name));
}

// Only the children named item of the first element named list are taken. An empty name in either
// place, or a missing list, yields no elements.
std::vector<TMerivanXmlNode*> Elements(const TMerivanXmlNode* doc, const std::string& list,
                                       const std::string& item) {
  if (list.empty() || item.empty()) return {};
  const TMerivanXmlNode* first = doc->XmlFirstChildByName(list);
  return first ? first->XmlChildrenByName(item) : std::vector<TMerivanXmlNode*>();
}

// One pass: the names of the locking system's cylinders and keys and of all doors, looked
// up by their upper-case names through indexes built once, so a plan of many thousand
// elements does not walk the store per element.
class TXmlPass {
 public:
  // Cylinders and keys are indexed only where their locking system is code_, so another system's
  // record of the same name is never found here and a new one is created instead. Doors are
  // indexed whatever their system, with every record of a name kept, because FindDoor chooses
  // among them.
  TXmlPass(TMiniDB& db, const TXmlElementNames& names, bool check, int32_t code)
      : db_(db), n_(names), check_(check), code_(code) {
    Index(icCylinder, cylinders_);
    Index(icKey, keys_);
    TItemList doors;
    db_.ListClassValid(icDoor, doors);
    for (int32_t i = 0; i < doors.Count(); ++i)
      doors_[AnsiUpperCase(db_.ReadName(doors.Get(i)))].push_back(doors.Get(i));
  }

  // The ids that Create made in this pass; RunXmlImport hands them to the journal.
  const std::set<int32_t>& Created() const { return created_; }

  // An element without a name, or with a piece count that is 0 or no number, is neither taken nor
  // counted. In the check pass an element with both fields counts without touching the store. In
  // the import pass the cylinder is found or created, its type is set when given, its pieces are
  // added, and it is linked both ways to the key of entry 7 and to a door.
  bool ImportXmlCylinder(const TMerivanXmlNode* el) {
    const std::string name = ChildText(el, n_.e[4]);
    const int32_t pieces = StrToIntZero(ChildText(el, n_.e[5]));
    if (name.empty() || pieces == 0) return false;
    int32_t cyl = Find(cylinders_, name);
    if (check_) return true;
    if (!cyl) cyl = Create(icCylinder, name, cylinders_);
    const std::string type = ChildText(el, n_.e[6]);
    if (!type.empty()) db_.SetField(cyl, "ctyp", type);
    AddImported(cyl, pieces);
    const std::string keyName = ChildText(el, n_.e[7]);
    if (!keyName.empty()) {
      int32_t key = Find(keys_, keyName);
      if (!key) key = Create(icKey, keyName, keys_);
      db_.AddLinkBoth(cyl, key, icKey, icCylinder);
    }
    // The door is named by its door field, or else by its room. With neither, the cylinder stays
    // without a door.
    const std::string room = ChildText(el, n_.e[9]);
    std::string doorName = ChildText(el, n_.e[8]);
    if (doorName.empty()) doorName = room;
    if (doorName.empty()) return true;
    int32_t door = FindDoor(doorName);
    // Room and position are written only for a new door, so an existing door keeps its own. A
    // position that is 0, negative or no number is left unset.
    if (!door) {
      door = db_.NewNamedRecord(icDoor, doorName, "");
      // Indexed at once, so a later cylinder naming the same door links to this record rather than
      // creating another.
      doors_[AnsiUpperCase(doorName)].push_back(door);
      if (!room.empty()) db_.SetField(door, fkRoom, room);
      const int32_t pos = StrToIntZero(ChildText(el, n_.e[3]));
      if (pos > 0) db_.SetField(door, "pos", std::to_string(pos));
    }
    db_.AddLinkBoth(door, cyl, icCylinder, icDoor);
    return true;
  }

  // `element` and `number`: which element of the file this is, for a refusal to name.
  bool ImportXmlKey(const TMerivanXmlNode* el, int keyType, const std::string& element,
                    size_t number) {
    // Like a cylinder, a key needs a name and a piece count other than 0 to be taken.
    const std::string name = ChildText(el, n_.e[14]);
    const int32_t pieces = StrToIntZero(ChildText(el, n_.e[15]));
    if (name.empty() || pieces == 0) return false;
    int32_t key = Find(keys_, name);
    if (check_) {
      // A key still to be made has nothing out; one that exists is judged on its sum.
      if (key) AddImported(key, pieces, element, number);
      return true;
    }
    if (!key) key = Create(icKey, name, keys_);
    // The type is written only when it is above 0. Single keys pass 1 and group keys the dialect's
    // entry 13, so a 0 there leaves an existing key's type as it was.
    if (keyType > 0) db_.SetField(key, fkKeyType, std::to_string(keyType));
    AddImported(key, pieces, element, number);
    return true;
  }

  // The last element that brought pieces of the key, as a message names it.
  std::string WhereOf(int32_t key) const {
    // A key that never got pieces through ImportXmlKey gives an empty text. Otherwise the result
    // is text 9 with the element's name for %1, followed by the number: the third group key of
    // xdDorider gives text 9 with "Gruppenschluessel", then " 3".
    auto it = from_.find(key);
    if (it == from_.end()) return std::string();
    return GetMLTextFmt(ImportXmlTexts(), 9, *it->second.element) + " " +
           std::to_string(it->second.number);
  }

  // The key name and the cylinder reference must both be present, or the element is not taken.
  bool ImportXmlLock(const TMerivanXmlNode* el) {
    const std::string keyName = ChildText(el, n_.e[18]);
    const std::string ref = ChildText(el, n_.e[19]);
    if (keyName.empty() || ref.empty()) return false;
    int32_t cyl = 0;
    // With LockViaKey the reference names a key, and the cylinder is that key's first linked
    // cylinder. A lock whose key is unknown or has no cylinder is not taken, in either pass.
    // Otherwise the reference names a cylinder directly, and the import pass creates that cylinder
    // when it is missing.
    if (n_.LockViaKey()) {
      const int32_t via = Find(keys_, ref);
      if (via) cyl = db_.ReadFirstLink(via, icCylinder);
      if (!cyl) return false;
    } else {
      cyl = Find(cylinders_, ref);
    }
    // The check pass creates nothing: a missing cylinder or key waits for the import.
    if (check_) return true;
    if (!cyl) cyl = Create(icCylinder, ref, cylinders_);
    int32_t key = Find(keys_, keyName);
    if (!key) key = Create(icKey, keyName, keys_);
    // Linked both ways; a key made here gets the locking system through Create, like any other.
    db_.AddLinkBoth(key, cyl, icCylinder, icKey);
    return true;
  }

 private:
  using TNameIndex = std::unordered_map<std::string, int32_t>;

  // When two records share an upper-case name, the first one listed stays in the index, since
  // emplace leaves an existing entry.
  void Index(int cls, TNameIndex& index) {
    TItemList items;
    db_.ListClassValid(cls, items);
    for (int32_t i = 0; i < items.Count(); ++i) {
      const int32_t id = items.Get(i);
      if (db_.ReadKeySystem(id) == code_) index.emplace(AnsiUpperCase(db_.ReadName(id)), id);
    }
  }

  // Names compare after AnsiUpperCase, so "k1" finds the record named "K1". A result of 0 means
  // none.
  int32_t Find(const TNameIndex& index, const std::string& name) const {
    auto it = index.find(AnsiUpperCase(name));
    return it == index.end() ? 0 : it->second;
  }

  // Each new id is kept in created_, tagged with the pass's locking system and indexed at once. A
  // later element of the same name in this pass then finds this record instead of making a second.
  int32_t Create(int cls, const std::string& name, TNameIndex& index) {
    const int32_t id = db_.NewNamedRecord(cls, name, "");
    created_.insert(id);
    db_.SetField(id, fkKeySystem, std::to_string(code_));
    index.emplace(AnsiUpperCase(name), id);
    return id;
  }

  // The doors carry no building here: a door of that name without a building.
  int32_t FindDoor(const std::string& name) const {
    auto it = doors_.find(AnsiUpperCase(name));
    if (it == doors_.end()) return 0;
    for (int32_t door : it->second)
      if (db_.IsValid(door) && GetBuildingOf(db_, door) == 0) return door;
    return 0;
  }

  // The running sum lives in the record's imptotal field, so elements naming the same key add up:
  // imptotal "3" plus 2 pieces gives "5". An unreadable field starts from 0.
  void AddImported(int32_t id, int32_t pieces) {
    // In 64 bits: a sum beyond any count is refused as no count, never wrapped round.
    int64_t before = 0;
    if (!TryStrToInt64(db_.ReadLineField(id, "imptotal"), before)) before = 0;
    db_.SetField(id, "imptotal", std::to_string(before + pieces));
  }
  // A key also remembers the element that last brought it pieces, for WhereOf. element must
  // outlive the pass, which holds for the entries of the static tables that RunXmlImport passes.
  void AddImported(int32_t key, int32_t pieces, const std::string& element, size_t number) {
    AddImported(key, pieces);
    from_[key] = {&element, number};
  }

  struct TElementRef {
    const std::string* element;
    size_t number;  // from 1 among the elements of that name
  };
  // Key id to the last element that added to it. Only keys appear here, since the cylinder
  // overload does not write it.
  std::unordered_map<int32_t, TElementRef> from_;
  std::set<int32_t> created_;
  TMiniDB& db_;
  const TXmlElementNames& n_;
  bool check_;
  int32_t code_;
  TNameIndex cylinders_;
  TNameIndex keys_;
  std::unordered_map<std::string, std::vector<int32_t>> doors_;
};

}  // namespace

// The count is cleared first, so the import pass does not add to the check pass's numbers.
bool RunXmlImport(TMiniDB& db, const TMerivanXmlNode* doc, bool check, int32_t code,
                  TXmlImportCount& count, const TBulkProgress& progress,
                  const std::string* journalFolder) {
  count = TXmlImportCount();
  TBulkWrite run(db, check ? TBulkMode::Check : TBulkMode::Write);
  if (!run.Ok()) {
    // When the store cannot be reserved, an empty or "*" blocking name gets the general write
    // refusal, and any other name the message naming who holds the store.
    if (run.Blocking().empty() || run.Blocking() == "*")
      ShowError(WriteAccessRefusedText(&db));
    else
      db.ShowExclusiveDenied(run.Blocking());
    return false;
  }
  run.SetProgress(progress);
  const TXmlElementNames& n = XmlElementNames(GetXmlDialect(doc));
  const auto cylinders = Elements(doc, n.e[1], n.e[2]);
  const auto singles = Elements(doc, n.e[10], n.e[12]);
  const auto groups = Elements(doc, n.e[10], n.e[11]);
  const auto locks = Elements(doc, n.e[16], n.e[17]);
  const int64_t total =
      static_cast<int64_t>(cylinders.size() + singles.size() + groups.size() + locks.size());
  int64_t done = 0;
  // Progress is reported only on every 64th element, at 64, 128 and so on, and a false from
  // run.Step cancels the run. Between reports, elements go on without asking.
  auto step = [&] { return ++done % 64 != 0 || run.Step(done, total); };

  TXmlPass pass(db, n, check, code);
  bool going = true;
  // Cylinders come first, then single keys, group keys and locks. Cylinder elements create the
  // keys they name and the key-cylinder links that LockViaKey locks need. Once going is false,
  // every later loop stops at its first element.
  for (const TMerivanXmlNode* el : cylinders)
    if (!(going = going && step())) break;
    else if (pass.ImportXmlCylinder(el)) ++count.cylinders;
  // Numbers count from 1, separately among single keys and among group keys, for the refusal
  // message.
  for (size_t i = 0; i < singles.size(); ++i)
    if (!(going = going && step())) break;
    else if (pass.ImportXmlKey(singles[i], 1, n.e[12], i + 1))
      ++count.keys;
  for (size_t i = 0; i < groups.size(); ++i)
    if (!(going = going && step())) break;
    else if (pass.ImportXmlKey(groups[i], n.GroupKeyType(), n.e[11], i + 1))
      ++count.keys;
  for (const TMerivanXmlNode* el : locks)
    if (!(going = going && step())) break;
    else if (pass.ImportXmlLock(el)) ++count.locks;
  // A cancelled run rolls back whatever this pass wrote.
  if (!going) {
    run.Rollback();
    return false;
  }
  // A total below the pieces a key has out would leave its stock below 0: the file is
  // refused whole, in the check as in the import.
  std::string why;
  // The function gives a refused key's id, or 0, and fills why with its reason; WhereOf adds the
  // element that last brought that key pieces.
  if (const int32_t key = FindRefusedImportedKeyTotal(db, why)) {
    count.refusal = ImportKeyTotalMessage(pass.WhereOf(key), db.ReadName(key), why);
    run.Rollback();
    return false;
  }
  TImportImportantList journal;
  // Only the import pass writes. The journal is built from the ids this pass created before the
  // key totals, then the cylinder totals, are applied.
  if (!check) {
    JournalImportedTotals(db, pass.Created(), journal);
    ApplyImportedKeyTotals(db);
    ApplyImportedCylinderTotals(db);
  }
  // The journal file is written only after a successful save, when a folder is given and the
  // journal has entries.
  const TBulkResult result = run.Commit();
  if (result == TBulkResult::Saved && journalFolder && !journal.Empty())
    WriteImportJournal(ImportSummaryTable(journal), *journalFolder);
  // A check pass commits as Checked and an import pass as Saved; any other result is a failure.
  return result == TBulkResult::Saved || result == TBulkResult::Checked;
}

bool ImportXmlBytes(TMiniDB& db, const std::string& bytes, int32_t code,
                    const std::function<void(const std::string&)>& setStatus,
                    const TBulkProgress& progress, const std::string* journalFolder) {
  // setStatus may be empty; then no wait text is shown.
  auto status = [&](int number) {
    if (setStatus) setStatus(ImportXmlText(number));
  };
  // The declaration begins within the first 8 characters (a byte-order mark may stand
  // before it, in UTF-16 too).
  auto within8 = [&](const std::string& mark) {
    // Only the first 32 bytes are searched, and the match must start before byte 8. A 3-byte UTF-8
    // byte-order mark puts "<?xml" at 3, which is accepted. The two 10-byte patterns are "<?xml"
    // in UTF-16 of either byte order.
    const size_t at = std::string_view(bytes).substr(0, 32).find(mark);
    return at != std::string::npos && at < 8;
  };
  if (!within8("<?xml") && !within8(std::string("<\0?\0x\0m\0l\0", 10)) &&
      !within8(std::string("\0<\0?\0x\0m\0l", 10))) {
    ShowError(ImportXmlText(2));
    return false;
  }
  TMerivanXmlFile xml;
  // Text 2 covers both a missing declaration and a document that does not parse.
  if (!xml.XmlParseText(bytes)) {
    ShowError(ImportXmlText(2));
    return false;
  }
  const TMerivanXmlNode* doc = xml.XmlDocumentElement();
  // An unknown document element gets text 3 before any pass runs.
  if (GetXmlDialect(doc) == xdUnknown) {
    ShowError(ImportXmlText(3));
    return false;
  }
  status(1);
  TXmlImportCount count;
  // A refused file is not imported at all, whichever pass refused it.
  auto refused = [&] { return count.refusal + "\r\r" + ImportXmlText(4); };
  // The check pass reserves the store, walks every element and commits in check mode. If it fails
  // without a refusal, for example because the store is held or the run was cancelled, text 4 is
  // shown.
  if (!RunXmlImport(db, doc, true, code, count, progress)) {
    ShowError(count.refusal.empty() ? ImportXmlText(4) : refused());
    return false;
  }
  // The check's counts decide: if no element was taken, there is nothing to import. This is told
  // as information and returned as not run.
  if (count.Total() == 0) {
    ShowInfo(ImportXmlText(7));
    return false;
  }
  status(5);
  // count is cleared again inside this call. A refusal here is shown with its message; any other
  // failure shows text 6.
  if (!RunXmlImport(db, doc, false, code, count, progress, journalFolder)) {
    ShowError(count.refusal.empty() ? ImportXmlText(6) : refused());
    return false;
  }
  // Names are refreshed once the import has committed, before the closing note.
  db.RefreshAllNames();
  ShowImportDoneNote();
  return true;
}

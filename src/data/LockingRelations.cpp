/*
 * Answers relation queries over a store (which doors a key opens, which keys open a door, which
 * groups lie above a group, which record has a name) from a cache kept per store. Each public
 * query takes that cache through WITH_CACHE. CacheFor reuses it while the store's change counter
 * and the vocabulary's names generation stay the same, and builds a new one otherwise. The cache
 * parses records only when first asked and builds each index (master keys, parent groups, doors by
 * system, names) on its first use. Walks over links mark IDs in TIdSet so that an ID is added once
 * per result and loops of group links end. EnsureSystemItem and the RemoveRedundant functions also
 * change the store.
 */
#include "data/LockingRelations.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>

#include "basic/BasicsUnit.h"
#include "basic/Cp1252.h"
#include "basic/SLUnit.h"
#include "basic/UserInteraction.h"
#include "basic/ValueString.h"
#include "data/ItemList.h"
#include "data/MiniDBUnit.h"
#include "data/StoreWriteUnit.h"

namespace {

// Case is ignored for ASCII letters only: subtracting 32 turns 'a'..'z' into 'A'..'Z', and every
// other byte must match exactly, so "Nr" equals "NR" and "ks" equals "KS".
bool SameAsciiKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The IDs of a link list ("3;17;5"): items that are not numbers above 0 are skipped.
void ParseLinkList(std::string_view text, std::vector<int32_t>& ids) {
  // Appends to `ids` without clearing it. Empty items are skipped and a trailing ";" ends the
  // loop, so "3;;-2;17;" gives 3 and 17.
  size_t start = 0;
  while (start < text.size()) {
    size_t semi = text.find(';', start);
    if (semi == std::string_view::npos) semi = text.size();
    int32_t id = 0;
    if (semi > start && TryStrToInt(std::string(text.substr(start, semi - start)), id) && id > 0)
      ids.push_back(id);
    start = semi + 1;
  }
}

// What the queries read of one record, parsed once.
struct TRec {
  TKeySystemCode ks = 0;  // "ks" when at least 1
  // Set by Parse: true only when the "kt" text is exactly "5" and ks is above 0.
  bool generalMaster = false;
  int32_t keyType = 0;    // "kt" as a number, 0 when none
  std::string name;       // "n"
  std::string number;     // "Nr"
  std::string length;     // "len"
  std::vector<std::pair<int, std::vector<int32_t>>> links;  // kind -> IDs, stored order

  // A linear search over the kinds in stored order. A kind the record lacks returns a shared empty
  // list, so callers can loop over the result without checking first.
  const std::vector<int32_t>& Links(int kind) const {
    static const std::vector<int32_t> kNone;
    for (const auto& l : links)
      if (l.first == kind) return l.second;
    return kNone;
  }
};

// A set of IDs for one query: a byte per ID of the store.
class TIdSet {
 public:
  // Sized from IdSpace, so every ID up to LastID fits without growing.
  explicit TIdSet(size_t size) : marks_(size, 0) {}
  // True when the ID was not in the set yet (it is now).
  bool Insert(int32_t id) {
    // IDs below 1 are never inserted, so AddValid never lists them.
    if (id < 1) return false;
    if (static_cast<size_t>(id) >= marks_.size()) marks_.resize(static_cast<size_t>(id) + 1, 0);
    if (marks_[static_cast<size_t>(id)]) return false;
    marks_[static_cast<size_t>(id)] = 1;
    return true;
  }
  // An ID beyond the current size counts as absent, and the set does not grow for it.
  bool Contains(int32_t id) const {
    return id > 0 && static_cast<size_t>(id) < marks_.size() && marks_[static_cast<size_t>(id)];
  }

 private:
  std::vector<uint8_t> marks_;
};

// What identifies one state of a store's lines and names: the store's change counter
// (unique over every store of the process) and the generation of the vocabulary's names,
// which the display names are made of.
struct TStoreSignature {
  uint64_t changeCount = 0;
  uint64_t namesGeneration = 0;
  bool operator==(const TStoreSignature&) const = default;
};

// Both values are read at the time of the call. A change to either one makes CacheFor build a new
// cache for the store.
TStoreSignature SignatureOf(const TMiniDB& db) {
  TStoreSignature s;
  s.changeCount = db.ChangeCount();
  s.namesGeneration = Vocabulary().namesGeneration;
  return s;
}

// Holds a reference to its store, so it must not outlive it: CacheFor drops the caches of stores
// missing from TMiniDB::Instances before it adds one. Because the change counter is unique over
// all stores, a new store that reuses a freed address cannot match an old cache's signature.
class TRelCache {
 public:
  TRelCache(const TMiniDB& db, const TStoreSignature& signature) : db_(db), signature_(signature) {}

  const TMiniDB& Db() { return db_; }
  const TStoreSignature& Signature() const { return signature_; }
  // LastID is clamped at 0, plus one, so tables can be indexed by ID directly: LastID 40 gives 41
  // slots, and slot 0 stays unused.
  size_t IdSpace() const { return static_cast<size_t>(std::max<int32_t>(db_.LastID, 0)) + 1; }

  bool Is(int32_t id, int cls) const { return db_.IsValid(id) && db_.GetClass(id) == cls; }

  // An ID without a record gives a shared empty TRec (ks 0, no links). Each TRec lives on the heap
  // behind a unique_ptr, so references returned earlier stay valid when recs_ grows.
  const TRec& Rec(int32_t id) {
    static const TRec kEmpty;
    if (id < 1 || !db_.HasRecord(id)) return kEmpty;
    // Grows straight to the whole ID space, so later IDs do not resize the table again.
    if (recs_.size() <= static_cast<size_t>(id))
      recs_.resize(std::max(IdSpace(), static_cast<size_t>(id) + 1));
    auto& slot = recs_[static_cast<size_t>(id)];
    if (!slot) slot = Parse(id);
    return *slot;
  }

  const std::vector<int32_t>& Links(int32_t id, int kind) { return Rec(id).Links(kind); }

  // Classes outside 0..255 give an empty list. The valid-only list and the full list are cached
  // separately, each copied out of the store's TItemList on first use.
  const std::vector<int32_t>& ClassList(int cls, bool validOnly) {
    static const std::vector<int32_t> kNone;
    if (cls < 0 || cls > 255) return kNone;
    auto& slot = validOnly ? classValid_[cls] : classAll_[cls];
    if (!slot) {
      TItemList list;
      if (validOnly) db_.ListClassValid(cls, list);
      else db_.ListClass(cls, list);
      slot = std::make_unique<std::vector<int32_t>>(list.Items(), list.Items() + list.Count());
    }
    return *slot;
  }

  // Valid general master keys by code, ascending IDs.
  const std::vector<int32_t>& MasterKeys(TKeySystemCode code) {
    static const std::vector<int32_t> kNone;
    // Built once over the valid keys, in ClassList order. Only records whose parse marked them as
    // general master are filed, under their ks.
    if (!masterKeysBuilt_) {
      for (int32_t key : ClassList(icKey, true)) {
        const TRec& r = Rec(key);
        if (r.generalMaster) masterKeys_[r.ks].push_back(key);
      }
      masterKeysBuilt_ = true;
    }
    auto it = masterKeys_.find(code);
    return it == masterKeys_.end() ? kNone : it->second;
  }

  // The valid groups whose group links hold the group.
  const std::vector<int32_t>& Parents(int32_t group) {
    static const std::vector<int32_t> kNone;
    if (!parentsBuilt_) {
      for (int32_t parent : ClassList(icGroup, true)) {
        for (int32_t child : Links(parent, icGroup)) {
          if (child != parent && Is(child, icGroup)) {
            auto& list = parents_[child];
            if (std::find(list.begin(), list.end(), parent) == list.end()) list.push_back(parent);
          }
        }
      }
      parentsBuilt_ = true;
    }
    auto it = parents_.find(group);
    return it == parents_.end() ? kNone : it->second;
  }

  // The door's own code and its first cylinder's code (0 = none; the second is 0 when it
  // equals the first).
  std::pair<TKeySystemCode, TKeySystemCode> DoorCodes(int32_t door) {
    TKeySystemCode own = Rec(door).ks;
    TKeySystemCode cyl = 0;
    for (int32_t c : Links(door, icCylinder)) {
      if (db_.GetClass(c) == icCylinder) {
        cyl = Rec(c).ks;
        break;
      }
    }
    if (cyl == own) cyl = 0;
    return {own, cyl};
  }

  // Each valid door is filed under its own code and also under its first cylinder's code. Because
  // DoorCodes zeroes an equal second code, a door is never filed twice under one code. Code 0 is
  // never filed.
  const std::vector<int32_t>& DoorsOfSystem(TKeySystemCode code) {
    static const std::vector<int32_t> kNone;
    if (!doorsBySystemBuilt_) {
      for (int32_t door : ClassList(icDoor, true)) {
        auto codes = DoorCodes(door);
        if (codes.first > 0) doorsBySystem_[codes.first].push_back(door);
        if (codes.second > 0) doorsBySystem_[codes.second].push_back(door);
      }
      doorsBySystemBuilt_ = true;
    }
    auto it = doorsBySystem_.find(code);
    return it == doorsBySystem_.end() ? kNone : it->second;
  }

  // Normalised names of the valid records of a class -> IDs ascending. Mode 0: the display
  // name before a TAB; 1: "n" with the code; 2: the store's name list with the code.
  const std::vector<int32_t>& ByName(int mode, int cls, TKeySystemCode code,
                                     const std::string& normalised);

 private:
  std::unique_ptr<TRec> Parse(int32_t id);

  const TMiniDB& db_;
  TStoreSignature signature_;
  std::vector<std::unique_ptr<TRec>> recs_;
  std::array<std::unique_ptr<std::vector<int32_t>>, 256> classValid_;
  std::array<std::unique_ptr<std::vector<int32_t>>, 256> classAll_;
  bool masterKeysBuilt_ = false;
  std::unordered_map<TKeySystemCode, std::vector<int32_t>> masterKeys_;
  bool parentsBuilt_ = false;
  std::unordered_map<int32_t, std::vector<int32_t>> parents_;
  bool doorsBySystemBuilt_ = false;
  std::unordered_map<TKeySystemCode, std::vector<int32_t>> doorsBySystem_;
  std::map<std::pair<int, int>, std::unordered_map<std::string, std::vector<int32_t>>> names_;
  std::vector<std::string> scratch_;
};

// Only the first item of each field counts, link lists included. Items without "=" are ignored.
// The values of ks, kt, n, Nr and len pass through UnscrambleStr before use.
std::unique_ptr<TRec> TRelCache::Parse(int32_t id) {
  auto rec = std::make_unique<TRec>();
  // Read the record as stored, or the record being edited with its unsaved fields; never
  // through SelectRecord, which would store and save the record being edited.
  scratch_.clear();
  if (id == db_.CurrentID) {
    for (int i = 0; i < db_.Current.Count(); ++i) scratch_.push_back(db_.Current.Get(i));
  } else {
    // Records other than the one being edited are read from their stored line, which IndexLine
    // finds by ID.
    ParseCommaText(db_.Lines[static_cast<size_t>(db_.IndexLine[static_cast<size_t>(id)])],
                   scratch_);
  }
  bool haveKs = false, haveKt = false, haveN = false, haveNr = false, haveLen = false;
  std::string keyType;
  for (const std::string& item : scratch_) {
    size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    std::string_view key(item.data(), eq);
    std::string_view value(item.data() + eq + 1, item.size() - eq - 1);
    int kind = 0;
    if (IsLinkField(key, kind)) {
      bool seen = false;
      for (const auto& l : rec->links) seen = seen || l.first == kind;
      if (seen) continue;  // the first list of a kind counts, as for the store
      rec->links.emplace_back(kind, std::vector<int32_t>());
      ParseLinkList(value, rec->links.back().second);
    } else if (!haveKs && SameAsciiKey(key, "ks")) {
      haveKs = true;
      rec->ks = StrToPosInt(UnscrambleStr(std::string(value)));
    } else if (!haveKt && SameAsciiKey(key, "kt")) {
      haveKt = true;
      keyType = UnscrambleStr(std::string(value));
    } else if (!haveN && SameAsciiKey(key, "n")) {
      haveN = true;
      rec->name = UnscrambleStr(std::string(value));
    } else if (!haveNr && SameAsciiKey(key, "Nr")) {
      haveNr = true;
      rec->number = UnscrambleStr(std::string(value));
    } else if (!haveLen && SameAsciiKey(key, "len")) {
      haveLen = true;
      rec->length = UnscrambleStr(std::string(value));
    }
  }
  rec->keyType = StrToIntZero(keyType);
  // The comparison is on the unscrambled text, so only "5" itself marks a general master key.
  rec->generalMaster = keyType == "5" && rec->ks > 0;
  return rec;
}

// The map for a pair of mode and class is built on the first call, over the valid records of that
// class. Modes 1 and 2 put the code and '\x01' before the name, so one name in two systems gives
// two entries. Records whose normalised name is empty are left out.
const std::vector<int32_t>& TRelCache::ByName(int mode, int cls, TKeySystemCode code,
                                              const std::string& normalised) {
  static const std::vector<int32_t> kNone;
  auto& map = names_[{mode, cls}];
  // An empty map means "not built yet", which is why the line below adds an entry when nothing was
  // found.
  if (map.empty()) {
    for (int32_t id : ClassList(cls, true)) {
      std::string name;
      TKeySystemCode ks = 0;
      if (mode == 0) {
        name = db_.GetDisplayName(id);
        size_t tab = name.find('\t');
        if (tab != std::string::npos) name.resize(tab);
      } else {
        ks = Rec(id).ks;
        name = mode == 1 ? Rec(id).name
                         : (static_cast<size_t>(id) < db_.Names.size() ? db_.Names[id] : "");
      }
      std::string n = NormalizeName(name);
      if (n.empty()) continue;
      map[mode == 0 ? n : std::to_string(ks) + '\x01' + n].push_back(id);
    }
    // The empty key marks the map as built, so a class without names is not scanned again. Callers
    // pass only non-empty names, so this entry never matches.
    if (map.empty()) map[std::string()];  // built, nothing found
  }
  auto it = map.find(mode == 0 ? normalised : std::to_string(code) + '\x01' + normalised);
  return it == map.end() ? kNone : it->second;
}

}  // namespace

// Maps each store's address to its cache.
class TRelationCaches::TImpl {
 public:
  std::unordered_map<const TMiniDB*, std::unique_ptr<TRelCache>> caches;
};

TRelationCaches::TRelationCaches() : impl_(std::make_unique<TImpl>()) {}
TRelationCaches::~TRelationCaches() = default;
// Every cache goes, and the next query for each store builds a new one.
void TRelationCaches::Clear() { impl_->caches.clear(); }
size_t TRelationCaches::Count() const { return impl_->caches.size(); }

namespace {

// The cache a query works on, kept while the store's lines and names stay the same.
TRelCache& CacheFor(const TMiniDB& db) {
  // A signature that differs from the cached one (the store changed, or names were renamed) leads
  // to the sweep below and a new cache. The old one is destroyed when the slot is overwritten.
  TStoreSignature signature = SignatureOf(db);
  auto& caches = RelationCaches().Impl().caches;
  auto it = caches.find(&db);
  if (it != caches.end() && it->second->Signature() == signature) return *it->second;
  // Forget the caches of stores that no longer exist before adding one.
  const auto& alive = TMiniDB::Instances();
  for (auto c = caches.begin(); c != caches.end();) {
    if (std::find(alive.begin(), alive.end(), c->first) == alive.end()) c = caches.erase(c);
    else ++c;
  }
  auto& slot = caches[&db];
  slot = std::make_unique<TRelCache>(db, signature);
  return *slot;
}

// Appends the valid records of the class among `ids` that are not in `seen` yet.
void AddValid(TRelCache& c, const std::vector<int32_t>& ids, int cls, TIdSet& seen,
              TItemList& out) {
  for (int32_t id : ids)
    if (c.Is(id, cls) && seen.Insert(id)) out.Add(id);
}

// Replaces the contents of `result`.
void Assign(TItemList& result, const std::vector<int32_t>& ids) {
  result.Clear();
  result.EnsureCapacity(static_cast<int32_t>(ids.size()));
  for (int32_t id : ids) result.Add(id);
}

// ----- the relations on one cache ------------------------------------------------------

// Cylinders of the groups from `start` downwards, each group visited once.
void GroupCylinders(TRelCache& c, int32_t start, TIdSet& visitedGroups, TIdSet& seenCyl,
                    TItemList* visitedOut, TItemList& cylinders) {
  std::vector<int32_t> stack{start};
  while (!stack.empty()) {
    int32_t group = stack.back();
    stack.pop_back();
    if (!c.Is(group, icGroup) || !visitedGroups.Insert(group)) continue;
    if (visitedOut) visitedOut->Add(group);
    AddValid(c, c.Links(group, icCylinder), icCylinder, seenCyl, cylinders);
    const auto& children = c.Links(group, icGroup);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
}

// Cylinders linked straight to the key come first, then those of its groups and their subgroups.
// One set for cylinders and one for groups cover all of the key's groups, so overlapping subtrees
// are walked once.
void KeyCylinders(TRelCache& c, int32_t key, bool withCylinders, bool withGroups,
                  TItemList& cylinders) {
  TIdSet seenCyl(c.IdSpace());
  if (withCylinders) AddValid(c, c.Links(key, icCylinder), icCylinder, seenCyl, cylinders);
  if (withGroups) {
    TIdSet visited(c.IdSpace());
    for (int32_t group : c.Links(key, icGroup))
      GroupCylinders(c, group, visited, seenCyl, nullptr, cylinders);
  }
}

// A key that is not a general master key, or a missing record, gives 0.
TKeySystemCode GhsCode(TRelCache& c, int32_t key) {
  const TRec& r = c.Rec(key);
  return r.generalMaster ? r.ks : 0;
}

// A general master key opens exactly the doors of its system, and its own links are ignored. Any
// other key opens the doors linked to it and the doors of every cylinder it reaches, directly or
// through groups.
void DoorsOfKey(TRelCache& c, int32_t key, TIdSet& seen, TItemList& doors) {
  TKeySystemCode code = GhsCode(c, key);
  if (code != 0) {
    AddValid(c, c.DoorsOfSystem(code), icDoor, seen, doors);
    return;
  }
  AddValid(c, c.Links(key, icDoor), icDoor, seen, doors);
  TItemList cylinders;
  KeyCylinders(c, key, true, true, cylinders);
  for (int32_t i = 0; i < cylinders.Count(); ++i)
    AddValid(c, c.Links(cylinders.Get(i), icDoor), icDoor, seen, doors);
}

// For a key bunch, the doors of each valid key in it, joined. Any other item is treated as a key.
void DoorsOpenedBy(TRelCache& c, int32_t item, TIdSet& seen, TItemList& doors) {
  if (c.Db().GetClass(item) == icKeyBunch) {
    for (int32_t key : c.Links(item, icKey))
      if (c.Is(key, icKey)) DoorsOfKey(c, key, seen, doors);
  } else {
    DoorsOfKey(c, item, seen, doors);
  }
}

// The group and every group above it.
void GroupTree(TRelCache& c, int32_t group, TIdSet& visited, std::vector<int32_t>& tree) {
  std::vector<int32_t> stack{group};
  while (!stack.empty()) {
    int32_t g = stack.back();
    stack.pop_back();
    if (!c.Is(g, icGroup) || !visited.Insert(g)) continue;
    tree.push_back(g);
    for (int32_t parent : c.Parents(g)) stack.push_back(parent);
  }
}

// Keys linked straight to the item, then the keys of every group it links and of all groups above
// those. The tree is gathered over all groups first, with one visited set, and keys are added
// afterwards.
void KeysOfItem(TRelCache& c, int32_t item, TIdSet& seen, TItemList& keys) {
  AddValid(c, c.Links(item, icKey), icKey, seen, keys);
  TIdSet visited(c.IdSpace());
  std::vector<int32_t> tree;
  for (int32_t group : c.Links(item, icGroup)) GroupTree(c, group, visited, tree);
  for (int32_t g : tree) AddValid(c, c.Links(g, icKey), icKey, seen, keys);
}

// The order is: keys from links (the door's own, then those of its cylinders and their groups),
// then general master keys by system, then bunches. With `withGeneralMaster`, master keys found
// through links are dropped and come back only when their code is the door's code or its first
// cylinder's code. Without it they stay in the list, and no keys are added by system.
void KeysOfDoor(TRelCache& c, int32_t door, bool withGeneralMaster, bool withBunches,
                TItemList& result) {
  result.Clear();
  TIdSet seen(c.IdSpace());
  TItemList keys;
  AddValid(c, c.Links(door, icKey), icKey, seen, keys);
  // Every cylinder of the door counts: a key for any of them opens it.
  for (int32_t cyl : c.Links(door, icCylinder))
    if (c.Is(cyl, icCylinder)) KeysOfItem(c, cyl, seen, keys);
  TIdSet listed(c.IdSpace());
  for (int32_t i = 0; i < keys.Count(); ++i) {
    int32_t key = keys.Get(i);
    // A general master key opens the doors of its system and nothing else, whatever it
    // is linked to.
    if (withGeneralMaster && GhsCode(c, key) != 0) continue;
    if (listed.Insert(key)) result.Add(key);
  }
  if (withGeneralMaster && c.Is(door, icDoor)) {
    auto codes = c.DoorCodes(door);
    for (TKeySystemCode code : {codes.first, codes.second}) {
      if (code == 0) continue;
      for (int32_t key : c.MasterKeys(code))
        if (listed.Insert(key)) result.Add(key);
    }
  }
  if (withBunches) {
    // The count is fixed first, so bunches added here are not searched for bunches themselves.
    // `listed` keeps each bunch to a single entry.
    int32_t count = result.Count();
    for (int32_t i = 0; i < count; ++i)
      AddValid(c, c.Links(result.Get(i), icKeyBunch), icKeyBunch, listed, result);
  }
}

// The cache of one public query.
class TCacheScope {
 public:
  explicit TCacheScope(const TMiniDB& db) : cache_(&CacheFor(db)) {}
  TRelCache& Cache() { return *cache_; }

 private:
  TRelCache* cache_;
};

// Declares `cacheScope` and `c` in the current block, so one block can use it only once.
#define WITH_CACHE(db)      \
  TCacheScope cacheScope(db); \
  TRelCache& c = cacheScope.Cache()

}  // namespace

// =======================================================================================
// Doors and keys

TKeySystemCode GeneralMasterKeySystem(const TMiniDB& db, int32_t key) {
  WITH_CACHE(db);
  return GhsCode(c, key);
}

// The first key in MasterKeys order, or 0 when the system has none.
int32_t FindGeneralMasterKey(const TMiniDB& db, TKeySystemCode code) {
  if (code == 0) return 0;
  WITH_CACHE(db);
  const auto& keys = c.MasterKeys(code);
  return keys.empty() ? 0 : keys.front();
}

void GetGeneralMasterKeys(const TMiniDB& db, TKeySystemCode code, TItemList& result) {
  result.Clear();
  if (code == 0) return;
  WITH_CACHE(db);
  Assign(result, c.MasterKeys(code));
}

// DoorsOfSystem never files doors under code 0, so that code returns early with an empty list.
void GetDoorsOfSystem(const TMiniDB& db, TKeySystemCode code, TItemList& result) {
  result.Clear();
  if (code == 0) return;
  WITH_CACHE(db);
  Assign(result, c.DoorsOfSystem(code));
}

void GetDoorsOfKey(const TMiniDB& db, int32_t key, TItemList& result) {
  result.Clear();
  WITH_CACHE(db);
  TIdSet seen(c.IdSpace());
  DoorsOfKey(c, key, seen, result);
}

void GetKeyGroupsAndCylinders(const TMiniDB& db, int32_t key, bool withCylinders, bool withGroups,
                              TItemList& result) {
  result.Clear();
  WITH_CACHE(db);
  KeyCylinders(c, key, withCylinders, withGroups, result);
}

// Adds to `visited` and `result` without clearing them. Both are loaded into the marks first, so
// over several calls groups already walked are not walked again and cylinders are not repeated.
// RemoveRedundantCylinderLinks relies on this when it covers several groups.
void CollectGroupCylinders(const TMiniDB& db, int32_t group, TItemList& visited, TItemList& result) {
  WITH_CACHE(db);
  TIdSet visitedSet(c.IdSpace());
  for (int32_t i = 0; i < visited.Count(); ++i) visitedSet.Insert(visited.Get(i));
  TIdSet seenCyl(c.IdSpace());
  for (int32_t i = 0; i < result.Count(); ++i) seenCyl.Insert(result.Get(i));
  GroupCylinders(c, group, visitedSet, seenCyl, &visited, result);
}

// Like DoorsOpenedBy for a bunch, but the class of `bunch` is not checked.
void GetDoorsOfKeyRing(const TMiniDB& db, int32_t bunch, TItemList& result) {
  result.Clear();
  WITH_CACHE(db);
  TIdSet seen(c.IdSpace());
  for (int32_t key : c.Links(bunch, icKey))
    if (c.Is(key, icKey)) DoorsOfKey(c, key, seen, result);
}

void GetDoorsOpenedBy(const TMiniDB& db, int32_t item, TItemList& result) {
  result.Clear();
  WITH_CACHE(db);
  TIdSet seen(c.IdSpace());
  DoorsOpenedBy(c, item, seen, result);
}

// Direct key links only, without the keys reached through groups (those come from GetKeysOfItem).
void GetKeysOf(const TMiniDB& db, int32_t item, TItemList& result) {
  result.Clear();
  WITH_CACHE(db);
  TIdSet seen(c.IdSpace());
  AddValid(c, c.Links(item, icKey), icKey, seen, result);
}

// Only groups linked straight to the item's own keys; groups below or above them are not followed.
void GetGroupsOfKeysOf(const TMiniDB& db, int32_t item, TItemList& result) {
  result.Clear();
  WITH_CACHE(db);
  TIdSet seen(c.IdSpace());
  for (int32_t key : c.Links(item, icKey))
    if (c.Is(key, icKey)) AddValid(c, c.Links(key, icGroup), icGroup, seen, result);
}

// Only cylinders linked straight to the item's keys; cylinders reached through groups are not
// included.
void GetCylindersOfKeysOf(const TMiniDB& db, int32_t item, TItemList& result) {
  result.Clear();
  WITH_CACHE(db);
  TIdSet seen(c.IdSpace());
  for (int32_t key : c.Links(item, icKey))
    if (c.Is(key, icKey)) AddValid(c, c.Links(key, icCylinder), icCylinder, seen, result);
}

// Direct parents only; CollectParentGroups goes on upwards.
void GetParentGroups(const TMiniDB& db, int32_t group, TItemList& result) {
  result.Clear();
  WITH_CACHE(db);
  Assign(result, c.Parents(group));
}

// Appends without clearing and leaves out the group itself. IndexOf keeps entries already in
// `result` from being added twice.
void CollectParentGroups(const TMiniDB& db, int32_t group, TItemList& result) {
  WITH_CACHE(db);
  TIdSet visited(c.IdSpace());
  std::vector<int32_t> tree;
  GroupTree(c, group, visited, tree);
  for (int32_t g : tree)
    if (g != group && result.IndexOf(g) < 0) result.Add(g);
}

// The keys of the group and of every group above it, in the order the tree was walked.
void GetKeysOfGroupTree(const TMiniDB& db, int32_t group, TItemList& result) {
  result.Clear();
  WITH_CACHE(db);
  TIdSet visited(c.IdSpace());
  std::vector<int32_t> tree;
  GroupTree(c, group, visited, tree);
  TIdSet seen(c.IdSpace());
  for (int32_t g : tree) AddValid(c, c.Links(g, icKey), icKey, seen, result);
}

// The bound is read again on each pass, so groups appended here are expanded too. Example: [1]
// with 1 linking 2, and 2 linking 3, becomes [1, 2, 3]. All entries already present are marked
// first, whatever their class.
void ExpandGroupLinks(const TMiniDB& db, TItemList& list) {
  WITH_CACHE(db);
  TIdSet seen(c.IdSpace());
  for (int32_t i = 0; i < list.Count(); ++i) seen.Insert(list.Get(i));
  for (int32_t i = 0; i < list.Count(); ++i)
    AddValid(c, c.Links(list.Get(i), icGroup), icGroup, seen, list);
}

void GetKeysOfItem(const TMiniDB& db, int32_t item, TItemList& result) {
  result.Clear();
  WITH_CACHE(db);
  TIdSet seen(c.IdSpace());
  KeysOfItem(c, item, seen, result);
}

void GetKeysOfDoor(const TMiniDB& db, int32_t door, bool withGeneralMaster, bool withBunches,
                   TItemList& result) {
  // Unlike its neighbours this does not clear `result` itself; KeysOfDoor clears it.
  WITH_CACHE(db);
  KeysOfDoor(c, door, withGeneralMaster, withBunches, result);
}

// Takes the keys with general master keys and bunches, then the valid persons linked to any of
// them, each once.
void GetHoldersOfDoorKeys(const TMiniDB& db, int32_t door, TItemList& result) {
  result.Clear();
  WITH_CACHE(db);
  TItemList keys;
  KeysOfDoor(c, door, true, true, keys);
  TIdSet seen(c.IdSpace());
  for (int32_t i = 0; i < keys.Count(); ++i)
    AddValid(c, c.Links(keys.Get(i), icPerson), icPerson, seen, result);
}

// Looks only at valid keys linked directly whose key type is below 2, and stops at the second.
// `count` is increased, not reset, so the caller must set it first. Example: links 8 (kt 0), 9 (kt
// 3), 12 (kt 1) return 8 and add 2 to `count`.
int32_t FindSingleKey(const TMiniDB& db, int32_t item, int& count) {
  WITH_CACHE(db);
  int32_t first = 0;
  int found = 0;
  for (int32_t key : c.Links(item, icKey)) {
    if (!c.Is(key, icKey) || c.Rec(key).keyType >= 2) continue;
    if (first == 0) first = key;
    ++count;
    if (++found >= 2) break;
  }
  return first;
}

std::vector<std::string> KeysOfItemList(const TMiniDB& db, int32_t item, bool withBunches,
                                        bool withSystem) {
  std::vector<int32_t> ids;
  {
    // The IDs are copied out, and the display names are fetched after this block ends.
    WITH_CACHE(db);
    TIdSet seen(c.IdSpace());
    TItemList list;
    AddValid(c, c.Links(item, icKey), icKey, seen, list);
    if (withBunches) AddValid(c, c.Links(item, icKeyBunch), icKeyBunch, seen, list);
    ids.assign(list.Items(), list.Items() + list.Count());
  }
  std::vector<std::string> names;
  for (int32_t id : ids) {
    std::string name = db.GetValidDisplayName(id);
    if (withSystem) name = DecorateWithBrackets(name, ItemKeySystemName(db, id), kBracketRound);
    names.push_back(name);
  }
  // A stable sort, so names that compare equal keep the order of the links.
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return AnsiCompareText(a, b) < 0;
  });
  return names;
}

// Names joined with ", "; empty when the item has no keys.
std::string KeysOfItemText(const TMiniDB& db, int32_t item, bool withBunches, bool withSystem) {
  std::string text;
  for (const std::string& name : KeysOfItemList(db, item, withBunches, withSystem)) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

// =======================================================================================
// Filters and lookups

namespace {

// Compares the parsed ks with `code`, so code 0 picks the records of that class without a positive
// ks.
void ItemsOfClassInSystem(const TMiniDB& db, int cls, TKeySystemCode code, bool validOnly,
                          TItemList& result) {
  result.Clear();
  if (cls < 0 || cls > 255) return;
  WITH_CACHE(db);
  for (int32_t id : c.ClassList(cls, validOnly))
    if (c.Rec(id).ks == code) result.Add(id);
}

// Follows the building's links of that class and drops repeated IDs. With `validOnly` false,
// invalid records of the class are kept.
void ItemsOfClassInBuilding(const TMiniDB& db, int cls, int32_t building, bool validOnly,
                            TItemList& result) {
  result.Clear();
  if (cls < 0 || cls > 255 || building < 1) return;
  WITH_CACHE(db);
  TIdSet seen(c.IdSpace());
  for (int32_t id : c.Links(building, cls)) {
    if (db.GetClass(id) != cls || (validOnly && !db.IsValid(id))) continue;
    if (seen.Insert(id)) result.Add(id);
  }
}

}  // namespace

void GetAllItemsOfClassInSystem(const TMiniDB& db, int cls, TKeySystemCode code, TItemList& result) {
  ItemsOfClassInSystem(db, cls, code, false, result);
}

void GetItemsOfClassInSystem(const TMiniDB& db, int cls, TKeySystemCode code, TItemList& result) {
  ItemsOfClassInSystem(db, cls, code, true, result);
}

void GetAllItemsOfClassInBuilding(const TMiniDB& db, int cls, int32_t building, TItemList& result) {
  ItemsOfClassInBuilding(db, cls, building, false, result);
}

void GetItemsOfClassInBuilding(const TMiniDB& db, int cls, int32_t building, TItemList& result) {
  ItemsOfClassInBuilding(db, cls, building, true, result);
}

// The first linked ID of building class, without a validity check; 0 when there is none.
int32_t GetBuildingOf(const TMiniDB& db, int32_t item) {
  WITH_CACHE(db);
  for (int32_t id : c.Links(item, icBuilding))
    if (db.GetClass(id) == icBuilding) return id;
  return 0;
}

// The first valid key-system record with that code, in ClassList order.
int32_t GetSystemItem(const TMiniDB& db, TKeySystemCode code) {
  if (code == 0) return 0;
  WITH_CACHE(db);
  for (int32_t id : c.ClassList(icKeySystem, true))
    if (c.Rec(id).ks == code) return id;
  return 0;
}

int32_t EnsureSystemItem(TMiniDB& db, TKeySystemCode code, const std::string& name) {
  // Code 0 or below, and ksAll, never get a record of their own.
  if (code <= 0 || code == ksAll) return 0;
  if (int32_t id = GetSystemItem(db, code)) return id;
  const std::string given = Trim(name);
  const std::string itemName = given.empty() ? KeySystemName(db, code) : given;
  TStoreWrite write(db, {});
  // A refused write is shown to the user and gives 0, and nothing is created.
  if (!write.Ok()) {
    UI().ShowMessage(TMsgKind::Error, WriteAccessRefusedText(&db));
    return 0;
  }
  // Another workstation may have made it meanwhile: the write has read the store again.
  if (int32_t id = GetSystemItem(db, code)) return id;
  int32_t id = db.NewRecord(icKeySystem);
  if (id == 0) return 0;
  db.SetField(id, fkName, itemName);
  db.SetKeySystem(id, code);
  // A failed commit gives 0 even though a record number was handed out.
  return write.Commit() ? id : 0;
}

// Key-system records themselves do not count as use. With a list, only its IDs are checked;
// without one, all records of the store from ListAll are checked.
bool IsKeySystemUsed(const TMiniDB& db, TKeySystemCode code, const TItemList* list) {
  if (code == 0) return false;
  WITH_CACHE(db);
  if (list) {
    for (int32_t i = 0; i < list->Count(); ++i) {
      int32_t id = list->Get(i);
      if (db.GetClass(id) != icKeySystem && c.Rec(id).ks == code) return true;
    }
    return false;
  }
  TItemList all;
  db.ListAll(all, false);
  for (int32_t i = 0; i < all.Count(); ++i) {
    int32_t id = all.Get(i);
    if (db.GetClass(id) != icKeySystem && c.Rec(id).ks == code) return true;
  }
  return false;
}

// A general master key gives one line naming its system. Any other key gives the sorted names of
// the doors it opens, with names that are equal ignoring case kept once. An empty result becomes
// "-", so FirstKeySystemOfKey can always take front().
std::vector<std::string> FillKeySystemsOfKey(const TMiniDB& db, int32_t key) {
  std::vector<std::string> out;
  TKeySystemCode code = GeneralMasterKeySystem(db, key);
  if (code != 0) {
    out.push_back(CoreText(19) + " " + KeySystemName(db, code));
    return out;
  }
  TItemList doors;
  GetDoorsOpenedBy(db, key, doors);
  for (int32_t i = 0; i < doors.Count(); ++i)
    out.push_back(NameWithContext(db, doors.Get(i), kBracketRound));
  std::sort(out.begin(), out.end(),
            [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
  out.erase(std::unique(out.begin(), out.end(),
                        [](const std::string& a, const std::string& b) {
                          return AnsiCompareText(a, b) == 0;
                        }),
            out.end());
  if (out.empty()) out.push_back("-");
  return out;
}

std::string FirstKeySystemOfKey(const TMiniDB& db, int32_t key) {
  return FillKeySystemsOfKey(db, key).front();
}

// The building of the first door, in GetDoorsOpenedBy order, that has one; "-" when no door does.
std::string BuildingNameOfKey(const TMiniDB& db, int32_t key) {
  TItemList doors;
  GetDoorsOpenedBy(db, key, doors);
  for (int32_t i = 0; i < doors.Count(); ++i) {
    int32_t building = GetBuildingOf(db, doors.Get(i));
    if (building != 0) return db.GetDisplayName(building);
  }
  return "-";
}

// The raw line field must equal `value` exactly; IDs without a record are skipped.
int32_t FindItemInListByField(const TMiniDB& db, const TItemList& list, const std::string& field,
                              const std::string& value) {
  for (int32_t i = 0; i < list.Count(); ++i) {
    int32_t id = list.Get(i);
    if (db.HasRecord(id) && db.ReadLineField(id, field) == value) return id;
  }
  return 0;
}

// =======================================================================================
// Name finders

std::string NormalizeName(const std::string& text) {
  // Trims, upper-cases and collapses runs of spaces into one. Example: "  ab   c " gives "AB C".
  // Tabs are kept as they are.
  std::string upper = AnsiUpperCase(Trim(text));
  std::string out;
  out.reserve(upper.size());
  for (char ch : upper) {
    if (ch == ' ' && !out.empty() && out.back() == ' ') continue;
    out += ch;
  }
  return out;
}

namespace {

// `skip` lets a caller leave out one record, for example the one being renamed; 0 when only that
// record matches.
int32_t FirstOtherThan(const std::vector<int32_t>& ids, int32_t skip) {
  for (int32_t id : ids)
    if (id != skip) return id;
  return 0;
}

}  // namespace

// Mode 0 compares display names and ignores the system code.
int32_t FindItemByName(const TMiniDB& db, int cls, const std::string& name, int32_t skip) {
  std::string n = NormalizeName(name);
  if (n.empty() || cls < 0 || cls > 255) return 0;
  WITH_CACHE(db);
  return FirstOtherThan(c.ByName(0, cls, 0, n), skip);
}

// Mode 1 compares the "n" field within the given system code.
int32_t FindItemByNameInSystem(const TMiniDB& db, int cls, const std::string& name,
                               TKeySystemCode code, int32_t skip) {
  std::string n = NormalizeName(name);
  if (n.empty() || cls < 0 || cls > 255) return 0;
  WITH_CACHE(db);
  return FirstOtherThan(c.ByName(1, cls, code, n), skip);
}

// Mode 2 compares the store's name list within the given system code.
int32_t FindListedItemByNameInSystem(const TMiniDB& db, int cls, const std::string& name,
                                     TKeySystemCode code, int32_t skip) {
  std::string n = NormalizeName(name);
  if (n.empty() || cls < 0 || cls > 255) return 0;
  WITH_CACHE(db);
  return FirstOtherThan(c.ByName(2, cls, code, n), skip);
}

// A linear search over the building's door links that compares the normalised "n" field; no cached
// index is used.
int32_t FindDoorByNameInBuilding(const TMiniDB& db, const std::string& name, int32_t building,
                                 int32_t skip) {
  std::string n = NormalizeName(name);
  if (n.empty() || building < 1) return 0;
  WITH_CACHE(db);
  for (int32_t door : c.Links(building, icDoor)) {
    if (door == skip || !c.Is(door, icDoor)) continue;
    if (NormalizeName(c.Rec(door).name) == n) return door;
  }
  return 0;
}

// Names the same in that system, in ascending ID order; the first whose trimmed length matches
// exactly wins.
int32_t FindCylinderByNameAndLength(const TMiniDB& db, TKeySystemCode code, const std::string& name,
                                    const std::string& length) {
  std::string n = NormalizeName(name);
  if (n.empty()) return 0;
  std::string len = Trim(length);
  WITH_CACHE(db);
  for (int32_t id : c.ByName(1, icCylinder, code, n))
    if (Trim(c.Rec(id).length) == len) return id;
  return 0;
}

int32_t FindPersonByNumber(const TMiniDB& db, const std::string& number, int32_t skip) {
  // Trimmed and upper-cased, but inner spaces are not collapsed as in NormalizeName.
  std::string wanted = AnsiUpperCase(Trim(number));
  if (wanted.empty()) return 0;
  WITH_CACHE(db);
  for (int32_t id : c.ClassList(icPerson, true))
    if (id != skip && AnsiUpperCase(Trim(c.Rec(id).number)) == wanted) return id;
  return 0;
}

int32_t FindBuildingByName(const TMiniDB& db, const std::string& name) {
  std::string wanted = AnsiUpperCase(Trim(name));
  if (wanted.empty()) return 0;
  WITH_CACHE(db);
  for (int32_t id : c.ClassList(icBuilding, true))
    if (AnsiUpperCase(Trim(c.Rec(id).name)) == wanted) return id;
  return 0;
}

// Removes the key's direct links to doors it already reaches through its cylinders, whether linked
// straight or through groups, and returns how many. Example: the key links door 30 and cylinder
// 12, and cylinder 12 links door 30, so the link between the key and 30 goes and 1 is returned.
// The reachable doors are gathered before any link is removed.
int RemoveRedundantDoorLinks(TMiniDB& db, int32_t key) {
  if (!db.HasRecord(key)) return 0;
  TItemList cylinders, reached, doors;
  GetKeyGroupsAndCylinders(db, key, true, true, cylinders);
  for (int32_t i = 0; i < cylinders.Count(); ++i) {
    db.GetLinks(cylinders.Get(i), icDoor, doors);
    reached.AddList(doors);
  }
  db.GetLinks(key, icDoor, doors);
  const int keyClass = db.GetClass(key);
  int removed = 0;
  for (int32_t i = 0; i < doors.Count(); ++i) {
    if (reached.IndexOf(doors.Get(i)) < 0) continue;
    db.RemoveLinkBoth(key, doors.Get(i), icDoor, keyClass);
    ++removed;
  }
  return removed;
}

// Removes the item's direct links to cylinders it already reaches through its groups and their
// subgroups, and returns how many. CollectGroupCylinders shares `visited` and `reached` across all
// the groups.
int RemoveRedundantCylinderLinks(TMiniDB& db, int32_t item) {
  if (!db.HasRecord(item)) return 0;
  TItemList groups, visited, reached, cylinders;
  db.GetLinks(item, icGroup, groups);
  for (int32_t i = 0; i < groups.Count(); ++i)
    CollectGroupCylinders(db, groups.Get(i), visited, reached);
  db.GetLinks(item, icCylinder, cylinders);
  const int itemClass = db.GetClass(item);
  int removed = 0;
  for (int32_t i = 0; i < cylinders.Count(); ++i) {
    if (reached.IndexOf(cylinders.Get(i)) < 0) continue;
    db.RemoveLinkBoth(item, cylinders.Get(i), icCylinder, itemClass);
    ++removed;
  }
  return removed;
}

// ---------------------------------------------------------------------------------------

void DropRelationCaches() { RelationCaches().Clear(); }

/*
 * Checks the booking of key transfers with two stations, A and B, sharing one temporary data
 * folder. The fixture store holds a key, a person, a key bunch, two cabinets and a user, and each
 * station books through BookTransfer under its own history scope. A table-driven test checks the
 * counters, the holder line, the cabinet link numbers and the history line for each kind. Further
 * tests cover the record's state after booking, owner pairs, a random invariant run, every
 * refusal, negative stock, saving and its failures, bulk mode, cabinet counters and identifier
 * lists. Values on disk are read back through a fresh station, so a check sees what another
 * workstation would see.
 */
#include "data/TransferUnit.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "basic/BasicsUnit.h"
#include "basic/DateClock.h"
#include "basic/FileCtrl2.h"
#include "basic/Hex32Unit.h"
#include "basic/SLUnit.h"
#include "data/ClientSessionUnit.h"
#include "data/HistoryUnit.h"
#include "data/HolderUnit.h"
#include "data/ItemsLock.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBTestSupport.h"
#include "data/StoreWriteUnit.h"
#include "data/UnitTR100.h"
#include "data/UserRights.h"
#include "platform/PlatformFileAccess.h"
#include "platform/PlatformFiles.h"

namespace {

// A workstation that books: its store and its history on the shared folder.
struct TBookingStation : TStation {
  // Each station keeps its own history, bound to its own registry. Open points it at the shared
  // folder before the store is opened.
  THistory history{&registry};

  explicit TBookingStation(const std::string& key) : TStation(key) {}
  bool Open(const TTempDir& dir) {
    history.SetFolder(dir.Dir());
    return TStation::Open(dir);
  }
  // Installs this station's history for the duration of the call, so the history line of the
  // booking is written through it. Bookings of A and B therefore reach the same folder through
  // separate history objects.
  TTransferResult Book(TTransferRecord& record) {
    THistoryScope scope(history);
    return BookTransfer(*db, record);
  }
};

// The fixture's records, created in this order on an empty store.
constexpr int32_t kKey = 1;
constexpr int32_t kPerson = 2;
constexpr int32_t kBunch = 3;
constexpr int32_t kCab1 = 4;  // its link to the key carries "ct" 5 and "tl" 8
constexpr int32_t kCab2 = 5;  // linked without numbers
// The user who books: Rec names it as TransferUserId, and the history line shows it as the u2
// item.
constexpr int32_t kUser = 6;

constexpr TPackedDate kDay = (2024 << 16) | (3 << 8) | 4;  // 2024-03-04
// The user text each station's history writes as the "u" item of every line.
const char* const kUserText = "c=1;i=6;n=Chef";

std::vector<std::string> ReadLines(const std::string& file) {
  std::vector<std::string> lines;
  LoadTextFile(file, lines);
  return lines;
}

// Equal only if the key lists match in count and order and every listed field matches. It proves
// that a refused booking left the record untouched and that an assigned copy took every field.
bool SameRecord(const TTransferRecord& x, const TTransferRecord& y) {
  if (x.Keys.Count() != y.Keys.Count()) return false;
  for (int32_t i = 0; i < x.Keys.Count(); ++i)
    if (x.Keys.Get(i) != y.Keys.Get(i)) return false;
  return x.Kind == y.Kind && x.KeyId == y.KeyId && x.HoldingDate == y.HoldingDate &&
         x.HoldingReceiptNo == y.HoldingReceiptNo && x.TransferUserId == y.TransferUserId &&
         x.OldOwner == y.OldOwner && x.NewOwner == y.NewOwner && x.Date == y.Date &&
         x.TimeText == y.TimeText && x.Deadline == y.Deadline && x.Quantity == y.Quantity &&
         x.QuantityLimit == y.QuantityLimit && x.Sign == y.Sign && x.Remark == y.Remark &&
         x.ReceiptNo == y.ReceiptNo && x.Identifier == y.Identifier &&
         x.SignatureRef == y.SignatureRef && x.CabinetId == y.CabinetId &&
         x.ConfirmedStock == y.ConfirmedStock &&
         x.NegativeStockAllowed == y.NegativeStockAllowed;
}

struct Transfer : ::testing::Test {
  TUtcZone zone;
  // The clock is fixed at 2024-03-05 10:30:00, a day after kDay. A booking dated 0 can then be
  // told apart from one dated kDay, and the d2 and utc items of every history line are known in
  // advance.
  TFixedClock clock{EncodeDateTime(2024, 3, 5, 10, 30, 0)};
  TClockScope clockScope{clock};
  TTempDir dir;
  // Collects every message shown to the user, so a test can require none, or exactly one with a
  // given text.
  TScopedRecorder ui;
  // Two stations on the same folder: B stands for the other workstation whose bookings, locks and
  // reservation A must respect.
  TBookingStation a{"A"};
  TBookingStation b{"B"};

  // A creates the six records on the empty store, and the asserts require their IDs to match the
  // constants. The key gets stock and total 5 and links to both cabinets, but only the link to
  // cabinet 1 gets ct 5 and tl 8. B is opened only after A's commit, so it starts from the same
  // file.
  void SetUp() override {
    ASSERT_TRUE(a.Open(dir));
    ASSERT_EQ(a->NewNamedRecord(icKey, "Haupt 1", ""), kKey);
    ASSERT_EQ(a->NewNamedRecord(icPerson, "Anna", ""), kPerson);
    ASSERT_EQ(a->NewNamedRecord(icKeyBunch, "Bund", ""), kBunch);
    ASSERT_EQ(a->NewNamedRecord(icCabinet, "Schrank 1", ""), kCab1);
    ASSERT_EQ(a->NewNamedRecord(icCabinet, "Schrank 2", ""), kCab2);
    ASSERT_EQ(a->NewNamedRecord(icUser, "Chef", ""), kUser);
    a->SetField(kKey, fkStock, "5");
    a->SetField(kKey, fkTotal, "5");
    a->AddLinkBoth(kKey, kCab1, icCabinet, icKey);
    a->AddLinkBoth(kKey, kCab2, icCabinet, icKey);
    a->SetLinkValue(kKey, kCab1, fkCabinetStock, "5");
    a->SetLinkValue(kKey, kCab1, fkCabinetOwned, "8");
    ASSERT_TRUE(a->Commit());
    ASSERT_TRUE(b.Open(dir));
    a.history.SetUserText(kUserText);
    b.history.SetUserText(kUserText);
  }

  // Builds a pending record for the one key with the fixture date and user. QuantityLimit 999
  // keeps the limit out of the way. SetTransferOwners derives the old owner, the new owner and the
  // sign from the kind, holder and cabinet, using A's store.
  TTransferRecord Rec(TTransferKind kind, int32_t holder, int32_t cabinet, int32_t quantity) {
    TTransferRecord r;
    r.Kind = kind;
    r.KeyId = kKey;
    r.Keys.Add(kKey);
    r.Quantity = quantity;
    r.QuantityLimit = 999;
    r.Date = kDay;
    r.TransferUserId = kUser;
    r.CabinetId = cabinet;
    SetTransferOwners(*a.db, r, holder, cabinet);
    return r;
  }
  // A record that books out a holding. The holding is found by its first date, which equals kDay
  // for every holding these tests book, and by its receipt number.
  TTransferRecord ReturnOf(TTransferKind kind, int32_t holder, int32_t cabinet,
                           int32_t quantity, const std::string& receiptNo = "") {
    TTransferRecord r = Rec(kind, holder, cabinet, quantity);
    r.HoldingDate = "2024-03-04";
    r.HoldingReceiptNo = receiptNo;
    return r;
  }

  std::string HistoryFile() const { return dir.File("Log2024.alg"); }
  std::vector<std::string> HistoryLines() const { return ReadLines(HistoryFile()); }
  // The raw store file, compared byte for byte to prove that a refusal wrote nothing.
  std::string StoreBytes() const { return ReadAllBytes(dir.File("Data.ada")); }
  // What another workstation reads from the file now.
  std::string OnDisk(int32_t id, const std::string& field) {
    // A new station reads the file, so the value shows what was saved, not A's view in memory.
    TStation reader("R");
    EXPECT_TRUE(reader.Open(dir));
    return reader->GetField(id, field);
  }
  // Zero when the key's total equals its stock plus the pieces booked to holders. Example: after
  // issuing 2 of 5, the total 5 equals stock 3 plus 2 booked.
  int32_t Invariant(TMiniDB& db, int32_t key) {
    return StrToIntZero(db.GetField(key, fkTotal)) -
           (StrToIntZero(db.GetField(key, fkStock)) + BookedCount(db, key));
  }
};

// ---------------------------------------------------------------------------------------
// One table over the kinds: counters, holder lines, cabinet counters, the history line.

struct TStep {
  TTransferKind kind;
  int32_t holder;
  int32_t cabinet;
  int32_t quantity;
  const char* receiptNo = "";  // of an issue, or of the holding booked out
};

// One case of the kind table: the bookings done first, the step under test, then the expected key
// stock (cnt), total, holders text (own), the cabinet link numbers and the items of the history
// line.
struct TKindCase {
  const char* name;
  std::vector<TStep> before;
  TStep step;
  const char* cnt;
  const char* total;
  const char* own;
  // Expected ct and tl on the link to cabinet 1, and ct on the link to cabinet 2. The test always
  // requires tl on cabinet 2 to stay empty.
  const char* ct1;
  const char* tl1;
  const char* ct2;
  // The history line: a, d, src and dest holder IDs (0 = no item), cnt, stock, emb, r.
  const char* a;
  const char* d;
  int32_t src;
  int32_t dest;
  // The expected stock item, written whole as it appears in the line.
  const char* stock;
  bool fullData;  // the step carries identifier "A-7", remark "Urlaub", time and deadline
};

// Traces. A delivery of 3 to cabinet 1 raises stock, total, ct and tl from 5, 5, 5, 8 to 8, 8, 8,
// 11; to cabinet 2, which has no numbers, it leaves every link value as it was. An issue of 2
// lowers stock to 3 but keeps total 5, since the person now holds 2. A defect of 1 keeps total 5,
// because the defective holder "G0" holds the piece, but lowers tl to 7.
const TKindCase kKindCases[] = {
    {"DeliveryToCabinetWithNumbers", {}, {tkDelivery, 0, kCab1, 3}, "8", "8", "", "8", "11",
     "", "a=Trans1", "d=2024-03-04", 0, 0, "stock=8 / 8", false},
    {"DeliveryToCabinetWithoutNumbers", {}, {tkDelivery, 0, kCab2, 3}, "8", "8", "", "5", "8",
     "", "a=Trans1", "d=2024-03-04", 0, 0, "stock=8 / 8", false},
    {"IssueToPersonWithAllData", {}, {tkIssue, kPerson, kCab1, 2, "0042"}, "3", "5",
     "E2=2|2024-03-04|2024-04-01|Urlaub|0042|A-7||09:15|4", "3", "8", "",
     "a=Trans2", "d=2024-03-04\xA0" "09:15", 0, kPerson, "stock=3 / 5", true},
    {"IssueToKeyBunchFromCabinetWithoutNumbers", {}, {tkIssue, kBunch, kCab2, 1}, "4", "5",
     "H3=1|2024-03-04|||||||5", "5", "8", "", "a=Trans2", "d=2024-03-04", 0, kBunch,
     "stock=4 / 5", false},
    {"ReturnOfTheWholeHolding", {{tkIssue, kPerson, kCab1, 2, "0042"}},
     {tkReturn, kPerson, kCab1, 2, "0042"}, "5", "5", "", "5", "8", "", "a=Trans3",
     "d=2024-03-04", kPerson, 0, "stock=5 / 5", false},
    {"PartialReturnKeepsTheHolding", {{tkIssue, kPerson, kCab1, 3, "0042"}},
     {tkReturn, kPerson, kCab1, 1, "0042"}, "3", "5", "E2=2|2024-03-04|||0042||||4", "3", "8",
     "", "a=Trans3", "d=2024-03-04", kPerson, 0, "stock=3 / 5", false},
    {"Defect", {}, {tkDefect, 0, kCab1, 1}, "4", "5", "G0=1|2024-03-04|||||||4", "4", "7", "",
     "a=Trans4", "d=2024-03-04", 0, 0, "stock=4 / 5", false},
    {"Loss", {{tkIssue, kPerson, kCab1, 1}}, {tkLoss, kPerson, 0, 1}, "4", "5",
     "F2=1|2024-03-04", "4", "8", "", "a=Trans5", "d=2024-03-04", kPerson, 0, "stock=4 / 5",
     false},
    {"Find", {{tkIssue, kPerson, kCab1, 1}, {tkLoss, kPerson, 0, 1}},
     {tkFind, kPerson, kCab1, 1}, "5", "5", "", "5", "8", "", "a=Trans6", "d=2024-03-04", 0, 0,
     "stock=5 / 5", false},
};

// Makes gtest print the case name instead of the struct's bytes.
void PrintTo(const TKindCase& c, std::ostream* os) { *os << c.name; }

class TransferKinds : public Transfer, public ::testing::WithParamInterface<TKindCase> {};

TEST_P(TransferKinds, BooksCountersHolderLinesCabinetsAndTheHistoryLine) {
  const TKindCase& c = GetParam();
  // Issues, deliveries and defects need no holding. Returns, losses and finds book a holding out,
  // so they are built with ReturnOf and carry the step's receipt number as the holding's. Only an
  // issue gets that number as its own receipt.
  auto record = [this](const TStep& s, bool fullData) {
    TTransferRecord r = s.kind == tkIssue || s.kind == tkDelivery || s.kind == tkDefect
                            ? Rec(s.kind, s.holder, s.cabinet, s.quantity)
                            : ReturnOf(s.kind, s.holder, s.cabinet, s.quantity, s.receiptNo);
    if (s.kind == tkIssue) r.ReceiptNo = s.receiptNo;
    if (fullData) {
      r.Identifier = "A-7";
      r.Remark = "Urlaub";
      r.TimeText = "2024-03-04\xA0" "09:15";
      r.Deadline = (2024 << 16) | (4 << 8) | 1;
    }
    return r;
  };
  // The earlier bookings create the holding that the step books out, and each of them must
  // succeed.
  for (const TStep& s : c.before) {
    TTransferRecord r = record(s, false);
    ASSERT_EQ(a.Book(r), TTransferResult::Booked);
  }
  TTransferRecord r = record(c.step, c.fullData);
  ASSERT_EQ(a.Book(r), TTransferResult::Booked) << ui.AllText();
  // A successful booking shows nothing to the user.
  EXPECT_EQ(ui.messages.size(), 0u) << ui.AllText();

  // The key's counters are read from the file. The link values come from A's view, which the
  // booking updated.
  EXPECT_EQ(OnDisk(kKey, fkStock), c.cnt);
  EXPECT_EQ(OnDisk(kKey, fkTotal), c.total);
  EXPECT_EQ(OnDisk(kKey, fkHolders), c.own);
  EXPECT_EQ(a->GetLinkValue(kKey, kCab1, fkCabinetStock), c.ct1);
  EXPECT_EQ(a->GetLinkValue(kKey, kCab1, fkCabinetOwned), c.tl1);
  EXPECT_EQ(a->GetLinkValue(kKey, kCab2, fkCabinetStock), c.ct2);
  EXPECT_EQ(a->GetLinkValue(kKey, kCab2, fkCabinetOwned), "");
  EXPECT_EQ(Invariant(*a.db, kKey), 0);

  // The expected line, item by item, in the order the history writes them: kind, booking date
  // (with time when TimeText is given), the clock's now as d2, the key as o, the source and
  // destination holders, the booking user, the station's user text, quantity and stock. Identifier
  // and remark follow only with full data, and the clock's UTC time in hex comes last.
  std::vector<std::string> items{c.a, c.d, "d2=2024-03-05\xA0" "10:30:00",
                                 "o=" + HistoryObjectText(icKey, kKey, "Haupt 1")};
  auto objectOf = [](int32_t id) {
    return id == kPerson ? HistoryObjectText(icPerson, kPerson, "Anna")
                         : HistoryObjectText(icKeyBunch, kBunch, "Bund");
  };
  if (c.src) items.push_back("src=" + objectOf(c.src));
  if (c.dest) items.push_back("dest=" + objectOf(c.dest));
  items.push_back("u2=" + HistoryObjectText(icUser, kUser, "Chef"));
  items.push_back(std::string("u=") + kUserText);
  items.push_back("cnt=" + std::to_string(c.step.quantity));
  items.push_back(c.stock);
  if (c.fullData) {
    items.push_back("emb=A-7");
    items.push_back("r=Urlaub");
  }
  items.push_back("utc=" + DoubleToHex32(clock.NowUTC()));
  const std::vector<std::string> lines = HistoryLines();
  ASSERT_EQ(lines.size(), 2 + c.before.size());  // the 0x01 line, then one per booking
  // BuildCommaText must join the items exactly as the history did, so both their order and their
  // quoting count.
  EXPECT_EQ(lines.back(), BuildCommaText(items));
}

// Names each instance after its case, for example
// EachKind/TransferKinds.BooksCountersHolderLinesCabinetsAndTheHistoryLine/Defect.
INSTANTIATE_TEST_SUITE_P(EachKind, TransferKinds, ::testing::ValuesIn(kKindCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// States of the record.

TEST_F(Transfer, ABookingClearsTheRecordButItsKeyList) {
  TTransferRecord r = Rec(tkIssue, kPerson, kCab1, 1);
  // A second key ID shows that ExecuteTransfer keeps the whole key list while it clears the
  // single-key fields.
  r.Keys.Add(kKey + 100);
  // The confirmation is given so the test can see ConfirmedStock emptied by the booking.
  ConfirmNegativeStock(r, kKey, 5);
  ASSERT_TRUE(ExecuteTransfer(*a.db, r));
  EXPECT_FALSE(r.Pending());
  EXPECT_EQ(r.KeyId, 0);
  EXPECT_EQ(r.Quantity, 0);
  EXPECT_EQ(r.NewOwner, THolderRef());
  EXPECT_TRUE(r.ConfirmedStock.empty());
  ASSERT_EQ(r.Keys.Count(), 2);
  EXPECT_EQ(r.Keys.Get(1), kKey + 100);
}

TEST_F(Transfer, TheProgramsRecordIsBookedOnTheSessionsStoreAndCanBeReset) {
  // Starts from a fresh session, so the global record or lent store of another test cannot leak
  // in.
  ResetSession();
  // The argument-free ExecuteTransfer books TransferRec on the store lent here, with A's history
  // in scope.
  ClientSession().LendStore(a.db.get());
  THistoryScope scope(a.history);
  TransferRec() = Rec(tkIssue, kPerson, kCab1, 1);
  EXPECT_TRUE(ExecuteTransfer());
  EXPECT_FALSE(TransferRec().Pending());
  EXPECT_EQ(TransferRec().Keys.Count(), 1);
  // ResetTransferRec also empties the key list, which a booking leaves in place.
  ResetTransferRec();
  EXPECT_EQ(TransferRec().Keys.Count(), 0);
  ResetSession();
  // The issue of 1 booked through the session left stock 4 in A's store.
  EXPECT_EQ(a->GetField(kKey, fkStock), "4");
}

TEST_F(Transfer, AnAssignedCopyOwnsItsKeyList) {
  TTransferRecord source = Rec(tkIssue, kPerson, kCab1, 2);
  source.Keys.Add(7);
  TTransferRecord copy;
  copy.Keys.Add(99);
  // The copy's own key 99 is replaced, not kept: afterwards the copy holds exactly kKey and 7.
  AssignTransfer(source, copy);
  EXPECT_TRUE(SameRecord(source, copy));
  // Changing the source's list afterwards must not reach the copy, so the copy holds a list of its
  // own.
  source.Keys.Clear();
  source.Keys.Add(42);
  ASSERT_EQ(copy.Keys.Count(), 2);
  EXPECT_EQ(copy.Keys.Get(0), kKey);
  EXPECT_EQ(copy.Keys.Get(1), 7);
}

TEST_F(Transfer, OwnerPairsFollowTheKind) {
  struct TPair {
    TTransferKind kind;
    int32_t holder;
    THolderRef oldOwner, newOwner;
    int32_t sign;
  };
  // Each row gives a kind and holder in, and the expected old owner, new owner and sign out. A
  // delivery ignores the holder and comes from the supplier. A loss moves the person's pieces to a
  // lost holding still tied to that person, and a find brings them back to the cabinet. The sign
  // is +1 where pieces enter the cabinet and -1 where they leave.
  const TPair pairs[] = {
      {tkDelivery, kPerson, {okSupplier, 0}, {okCabinet, kCab1}, 1},
      {tkIssue, kPerson, {okCabinet, kCab1}, {okPerson, kPerson}, -1},
      {tkIssue, kBunch, {okCabinet, kCab1}, {okKeyBunch, kBunch}, -1},
      {tkReturn, kBunch, {okKeyBunch, kBunch}, {okCabinet, kCab1}, 1},
      {tkReturn, kPerson, {okPerson, kPerson}, {okCabinet, kCab1}, 1},
      {tkDefect, kPerson, {okCabinet, kCab1}, {okDefective, 0}, -1},
      {tkLoss, kPerson, {okPerson, kPerson}, {okLost, kPerson}, -1},
      {tkFind, kPerson, {okLost, kPerson}, {okCabinet, kCab1}, 1},
  };
  for (const TPair& p : pairs) {
    TTransferRecord r;
    r.Kind = p.kind;
    SetTransferOwners(*a.db, r, p.holder, kCab1);
    EXPECT_EQ(r.OldOwner, p.oldOwner) << int(p.kind);
    EXPECT_EQ(r.NewOwner, p.newOwner) << int(p.kind);
    EXPECT_EQ(r.Sign, p.sign) << int(p.kind);
    // Every pair that SetTransferOwners produces must also pass TransferOwnersFit.
    EXPECT_TRUE(TransferOwnersFit(r)) << int(p.kind);
  }
}

// ---------------------------------------------------------------------------------------
// The invariant total == cnt + BookedCount over random sequences of the six kinds.

TEST_F(Transfer, StockPlusBookedPiecesStayTheTotalOverRandomSequences) {
  // A fixed seed gives the same sequence on every run, so any failing step can be repeated.
  std::mt19937 random(20241210);
  auto pick = [&random](int n) { return static_cast<int>(random() % n); };
  const int32_t holders[] = {kPerson, kBunch};
  // Cabinet 0 names no cabinet, and cabinet 2 has no link numbers.
  const int32_t cabinets[] = {0, kCab1, kCab2};
  int booked = 0;
  for (int i = 0; i < 300; ++i) {
    const TTransferKind kind = static_cast<TTransferKind>(1 + pick(6));
    const int32_t quantity = 1 + pick(3);
    TTransferRecord r = Rec(kind, holders[pick(2)], cabinets[pick(3)], quantity);
    // A loss always belongs to the person and names no cabinet, as in OwnerPairsFollowTheKind.
    if (kind == tkLoss) SetTransferOwners(*a.db, r, kPerson, 0);
    if (kind == tkReturn || kind == tkLoss || kind == tkFind) {
      // Mostly a holding that exists; sometimes one that does not.
      const THolderEntries entries = LoadHolderRecs(*a.db, kKey, false);
      for (const THolderEntry& e : entries)
        if (e.Kind == r.OldOwner.kind && e.HolderId == r.OldOwner.id && pick(4) != 0) {
          r.HoldingDate = e.FirstDate;
          r.HoldingReceiptNo = e.ReceiptNo;
          r.Quantity = 1 + pick(StrToIntZero(e.Count) + 1);  // sometimes one too many
          break;
        }
    } else {
      // Each issue, delivery and defect gets a receipt number no other step uses.
      r.ReceiptNo = std::to_string(1000 + i);
    }
    // Half the steps confirm negative stock for the stock as it stands, so an issue beyond the
    // stock is sometimes allowed.
    if (pick(2) == 0) ConfirmNegativeStock(r, kKey, StrToIntZero(a->GetField(kKey, fkStock)));
    // A refused booking must leave the key's whole record text as it was.
    const std::string before = a->GetRecordText(kKey);
    const TTransferResult result = a.Book(r);
    if (result == TTransferResult::Booked) {
      ++booked;
    } else {
      EXPECT_EQ(a->GetRecordText(kKey), before) << "step " << i;
    }
    ASSERT_EQ(Invariant(*a.db, kKey), 0) << "step " << i << " kind " << int(kind);
    // No holding may be left with a count of zero or less.
    for (const THolderEntry& e : LoadHolderRecs(*a.db, kKey, false))
      ASSERT_GT(StrToIntZero(e.Count), 0) << "step " << i;
  }
  // More than half of the 300 steps must book, so the run does not consist mostly of refusals.
  EXPECT_GT(booked, 150);
  TStation reader("R");
  ASSERT_TRUE(reader.Open(dir));
  EXPECT_EQ(Invariant(*reader.db, kKey), 0);
  // One history line per booked step, plus the file's first line.
  EXPECT_EQ(HistoryLines().size(), static_cast<size_t>(booked) + 1);
}

// ---------------------------------------------------------------------------------------
// Refusals: nothing changes, no history, the record stays pending, the user is told.

struct TRefusalCheck {
  Transfer& t;
  // Snapshots of both files, taken at construction. One check can then serve several refusals in a
  // row, because a refused booking changes neither file.
  std::string store;
  std::string history;
  explicit TRefusalCheck(Transfer& test)
      : t(test), store(test.StoreBytes()), history(ReadAllBytes(test.HistoryFile())) {}
  // The record is taken by value and compared with its own copy after the call. A refusal must
  // leave every field, the key list included, as it was. Exactly one message must be shown, and it
  // must contain the given text.
  void Expect(TTransferResult expected, TTransferRecord r, const std::string& message) {
    const TTransferRecord before = r;
    t.ui.Clear();
    EXPECT_EQ(t.a.Book(r), expected);
    EXPECT_TRUE(SameRecord(r, before));
    EXPECT_EQ(t.StoreBytes(), store);
    EXPECT_EQ(ReadAllBytes(t.HistoryFile()), history);
    ASSERT_EQ(t.ui.messages.size(), 1u) << t.ui.AllText();
    EXPECT_NE(t.ui.messages[0].text.find(message), std::string::npos) << t.ui.AllText();
  }
};

TEST_F(Transfer, RefusedWithoutTheReservation) {
  int ticket = 0;
  // B holds the reservation, so A cannot get it. B gives it back after the check.
  ASSERT_TRUE(b->Reserve(ticket));
  TRefusalCheck(*this).Expect(TTransferResult::NoReservation, Rec(tkIssue, kPerson, kCab1, 1),
                              CoreText(27));
  b->Release(ticket);
}

TEST_F(Transfer, RefusedWhileAnotherStationLocksARecordAndNamesIt) {
  std::vector<std::string> ids{std::to_string(kPerson)};
  std::string blocking;
  // B locks the person record through its item lock. A's issue to that person must then be refused
  // with a message naming station B.
  ASSERT_TRUE(b->ItemsLock->SetDBAccess(dbaLock, ids, blocking));
  TRefusalCheck(*this).Expect(TTransferResult::Locked, Rec(tkIssue, kPerson, kCab1, 1),
                              MultiItemsDBTextFmt(5, "B"));
  EXPECT_EQ(a->ItemsLock->OwnEntry(), "");  // the key's lock was given back
}

// The refusal names the lock file: it is the file, not another station, that stands in
// the way.
TEST_F(Transfer, RefusedWhenTheLockFileCannotBeUsed) {
  ASSERT_TRUE(DeleteFileForce(dir.File("Data.wpi")));
  // A folder now stands where the lock file was, so the lock file cannot be used. The expected
  // message carries that path between carriage returns.
  ASSERT_EQ(PfMakeFolders(dir.File("Data.wpi")), 0);
  TRefusalCheck(*this).Expect(TTransferResult::Locked, Rec(tkIssue, kPerson, kCab1, 1),
                              MultiItemsDBText(4) + "\r" + dir.File("Data.wpi") + "\r");
}

TEST_F(Transfer, ADoubleReturnIsRefusedAndCountsNothingTwice) {
  TTransferRecord issue = Rec(tkIssue, kPerson, kCab1, 2);
  issue.ReceiptNo = "0042";
  ASSERT_EQ(a.Book(issue), TTransferResult::Booked);
  // B reads the file while the holding exists. A's return then leaves B's view stale.
  ASSERT_EQ(b->Load(), ldRead);  // B shows the holding too
  TTransferRecord atB = ReturnOf(tkReturn, kPerson, kCab1, 2, "0042");
  ASSERT_EQ(a.Book(atB), TTransferResult::Booked);  // returned at A first
  ASSERT_EQ(OnDisk(kKey, fkStock), "5");
  const std::string store = StoreBytes();
  const size_t lines = HistoryLines().size();
  ui.Clear();
  TTransferRecord again = ReturnOf(tkReturn, kPerson, kCab1, 2, "0042");
  // B's stale view still shows the holding, but the file no longer has it, so the booking is
  // refused and nothing is written.
  EXPECT_EQ(b.Book(again), TTransferResult::HoldingGone);
  EXPECT_TRUE(again.Pending());
  EXPECT_EQ(StoreBytes(), store);
  EXPECT_EQ(HistoryLines().size(), lines);
  // After the refusal, B's view matches the file: stock 5, no holders and ct 5. The check was made
  // against the current state, not the stale one.
  EXPECT_EQ(b->GetField(kKey, fkStock), "5");
  EXPECT_EQ(b->GetField(kKey, fkHolders), "");
  EXPECT_EQ(b->GetLinkValue(kKey, kCab1, fkCabinetStock), "5");
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("Haupt 1"), std::string::npos);
}

TEST_F(Transfer, AHoldingIsBookedOutOnlyByItsOwnReceiptOrDateAndOnlyWhatItHolds) {
  TTransferRecord first = Rec(tkIssue, kPerson, kCab1, 1);
  first.ReceiptNo = "0001";
  ASSERT_EQ(a.Book(first), TTransferResult::Booked);
  TTransferRecord second = Rec(tkIssue, kPerson, kCab1, 2);
  second.ReceiptNo = "0002";
  ASSERT_EQ(a.Book(second), TTransferResult::Booked);
  // From here on, the person holds 1 piece under receipt 0001 and 2 pieces under receipt 0002,
  // both dated kDay.
  TRefusalCheck check(*this);
  // Another receipt of the same person is not this holding.
  check.Expect(TTransferResult::HoldingGone, ReturnOf(tkReturn, kPerson, kCab1, 1, "0003"),
               "Haupt 1");
  TTransferRecord otherDay = ReturnOf(tkLoss, kPerson, 0, 1);
  otherDay.HoldingDate = "2024-02-01";
  check.Expect(TTransferResult::HoldingGone, otherDay, "Haupt 1");
  // The holding under receipt 0001 exists but holds only 1, so returning 2 is refused, and the
  // message includes the count held.
  check.Expect(TTransferResult::HoldingTooSmall, ReturnOf(tkReturn, kPerson, kCab1, 2, "0001"),
               "1 St\xFC" "ck");
  // The person has no lost holding, so a find has nothing to book out.
  check.Expect(TTransferResult::HoldingGone, ReturnOf(tkFind, kPerson, kCab1, 1), "Haupt 1");
}

TEST_F(Transfer, RefusedForADeletedKeyOrAVanishedHolder) {
  {
    // The record is built while the person still exists. B then deletes the person, and A's
    // booking finds the owner gone and names it.
    TTransferRecord r = Rec(tkIssue, kPerson, kCab1, 1);
    ASSERT_TRUE(b->MarkDeleted(kPerson));
    TRefusalCheck(*this).Expect(TTransferResult::OwnerGone, r, "Anna");
  }
  // Next the key itself is deleted at B, and even a delivery is refused with a message naming the
  // key.
  ASSERT_TRUE(b->MarkDeleted(kKey));
  TRefusalCheck(*this).Expect(TTransferResult::KeyGone, Rec(tkDelivery, 0, kCab1, 1),
                              "Haupt 1");
}

// While the user reads why a booking was refused, the other stations can work.
TEST_F(Transfer, RefusalsAreShownAfterTheReservationIsFree) {
  struct TProbe : TRecordingInteraction {
    TStation* other = nullptr;
    int freeAtMessage = 0;
    // Each shown message tries to take B's reservation. A success proves the reservation was free
    // while the user was being told.
    void ShowMessage(TMsgKind kind, const std::string& text) override {
      int ticket = 0;
      if (other->db->Reserve(ticket)) {
        ++freeAtMessage;
        other->db->Release(ticket);
      }
      TRecordingInteraction::ShowMessage(kind, text);
    }
  } probe;
  probe.other = &b;
  TUserInteractionScope scope(probe);
  std::vector<std::string> ids{std::to_string(kPerson)};
  std::string blocking;
  ASSERT_TRUE(b->ItemsLock->SetDBAccess(dbaLock, ids, blocking));
  TTransferRecord locked = Rec(tkIssue, kPerson, kCab1, 1);
  EXPECT_EQ(a.Book(locked), TTransferResult::Locked);
  TTransferRecord gone = ReturnOf(tkReturn, kBunch, kCab1, 1);
  EXPECT_EQ(a.Book(gone), TTransferResult::HoldingGone);
  EXPECT_EQ(probe.messages.size(), 2u);
  // Both refusals, the lock and the missing holding, were shown after A had given up the
  // reservation.
  EXPECT_EQ(probe.freeAtMessage, 2);
}

TEST_F(Transfer, RefusedForAQuantityBelowOneWhateverTheSign) {
  TTransferRecord r = Rec(tkIssue, kPerson, kCab1, 0);
  // Neither sign 0 nor a negative quantity may turn into a valid booking. The second message
  // quotes the quantity.
  r.Sign = 0;
  TRefusalCheck check(*this);
  check.Expect(TTransferResult::BadQuantity, r, TransferText(txBadQuantity).substr(0, 10));
  r.Quantity = -3;
  check.Expect(TTransferResult::BadQuantity, r, "-3");
}

TEST_F(Transfer, TheSignComesFromTheKind) {
  TTransferRecord r = Rec(tkIssue, kPerson, kCab1, 2);
  // The sign on the record is replaced by the kind's sign. Issues of 2 and 1 given with sign 0 and
  // +1 both take pieces out: 5 - 3 = 2 left, 3 booked.
  r.Sign = 0;
  ASSERT_EQ(a.Book(r), TTransferResult::Booked);
  r = Rec(tkIssue, kPerson, kCab1, 1);
  r.Sign = +1;
  ASSERT_EQ(a.Book(r), TTransferResult::Booked);
  EXPECT_EQ(OnDisk(kKey, fkStock), "2");
  EXPECT_EQ(BookedCount(*a.db, kKey), 3);
}

TEST_F(Transfer, KindsOutsideOneToSixAreInternalErrors) {
  TRefusalCheck check(*this);
  TTransferRecord r = Rec(tkIssue, kPerson, kCab1, 1);
  // Kinds 0 and 7 lie outside the six kinds. An owner pair that does not fit an issue is refused
  // as a separate error, and each refusal quotes its own argument.
  r.Kind = tkNone;
  check.Expect(TTransferResult::BadKind, r, CoreTextFmt(33, "2"));
  r.Kind = 7;
  check.Expect(TTransferResult::BadKind, r, CoreTextFmt(33, "3"));
  r = Rec(tkIssue, kPerson, kCab1, 1);
  r.NewOwner = {okSupplier, 0};
  check.Expect(TTransferResult::BadOwners, r, CoreTextFmt(33, "4"));
}

// ---------------------------------------------------------------------------------------
// Negative stock only when agreed to for the stock as it is.

TEST_F(Transfer, NegativeStockNeedsAnAgreementForTheStockAsItIsNow) {
  // Issuing 7 of 5 would leave -2, so without an agreement it is refused.
  TTransferRecord r = Rec(tkIssue, kPerson, kCab1, 7);
  TRefusalCheck(*this).Expect(TTransferResult::NegativeStock, r,
                              TransferText(txNegativeStock).substr(0, 20));
  ConfirmNegativeStock(r, kKey, 5);
  // Meanwhile another station issues one piece.
  TTransferRecord atB = Rec(tkIssue, kPerson, kCab1, 1);
  ASSERT_EQ(b.Book(atB), TTransferResult::Booked);
  // B's issue changed the stock to 4, so the agreement given for 5 no longer holds, and the
  // message states the current 4.
  TRefusalCheck(*this).Expect(TTransferResult::StockChanged, r, "jetzt 4");
  ConfirmNegativeStock(r, kKey, 4);  // asked again
  // With an agreement for 4, the issue of 7 leaves 4 - 7 = -3, and the invariant still holds.
  ASSERT_EQ(a.Book(r), TTransferResult::Booked);
  EXPECT_EQ(OnDisk(kKey, fkStock), "-3");
  EXPECT_EQ(Invariant(*a.db, kKey), 0);
  // Unattended runs settle it once.
  TTransferRecord defect = Rec(tkDefect, 0, kCab1, 1);
  // NegativeStockAllowed lets the defect pass without a confirmation, taking the stock to -4.
  defect.NegativeStockAllowed = true;
  EXPECT_EQ(a.Book(defect), TTransferResult::Booked);
  // Raising a negative stock needs nobody's agreement.
  TTransferRecord delivery = Rec(tkDelivery, 0, kCab1, 1);
  EXPECT_EQ(a.Book(delivery), TTransferResult::Booked);
  // The delivery of 1 brings -4 back to -3.
  EXPECT_EQ(OnDisk(kKey, fkStock), "-3");
}

// ---------------------------------------------------------------------------------------
// Saving.

TEST_F(Transfer, ADateOfZeroWithoutTimeBooksToday) {
  TTransferRecord r = Rec(tkIssue, kPerson, kCab1, 1);
  // With Date 0 and no TimeText, the booking takes the clock's day, 2024-03-05, for both the
  // holding and the history line's d item.
  r.Date = 0;
  ASSERT_EQ(a.Book(r), TTransferResult::Booked);
  EXPECT_EQ(OnDisk(kKey, fkHolders), "E2=1|2024-03-05|||||||4");
  TQStringList items;
  items.SetCommaText(HistoryLines().back());
  EXPECT_EQ(items.Value("d"), "2024-03-05");
}

// Counts the saves of a store: the change log is asked for its time once per save.
struct TSaveCounter : TRecordLogHook {
  int saves = 0;
  // Returns a fixed time. The other hooks do nothing, so only the number of saves is observed.
  double ChangeTime() override {
    ++saves;
    return 45000;
  }
  std::string CopyNeeded(double) override { return ""; }
  void CopyWritten(double) override {}
  void ChangeSaved(int32_t, const std::string&, double) override {}
};

TEST_F(Transfer, ABookingSavesOnceAndDoesNotRereadAnUnchangedFile) {
  TSaveCounter counter;
  // Hooked into A's store for this test only, and unhooked again before the counter goes out of
  // scope.
  a->TimebackLog = &counter;
  const int32_t loads = a->LoadCount;
  TTransferRecord loss = Rec(tkIssue, kPerson, kCab1, 1);
  ASSERT_EQ(a.Book(loss), TTransferResult::Booked);
  EXPECT_EQ(counter.saves, 1);  // key, person and cabinet counters in one save
  // No other station wrote the file, so the booking does not read it again.
  EXPECT_EQ(a->LoadCount, loads);
  loss = ReturnOf(tkLoss, kPerson, 0, 1);  // two holder bookings
  ASSERT_EQ(a.Book(loss), TTransferResult::Booked);
  EXPECT_EQ(counter.saves, 2);
  a->TimebackLog = nullptr;
}

TEST_F(Transfer, AFailedSaveBooksNothingAndTellsTheUser) {
  // Snapshot taken before the failing booking; the file must come through it byte for byte.
  const std::string store = StoreBytes();
  TTransferRecord r = Rec(tkIssue, kPerson, kCab1, 2);
  {
    // Only the store's replacement fails (its new text starts with the 0x01 line).
    TPfFaultScope fault([](TPfOp op, const std::string& path) {
      return op == TPfOp::Rename && ReadAllBytes(path).rfind("\x01", 0) == 0 ? EIO : 0;
    });
    // The fault is lifted at the end of this block, so later bookings save normally.
    EXPECT_EQ(a.Book(r), TTransferResult::SaveFailed);
  }
  // A failed save rolls back A's view as well as the file. The record stays pending, no history
  // file exists yet, stock and holders are as before, and A's lock is released.
  EXPECT_TRUE(r.Pending());
  EXPECT_EQ(StoreBytes(), store);
  EXPECT_LT(GetFileSize64(HistoryFile()), 0);
  EXPECT_EQ(a->GetField(kKey, fkStock), "5");
  EXPECT_EQ(a->GetField(kKey, fkHolders), "");
  EXPECT_EQ(a->ItemsLock->OwnEntry(), "");
  EXPECT_NE(ui.AllText().find(TransferText(txSaveFailed)), std::string::npos);
  // The next booking of another station is not undone by this station's next save.
  TTransferRecord atB = Rec(tkDelivery, 0, kCab1, 1);
  // B delivers 1 (stock 6, total 6), then A issues 2 (stock 4, total still 6). A's save must
  // therefore build on B's file, not on A's rolled-back state.
  ASSERT_EQ(b.Book(atB), TTransferResult::Booked);
  TTransferRecord atA = Rec(tkIssue, kPerson, kCab1, 2);
  ASSERT_EQ(a.Book(atA), TTransferResult::Booked);
  EXPECT_EQ(OnDisk(kKey, fkStock), "4");
  EXPECT_EQ(OnDisk(kKey, fkTotal), "6");
  // The refused booking left no line to be written later: the history holds the two.
  EXPECT_EQ(HistoryLines().size(), 3u);
  {
    TStoreWrite settle(*b.db, {});
    THistoryScope scope(b.history);
    // Settling pending history on B's store must find nothing left to write.
    EXPECT_TRUE(SettlePendingHistory(*b.db));
  }
  EXPECT_EQ(HistoryLines().size(), 3u);
}

// Once the new file has taken the old one's place the booking has happened, even when
// the folder cannot be synced afterwards: booked, with its history line, and the user is
// told only that the disk has not confirmed it.
TEST_F(Transfer, AFolderSyncFailingAfterTheRenameStillBooks) {
  TTransferRecord r = Rec(tkIssue, kPerson, kCab1, 2);
  {
    // Only the folder sync fails; the rename that replaces the store succeeds.
    TPfFaultScope fault([](TPfOp op, const std::string&) {
      return op == TPfOp::FsyncFolder ? EIO : 0;
    });
    EXPECT_EQ(a.Book(r), TTransferResult::Booked);
  }
  EXPECT_FALSE(r.Pending());
  // Both A's view and the file show 5 - 2 = 3.
  EXPECT_EQ(a->GetField(kKey, fkStock), "3");
  EXPECT_EQ(OnDisk(kKey, fkStock), "3");
  ASSERT_EQ(HistoryLines().size(), 2u);
  EXPECT_EQ(HistoryLines()[1].rfind("a=Trans2,", 0), 0u);
  const std::string said = ui.AllText();
  // The message is not the save-failed text but one that names the store file.
  EXPECT_EQ(said.find(TransferText(txSaveFailed)), std::string::npos);
  EXPECT_NE(said.find(MultiItemsDBText(10).substr(0, 30)), std::string::npos) << said;
  EXPECT_NE(said.find(dir.File("Data.ada")), std::string::npos) << said;
}

TEST_F(Transfer, AnEditLockOfThisStationSurvivesABooking) {
  // A takes an edit lock on the person before booking. The booking must release its own locks
  // without dropping this one.
  ASSERT_TRUE(a->LockItem(kPerson, true, 0));
  TTransferRecord r = Rec(tkIssue, kPerson, kCab1, 1);
  ASSERT_EQ(a.Book(r), TTransferResult::Booked);
  EXPECT_EQ(a->ItemsLock->OwnEntry(), std::to_string(kPerson));
}

TEST_F(Transfer, InBulkModeTheBookingNeitherRereadsNorSaves) {
  std::string blocking;
  // Bulk mode: A holds every lock, does not save on its own and buffers its history.
  ASSERT_TRUE(a->ItemsLock->LockAll(blocking));
  a->AutoSave = false;
  a.history.SetBuffered(true);
  const TFileStamp stamp = GetFileStamp(dir.File("Data.ada"));
  const int32_t loads = a->LoadCount;
  for (int i = 0; i < 3; ++i) {
    TTransferRecord r = Rec(tkIssue, kPerson, kCab1, 1);
    ASSERT_EQ(a.Book(r), TTransferResult::Booked);
  }
  // The three issues of 1 changed only A's view: the file is untouched and was not read again,
  // stock is 2 in memory and still 5 on disk.
  EXPECT_EQ(GetFileStamp(dir.File("Data.ada")), stamp);
  EXPECT_EQ(a->LoadCount, loads);
  EXPECT_EQ(a->GetField(kKey, fkStock), "2");
  EXPECT_EQ(OnDisk(kKey, fkStock), "5");
  // The bulk run saves once at its end.
  a->AutoSave = true;
  // One commit writes all three bookings. Flushing the history then writes their three lines after
  // the first line.
  ASSERT_TRUE(a->Commit());
  ASSERT_TRUE(a->ItemsLock->UnlockAll());
  a.history.SetBuffered(false);
  ASSERT_TRUE(a.history.Flush());
  EXPECT_EQ(OnDisk(kKey, fkStock), "2");
  EXPECT_EQ(HistoryLines().size(), 4u);
}

// ---------------------------------------------------------------------------------------
// Cabinet counters and identifiers.

TEST_F(Transfer, CabinetCountersChangeOnlyNumbersOnLinksToCabinets) {
  // Cabinet 2's count is set to a non-number to show that it is left untouched.
  a->SetLinkValue(kKey, kCab2, fkCabinetStock, "x");
  // On cabinet 1, ct becomes 5 - 2 = 3 and tl becomes 8 + 3 = 11.
  AddCabinetCount(*a.db, kKey, kCab1, -2);
  AddCabinetTotal(*a.db, kKey, kCab1, 3);
  AddCabinetCount(*a.db, kKey, kCab2, 1);   // not a number: left alone
  AddCabinetTotal(*a.db, kKey, kCab2, 1);   // no value: none created
  AddCabinetCount(*a.db, kKey, kPerson, 1); // no cabinet
  EXPECT_EQ(a->GetLinkValue(kKey, kCab1, fkCabinetStock), "3");
  EXPECT_EQ(a->GetLinkValue(kKey, kCab1, fkCabinetOwned), "11");
  EXPECT_EQ(a->GetLinkValue(kKey, kCab2, fkCabinetStock), "x");
  EXPECT_EQ(a->GetLinkValue(kKey, kCab2, fkCabinetOwned), "");
  EXPECT_EQ(a->GetLinkValue(kKey, kPerson, fkCabinetStock), "");
}

TEST_F(Transfer, ACabinetsCountGoesDownToZeroTheRestComesFromTheStockOutside) {
  // Schrank 1 holds `ct` of the key's 5 pieces ("tl" 8); the issue or defect names it.
  struct TCase {
    const char* ct;
    TTransferKind kind;
    int32_t quantity;
    const char* ctAfter;
    const char* tlAfter;
  };
  const TCase cases[] = {
      {"5", tkIssue, 3, "2", "8"},    // the cabinet holds enough
      {"1", tkIssue, 2, "0", "8"},    // one from the hook, one from outside
      {"0", tkIssue, 1, "0", "8"},    // the hook is empty: all from outside
      {"-1", tkIssue, 1, "-1", "8"},  // an older negative count is not lowered further
      {"1", tkDefect, 2, "0", "7"},   // only the piece from the hook leaves its total
      {"0", tkDefect, 1, "0", "8"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.ct) + (c.kind == tkIssue ? " issue " : " defect ") +
                 std::to_string(c.quantity));
    // Each case starts from the file as saved, then rewrites the key and cabinet 1 to the case's
    // starting values under a store write.
    a->Load();
    {
      TStoreWrite write(*a.db, {kKey, kCab1});
      ASSERT_TRUE(write.Ok());
      a->SetField(kKey, fkStock, "5");
      a->SetField(kKey, fkHolders, "");
      a->SetLinkValue(kKey, kCab1, fkCabinetStock, c.ct);
      a->SetLinkValue(kKey, kCab1, fkCabinetOwned, "8");
      ASSERT_TRUE(write.Commit());
    }
    TTransferRecord r = Rec(c.kind, c.kind == tkIssue ? kPerson : 0, kCab1, c.quantity);
    ASSERT_EQ(a.Book(r), TTransferResult::Booked) << ui.AllText();
    // The key's stock always falls by the full quantity, whatever the cabinet held.
    EXPECT_EQ(OnDisk(kKey, fkStock), std::to_string(5 - c.quantity)) << "the key's stock";
    TStation reader("R");
    ASSERT_TRUE(reader.Open(dir));
    EXPECT_EQ(reader->GetLinkValue(kKey, kCab1, fkCabinetStock), c.ctAfter);
    EXPECT_EQ(reader->GetLinkValue(kKey, kCab1, fkCabinetOwned), c.tlAfter);
  }
}

TEST_F(Transfer, IdentifiersAreListedOnceAndTakeExtraTextsWhenGiven) {
  struct TCase {
    const char* stored;
    const char* identifier;
    const char* extra;
    const char* expected;
  };
  // Each stored entry is an identifier, a separator byte, its extra text and a tab. A match is
  // found after trimming, with case counted, and a given extra text replaces the old one.
  const TCase cases[] = {
      {"", "A-7", "", "A-7\x0B\t"},
      {"A-7\x0B\t", "A-7", "", "A-7\x0B\t"},                  // listed: unchanged
      {" A-7 \x0Bold\tB\t", "A-7", "new", "A-7\x0Bnew\tB\t"},  // trimmed match rewritten
      {"B\t", "a-7", "", "B\ta-7\x0B\t"},                      // case counts
      {"B", "C", "x", "B\tC\x0Bx\t"},                         // an unended last entry
      {"B\t", "", "x", "B\t"},                                  // no identifier: nothing
  };
  for (const TCase& c : cases) {
    a->SetField(kKey, fkIssuedIdents, c.stored);
    AddEmbossNumbers(*a.db, kKey, c.identifier, c.extra);
    EXPECT_EQ(a->GetField(kKey, fkIssuedIdents), c.expected) << c.stored << "|" << c.identifier;
  }
  // Key ID 0 is passed to show that it changes nothing.
  AddEmbossNumbers(*a.db, 0, "A", "");  // key 0: nothing
}

TEST_F(Transfer, AnIssueAddsItsIdentifierToTheKeysList) {
  TTransferRecord r = Rec(tkIssue, kPerson, kCab1, 1);
  r.Identifier = "17";
  ASSERT_EQ(a.Book(r), TTransferResult::Booked);
  r = Rec(tkIssue, kBunch, kCab1, 1);
  r.Identifier = "17";
  ASSERT_EQ(a.Book(r), TTransferResult::Booked);
  // Issued twice, once to the person and once to the bunch, the identifier is listed only once.
  EXPECT_EQ(OnDisk(kKey, fkIssuedIdents), "17\x0B\t");
}

}  // namespace

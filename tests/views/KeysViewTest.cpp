// The keys view on two workstations sharing one data folder: station A works in the view
// (and books through its other views while a key is edited; the edit lock keeps station B
// out of that key), station B books other keys and holds records. What counts is what a
// third store reads from disk.
#include "views/FrameKeysUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "app/FramesTestSupport.h"
#include "app/LinkingFrameUnit.h"
#include "basic/widgets/BasicsGridUnit.h"
#include "basic/widgets/BasicsWinUnit.h"
#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/QtGlue.h"
#include "data/ClientSessionUnit.h"
#include "data/HolderUnit.h"
#include "data/StockUnit.h"
#include "data/StoreWriteUnit.h"
#include "data/TransferUnit.h"
#include "basic/DateClock.h"
#include "output/PdfTextSupport.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/PrintUnit.h"
#include "views/CabInFrameUnit.h"

#include <sys/stat.h>

namespace {

// A stand-in for the issue-and-return view: what the keys view hands it.
struct TTransferStandIn : IView {
  // Every request the keys view hands over, in order. StartTransfer accepts each one, so the keys
  // view goes on as if the transfer had started.
  std::vector<TTransferStartRequest> requests;
  bool StartTransfer(const TTransferStartRequest& request) override {
    requests.push_back(request);
    return true;
  }
};

// TKeysWorld opens stations A and B on one temporary folder and lends A's store to the client
// session, which is the store the view works on. History lines go to the folder through A's
// registry. The counts of cabinets, persons and doors come from the records made in the
// constructor. Each test builds its own world.
struct TKeysWorld {
  TTempDir dir;
  TStation a{"A"};
  TStation b{"B"};
  TEventRecorder ui;
  TUserInteractionScope uiScope{ui};
  THistory history{&a.registry};
  THistoryScope historyScope{history};
  std::unique_ptr<TFrameKeys> view;
  int32_t anna = 0, cab1 = 0, cab2 = 0, door = 0;

  // The global registries, session, vocabulary, transfer record and relation caches are reset both
  // here and in the destructor. This keeps state left by an earlier test out of this one.
  TKeysWorld() {
    ResetViewRegistry();
    ResetWinGlue();
    ResetSession();
    ResetVocabulary();
    ResetTransferRec();
    DropRelationCaches();
    EXPECT_TRUE(a.Open(dir));
    EXPECT_TRUE(b.Open(dir));
    InstallNameFuncs(*a.db);
    ClientSession().LendStore(a.db.get());
    Session().LoggedIn = true;
    // Every right level is set to rlYes, so no action is refused for rights unless a test lowers
    // one, as the print test does.
    Session().RightLevels.fill(rlYes);
    history.SetFolder(dir.Dir());
    anna = Record(icPerson, "Anna");
    cab1 = Record(icCabinet, "Schrank A");
    cab2 = Record(icCabinet, "Schrank B");
    door = Record(icDoor, "Eingang");
    // The view is built after the fixture records exist. Clearing the recorder drops any message
    // produced while they were made.
    view = std::make_unique<TFrameKeys>(nullptr);
    ui.Clear();
  }
  ~TKeysWorld() {
    view.reset();
    ResetViewRegistry();
    ResetWinGlue();
    ResetSession();
    ResetVocabulary();
    ResetTransferRec();
    DropRelationCaches();
  }

  // The record is committed on A at once, so B and a TDisk opened on the folder can read it. A
  // zero ID fails the expectation but is still returned.
  int32_t Record(int cls, const std::string& name) {
    const int32_t id = a->NewNamedRecord(cls, name, "");
    EXPECT_GT(id, 0);
    EXPECT_TRUE(a->Commit());
    return id;
  }
  // Total and stock are stored as decimal text. A system of 0 leaves fkKeySystem unset, which the
  // duplicate-name cases rely on. The second commit writes the fields added after Record's commit.
  int32_t Key(const std::string& name, int total, int stock, int system = 0) {
    const int32_t id = Record(icKey, name);
    a->SetField(id, fkTotal, std::to_string(total));
    a->SetField(id, fkStock, std::to_string(stock));
    if (system) a->SetField(id, fkKeySystem, std::to_string(system));
    EXPECT_TRUE(a->Commit());
    return id;
  }
  // The link is written on both records, each side with the other's class, so HasLink and
  // GetLinkText answer from either end.
  void Link(int32_t x, int32_t y) {
    a->AddLinkBoth(x, y, a->GetClass(y), a->GetClass(x));
    EXPECT_TRUE(a->Commit());
  }
  // A station books `n` pieces of the key to a holder, as an issue does (B by default).
  void BookOnB(int32_t key, THolderRef holder, int n, const std::string& receipt = "",
               int32_t cabinet = 0, TMiniDB* on = nullptr) {
    // The store is loaded first, so the booking works on what is on disk, including A's commits.
    // TStoreWrite takes the key and the holder record together. The stock is then lowered by n
    // beside the holder booking. For example, stock "2" booked with n = 1 becomes "1".
    TMiniDB& db = on ? *on : *b.db;
    db.Load();
    TStoreWrite write(db, {key, holder.id});
    ASSERT_TRUE(write.Ok());
    ASSERT_TRUE(
        BookHolderChange(db, key, false, holder, n, 0, 0, "", receipt, "", "", "", cabinet));
    db.SetField(key, fkStock, std::to_string(StrToIntZero(db.GetField(key, fkStock)) - n));
    ASSERT_TRUE(write.Commit());
  }
  // While A edits the key its lock keeps B out; the issue-and-return view of A books.
  void BookOnA(int32_t key, THolderRef holder, int n, const std::string& receipt = "") {
    // This is the same booking made on A's own store. The lock from A's edit would keep B out of
    // the key, so a booking during the edit has to come from A.
    BookOnB(key, holder, n, receipt, 0, a.db.get());
  }
  // B takes a ticket, locks the record and releases only the ticket. The item lock itself stays
  // until UnlockItem, so a save on A that needs this record is refused.
  void LockOnB(int32_t id) {
    int ticket = -1;
    ASSERT_TRUE(b->Reserve(ticket));
    ASSERT_TRUE(b->LockItem(id, false, ticket));
    b->Release(ticket);
  }
  // Pending lines are flushed first. The text is then the concatenation of every year's file that
  // exists; missing files are skipped, so the result is empty when nothing has been written.
  std::string HistoryText() {
    HistoryFlush();
    std::string all;
    for (int year : history.Years()) {
      const std::string name = history.FileNameOf(year);
      if (std::filesystem::exists(name)) all += ReadAllBytes(name);
    }
    return all;
  }
  // TDisk is a third station, C, opened fresh on the folder. It reads only what A or B committed,
  // never A's unsaved state.
  struct TDisk {
    TStation c{"C"};
    explicit TDisk(const TTempDir& dir) { EXPECT_TRUE(c.Open(dir)); }
    TMiniDB* operator->() { return c.db.get(); }
  };
  void TypeTotal(const std::string& total) { view->KeyTotalEd->setText(ToQString(total)); }
  // The view on the screen, for clicks and keys; showing the key when one is given.
  void ShowView(int32_t key = 0) {
    view->resize(1000, 700);
    view->show();
    if (key) view->ShowKey(key);
  }
  // Returns an empty string when no message has been recorded.
  std::string LastMessage() const { return ui.messages.empty() ? "" : ui.messages.back().text; }
  // Ticks a record in a link frame's check list.
  static void Tick(TLinkingFrame* frame, int32_t id) {
    const int row = frame->CheckModel->RowOfId(id);
    ASSERT_GE(row, 0);
    frame->CheckModel->SetChecked(row, true);
  }
};

// Returns the raw holders field, whose entries a test finds by text such as "E<id>=1".
std::string Holders(TMiniDB* db, int32_t key) { return db->GetField(key, fkHolders); }

// ---------------------------------------------------------------------------------------
// Saving the counts.

TEST(KeysViewStoreKey, CountsChangeByWhatTheUserChanged) {
  // Each act leaves the view editing. The saved flag is the expected result of KeySaveBtnClick,
  // and the check reads the outcome through a fresh TDisk.
  const struct {
    const char* what;
    std::function<void(TKeysWorld&)> act;  // leaves the view editing
    bool saved;
    std::function<void(TKeysWorld&, TKeysWorld::TDisk&)> check;
  } cases[] = {
      {"new key: 1 / 1",
       [](TKeysWorld& w) {
         // A new key starts with a total of "1", so saving it unchanged gives stock 1 and total 1.
         ASSERT_TRUE(w.view->NewKey(icKey, "", 0, 0));
         EXPECT_EQ(FromQString(w.view->KeyTotalEd->text()), "1");
         w.view->KeyNameEd->setText("K1");
       },
       true,
       [](TKeysWorld& w, TKeysWorld::TDisk& disk) {
         const int32_t k = disk->FindByName("K1", icKey, 0);
         ASSERT_NE(k, 0);
         EXPECT_EQ(disk->GetField(k, fkStock), "1");
         EXPECT_EQ(disk->GetField(k, fkTotal), "1");
         const std::string h = w.HistoryText();
         EXPECT_NE(h.find("a=New"), std::string::npos) << h;
         EXPECT_NE(h.find("1 / 1"), std::string::npos) << h;
         EXPECT_EQ(h.find("a=Total"), std::string::npos) << "only for stored records";
       }},
      {"total 3 -> 5 with 2 available: 4 / 5, logged +2",
       [](TKeysWorld& w) {
         // Total 3 with stock 2, raised to 5: the stock changes by the difference, 2 + (5 − 3) =
         // 4, and the history records cnt=+2.
         const int32_t k = w.Key("K2", 3, 2);
         w.view->ShowKey(k);
         ASSERT_TRUE(w.view->StartEditKey(false));
         w.TypeTotal("5");
       },
       true,
       [](TKeysWorld& w, TKeysWorld::TDisk& disk) {
         const int32_t k = disk->FindByName("K2", icKey, 0);
         EXPECT_EQ(disk->GetField(k, fkStock), "4");
         EXPECT_EQ(disk->GetField(k, fkTotal), "5");
         const std::string h = w.HistoryText();
         EXPECT_NE(h.find("a=Total"), std::string::npos) << h;
         EXPECT_NE(h.find("cnt=+2"), std::string::npos) << h;
         EXPECT_NE(h.find("4 / 5"), std::string::npos) << h;
       }},
      {"an issue booked during the edit survives",
       [](TKeysWorld& w) {
         // Stock 2, then A books 1 during the edit, leaving 1 on disk. Raising the total by 2 adds
         // to that current stock, giving 1 + 2 = 3, not the 4 that the edit's starting stock would
         // give.
         const int32_t k = w.Key("K3", 3, 2);
         w.view->ShowKey(k);
         ASSERT_TRUE(w.view->StartEditKey(false));
         w.BookOnA(k, {okPerson, w.anna}, 1, "0007");
         w.TypeTotal("5");
       },
       true,
       [](TKeysWorld& w, TKeysWorld::TDisk& disk) {
         const int32_t k = disk->FindByName("K3", icKey, 0);
         EXPECT_EQ(disk->GetField(k, fkStock), "3") << "1 left by B, +2 by the user";
         EXPECT_EQ(disk->GetField(k, fkTotal), "5");
         EXPECT_NE(Holders(disk.c.db.get(), k).find("E" + std::to_string(w.anna) + "=1"),
                   std::string::npos);
       }},
      {"a renamed key with an untouched total keeps the booking",
       [](TKeysWorld& w) {
         // Stock 3, with 2 booked during the edit, leaves 1. A rename with the total untouched
         // keeps that 1 and writes an a=Ren line but no a=Total line.
         const int32_t k = w.Key("K4", 3, 3);
         w.view->ShowKey(k);
         ASSERT_TRUE(w.view->StartEditKey(false));
         w.BookOnA(k, {okPerson, w.anna}, 2);
         w.view->KeyNameEd->setText("K4 neu");
       },
       true,
       [](TKeysWorld& w, TKeysWorld::TDisk& disk) {
         const int32_t k = disk->FindByName("K4 neu", icKey, 0);
         EXPECT_EQ(disk->GetField(k, fkStock), "1");
         EXPECT_EQ(disk->GetField(k, fkTotal), "3");
         const std::string h = w.HistoryText();
         EXPECT_NE(h.find("a=Ren"), std::string::npos) << h;
         EXPECT_EQ(h.find("a=Total"), std::string::npos) << h;
       }},
      {"\"x\" refused",
       [](TKeysWorld& w) {
         const int32_t k = w.Key("K5", 3, 3);
         w.view->ShowKey(k);
         ASSERT_TRUE(w.view->StartEditKey(false));
         w.TypeTotal("x");
       },
       false,
       [](TKeysWorld& w, TKeysWorld::TDisk& disk) {
         EXPECT_EQ(disk->GetField(disk->FindByName("K5", icKey, 0), fkTotal), "3");
         // The refused total stays on disk as "3", and the field's background turns to the error
         // colour.
         EXPECT_EQ(w.view->KeyTotalEd->palette().color(QPalette::Base), ColorFromBgr(0xA0A0FF));
       }},
      {"a cabinet row with a count but no cabinet: shown, nothing stored",
       [](TKeysWorld& w) {
         const int32_t k = w.Key("K7", 3, 3);
         w.view->ShowKey(k);
         ASSERT_TRUE(w.view->StartEditKey(false));
         w.TypeTotal("4");
         // A count in row 0 with no cabinet chosen refuses the whole save, so the new total of 4
         // is not stored either.
         w.view->CabInFrame->Count(0)->setText("2");
       },
       false,
       [](TKeysWorld& w, TKeysWorld::TDisk& disk) {
         EXPECT_EQ(disk->GetField(disk->FindByName("K7", icKey, 0), fkTotal), "3");
         EXPECT_NE(w.LastMessage().find("kein Schrank gew\xE4hlt"), std::string::npos);
       }},
      {"\"-2\" refused for a new key, nothing made",
       [](TKeysWorld& w) {
         // A negative total on a new key refuses the save, and FindByName returns 0 because no
         // record was written.
         ASSERT_TRUE(w.view->NewKey(icKey, "K6", 0, 0));
         w.TypeTotal("-2");
       },
       false,
       [](TKeysWorld&, TKeysWorld::TDisk& disk) {
         EXPECT_EQ(disk->FindByName("K6", icKey, 0), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TKeysWorld w;
    c.act(w);
    // A successful save ends the edit. A refused one keeps it and leaves at least one message for
    // the user.
    ASSERT_TRUE(w.view->Editing);
    EXPECT_EQ(w.view->KeySaveBtnClick(), c.saved) << w.ui.AllText();
    EXPECT_EQ(w.view->Editing, !c.saved);
    if (!c.saved) {
      EXPECT_FALSE(w.ui.messages.empty());
    }
    TKeysWorld::TDisk disk(w.dir);
    c.check(w, disk);
  }
}

// An emptied total is not read as zero: the stored 3 and stock 2 stay, the field shows "3" again,
// and the remark typed in the same edit is saved with no message and no a=Total line.
TEST(KeysViewStoreKey, AClearedTotalKeepsTheStoredOneAndTheRestIsSaved) {
  TKeysWorld w;
  const int32_t k = w.Key("K8", 3, 2);
  w.ShowView(k);
  QTest::mouseClick(w.view->KeyEdBtn, Qt::LeftButton);
  ASSERT_TRUE(w.view->Editing);
  // The total emptied as a hand does it, and a remark typed.
  w.view->KeyTotalEd->setFocus();
  // Select all, then Delete, empties the field the way a user would.
  QTest::keyClick(w.view->KeyTotalEd, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(w.view->KeyTotalEd, Qt::Key_Delete);
  ASSERT_EQ(w.view->KeyTotalEd->text(), QString());
  QTest::keyClicks(w.view->KeyRemMemo, "neu");
  QTest::mouseClick(w.view->KeySaveBtn, Qt::LeftButton);
  EXPECT_FALSE(w.view->Editing);
  EXPECT_TRUE(w.ui.messages.empty()) << w.ui.AllText();
  TKeysWorld::TDisk disk(w.dir);
  EXPECT_EQ(disk->GetField(k, fkTotal), "3");
  EXPECT_EQ(disk->GetField(k, fkStock), "2");
  EXPECT_EQ(disk->GetField(k, fkRemark), "neu");
  EXPECT_EQ(FromQString(w.view->KeyTotalEd->text()), "3");
  EXPECT_EQ(w.HistoryText().find("a=Total"), std::string::npos);
}

// The total field keeps its limit of five characters, but what it cannot take whole, typed
// past the limit or pasted, is refused as a total that is no count, never cut into another
// number: nothing is stored and the field shows the whole entry, marked.
TEST(KeysViewTotalField, AnEntryTheFieldCannotTakeWholeIsRefusedNeverCut) {
  const struct {
    const char* what;
    int existing;  // the key's total and stock; 0: a new key "K1"
    const char* entry;
    bool paste;
    const char* stored;  // the total on disk afterwards; nullptr: refused
  } cases[] = {
      {"typed past the limit for a new key", 0, "99999999999", false, nullptr},
      {"pasted over an existing key's total", 99999, "2147483648", true, nullptr},
      {"six characters typed over an existing total", 3, "100000", false, nullptr},
      {"five characters typed for a new key", 0, "99999", false, "99999"},
      {"five characters pasted over an existing total", 3, "12345", true, "12345"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TKeysWorld w;
    w.ShowView();
    // k stays 0 for a new key, so the later onDisk == k check means that no key was made.
    int32_t k = 0;
    if (c.existing) {
      k = w.Key("K1", c.existing, c.existing);
      w.view->ShowKey(k);
      QTest::mouseClick(w.view->KeyEdBtn, Qt::LeftButton);
    } else {
      QTest::mouseClick(w.view->KeyNewBtn, Qt::LeftButton);
      QTest::keyClicks(w.view->KeyNameEd, "K1");
    }
    ASSERT_TRUE(w.view->Editing);
    QLineEdit* field = w.view->KeyTotalEd;
    field->setFocus();
    // Selecting all first makes the typed or pasted entry replace the shown total instead of
    // adding to it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (c.paste) {
      QApplication::clipboard()->setText(QString::fromLatin1(c.entry));
      QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    } else {
      QTest::keyClicks(field, c.entry);
    }
    EXPECT_EQ(FromQString(field->text()), c.entry) << "the field holds the whole entry";
    // The error colour is shown exactly in the cases where the entry is refused.
    EXPECT_EQ(field->palette().color(QPalette::Base) == ColorFromBgr(0xA0A0FF), !c.stored);
    QTest::mouseClick(w.view->KeySaveBtn, Qt::LeftButton);
    TKeysWorld::TDisk disk(w.dir);
    const int32_t onDisk = disk->FindByName("K1", icKey, 0);
    if (c.stored) {
      EXPECT_FALSE(w.view->Editing);
      EXPECT_TRUE(w.ui.messages.empty()) << w.ui.AllText();
      ASSERT_NE(onDisk, 0);
      EXPECT_EQ(disk->GetField(onDisk, fkTotal), c.stored);
      continue;
    }
    EXPECT_TRUE(w.view->Editing);
    ASSERT_EQ(w.ui.messages.size(), 1u);
    // A refusal gives exactly one message: core text 18 formatted with the whole entry.
    EXPECT_EQ(w.ui.messages[0].text, CoreTextFmt(18, c.entry));
    EXPECT_EQ(FromQString(field->text()), c.entry);
    EXPECT_EQ(onDisk, k) << "no key made";
    if (k) {
      // For an existing key, the refused entry leaves both total and stock at their stored values,
      // with no a=Total line.
      EXPECT_EQ(disk->GetField(k, fkTotal), std::to_string(c.existing));
      EXPECT_EQ(disk->GetField(k, fkStock), std::to_string(c.existing));
      EXPECT_EQ(w.HistoryText().find("a=Total"), std::string::npos);
    }
  }
}

// A stored total longer than the field's limit (an import wrote it) is shown whole, and a
// save that leaves it alone keeps it and the stock as they are.
TEST(KeysViewTotalField, AStoredTotalBeyondTheLimitIsShownWholeAndKept) {
  // 123456 has six characters, so it is beyond the field's limit. It is shown whole, and a save
  // that only appends " neu" to the name keeps both counts unchanged.
  TKeysWorld w;
  const int32_t k = w.Key("K", 123456, 123450);
  w.ShowView(k);
  EXPECT_EQ(FromQString(w.view->KeyTotalEd->text()), "123456");
  EXPECT_EQ(FromQString(w.view->KeyInventoryEd->text()), "123450");
  QTest::mouseClick(w.view->KeyEdBtn, Qt::LeftButton);
  ASSERT_TRUE(w.view->Editing);
  QTest::keyClick(w.view->KeyNameEd, Qt::Key_End);
  QTest::keyClicks(w.view->KeyNameEd, " neu");
  QTest::mouseClick(w.view->KeySaveBtn, Qt::LeftButton);
  EXPECT_FALSE(w.view->Editing);
  EXPECT_TRUE(w.ui.messages.empty()) << w.ui.AllText();
  TKeysWorld::TDisk disk(w.dir);
  EXPECT_EQ(disk->GetName(k), "K neu");
  EXPECT_EQ(disk->GetField(k, fkTotal), "123456");
  EXPECT_EQ(disk->GetField(k, fkStock), "123450");
  EXPECT_EQ(w.HistoryText().find("a=Total"), std::string::npos);
}

// With the data folder's write right gone (the lock files still writable), "Ändern" is
// refused naming the missing rights, not asking to try again later: that could never help.
// The edit runs as a user other than root, in a child process.
TEST(KeysViewRights, AnEditRefusedForWantOfRightsNamesThem) {
  TKeysWorld w;
  const int32_t k = w.Key("K", 3, 3);
  w.ShowView(k);
  // The data file's bytes before the attempt are compared at the end, to show the refused edit
  // wrote nothing.
  const std::string before = ReadAllBytes(w.dir.File("Data.ada"));
  EXPECT_EQ(ExitCodeInChild(w.dir,
                            [&] {
                              // Inside the child, the lock files are made writable for all, the
                              // data file becomes read-only for others, and the folder gets no
                              // write right. Root is then left, because root would pass these
                              // permission checks anyway. The exit codes 3, 4 and 5 each name the
                              // step that failed, and 0 means exactly the expected single message.
                              for (const char* ext : {".wpf", ".wpi", ".wpl", ".wpq"})
                                chmod(w.dir.File(std::string("Data") + ext).c_str(), 0666);
                              chmod(w.dir.File("Data.ada").c_str(), 0644);
                              chmod(w.dir.Dir().c_str(), 0555);
                              if (!LeaveRootRights()) return 3;
                              w.ui.Clear();
                              QTest::mouseClick(w.view->KeyEdBtn, Qt::LeftButton);
                              if (w.view->Editing) return 4;
                              // The expected message is two texts joined by "\r". The second one
                              // is formatted with the data folder's path.
                              const std::string expected =
                                  MultiItemsDBText(3) + "\r" + MultiItemsDBTextFmt(13, w.dir.Dir());
                              if (w.ui.messages.size() != 1 || w.ui.messages[0].text != expected) {
                                fprintf(stderr, "said: %s\n", w.ui.AllText().c_str());
                                return 5;
                              }
                              return 0;
                            }),
            0);
  EXPECT_EQ(ReadAllBytes(w.dir.File("Data.ada")), before);
}

// Each cabinet starts with stock 2 and owned 2. One piece issued from each during the edit leaves
// 1 in each. Row 0 is left alone and keeps 1. Row 1 is raised from the 2 shown at edit start to 3,
// so +1 is applied to the current 1, giving 2. Its owned count stays 2.
TEST(KeysViewStoreKey, CabinetCountsAreWrittenOnlyWhenChangedAndByTheDifference) {
  TKeysWorld w;
  const int32_t k = w.Key("K", 4, 4);
  w.Link(k, w.cab1);
  w.Link(k, w.cab2);
  for (int32_t cab : {w.cab1, w.cab2}) {
    w.a->SetLinkValue(k, cab, fkCabinetStock, "2");
    w.a->SetLinkValue(k, cab, fkCabinetOwned, "2");
  }
  ASSERT_TRUE(w.a->Commit());
  w.view->ShowKey(k);
  ASSERT_TRUE(w.view->StartEditKey(false));
  // One piece is issued from each cabinet meanwhile.
  {
    TStoreWrite write(*w.a.db, {k});
    for (int32_t cab : {w.cab1, w.cab2}) AddCabinetCount(*w.a.db, k, cab, -1);
    ASSERT_TRUE(write.Commit());
  }
  // The user leaves row 0 ("Schrank A") alone and raises row 1's count from 2 to 3.
  ASSERT_EQ(w.view->CabInFrame->RowCount(), 3);  // two cabinets and the empty row to add one
  w.view->CabInFrame->Count(1)->setText("3");
  ASSERT_TRUE(w.view->KeySaveBtnClick()) << w.ui.AllText();
  TKeysWorld::TDisk disk(w.dir);
  EXPECT_EQ(disk->GetLinkValue(k, w.cab1, fkCabinetStock), "1") << "untouched: the booking stays";
  EXPECT_EQ(disk->GetLinkValue(k, w.cab2, fkCabinetStock), "2") << "1 after the booking, +1";
  EXPECT_EQ(disk->GetLinkValue(k, w.cab2, fkCabinetOwned), "2");
}

// ---------------------------------------------------------------------------------------
// All or none.

TEST(KeysViewSave, ADoorHeldByAnotherStationLeavesEverythingAsItWasUntilItIsFree) {
  TKeysWorld w;
  const int32_t k = w.Key("K", 2, 2);
  w.view->ShowKey(k);
  ASSERT_TRUE(w.view->StartEditKey(false));
  w.view->KeyNameEd->setText("K neu");
  w.TypeTotal("3");
  w.view->CabInFrame->Combo(0)->setCurrentIndex(
      w.view->CabInFrame->Combo(0)->findText("Schrank A"));
  w.view->LinkFrameEdBtnClick(w.view->LinkDoorsFrame);
  TKeysWorld::Tick(w.view->LinkDoorsFrame, w.door);
  // B holds the door the save would link. The save must refuse as a whole: the name, total,
  // cabinet link and door link all stay as they were on disk, and the message names station B.
  w.LockOnB(w.door);

  EXPECT_FALSE(w.view->KeySaveBtnClick());
  EXPECT_NE(w.LastMessage().find("B"), std::string::npos) << w.ui.AllText();
  EXPECT_TRUE(w.view->Editing);
  EXPECT_EQ(w.view->CurrentId, k);
  {
    TKeysWorld::TDisk disk(w.dir);
    EXPECT_EQ(disk->GetName(k), "K");
    EXPECT_EQ(disk->GetField(k, fkTotal), "2");
    EXPECT_EQ(disk->GetLinkText(k, icCabinet), "");
    EXPECT_EQ(disk->GetLinkText(k, icDoor), "");
  }
  // B lets go: the same input is saved, once.
  w.b->UnlockItem(w.door);
  // LastID is noted before the retry. Once B lets go, the repeated click writes every change, with
  // stock 2 + (3 − 2) = 3, and takes no new record ID.
  const int32_t lastId = w.a->LastID;
  ASSERT_TRUE(w.view->KeySaveBtnClick()) << w.ui.AllText();
  TKeysWorld::TDisk disk(w.dir);
  EXPECT_EQ(disk->GetName(k), "K neu");
  EXPECT_EQ(disk->GetField(k, fkTotal), "3");
  EXPECT_EQ(disk->GetField(k, fkStock), "3");
  EXPECT_TRUE(disk->HasLink(k, icCabinet, w.cab1));
  EXPECT_TRUE(disk->HasLink(w.cab1, icKey, k));
  EXPECT_TRUE(disk->HasLink(k, icDoor, w.door));
  EXPECT_TRUE(disk->HasLink(w.door, icKey, k));
  EXPECT_EQ(disk->LastID, lastId);
}

// Two refused saves of a new key and one successful save after B's unlock leave exactly one key
// record, linked to the door. Afterwards the view holds no pending new ID.
TEST(KeysViewSave, ANewKeyRefusedKeepsItsIdAndCancelRemovesIt) {
  TKeysWorld w;
  ASSERT_TRUE(w.view->NewKey(icKey, "Neu", 0, 0));
  w.view->LinkFrameEdBtnClick(w.view->LinkDoorsFrame);
  TKeysWorld::Tick(w.view->LinkDoorsFrame, w.door);
  w.LockOnB(w.door);
  EXPECT_FALSE(w.view->KeySaveBtnClick());
  EXPECT_FALSE(w.view->KeySaveBtnClick());
  EXPECT_TRUE(w.view->Editing);
  w.b->UnlockItem(w.door);
  ASSERT_TRUE(w.view->KeySaveBtnClick()) << w.ui.AllText();
  TKeysWorld::TDisk disk(w.dir);
  TItemList keys;
  disk->ListClassValid(icKey, keys);
  ASSERT_EQ(keys.Count(), 1) << "one record for one key";
  EXPECT_TRUE(disk->HasLink(keys.Get(0), icDoor, w.door));
  EXPECT_EQ(w.view->PendingNewId(), 0);
}

TEST(KeysViewSave, AGeneralMasterKeyKeepsNoDoorLinksAndShowsItsSystem) {
  TKeysWorld w;
  SetKeySystemName(3, "Nord");
  // Switching the type to general master key removes the existing door link on both records. The
  // door list then shows one row naming the whole system, and the detailed check box appears.
  const int32_t k = w.Key("GHS Nord", 1, 1, 3);
  w.Link(k, w.door);
  w.view->ShowKey(k);
  ASSERT_TRUE(w.view->StartEditKey(false));
  w.view->LinkFrameEdBtnClick(w.view->LinkDoorsFrame);  // still a plain key: check list
  w.view->KeyTypeCombo->setCurrentIndex(kKeyTypeGeneralMaster);
  ASSERT_TRUE(w.view->KeySaveBtnClick()) << w.ui.AllText();
  TKeysWorld::TDisk disk(w.dir);
  EXPECT_EQ(disk->GetLinkText(k, icDoor), "");
  EXPECT_EQ(disk->GetLinkText(w.door, icKey), "");
  ASSERT_EQ(w.view->LinkDoorsFrame->ListModel->Count(), 1);
  EXPECT_EQ(w.view->LinkDoorsFrame->ListModel->Row(0).text, "alle von Nord");
  EXPECT_TRUE(w.view->GhsDoorsDetailedCheck->isVisibleTo(w.view.get()));
}

// Fixtures are Tor on system 3, Hof on system 3 with second name Ost, Keller with system "1001",
// and bunch "Bund 1" on system 3. The cases show the following: a key without a system clashes
// with Keller at 1001; "Hof [Ost]" clashes with the Hof that has a second name; a bunch name
// clashes across systems.
TEST(KeysViewSave, DuplicateNames) {
  const struct {
    const char* what;
    int cls;
    const char* name;
    const char* name2;
    int system;
    bool saved;
  } cases[] = {
      {"same name, same system", icKey, "Tor", "", 3, false},
      {"same name, other system", icKey, "Tor", "", 4, true},
      {"same name, another second name", icKey, "Tor", "Nord", 3, true},
      {"the full name of a key with a second name", icKey, "Hof [Ost]", "", 3, false},
      {"no system is 1001", icKey, "Keller", "", 0, false},
      {"bunches across systems", icKeyBunch, "Bund 1", "", 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TKeysWorld w;
    SetKeySystemName(3, "Nord");
    SetKeySystemName(4, "Sued");
    w.Key("Tor", 1, 1, 3);
    const int32_t hof = w.Key("Hof", 1, 1, 3);
    w.a->SetField(hof, fkSecondName, "Ost");
    const int32_t keller = w.Key("Keller", 1, 1);
    w.a->SetField(keller, fkKeySystem, "1001");
    const int32_t bunch = w.Record(icKeyBunch, "Bund 1");
    w.a->SetField(bunch, fkKeySystem, "3");
    ASSERT_TRUE(w.a->Commit());
    // The system list is rebuilt after the fixtures are committed, before the new key is started.
    BuildLockingSystemList();
    ASSERT_TRUE(w.view->NewKey(c.cls, c.name, 0, c.system));
    w.view->KeyName2Ed->setText(c.name2);
    EXPECT_EQ(w.view->KeySaveBtnClick(), c.saved) << w.ui.AllText();
    if (!c.saved) {
      EXPECT_NE(w.LastMessage().find("Es gibt bereits einen Schl\xFCssel"), std::string::npos);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Deleting.

TEST(KeysViewDelete, Cases) {
  // make returns the record to delete. The answer is queued for the confirmation, and message is a
  // fragment expected in the recorded text; an empty message skips that check.
  const struct {
    const char* what;
    std::function<int32_t(TKeysWorld&)> make;  // the record to delete
    int answer;
    bool deleted;
    const char* message;
    std::function<void(TKeysWorld&, TKeysWorld::TDisk&, int32_t)> check;
  } cases[] = {
      {"a mother with a copy",
       [](TKeysWorld& w) {
         const int32_t m = w.Key("M", 5, 5);
         // SplitStockRecord moves 2 of M's 5 pieces into a copy, "T". The later cases show M at 3
         // and the copy at 2, and M back at 5 once the copy is deleted.
         EXPECT_NE(SplitStockRecord(*w.a.db, m, "T", "", 2), 0);
         return m;
       },
       mrYes, false, "solange Kopien vorhanden sind", nullptr},
      {"a copy: its pieces go back to the mother",
       [](TKeysWorld& w) {
         const int32_t m = w.Key("M", 5, 5);
         return SplitStockRecord(*w.a.db, m, "T", "", 2);
       },
       mrYes, true, "",
       [](TKeysWorld&, TKeysWorld::TDisk& disk, int32_t d) {
         const int32_t m = disk->FindByName("M", icKey, 0);
         EXPECT_EQ(disk->GetField(m, fkStock), "5");
         EXPECT_FALSE(disk->IsValid(d));
       }},
      {"a copy, \"Nein\": nothing moves",
       [](TKeysWorld& w) {
         const int32_t m = w.Key("M", 5, 5);
         return SplitStockRecord(*w.a.db, m, "T", "", 2);
       },
       mrNo, false, "",
       [](TKeysWorld&, TKeysWorld::TDisk& disk, int32_t d) {
         EXPECT_EQ(disk->GetField(disk->FindByName("M", icKey, 0), fkStock), "3");
         EXPECT_EQ(disk->GetField(d, fkStock), "2");
         EXPECT_TRUE(disk->IsValid(d));
       }},
      {"held by a person (booked by B)",
       [](TKeysWorld& w) {
         const int32_t k = w.Key("K", 2, 2);
         w.view->ShowKey(k);
         w.BookOnB(k, {okPerson, w.anna}, 1);
         return k;
       },
       mrYes, false, "solange er einem Besitzer zugeordnet ist", nullptr},
      {"lost by a person",
       [](TKeysWorld& w) {
         const int32_t k = w.Key("K", 2, 2);
         w.BookOnB(k, {okLost, w.anna}, 1);
         return k;
       },
       mrYes, false, "solange er einem Besitzer zugeordnet ist", nullptr},
      {"on a bunch",
       [](TKeysWorld& w) {
         const int32_t k = w.Key("K", 2, 2);
         const int32_t bunch = w.Record(icKeyBunch, "Bund");
         w.BookOnB(k, {okKeyBunch, bunch}, 1);
         return k;
       },
       mrYes, false, "solange er einem Besitzer zugeordnet ist", nullptr},
      {"only defective pieces: deleted",
       [](TKeysWorld& w) {
         const int32_t k = w.Key("K", 2, 2);
         w.BookOnB(k, {okDefective, 0}, 1);
         return k;
       },
       mrYes, true, "", nullptr},
      {"a bunch with keys",
       [](TKeysWorld& w) {
         const int32_t k = w.Key("K", 2, 2);
         const int32_t bunch = w.Record(icKeyBunch, "Bund");
         w.Link(bunch, k);
         return bunch;
       },
       mrYes, false, "Dem Bund sind noch Schl\xFCssel zugeordnet.", nullptr},
      {"an empty bunch: logged with class 14",
       [](TKeysWorld& w) { return w.Record(icKeyBunch, "Bund"); }, mrYes, true, "",
       [](TKeysWorld& w, TKeysWorld::TDisk&, int32_t bunch) {
         const std::string h = w.HistoryText();
         EXPECT_NE(h.find("a=Del"), std::string::npos) << h;
         EXPECT_NE(h.find("c=14;i=" + std::to_string(bunch)), std::string::npos) << h;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TKeysWorld w;
    const int32_t id = c.make(w);
    ASSERT_NE(id, 0);
    // A reloads so the view sees B's booking before the key is shown.
    w.a->Load();
    w.view->ShowKey(id);
    ASSERT_EQ(w.view->CurrentId, id);
    w.ui.Clear();
    w.ui.answers = {c.answer};
    w.view->KillBtnClick();
    // Each case's message check runs only when its message is not empty.
    if (*c.message) {
      EXPECT_NE(w.ui.AllText().find(c.message), std::string::npos) << w.ui.AllText();
    }
    TKeysWorld::TDisk disk(w.dir);
    // Delete only marks the record invalid, so the outcome is read from IsValid on disk.
    EXPECT_EQ(!disk->IsValid(id), c.deleted) << w.ui.AllText();
    if (c.check) c.check(w, disk, id);
  }
}

// ---------------------------------------------------------------------------------------
// Cabinet rows.

TCabRowInput Row(int32_t cabinet, const char* count, const char* total, const char* hook) {
  // Row builds one cabinet row of input from the cabinet ID and the three texts as typed.
  TCabRowInput row;
  row.cabinet = cabinet;
  row.count = count;
  row.total = total;
  row.hook = hook;
  return row;
}

TEST(KeysViewCabinetRows, CheckRefusesWrongRows) {
  const struct {
    const char* what;
    std::vector<TCabRowInput> rows;
    const char* error;
  } cases[] = {
      {"content without a cabinet", {Row(0, "1", "", "")}, "kein Schrank gew\xE4hlt"},
      {"\"3a\" as count",
       {Row(5, "3a", "", "")},
       "kein g\xFCl"
       "ter Zahlenwert"},
      {"a total that is no number",
       {Row(5, "", "x", "")},
       "kein g\xFCl"
       "ter Zahlenwert"},
      {"a cabinet twice", {Row(5, "1", "", ""), Row(5, "", "", "")}, "mehrfach"},
      {"empty rows are fine", {Row(0, "", "", ""), Row(5, "2", "3", "H1")}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int32_t> cabinets;
    std::string error;
    // The check returns true only when it sets no error. A fully empty row is ignored, but a
    // second row naming the same cabinet is refused even with no count in it.
    EXPECT_EQ(CheckCabinetRows(c.rows, cabinets, error), *c.error == 0);
    if (*c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

TEST(KeysViewCabinetRows, RoundTripWithARemovedRowAndTheHeightChange) {
  TKeysWorld w;
  const int32_t k = w.Key("K", 3, 3);
  const int32_t plain = w.Key("L", 1, 1);
  w.view->ShowKey(k);
  ASSERT_TRUE(w.view->StartEditKey(false));
  TCabInFrame* rows = w.view->CabInFrame;
  ASSERT_EQ(rows->RowCount(), 1);
  rows->Combo(0)->setCurrentIndex(rows->Combo(0)->findText("Schrank A"));
  rows->Count(0)->setText("2");
  rows->Total(0)->setText("3");
  rows->Hook(0)->setText("H7");
  // Adds a second row, filled below with Schrank B and a count of 1.
  rows->MoreLines1Click();
  ASSERT_EQ(rows->RowCount(), 2);
  rows->Combo(1)->setCurrentIndex(rows->Combo(1)->findText("Schrank B"));
  rows->Count(1)->setText("1");
  ASSERT_TRUE(w.view->KeySaveBtnClick()) << w.ui.AllText();
  {
    TKeysWorld::TDisk disk(w.dir);
    EXPECT_EQ(disk->GetLinkValue(k, w.cab1, fkCabinetStock), "2");
    EXPECT_EQ(disk->GetLinkValue(k, w.cab1, fkCabinetOwned), "3");
    // The hook typed in the row is stored on the link under "po".
    EXPECT_EQ(disk->GetLinkValue(k, w.cab1, "po"), "H7");
    EXPECT_EQ(disk->GetLinkValue(k, w.cab2, fkCabinetStock), "1");
  }
  // Shown again: two rows, in name order, with their values.
  ASSERT_EQ(rows->RowCount(), 2);
  EXPECT_EQ(FromQString(rows->Hook(0)->text()), "H7");
  // Schrank A taken out of its row: the link and its values go.
  ASSERT_TRUE(w.view->StartEditKey(false));
  // Clearing the combo and every field of row 0 removes the cabinet link on both records and its
  // values with it.
  rows->Combo(0)->setCurrentIndex(-1);
  rows->Count(0)->clear();
  rows->Total(0)->clear();
  rows->Hook(0)->clear();
  ASSERT_TRUE(w.view->KeySaveBtnClick()) << w.ui.AllText();
  {
    TKeysWorld::TDisk disk(w.dir);
    EXPECT_FALSE(disk->HasLink(k, icCabinet, w.cab1));
    EXPECT_FALSE(disk->HasLink(w.cab1, icKey, k));
    EXPECT_EQ(disk->GetLinkValue(k, w.cab1, fkCabinetStock), "");
    EXPECT_TRUE(disk->HasLink(k, icCabinet, w.cab2));
  }
  // Two rows before (one cabinet + nothing), now a key with none: the height shrinks.
  w.a->AddLinkBoth(k, w.cab1, icCabinet, icKey);
  ASSERT_TRUE(w.a->Commit());
  w.view->ShowKey(k);
  ASSERT_EQ(rows->RowCount(), 2);
  const int delta = rows->LoadRows(plain);
  EXPECT_LT(delta, 0);
  EXPECT_EQ(rows->RowCount(), 1);
  EXPECT_EQ(rows->FocusedRow, 0);
}

// ---------------------------------------------------------------------------------------
// Holders grid.

TEST(KeysViewHolders, ActionsFollowTheKindOfTheSelectedHolding) {
  const struct {
    const char* what;
    THolderRef holder;
    // Only the buttons and menu entries named here may be enabled; each of the eight is compared.
    std::vector<std::string> enabled;  // buttons and menu entries by name
  } cases[] = {
      {"person",
       {okPerson, -1},
       {"KeyGotoMaBtn", "KeyRetractionBtn", "KeyLostBtn", "Frist1", "KeyPrintReceipt1",
        "PrintLendControl1", "KeyPrintOwners1"}},
      {"bunch: no loss",
       {okKeyBunch, -2},
       {"KeyRetractionBtn", "Frist1", "KeyPrintReceipt1", "PrintLendControl1", "KeyPrintOwners1"}},
      {"lost",
       {okLost, -1},
       {"KeyGotoMaBtn", "KeyFoundBtn", "Frist1", "KeyPrintReceipt1", "PrintLendControl1",
        "KeyPrintOwners1"}},
      {"defective", {okDefective, 0}, {"Frist1", "KeyPrintReceipt1", "KeyPrintOwners1"}},
      {"cabinet stock", {okCabinet, 0}, {"Frist1", "KeyPrintOwners1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TKeysWorld w;
    const int32_t k = w.Key("K", 3, 3);
    THolderRef holder = c.holder;
    // In the table, -1 stands for Anna and -2 for a bunch made here, so each case books against a
    // real record.
    if (holder.id == -1) holder.id = w.anna;
    if (holder.id == -2) holder.id = w.Record(icKeyBunch, "Bund");
    w.BookOnB(k, holder, 1);
    w.a->Load();
    w.view->ShowKey(k);
    // With one booking the grid has two rows, and the holding is row 1.
    ASSERT_EQ(GridRowCount(w.view->OwnersGrid), 2);
    GridSelectRow(w.view->OwnersGrid, 1);
    ASSERT_NE(w.view->SelectedHolding(), nullptr);
    const std::map<std::string, bool> state = {
        {"KeyGotoMaBtn", w.view->KeyGotoMaBtn->isEnabled()},
        {"KeyRetractionBtn", w.view->KeyRetractionBtn->isEnabled()},
        {"KeyLostBtn", w.view->KeyLostBtn->isEnabled()},
        {"KeyFoundBtn", w.view->KeyFoundBtn->isEnabled()},
        {"Frist1", w.view->Frist1->isEnabled()},
        {"KeyPrintReceipt1", w.view->KeyPrintReceipt1->isEnabled()},
        {"PrintLendControl1", w.view->PrintLendControl1->isEnabled()},
        {"KeyPrintOwners1", w.view->KeyPrintOwners1->isEnabled()}};
    for (const auto& [name, on] : state) {
      const bool wanted = std::find(c.enabled.begin(), c.enabled.end(), name) != c.enabled.end();
      EXPECT_EQ(on, wanted) << name;
    }
    // While the key is edited, no holder action.
    ASSERT_TRUE(w.view->StartEditKey(false));
    GridSelectRow(w.view->OwnersGrid, 1);
    EXPECT_FALSE(w.view->KeyRetractionBtn->isEnabled());
    EXPECT_FALSE(w.view->Frist1->isEnabled());
  }
}

TEST(KeysViewHolders, SelectHolder) {
  TKeysWorld w;
  TTransferStandIn transfer;
  RegisterView(pgIssueReturn, &transfer);
  const int32_t k = w.Key("K", 9, 9);
  const int32_t bert = w.Record(icPerson, "Bert");
  // Anna holds two lines (2 and 1 pieces). Bert holds 3 from Schrank A and has lost 1. Each line
  // has its own receipt number except the lost one.
  w.BookOnB(k, {okPerson, w.anna}, 2, "0001");
  w.BookOnB(k, {okPerson, w.anna}, 1, "0002");
  w.BookOnB(k, {okPerson, bert}, 3, "0003", w.cab1);
  w.BookOnB(k, {okLost, bert}, 1);
  w.a->Load();

  // Two holdings of Anna: the search narrows the grid to her, nothing starts.
  EXPECT_EQ(w.view->SelectHolder(k, w.anna, 3, "", ""), 2);
  EXPECT_EQ(w.view->CurrentId, k);
  EXPECT_EQ(FromQString(w.view->OwnerSeekEd->text()), "Anna");
  EXPECT_EQ(GridRowCount(w.view->OwnersGrid), 3);
  ASSERT_NE(w.view->SelectedHolding(), nullptr);
  EXPECT_EQ(w.view->SelectedHolding()->HolderId, w.anna);
  EXPECT_TRUE(transfer.requests.empty());

  // One of them by its receipt number, mode 3: its return starts with its count as limit.
  EXPECT_EQ(w.view->SelectHolder(k, w.anna, 3, "0002", ""), 1);
  ASSERT_EQ(transfer.requests.size(), 1u);
  EXPECT_EQ(transfer.requests[0].kind, 3);
  EXPECT_EQ(transfer.requests[0].holderId, w.anna);
  EXPECT_EQ(transfer.requests[0].holdingReceiptNo, "0002");
  EXPECT_EQ(transfer.requests[0].quantityLimit, 1);

  // Bert holds 3 and has lost 1: the lost line is never taken for a return.
  EXPECT_EQ(w.view->SelectHolder(k, bert, 3, "", ""), 1);
  ASSERT_EQ(transfer.requests.size(), 2u);
  EXPECT_EQ(transfer.requests[1].quantityLimit, 3);
  EXPECT_EQ(transfer.requests[1].cabinetId, w.cab1);
  EXPECT_EQ(transfer.requests[1].holdingReceiptNo, "0003");

  // Through the glue, while the key is edited: nothing.
  RegisterView(pgKeys, &w.view->KeysGlue());
  ASSERT_TRUE(w.view->StartEditKey(false));
  // Through the glue functions while the key is edited, the call returns 0, reports edit state 1
  // and starts no further request.
  EXPECT_EQ(SelectKeyHolder(k, bert, 3, "", ""), 0);
  EXPECT_EQ(KeysEditState(), 1);
  EXPECT_EQ(CurrentKeyId(), k);
  EXPECT_EQ(transfer.requests.size(), 2u);
  UnregisterView(pgKeys, &w.view->KeysGlue());
  UnregisterView(pgIssueReturn, &transfer);
}

TEST(KeysViewHolders, AHoldingBelowOnePieceStartsNothing) {
  TKeysWorld w;
  TTransferStandIn transfer;
  RegisterView(pgIssueReturn, &transfer);
  const int32_t k = w.Key("K", 2, 2);
  // The holders field is written by hand with a count of 0 for Anna. A return on that line gives
  // an error message and no request.
  w.a->SetField(k, fkHolders, "E" + std::to_string(w.anna) + "=0|2024-01-02");
  ASSERT_TRUE(w.a->Commit());
  w.view->ShowKey(k);
  GridSelectRow(w.view->OwnersGrid, 1);
  w.view->KeyRetractionBtnClick();
  EXPECT_TRUE(transfer.requests.empty());
  ASSERT_FALSE(w.ui.messages.empty());
  EXPECT_EQ(w.ui.messages.back().kind, TMsgKind::Error);
  UnregisterView(pgIssueReturn, &transfer);
}

// ---------------------------------------------------------------------------------------
// Issue, duplicate, the glue.

TEST(KeysViewIssue, APendingTransferOfTheShownKeyIsShownAnotherIsRefused) {
  TKeysWorld w;
  TTransferStandIn transfer;
  RegisterView(pgIssueReturn, &transfer);
  const int32_t k = w.Key("K", 2, 2);
  const int32_t other = w.Key("L", 2, 2);
  // The cabinet rows are loaded for the key before it is shown. The first click then hands over an
  // issue request (kind 2) for exactly this key.
  w.view->CabInFrame->LoadRows(k);
  w.view->ShowKey(k);
  w.view->KeyTransferBtnClick();
  ASSERT_EQ(transfer.requests.size(), 1u);
  EXPECT_EQ(transfer.requests[0].kind, 2);
  EXPECT_EQ(transfer.requests[0].keys, std::vector<int32_t>{k});

  // The transfer view has prepared it: the key is in its list, no booking runs yet.
  TransferRec().Kind = tkIssue;
  TransferRec().Keys.Add(k);
  w.ui.Clear();
  w.view->KeyTransferBtnClick();
  EXPECT_TRUE(w.ui.messages.empty()) << w.ui.AllText();
  EXPECT_EQ(transfer.requests.size(), 1u);
  w.view->ShowKey(other);
  w.view->KeyTransferBtnClick();
  EXPECT_NE(w.LastMessage().find("anderem Schl\xFCssel"), std::string::npos) << w.ui.AllText();
  UnregisterView(pgIssueReturn, &transfer);
}

TEST(KeysViewDuplicate, TheCopyHoldsNothing) {
  TKeysWorld w;
  const int32_t k = w.Key("K", 3, 3);
  w.Link(k, w.door);
  w.Link(k, w.cab1);
  w.a->SetLinkValue(k, w.cab1, fkCabinetStock, "2");
  w.a->SetField(k, fkIssuedIdents, "A1");
  ASSERT_TRUE(w.a->Commit());
  w.BookOnB(k, {okPerson, w.anna}, 2, "0001");
  w.a->Load();
  w.view->ShowKey(k);
  // The copy opens in editing. Cancelling afterwards still leaves it on disk, as the checks below
  // read it.
  const int32_t copy = w.view->DuplicateKey();
  ASSERT_NE(copy, 0) << w.ui.AllText();
  EXPECT_TRUE(w.view->Editing);
  w.view->KeyCancelBtnClick();
  TKeysWorld::TDisk disk(w.dir);
  EXPECT_EQ(disk->GetName(copy), "K *Kopie*");
  EXPECT_EQ(disk->GetField(copy, fkHolders), "");
  EXPECT_EQ(disk->GetField(copy, fkIssuedIdents), "");
  EXPECT_EQ(disk->GetLinkText(copy, icPerson), "");
  // The copy takes no holdings, issued idents or person links. Its stock equals its total of 3,
  // not the original's 1 after the booking. Door and cabinet links are copied, but not the
  // cabinet's stock value.
  EXPECT_EQ(disk->GetField(copy, fkStock), "3");
  EXPECT_EQ(disk->GetField(copy, fkTotal), "3");
  EXPECT_TRUE(disk->HasLink(copy, icDoor, w.door));
  EXPECT_TRUE(disk->HasLink(w.door, icKey, copy));
  EXPECT_TRUE(disk->HasLink(copy, icCabinet, w.cab1));
  EXPECT_EQ(disk->GetLinkValue(copy, w.cab1, fkCabinetStock), "");
  // The original keeps its holding.
  EXPECT_NE(disk->GetField(k, fkHolders), "");
}

TEST(KeysViewShow, ARecordWithoutNameIsShownAndTheFocusedRowIsZero) {
  TKeysWorld w;
  const int32_t k = w.Key("", 1, 1);
  const int32_t named = w.Key("Tor", 1, 1);
  w.Link(named, w.cab2);
  w.Link(named, w.cab1);
  w.view->ShowKey(named);
  // Row 1 is focused on the key with two cabinets. Showing the nameless key must reset the focus
  // to 0 and select no cabinet.
  w.view->CabInFrame->FocusedRow = 1;
  w.view->ShowKey(k);
  EXPECT_EQ(w.view->CurrentId, k);
  EXPECT_EQ(w.view->KeyNameEd->text(), QString());
  EXPECT_EQ(w.view->CabInFrame->FocusedRow, 0);
  EXPECT_EQ(w.view->CabInFrame->SelectedCabinet(), 0) << "no cabinet the user did not choose";
}

TEST(KeysViewShow, ListNamingFollowsTheModeAndIsKeptForTheUser) {
  TKeysWorld w;
  const int32_t user = w.Record(icUser, "Chef");
  Session().CurrentUserId = user;
  SetKeySystemName(3, "Nord");
  const int32_t k = w.Key("Tor", 1, 1, 3);
  w.a->SetField(k, "k603", "S12");
  ASSERT_TRUE(w.a->Commit());
  // Mode 1 names the list row by field k603, and mode 0 by the key's system name. The chosen mode
  // is stored in the user record's "KeyName" field, where a fresh station reads it.
  for (int mode : {1, 0}) {
    w.view->SetListNameMode(mode, true, false);
    EXPECT_EQ(w.view->ListingFrame->ListOption, mode);
    w.view->ListingFrame->Refresh();
    ASSERT_EQ(w.view->ListingFrame->Count(), 1);
    const std::string text = w.view->ListingFrame->Model->Row(0).text;
    EXPECT_EQ(text, mode == 1 ? "Tor\tS12" : "Tor\tNord");
    TKeysWorld::TDisk disk(w.dir);
    EXPECT_EQ(disk->GetField(user, "KeyName"), std::to_string(mode));
  }
}

TEST(KeysViewShow, TheMinimumFollowsTheSettingAnotherStationSwitchesInTheSharedStore) {
  TKeysWorld w;
  const int32_t k = w.Key("Tor", 2, 1);
  w.a->SetField(k, fkMinimum, "2");
  ASSERT_TRUE(w.a->Commit());
  TFrameKeys& view = *w.view;
  // What the key's counts show beside the total.
  auto look = [&] {
    std::string text = FromQString(view.OfTotalLabel->text());
    if (!view.MinStockEd->isHidden()) text += " min. " + FromQString(view.MinStockEd->text());
    return text + (view.PcsLabel->isHidden() ? "" : " pcs");
  };
  view.ShowKey(k);
  EXPECT_EQ(look(), "von insgesamt pcs");
  // Station B switches the minimum stock on, then off; A's view follows at its next refresh.
  for (const char* value : {"1", ""}) {
    // B loads, then finds or creates the settings record and writes "MinStkKeys" under its own
    // store lock. A reloads before refreshing, so it sees the setting that B committed.
    w.b->Load();
    const int32_t settings = w.b->FindOrCreateSingleton(true);
    ASSERT_NE(settings, 0);
    {
      TStoreWrite write(*w.b.db, {settings});
      ASSERT_TRUE(write.Ok());
      w.b->SetField(settings, "MinStkKeys", value);
      ASSERT_TRUE(write.Commit());
    }
    w.a->Load();
    view.RefreshView();
    // With the setting on, the row reads "max. min. 2"; with it empty, the plain label shows
    // again.
    EXPECT_EQ(look(), *value ? "max. min. 2" : "von insgesamt pcs") << value;
  }
}

TEST(KeysViewPrint, TheMenuOffersWhatTheShownKeyAndTheSelectedHoldingAllow) {
  TKeysWorld w;
  const int32_t k = w.Key("Tor", 3, 3);
  w.BookOnB(k, {okPerson, w.anna}, 1, "0001");
  w.a->Load();
  w.view->ShowKey(k);
  std::vector<TPrintChoice> choices;
  // The capture reads each option's text, code, enabled state and checked state as the dialog
  // holds them.
  auto capture = [&choices](QDialog& dialog) {
    // The options as the dialog shows them.
    for (QRadioButton* option : dynamic_cast<TPrintSelectForm&>(dialog).Options)
      choices.push_back({FromQString(option->text()), option->property("code").toInt(),
                         option->isEnabled(), option->isChecked(), false});
    // Rejecting the dialog closes it, so PrintMenu returns with nothing printed.
    dialog.reject();
  };
  const struct {
    bool select;
    std::vector<std::tuple<std::string, bool, bool>> expected;  // caption, enabled, checked
  } cases[] = {
      {true,
       {{"nur der angezeigte Schl\xFCssel", true, false},
        {"die in der Liste angezeigten Schl\xFCssel", true, true},
        {"Liste aller Besitzer von Tor", true, false},
        {"Quittung zur Ausgabe an Anna", true, false},
        {"am Bund enthaltene Schl\xFCssel", false, false}}},
      {false,
       {{"nur der angezeigte Schl\xFCssel", true, false},
        {"die in der Liste angezeigten Schl\xFCssel", true, true},
        {"Liste aller Besitzer von Tor", true, false},
        {"Schl\xFCsselquittung", false, false},
        {"am Bund enthaltene Schl\xFCssel", false, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.select);
    if (c.select)
      GridSelectRow(w.view->OwnersGrid, 1);
    else
      GridClearSelection(w.view->OwnersGrid);
    choices.clear();
    QueueDialogDriver(capture);
    w.view->PrintMenu();
    ASSERT_EQ(choices.size(), c.expected.size());
    for (size_t i = 0; i < choices.size(); ++i) {
      // The option codes run 0, 1, 2 … in the order the options are shown.
      EXPECT_EQ(choices[i].code, static_cast<int>(i));
      EXPECT_EQ(choices[i].caption, std::get<0>(c.expected[i]));
      EXPECT_EQ(choices[i].enabled, std::get<1>(c.expected[i])) << choices[i].caption;
      EXPECT_EQ(choices[i].checked, std::get<2>(c.expected[i])) << choices[i].caption;
    }
  }
  // Without the right to print lists: the right's message, no dialog.
  Session().RightLevels[rtPrintLists] = rlNo;
  w.ui.Clear();
  w.view->PrintMenu();
  EXPECT_FALSE(w.ui.messages.empty());
  EXPECT_EQ(UndrivenDialogCount(), 0);
}

}  // namespace

namespace {

// A receipt printed again from the holders grid shows the holding's dates as the first one
// did, in the user's date format (not as the holding keeps them, "2026-12-11").
TEST(KeysViewHolders, AReceiptPrintedAgainShowsTheDatesAsTheFirstDid) {
  // The receipt's text is read back from the PDF with pdftotext, so the test is skipped where that
  // tool is missing.
  if (!PdfToTextAvailable()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  const std::string format = DateFormatText();
  // The user's date format is saved here and restored at the end, since the setting is global.
  SetDateFormat("dd.mm.yyyy");
  TKeysWorld w;
  const int32_t k = w.Key("K", 3, 3);
  {
    TStoreWrite write(*w.a.db, {k, w.anna});
    ASSERT_TRUE(write.Ok());
    ASSERT_TRUE(BookHolderChange(*w.a.db, k, false, {okPerson, w.anna}, 1, PackDate(2026, 12, 11),
                                 PackDate(2026, 12, 31), "", "0042", "", "", "", 0));
    ASSERT_TRUE(write.Commit());
  }
  w.view->ShowKey(k);
  ASSERT_EQ(GridRowCount(w.view->OwnersGrid), 2);
  GridSelectRow(w.view->OwnersGrid, 1);
  ResetReceiptSettings();
  ResetPrintSettings();
  PrintSettings().printerDialog = 2;  // the form question, answered with "in Datei"
  PrintSettings().preview = false;
  const std::string form = w.dir.File("Ausgabe.rtf");
  // The template's placeholders are filled from the holding: its issue date, deadline and receipt
  // number.
  WriteAllBytes(form, "{\\rtf1 Datum=#Date#\\par Frist=#Deadline#\\par Nummer=#SeqNumber#\\par}");
  SetTemplateFile(kSlotIssue, form);
  const std::string pdf = w.dir.File("Quittung.pdf");
  QueueDialogDriver([](QDialog& dialog) {
    auto& select = static_cast<TPrintSelectForm&>(dialog);
    // The to-file box is clicked at a point near its left edge, half its height down, before OK.
    QTest::mouseClick(select.ToFileCheck, Qt::LeftButton, {},
                      QPoint(6, select.ToFileCheck->height() / 2));
    QTest::mouseClick(select.OkBtn, Qt::LeftButton);
  });
  QueueDialogDriver([&](QDialog& dialog) { TypeFileName(dialog, pdf); });
  w.view->KeyPrintReceipt1->trigger();
  // Both queued dialog drivers have to be used, which shows that both dialogs opened in this
  // order.
  EXPECT_EQ(PendingDialogDrivers(), 0);
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Datum=11.12.2026"), std::string::npos) << text;
  EXPECT_NE(text.find("Frist=31.12.2026"), std::string::npos) << text;
  EXPECT_NE(text.find("Nummer=0042"), std::string::npos) << text;
  ResetReceiptSettings();
  ResetPrintSettings();
  SetDateFormat(format);
}

}  // namespace

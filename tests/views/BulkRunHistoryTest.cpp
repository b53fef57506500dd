// The history lines of a change, a bulk run's that makes, renames or deletes records and a
// single save's of a view: a station killed right after the save, at the history write,
// loses none of them; the next station that opens the store writes each once.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "ViewsTestSupport.h"
#include "app/LoginUnit.h"
#include "basic/FileCtrl2.h"
#include "basic/SLUnit.h"
#include "data/SampleDataUnit.h"
#include "data/TimeTravelUnit.h"
#include "platform/PlatformFiles.h"
#include "views/FrameBuildings2Unit.h"
#include "views/FrameKeysUnit.h"
#include "views/FramePersons2Unit.h"
#include "views/RenameUnit.h"
#include "views/SpecialDeleteUnit.h"
#include "views/SplitUnit.h"

namespace {

constexpr int kKilledAtHistory = 9;

bool IsHistoryFile(const std::string& path) {
  const std::string ext = kHistoryExt;
  return path.size() > ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0;
}

// One change's records on a folder of its own, and what its history lines are to name.
struct TRunCase {
  const char* what;
  const char* kind;  // the lines' first item
  // Makes the records the run works on (saved) and gives the object texts ("o") of the
  // lines the run is to write, one per record.
  std::function<std::vector<std::string>(TMiniDB&)> prepare;
  // The run; the number of records it changed.
  std::function<int(TMiniDB&)> run;
  // The run's change, read from the file by another station.
  std::function<bool(TMiniDB&)> saved;
  // Records the change makes, renames or deletes, one history line each.
  int count = 5;
};

struct TBulkRunHistory : TViewsTest {
  // The store in `folder` opened as the next station's program opens it at its login, and
  // closed again.
  void OpenAsNextStation(const TTempDir& folder, const std::string& key) {
    TStation next(key);
    THistory nextHistory{&next.registry};
    THistoryScope scope(nextHistory);
    std::unique_ptr<TTimebackLog> changeLog;
    MandantState().DataPath = folder.Dir();
    TOpenRequest request;
    request.programDir = folder.Dir();
    request.registry = &next.registry;
    request.stationKey = key;
    const TOpenResult result = OpenClientData(*next.db, changeLog, request);
    EXPECT_EQ(result.outcome, TOpenOutcome::Opened);
    EXPECT_FALSE(result.readOnly);
    next->Close();
    next->TimebackLog = nullptr;
  }
  // The lines of the history of `kind` (their first item) that name `object` ("o"; any
  // object when empty).
  static int LinesOf(const std::vector<std::string>& lines, const std::string& kind,
                     const std::string& object = "") {
    int n = 0;
    std::vector<std::string> items;
    for (const std::string& line : lines) {
      ParseCommaText(line, items);
      if (items.empty() || items.front() != kind) continue;
      n += object.empty() || std::find(items.begin(), items.end(), "o=" + object) != items.end();
    }
    return n;
  }
  static std::vector<std::string> HistoryLines(const TTempDir& folder) {
    std::vector<std::string> lines;
    LoadTextFile(folder.File("Log2024.alg"), lines);
    return lines;
  }
};

// Five records for each run: persons without keys to delete, persons whose names turn
// round, and new doors from the record generator. One record for each single save of a
// view: its own write saves the line with the change.
TEST_F(TBulkRunHistory, AChangeKilledAtItsHistoryWriteHasEveryLineOnceAfterTheNextOpen) {
  std::vector<int32_t> ids;
  // A record to copy; the line names the copy, the next ID.
  auto toCopy = [&](TMiniDB& db, int cls, const std::string& name) {
    const int32_t source = db.NewNamedRecord(cls, name, "");
    ids = {source, source + 1};
    return std::vector<std::string>{HistoryObjectText(cls, source + 1, name + " *Kopie*")};
  };
  // A key of three pieces, all in stock.
  auto keyOfThree = [&](TMiniDB& db, const std::string& name) {
    ids = {db.NewNamedRecord(icKey, name, "")};
    db.SetField(ids[0], fkTotal, "3");
    db.SetField(ids[0], fkStock, "3");
    return std::vector<std::string>{
        HistoryObjectText(icKey, ids[0], db.GetValidDisplayName(ids[0]))};
  };
  const TRunCase cases[] = {
      {"persons without keys deleted", "a=Del",
       [&](TMiniDB& db) {
         std::vector<std::string> objects;
         for (int i = 1; i <= 5; ++i) {
           const int32_t id = db.NewNamedRecord(icPerson, "Person " + std::to_string(i), "");
           ids.push_back(id);
           objects.push_back(HistoryObjectText(icPerson, id, db.GetDisplayName(id)));
         }
         return objects;
       },
       [](TMiniDB& db) { return DeletePersonsWithoutKeys(db, true); },
       [&](TMiniDB& db) {
         for (int32_t id : ids)
           if (db.IsValid(id)) return false;
         return true;
       }},
      {"persons renamed", "a=Ren",
       [&](TMiniDB& db) {
         std::vector<std::string> objects;
         for (int i = 1; i <= 5; ++i) {
           const std::string last = "Schmidt" + std::to_string(i);
           const int32_t id = db.NewNamedRecord(icPerson, "Anna " + last, "");
           ids.push_back(id);
           objects.push_back(HistoryObjectText(icPerson, id, last + ", Anna"));
         }
         return objects;
       },
       [](TMiniDB& db) { return MassRenamePersons(db, true); },
       [&](TMiniDB& db) {
         for (int32_t id : ids)
           if (db.ReadLineField(id, fkName).rfind("Schmidt", 0) != 0) return false;
         return true;
       }},
      {"sample doors made", "a=New",
       [&](TMiniDB& db) {
         std::vector<std::string> objects;
         for (int i = 1; i <= 5; ++i) {
           ids.push_back(db.LastID + i);
           objects.push_back(HistoryObjectText(icDoor, db.LastID + i, "T " + std::to_string(i)));
         }
         return objects;
       },
       [](TMiniDB& db) {
         TSampleRequest request;
         request.Class = icDoor;
         request.Count = 5;
         request.Prefix = "T ";
         const TSampleOutcome out = GenerateSampleRecords(db, request, 1);
         return out.Result == TBulkResult::Saved ? out.Created : -1;
       },
       [&](TMiniDB& db) {
         for (int32_t id : ids)
           if (!db.IsValid(id) || db.GetClass(id) != icDoor) return false;
         return true;
       }},
      {"a building made", "a=New",
       [&](TMiniDB& db) {
         ids = {db.LastID + 1};
         return std::vector<std::string>{HistoryObjectText(icBuilding, ids[0], "Haus 9")};
       },
       [](TMiniDB&) {
         TFrameBuildings2 view(nullptr);
         view.NewBtnClick();
         view.BuildingNameEd->setText("Haus 9");
         return view.SaveBtnClick() ? 1 : 0;
       },
       [&](TMiniDB& db) { return db.IsValid(ids[0]) && db.GetClass(ids[0]) == icBuilding; }, 1},
      {"a person renamed", "a=Ren",
       [&](TMiniDB& db) {
         ids = {db.NewNamedRecord(icPerson, "Anna", "")};
         return std::vector<std::string>{HistoryObjectText(icPerson, ids[0], "Berta")};
       },
       [&](TMiniDB&) {
         TFramePersons2 view(nullptr);
         view.ShowRecord(ids[0]);
         if (!view.StartEdit()) return 0;
         view.MaNameEd->setText("Berta");
         return view.SaveBtnClick() ? 1 : 0;
       },
       [&](TMiniDB& db) { return db.ReadLineField(ids[0], fkName) == "Berta"; }, 1},
      {"a key's total changed", "a=Total", [&](TMiniDB& db) { return keyOfThree(db, "K1"); },
       [&](TMiniDB&) {
         TFrameKeys view(nullptr);
         view.ShowKey(ids[0]);
         if (!view.StartEditKey(false)) return 0;
         view.KeyTotalEd->setText("5");
         return view.KeySaveBtnClick() ? 1 : 0;
       },
       [&](TMiniDB& db) { return db.ReadLineField(ids[0], fkTotal) == "5"; }, 1},
      {"a person deleted", "a=Del",
       [&](TMiniDB& db) {
         ids = {db.NewNamedRecord(icPerson, "Carl", "")};
         return std::vector<std::string>{
             HistoryObjectText(icPerson, ids[0], db.GetValidDisplayName(ids[0]))};
       },
       [&](TMiniDB& db) {
         TFramePersons2 view(nullptr);
         view.ShowRecord(ids[0]);
         ui.answers = {mrYes};
         view.KillBtnClick();
         return db.IsValid(ids[0]) ? 0 : 1;
       },
       [&](TMiniDB& db) { return db.HasRecord(ids[0]) && !db.IsValid(ids[0]); }, 1},
      {"a person duplicated", "a=New", [&](TMiniDB& db) { return toCopy(db, icPerson, "Dora"); },
       [&](TMiniDB&) {
         TFramePersons2 view(nullptr);
         view.ShowRecord(ids[0]);
         return view.Duplicate() == ids[1] ? 1 : 0;
       },
       [&](TMiniDB& db) {
         return db.IsValid(ids[1]) && db.ReadLineField(ids[1], fkName) == "Dora *Kopie*";
       },
       1},
      {"a key duplicated", "a=New", [&](TMiniDB& db) { return toCopy(db, icKey, "K2"); },
       [&](TMiniDB&) {
         TFrameKeys view(nullptr);
         view.ShowKey(ids[0]);
         return view.DuplicateKey() == ids[1] ? 1 : 0;
       },
       [&](TMiniDB& db) { return db.IsValid(ids[1]) && db.GetClass(ids[1]) == icKey; }, 1},
      {"a key counted", "a=Inv", [&](TMiniDB& db) { return keyOfThree(db, "K3"); },
       [&](TMiniDB& db) {
         std::string fresh, blocking;
         return SaveInventory(db, ids[0], "3", 2, "gez\xE4hlt", fresh, blocking) ==
                        TInventorySave::Saved
                    ? 1
                    : 0;
       },
       [&](TMiniDB& db) { return db.ReadLineField(ids[0], fkStock) == "2"; }, 1},
  };
  for (const TRunCase& c : cases) {
    SCOPED_TRACE(c.what);
    ids.clear();
    TTempDir folder;
    std::vector<std::string> objects;
    {
      TStation station("S");
      ASSERT_TRUE(station.Open(folder));
      THistory stationHistory{&station.registry};
      stationHistory.SetFolder(folder.Dir());
      THistoryScope scope(stationHistory);
      // The views work on the session's store.
      ClientSession().LendStore(station.db.get());
      objects = c.prepare(*station.db);
      ASSERT_TRUE(station->Commit());
      // The run ends with its process at the first touch of the history, after its save.
      const int exitCode = ExitCodeInChild(folder, [&] {
        TPfFaultScope kill([](TPfOp, const std::string& path) {
          if (IsHistoryFile(path)) _exit(kKilledAtHistory);
          return 0;
        });
        return c.run(*station.db) == c.count ? 0 : 3;
      });
      ClientSession().LendStore(a.db.get());
      ASSERT_EQ(exitCode, kKilledAtHistory);
    }
    {
      TStation reader("R");
      ASSERT_TRUE(reader.Open(folder));
      EXPECT_TRUE(c.saved(*reader.db));
    }
    EXPECT_EQ(LinesOf(HistoryLines(folder), c.kind), 0);

    OpenAsNextStation(folder, "N");
    std::vector<std::string> lines = HistoryLines(folder);
    EXPECT_EQ(LinesOf(lines, c.kind), c.count);
    for (const std::string& object : objects)
      EXPECT_EQ(LinesOf(lines, c.kind, object), 1) << object;
    // Another station after it finds them there and writes none a second time.
    OpenAsNextStation(folder, "M");
    lines = HistoryLines(folder);
    EXPECT_EQ(LinesOf(lines, c.kind), c.count);
    for (const std::string& object : objects)
      EXPECT_EQ(LinesOf(lines, c.kind, object), 1) << object;
  }
}

}  // namespace

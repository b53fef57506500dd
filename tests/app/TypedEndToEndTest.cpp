// Careless and hostile input, typed, pasted and clicked in the program as a hand does
// (tests/automation/TypedScenario.h), then the store read back: TABs and line breaks in
// single-line fields (and a TAB in a remark) become blanks, impossible dates are refused with the field's message,
// the cuts field is offered only with the locksmith store and a value it cannot keep is
// told, cylinder totals follow the keys view's rule, a password the store cannot hold is
// refused, and a cabinet's count never goes below zero.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AutomatedRunSupport.h"
#include "LoginTestSupport.h"
#include "basic/BasicsUnit.h"
#include "data/HolderUnit.h"
#include "data/IniUnit.h"
#include "data/RemarkTextUnit.h"
#include "data/StockUnit.h"

#ifndef TESSARO_AUTOMATED_PROGRAM
#error "TESSARO_AUTOMATED_PROGRAM names the program with the test driver"
#endif

namespace {

// Another station: it has the locksmith store open and edits Garage's cuts record.
struct TLocksmithStation {
  TAccessProtectionRegistry registry;
  TMiniDB db;
  explicit TLocksmithStation(const std::string& folder) {
    registry.SetSleeper([](int) {});
    db.Registry = &registry;
    db.StationKey = "werkstatt@pc7";
    db.OpenFile(folder + kLocksmithDefaultFile, kLocksmithAppName);
  }
  ~TLocksmithStation() { db.Close(); }
};

struct TRecords {
  int32_t becker = 0, alt = 0, tor = 0, kasten = 0, keller = 0, garage = 0, anker = 0, bodo = 0,
          cabinet = 0, garageCuts = 0;
};

TEST(TypedEndToEnd, WhatAHandTypesPastesAndClicksIsKeptSanelyOrRefusedWithAWord) {
  TLoginEnv env;
  TMandantInfoRec client;
  client.Name = "Acme";
  client.Title = "Acme GmbH";
  ASSERT_TRUE(AddClient(client, 0));
  TRecords r;
  {
    TStoreMaker maker(env.Data(), "Data-Acme");
    TMiniDB& db = maker.db;
    const int32_t anna = maker.User("Anna", "Secret");
    db.SetField(anna, "ViewTab", "111111");
    db.SetField(anna, "PrintPreview", "0");
    db.SetField(anna, "PrinterDialog", "0");
    r.bodo = maker.User("Bodo", "alt");
    r.becker = db.NewNamedRecord(icPerson, "Becker", "");
    r.alt = db.NewNamedRecord(icPerson, "Alt", "");
    db.SetField(r.alt, fkDepartment, "Abt\tLager");  // stored so before the fields took TABs
    auto key = [&db](const char* name, const char* total) {
      const int32_t id = db.NewNamedRecord(icKey, name, "");
      db.SetField(id, fkTotal, total);
      db.SetField(id, fkStock, total);
      return id;
    };
    r.tor = key("Tor", "1");
    r.kasten = key("Kasten", "2");
    r.keller = key("Keller", "1");
    r.garage = key("Garage", "1");
    // The save warned that the sums differ: the hook holds 1 of the key's 2.
    r.cabinet = db.NewNamedRecord(icCabinet, "Schrank 1", "");
    db.AddLinkBoth(r.kasten, r.cabinet, icCabinet, icKey);
    db.SetLinkValue(r.kasten, r.cabinet, fkCabinetStock, "1");
    db.SetLinkValue(r.kasten, r.cabinet, fkCabinetOwned, "1");
    r.anker = db.NewNamedRecord(icCylinder, "Anker", "");
    db.SetField(r.anker, fkCylinderCount, "2");
    ASSERT_TRUE(db.Commit());
  }
  // Garage has its cuts record in the locksmith store, which the other station edits.
  TLocksmithStation workshop(env.Data());
  ASSERT_TRUE(workshop.db.Opened);
  r.garageCuts = workshop.db.NewNamedRecord(kLocksmithClass, "Garage", "");
  workshop.db.SetField(r.garageCuts, "id1", std::to_string(r.garage));
  workshop.db.SetField(r.garageCuts, "kc", "11-11");
  ASSERT_TRUE(workshop.db.Commit());
  {
    TStoreMaker maker(env.Data(), "Data-Acme");
    maker.db.SetField(r.garage, fkLocksmithID, std::to_string(r.garageCuts));
    ASSERT_TRUE(maker.db.Commit());
  }
  int ticket = -1;
  ASSERT_TRUE(workshop.db.Reserve(ticket));
  ASSERT_TRUE(workshop.db.LockItem(r.garageCuts, false, ticket));
  workshop.db.Release(ticket);

  ASSERT_TRUE(WriteSetting(kSettingsProgramLevel, "DataPath", env.Data()));
  ASSERT_TRUE(WriteSetting(kSettingsDataLevel, "BackupInterval", "0"));
  WriteAllBytes(env.Prog() + "Tessaro", "");
  const std::string shots = AutomationShotsFolder(env.dir.Dir() + "shots/");
  ASSERT_EQ(PfMakeFolders(shots), 0);
  const TAutomatedRun run = RunAutomatedProgram(env,
                                                {{"TESSARO_AUTOMATION_CLIENT", "Acme GmbH"},
                                                 {"TESSARO_AUTOMATION_USER", "Anna"},
                                                 {"TESSARO_AUTOMATION_PASSWORD", "secret"},
                                                 {"TESSARO_AUTOMATION_TYPED", "1"},
                                                 {"TESSARO_AUTOMATION_SHOTS", shots}},
                                                90000);
  ASSERT_TRUE(run.started);
  const std::string& out = run.out;
  ASSERT_TRUE(run.finished) << out << run.err;
  EXPECT_EQ(run.exitCode, 0) << out << run.err;
  EXPECT_EQ(out.find("refused"), std::string::npos) << out;
  auto said = [&out](const std::string& line) {
    EXPECT_NE(out.find(line + "\n"), std::string::npos) << line << "\n" << out;
  };
  auto saidStart = [&out](const std::string& start, const std::string& part) {
    const size_t at = out.find(start);
    const std::string line = at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
    EXPECT_NE(line.find(part), std::string::npos) << start << " ... " << part << "\n" << out;
  };
  for (const char* line : {"logged in as Anna", "logged out", "undriven dialogs 0"}) said(line);

  const std::string dateMessage = "Bitte geben Sie ein vollst\xE4ndiges Datum ein.";
  // 1: TABs and line breaks pasted.
  said("person saved [Muster, Max][Abt Einkauf]");
  said("stored department shown as [Abt Lager]");
  said("building saved");
  // 2: impossible dates, each refused with the field's message, nothing booked.
  for (const char* c : {"issue date 31.02.2026: pending", "issue date 00.01.2027: pending",
                        "issue deadline 31.04.2026: pending"})
    saidStart(c, "told: " + dateMessage);
  said("issue booked");
  saidStart("holding deadline 31.04.2026: editor stays", "told: " + dateMessage);
  saidStart("retirement date 29.02.2026: dialog stays", "told: " + dateMessage);
  // 3: the cuts field.
  said("cuts without locksmith: hidden");
  said("locksmith on");
  said("cuts Keller: saved with [12-34-56]");
  saidStart("cuts Garage: editing with [99-88]",
            "Die Einschnitte konnten nicht gespeichert werden.");
  saidStart("cuts Garage: editing with [99-88]", "werkstatt@pc7");
  // 4: cylinder totals.
  saidStart("cylinder total -1: editing", "told: Die Angabe \"-1\" ist kein g\xFCltiger Wert");
  saidStart("cylinder total 99999999999: editing",
            "told: Die Angabe \"99999999999\" ist kein g\xFCltiger Wert");
  said("cylinder total 4: saved");
  // 5: passwords.
  for (const char* password : {"with a check mark", "with an emoji"})
    saidStart(std::string("password ") + password + ": editing",
              "told: Das Passwort enth\xE4lt Zeichen, die nicht gespeichert werden k\xF6nnen.");
  said("password pw\xEB: saved");
  // 6: the cabinet holding one, issued twice.
  said("Kasten issue 1 from [Schrank 1] booked");
  said("Kasten issue 2 from [Schrank 1] booked");

  TStoreMaker check(env.Data(), "Data-Acme");
  TMiniDB& db = check.db;
  // 1: no TAB or line break in what was typed; the stored TAB of Alt stays as it was.
  const int32_t muster = db.FindByName("Muster, Max", icPerson, 0);
  ASSERT_NE(muster, 0);
  EXPECT_EQ(db.GetField(muster, fkDepartment), "Abt Einkauf");
  EXPECT_EQ(db.GetField(muster, fkPersonNumber), "P  7");
  EXPECT_EQ(RemarkLines(db.GetField(muster, fkRemark)), std::vector<std::string>{"Urlaub Juli"});
  EXPECT_EQ(db.GetField(r.alt, fkDepartment), "Abt\tLager");
  const int32_t haus = db.FindByName("Haus Nord", icBuilding, 0);
  ASSERT_NE(haus, 0);
  EXPECT_EQ(db.GetField(haus, "Adr"), "Ring 5  12345 Ort");
  // The issue: one identifier entry, one holder line with blanks where the TABs were, the
  // dates as finally typed.
  EXPECT_EQ(db.GetField(r.tor, fkIssuedIdents), "A 7\x0B\t");
  const std::vector<THolderEntry> held = LoadHolderRecs(db, r.tor);
  ASSERT_EQ(held.size(), 1u) << db.GetField(r.tor, fkHolders);
  EXPECT_EQ(held[0].HolderId, r.becker);
  EXPECT_EQ(held[0].Identifier, "A 7");
  EXPECT_EQ(held[0].Remark, "Urlaub Juli");
  EXPECT_EQ(held[0].FirstDate, "2026-03-01");
  EXPECT_EQ(held[0].Deadline, "2026-05-15") << "the holding editor's second, real date";
  // 2: the retirement booked on its real date.
  const std::vector<THolderEntry> retired = LoadHolderRecs(db, r.anker, false);
  ASSERT_EQ(retired.size(), 1u) << db.GetField(r.anker, fkHolders);
  EXPECT_EQ(retired[0].FirstDate, "2026-02-28");
  // 3: Keller's cuts kept, Garage's left as the other station has them.
  workshop.db.Load();
  EXPECT_EQ(workshop.db.ReadLineField(r.garageCuts, "kc"), "11-11");
  std::string kellerCuts;
  for (int32_t id = 1; id <= workshop.db.LastID; ++id)
    if (workshop.db.HasRecord(id) &&
        workshop.db.ReadLineField(id, "id1") == std::to_string(r.keller))
      kellerCuts = workshop.db.ReadLineField(id, "kc");
  EXPECT_EQ(kellerCuts, "12-34-56");
  // 4: the cylinder's total as finally typed.
  EXPECT_EQ(db.GetField(r.anker, fkCylinderCount), "4");
  // 5: the password Bodo can log in with, never one made of "?".
  EXPECT_EQ(db.GetField(r.bodo, "pw"), "PW\xCB");
  // 6: the hook gave its one piece, the second came from outside: 0, never -1.
  EXPECT_EQ(db.GetLinkValue(r.kasten, r.cabinet, fkCabinetStock), "0");
  EXPECT_EQ(db.GetField(r.kasten, fkStock), "0");
  EXPECT_EQ(LoadHolderRecs(db, r.kasten).size(), 2u);
}

}  // namespace

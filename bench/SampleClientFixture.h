#pragma once
// The sample client of 100,000 records (GenerateSampleClient, seed 1) that the program's
// own generator makes, as bytes made once per process, with its largest locking system
// (about 48,000 records); and a fresh copy of it opened as a workstation opens it after
// its login: with its change log hooked in and the month's copy made.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <stdlib.h>

#include "data/AccessProtection.h"
#include "data/HistoryUnit.h"
#include "data/MiniDBUnit.h"
#include "data/SampleDataUnit.h"
#include "data/TimeTravelUnit.h"
#include "data/UnitTR100.h"

namespace {

inline std::string ReadAllBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sample client of 100,000 records as bytes, its largest locking system (48,000
// records) and the code it is moved to.
struct TSampleClient {
  std::string bytes;
  TKeySystemCode largest = 0, other = 0;
  int32_t largestCount = 0;
};

inline const TSampleClient& SampleClient() {
  static const TSampleClient client = [] {
    TSampleClient c;
    char tmpl[] = "/tmp/bench_sample-XXXXXX";
    const std::string folder = std::string(mkdtemp(tmpl)) + "/";
    {
      TAccessProtectionRegistry registry;
      registry.SetSleeper([](int) {});
      TMiniDB db;
      db.Registry = &registry;
      db.StationKey = "bench";
      THistory history{&registry};
      history.SetFolder(folder);
      THistoryScope scope(history);
      if (!db.Open(folder, "Data", "Tessaro")) std::abort();
      if (GenerateSampleClient(db, 100000, 1).Result != TBulkResult::Saved) {
        std::fprintf(stderr, "the sample client was not made\n");
        std::abort();
      }
      std::map<TKeySystemCode, int32_t> counts;
      for (int32_t id = 1; id <= db.LastID; ++id)
        if (db.IsValid(id) && db.ReadKeySystem(id) > 0) ++counts[db.ReadKeySystem(id)];
      for (const auto& [code, n] : counts) {
        if (n > c.largestCount) {
          if (c.largest != 0) c.other = c.largest;
          c.largest = code;
          c.largestCount = n;
        } else if (c.other == 0) {
          c.other = code;
        }
      }
      db.Close();
    }
    c.bytes = ReadAllBytes(folder + "Data.ada");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    // A client of one locking system moves it to a code of its own.
    if (c.other == 0) c.other = c.largest + 1;
    if (c.largest == 0) {
      std::fprintf(stderr, "systems: largest %d (%d records), other %d\n", c.largest,
                   c.largestCount, c.other);
      std::abort();
    }
    return c;
  }();
  return client;
}

// A fresh copy of the sample client in a folder of its own (removed with it), opened with
// its change log hooked in and the month's copy made, as the login leaves it; `logged`
// false opens it without the change log.
struct TLoggedCopy {
  std::string folder;
  TAccessProtectionRegistry registry;
  TMiniDB db;
  TTimebackLog log{&registry};
  TLoggedCopy(const std::string& bytes, bool logged) {
    char tmpl[] = "/tmp/bench_sample-XXXXXX";
    folder = std::string(mkdtemp(tmpl)) + "/";
    std::ofstream(folder + "Data.ada", std::ios::binary) << bytes;
    registry.SetSleeper([](int) {});
    db.Registry = &registry;
    db.StationKey = "bench@pc1";
    if (!db.Open(folder, "Data", "Tessaro")) std::abort();
    if (!logged) return;
    log.Setup(folder + "TimeTravel/");
    db.TimebackLog = &log;
    db.MonthlyCopy();
  }
  ~TLoggedCopy() {
    db.TimebackLog = nullptr;
    db.Close();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

}  // namespace

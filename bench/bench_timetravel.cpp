// The detailed change log and time travel over a month of bulk runs.
//
// The month: the sample client of 100,000 records (SampleClientFixture.h), opened with its
// change log as the login leaves it, one user added, then three runs of the locking-system
// tool, each moving the client's largest system (about 48,000 records) on to another code
// (to a free code, to a second free code, back): a change log of about 144,000 lines
// (13.5 MB) beside the month's copy of the store. A fixed clock stamps the month: the copy
// and the user on the 10th of May 2024, the runs on the 15th at 10, 11 and 12 o'clock.
//
//   BM_ChangeLogMonth       what "Detailliertes Bearbeitungsprotokoll" does before its window
//                           can open: the month rebuilt from copy and log
//                           (RebuildChangeLogMonth) and its grid rows made
//                           (BuildChangeLogRows), on the client opened as the program opens
//                           it. Reference: the month's ".tbl" read whole.
//   BM_ChangeLogForm        the same through the dialog (offscreen): made, rebuilt and its
//                           grid filled, as the menu command does it before the window shows.
//   BM_TimeTravelOpen       what a time-travel instance does until its login can be used:
//                           OpenDataStore in time-travel mode on the month's copy
//                           ("datafile"), replayed up to a moment before the runs (when:0,
//                           the 14th) or after them (when:1, the 16th), and the login's user
//                           list. Reference: the copy read whole.
//   .../first               the same as the first thing of a fresh process: each iteration
//                           starts this program again ("--once <what> <folder>"), which reads
//                           the reference once and then does the work once.
//
// Counters: "raw_read_ms" and "vs_raw_read" (the reference); the viewer's "entries" (one
// per line of the log), "rows" (the grid's) and "log_MB".

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "RunSelfFixture.h"
#include "SampleClientFixture.h"
#include "StationFixture.h"
#include "app/GlueStateUnit.h"
#include "app/LoginUnit.h"
#include "basic/DateClock.h"
#include "basic/FileCtrl2.h"
#include "basic/Hex32Unit.h"
#include "data/ChangeLogRowsUnit.h"
#include "data/ClientSessionUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeTravelUnit.h"
#include "data/UnitTR100.h"
#include "views/ChangeLogUnit.h"
#include "views/KsToolFormUnit.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

double Seconds(SteadyClock::time_point a, SteadyClock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The month's moments (UTC).
const double kCopyMoment = EncodeDateTime(2024, 5, 10, 8, 0, 0, 0);
const double kBeforeRuns = EncodeDateTime(2024, 5, 14, 12, 0, 0, 0);
const double kAfterRuns = EncodeDateTime(2024, 5, 16, 12, 0, 0, 0);
const double kRunMoments[] = {EncodeDateTime(2024, 5, 15, 10, 0, 0, 0),
                              EncodeDateTime(2024, 5, 15, 11, 0, 0, 0),
                              EncodeDateTime(2024, 5, 15, 12, 0, 0, 0)};

// The clock of every run: the viewer opens on the month of "now".
TFixedClock& MonthClock() {
  static TFixedClock clock(kAfterRuns);
  return clock;
}

// The data folder of the month (store, change log and copy): made once per process, or
// named by the parent process for a "--once" run.
struct TMonth {
  std::string folder;
  std::string log, copy;
  int64_t logLines = 0;
};

// The program's field catalogue beside the station's program file: the viewer's captions
// and values come from it.
void InstallFieldCatalogue(const TStation& station) {
  std::filesystem::create_directories(station.prog + "System");
  std::filesystem::copy_file(std::string(TESSARO_RESOURCE_DIR) + "/System/Fields.csv",
                             station.prog + "System/Fields.csv",
                             std::filesystem::copy_options::overwrite_existing);
}

TMonth MonthIn(const std::string& folder) {
  TMonth m;
  m.folder = folder;
  m.log = folder + "TimeTravel/2024/2024-05.tbl";
  m.copy = folder + "TimeTravel/2024/2024-05.ada";
  return m;
}

// The month made afresh, in a folder that goes when the program ends.
TMonth MakeMonth() {
  const TSampleClient& client = SampleClient();
  TClockScope clockScope(MonthClock());
  MonthClock().Set(kCopyMoment);
  // Kept for the whole run: the folder goes with it when the program ends.
  static TLoggedCopy copy(client.bytes, true);
  TMiniDB& db = copy.db;
  const int32_t user = db.NewNamedRecord(icUser, "Benutzer 1", "");
  db.SetField(user, "pw", "GEHEIM");
  if (!db.Commit()) std::abort();
  // Two codes nobody uses: the system moves through them and back.
  std::vector<bool> used(41, false);
  for (int32_t id = 1; id <= db.LastID; ++id)
    if (db.IsValid(id)) {
      const int32_t code = db.ReadKeySystem(id);
      if (code >= 1 && code <= 40) used[static_cast<size_t>(code)] = true;
    }
  std::vector<TKeySystemCode> free;
  for (int code = 40; code >= 1 && free.size() < 2; --code)
    if (!used[static_cast<size_t>(code)]) free.push_back(code);
  if (free.size() < 2) std::abort();
  const TKeySystemCode path[] = {client.largest, free[0], free[1], client.largest};
  for (int run = 0; run < 3; ++run) {
    MonthClock().Set(kRunMoments[run]);
    if (ChangeKeySystem(db, path[run], path[run + 1]) < 40000) {
      std::fprintf(stderr, "run %d moved too little\n", run + 1);
      std::abort();
    }
  }
  MonthClock().Set(kAfterRuns);
  TMonth m = MonthIn(copy.folder);
  std::vector<std::string> lines;
  if (LoadTextFile(m.log, lines) != 0 || !std::filesystem::exists(m.copy)) std::abort();
  m.logLines = static_cast<int64_t>(lines.size()) - 1;
  return m;
}

// The month of this run. With TESSARO_BENCH_MONTH naming a folder, the month made there
// once is taken again by later runs (profilers run "--once" on it).
const TMonth& Month() {
  static const TMonth month = [] {
    const char* kept = std::getenv("TESSARO_BENCH_MONTH");
    if (!kept || !*kept) return MakeMonth();
    std::string folder = kept;
    if (folder.back() != '/') folder += '/';
    TMonth m = MonthIn(folder);
    if (!std::filesystem::exists(m.copy)) {
      const TMonth made = MakeMonth();
      std::filesystem::create_directories(folder);
      std::filesystem::copy(made.folder, folder,
                            std::filesystem::copy_options::recursive |
                                std::filesystem::copy_options::overwrite_existing);
    }
    std::vector<std::string> lines;
    if (LoadTextFile(m.log, lines) != 0) std::abort();
    m.logLines = static_cast<int64_t>(lines.size()) - 1;
    return m;
  }();
  return month;
}

double RawRead(const std::string& file) {
  const auto t0 = SteadyClock::now();
  std::string bytes;
  if (!ReadFileToString(file, bytes)) std::abort();
  benchmark::DoNotOptimize(bytes.data());
  return Seconds(t0, SteadyClock::now());
}

// ----- the change log's month ------------------------------------------------------------

// The client opened as the program opens it, on the month's clock.
struct TClientOpen {
  TClockScope clock{MonthClock()};
  TStation station;
  explicit TClientOpen(const TMonth& m) : station(m.folder) {
    InstallFieldCatalogue(station);
    if (!OpenDataStore()) std::abort();
  }
};

struct TViewerFigures {
  size_t entries = 0, rows = 0;
  double rebuild = 0;  // seconds of the rebuild alone, summed
};

double ChangeLogMonth(TViewerFigures& figures) {
  TMiniDB& db = *SessionDB();
  const auto t0 = SteadyClock::now();
  TChangeList changes;
  if (RebuildChangeLogMonth(db, NowUTC(), changes) != clbOk) std::abort();
  const auto t1 = SteadyClock::now();
  std::vector<TChangeLogRow> rows;
  int columns = 0;
  BuildChangeLogRows(changes, TChangeLogFilter{}, db, nullptr, rows, columns);
  const double t = Seconds(t0, SteadyClock::now());
  figures.rebuild += Seconds(t0, t1);
  figures.entries = changes.size();
  figures.rows = rows.size();
  return t;
}

double ChangeLogForm(TViewerFigures& figures) {
  const auto t0 = SteadyClock::now();
  auto form = std::make_unique<TChangeLogForm>(nullptr);
  form->Rebuild();
  const double t = Seconds(t0, SteadyClock::now());
  figures.entries = form->Changes().size();
  figures.rows = static_cast<size_t>(form->Model->rowCount());
  return t;
}

void ReportViewer(benchmark::State& state, const TMonth& m, const TViewerFigures& figures,
                  double work, double raw) {
  const double n = static_cast<double>(state.iterations());
  state.counters["raw_read_ms"] = raw / n * 1e3;
  state.counters["vs_raw_read"] = work / raw;
  state.counters["entries"] = static_cast<double>(figures.entries);
  state.counters["rows"] = static_cast<double>(figures.rows);
  state.counters["log_MB"] = static_cast<double>(std::filesystem::file_size(m.log)) / 1e6;
  if (figures.rebuild > 0) state.counters["rebuild_ms"] = figures.rebuild / n * 1e3;
  if (figures.entries != static_cast<size_t>(m.logLines)) state.SkipWithError("entries missing");
}

template <class Work>
void ViewerWarm(benchmark::State& state, Work work) {
  const TMonth& m = Month();
  TClientOpen client(m);
  TViewerFigures figures;
  double total = 0, raw = 0;
  for (auto _ : state) {
    const double t = work(figures);
    state.SetIterationTime(t);
    total += t;
    state.PauseTiming();
    raw += RawRead(m.log);
    state.ResumeTiming();
  }
  ReportViewer(state, m, figures, total, raw);
}

void BM_ChangeLogMonth(benchmark::State& state) { ViewerWarm(state, ChangeLogMonth); }
void BM_ChangeLogForm(benchmark::State& state) { ViewerWarm(state, ChangeLogForm); }

// ----- time travel ----------------------------------------------------------------------

// The program-wide state of a time-travel instance on the month's copy up to `moment`.
struct TTravel {
  TStation station;
  TTravel(const TMonth& m, double moment)
      : station(m.folder, {"window=small", "timetravel=" + DoubleToHex32(moment),
                           "datafile=" + m.copy, "datapath=" + m.folder}) {
    TMandantState& state = MandantState();
    state.TimeTravelMode = true;
    state.TimeTravelDate = moment;
    state.ReadOnlyMode = true;
  }
  ~TTravel() {
    TMandantState& state = MandantState();
    state.TimeTravelMode = false;
    state.TimeTravelDate = 0;
    state.ReadOnlyMode = false;
  }
};

double TimeTravelOpen() {
  const auto t0 = SteadyClock::now();
  if (!OpenDataStore()) std::abort();
  const TLoginUserList users = ListLoginUsers(*SessionDB());
  const double t = Seconds(t0, SteadyClock::now());
  if (users.users.size() != 1) std::abort();
  return t;
}

void BM_TimeTravelOpen(benchmark::State& state) {
  const TMonth& m = Month();
  TTravel travel(m, state.range(0) ? kAfterRuns : kBeforeRuns);
  double total = 0, raw = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetLoginState();  // the previous session closes its store
    state.ResumeTiming();
    const double t = TimeTravelOpen();
    state.SetIterationTime(t);
    total += t;
    state.PauseTiming();
    raw += RawRead(m.copy);
    state.ResumeTiming();
  }
  state.counters["raw_read_ms"] = raw / static_cast<double>(state.iterations()) * 1e3;
  state.counters["vs_raw_read"] = total / raw;
}

// ----- the first time in a fresh process ---------------------------------------------------

// Runs this program as "--once <what> <folder>"; the reference's and the work's seconds
// from its output.
void RunOnce(const std::string& what, const std::string& folder, double& raw, double& work,
             TViewerFigures& figures) {
  const std::string text = RunSelf({"--once", what, folder});
  if (std::sscanf(text.c_str(), "%lf %lf %zu %zu", &raw, &work, &figures.entries, &figures.rows) !=
      4)
    std::abort();
}

int Once(const std::string& what, const std::string& folder) {
  const TMonth m = MonthIn(folder);
  double raw = 0, work = 0;
  TViewerFigures figures;
  if (what == "month" || what == "form") {
    raw = RawRead(m.log);
    TClientOpen client(m);
    work = what == "month" ? ChangeLogMonth(figures) : ChangeLogForm(figures);
  } else {
    raw = RawRead(m.copy);
    TTravel travel(m, what == "after" ? kAfterRuns : kBeforeRuns);
    work = TimeTravelOpen();
  }
  std::printf("%.9f %.9f %zu %zu\n", raw, work, figures.entries, figures.rows);
  return 0;
}

void First(benchmark::State& state, const std::string& what) {
  const TMonth& m = Month();
  double total = 0, raw = 0;
  TViewerFigures figures;
  for (auto _ : state) {
    double r = 0, t = 0;
    RunOnce(what, m.folder, r, t, figures);
    state.SetIterationTime(t);
    total += t;
    raw += r;
  }
  if (what == "month" || what == "form") {
    ReportViewer(state, m, figures, total, raw);
  } else {
    state.counters["raw_read_ms"] = raw / static_cast<double>(state.iterations()) * 1e3;
    state.counters["vs_raw_read"] = total / raw;
  }
}

void BM_ChangeLogMonthFirst(benchmark::State& state) { First(state, "month"); }
void BM_ChangeLogFormFirst(benchmark::State& state) { First(state, "form"); }
void BM_TimeTravelOpenFirst(benchmark::State& state) {
  First(state, state.range(0) ? "after" : "before");
}

}  // namespace

BENCHMARK(BM_ChangeLogMonth)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeLogMonthFirst)
    ->Name("BM_ChangeLogMonth/first")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeLogForm)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeLogFormFirst)
    ->Name("BM_ChangeLogForm/first")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeTravelOpen)
    ->ArgName("when")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeTravelOpenFirst)
    ->Name("BM_TimeTravelOpen/first")
    ->ArgName("when")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  if (argc == 4 && std::string(argv[1]) == "--once") return Once(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

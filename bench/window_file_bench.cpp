// The competition file opened and saved in the program's window, as the timekeeper does it:
// the benches' competition of 60,000 runners (20 races, 600 clubs) written to a .zel file, then
// the whole program started (its servers, its main window) and the file opened and saved through
// the application's own commands (goals: open under 0.6 s, save under 0.5 s). Each figure runs
// from the command until the window is painted again and its posted work done. With a display
// (DISPLAY set, or under xvfb-run) the window is a real one; without, the window system without
// a display stands in. After the table the program prints the resident memory once the file is
// open, and its peak (goal: under 200 MB).
//
// zel_file_bench gives the file's own share (BM_OpenCompetitionFile, the save ToDisk).
//
// The open runs ten times in a row as the timekeeper's Ctrl+O does it at a race: a timing
// program on the detection link sends 600 lines a second all the while. With a display each run
// also gives the longest time the window's thread went without answering (a call posted to it
// every 5 ms, timed from its posting to its run; goal: never over 200 ms) and the link's
// longest answer to a line sent during the open. After the table the program prints the ten
// runs and their minimum, median and maximum.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/rimbo_app.h"
#include "app/startup_tables.h"
#include "bench_competition.h"
#include "bench_detection_link.h"
#include "detections/servers.h"
#include "document/zel_file.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_view.h"
#include "platform/process.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

#ifdef RIMBO_BENCH_WX
#include "ui/wx/wx_backend.h"
#endif

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool g_display = false;
std::string g_file;

// Resident and peak resident memory of the process, in MB (from /proc/self/status).
struct Resident {
  double now = 0;
  double peak = 0;
};

Resident ReadResident() {
  Resident r;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) r.now = std::atof(line.c_str() + 6) / 1024.0;
    if (line.rfind("VmHWM:", 0) == 0) r.peak = std::atof(line.c_str() + 6) / 1024.0;
  }
  return r;
}

// Until the window is idle: what the command posted has run, and the main window has painted.
ui::headless::HeadlessBackend* g_headless = nullptr;

void WaitUntilIdle() {
#ifdef RIMBO_BENCH_WX
  if (g_display) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    ui::PostToUiThread([done] { *done = true; });
    ui::wx::ProcessEventsUntil([&] { return done->load(); }, 60s);
    if (CMainFrame* frame = theApp.GetMainFrame()) ui::wx::WaitUntilShown(*frame, 60s);
    return;
  }
#endif
  if (g_headless != nullptr) g_headless->RunPostedCalls();
}

using Clock = std::chrono::steady_clock;

// The window left to answer what comes (paints, posted calls) until a moment.
void AnswerFor(Clock::time_point until) {
#ifdef RIMBO_BENCH_WX
  if (g_display) {
    ui::wx::ProcessEventsUntil([until] { return Clock::now() >= until; }, 60s);
    return;
  }
#endif
  if (g_headless != nullptr) g_headless->RunPostedCalls();
  std::this_thread::sleep_for(5ms);
}

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// How long the window's thread leaves a posted call waiting: a call is posted every 5 ms (once
// the previous one ran) and timed from its posting to its run. The longest wait since Reset is
// the longest time the window did not answer. The posted calls share the figures with the watch:
// a call still queued when the watch goes runs harmlessly later.
class AnswerWatch {
 public:
  AnswerWatch() : m_shared(std::make_shared<Shared>()), m_thread([s = m_shared] { Run(*s, s); }) {}
  ~AnswerWatch() {
    {
      std::scoped_lock lock(m_shared->mutex);
      m_shared->stop = true;
    }
    m_shared->wake.notify_all();
    m_thread.join();
  }
  void Reset() {
    std::scoped_lock lock(m_shared->mutex);
    m_shared->longest = 0;
  }
  double Longest() {
    std::scoped_lock lock(m_shared->mutex);
    return m_shared->longest;
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    double longest = 0;
  };

  static void Run(Shared& s, const std::shared_ptr<Shared>& shared) {
    std::unique_lock lock(s.mutex);
    while (!s.stop) {
      const Clock::time_point posted = Clock::now();
      auto answered = std::make_shared<bool>(false);
      lock.unlock();
      ui::PostToUiThread([shared, posted, answered] {
        std::scoped_lock inner(shared->mutex);
        shared->longest = std::max(shared->longest, MsBetween(posted, Clock::now()));
        *answered = true;
        shared->wake.notify_all();
      });
      lock.lock();
      // A call still waiting counts as it waits: the window has not answered yet.
      while (!s.stop && !*answered) {
        s.wake.wait_for(lock, std::chrono::milliseconds(5));
        if (!*answered) s.longest = std::max(s.longest, MsBetween(posted, Clock::now()));
      }
      s.wake.wait_for(lock, std::chrono::milliseconds(5), [&s] { return s.stop; });
    }
  }

  std::shared_ptr<Shared> m_shared;
  std::thread m_thread;
};

// A timing program on the detection link: 600 "AddDozClock" lines a second until it is stopped,
// each answer timed from its line's sending.
class SteadyLink {
 public:
  explicit SteadyLink(uint16_t port) : m_client(port), m_thread([this] { Run(); }) {}
  ~SteadyLink() {
    m_stop = true;
    m_thread.join();
  }
  /// The longest answer to a line sent from `from` on (or still unanswered).
  double LongestSince(Clock::time_point from) {
    std::scoped_lock lock(m_mutex);
    double longest = 0;
    for (const auto& [sent, ms] : m_answers)
      if (sent >= from) longest = std::max(longest, ms);
    for (const Clock::time_point sent : m_inFlight)
      if (sent >= from) longest = std::max(longest, MsBetween(sent, Clock::now()));
    return longest;
  }

 private:
  void Run() {
    const auto period = std::chrono::nanoseconds(1000000000 / 600);
    const auto start = Clock::now();
    int64_t sent = 0;
    while (!m_stop) {
      const auto due = start + period * sent;
      if (Clock::now() >= due) {
        {
          std::scoped_lock lock(m_mutex);
          m_inFlight.push_back(Clock::now());
        }
        m_client.Send(bench::DetectionLine(sent++));
        continue;
      }
      // At least a millisecond: the client must not spin on a core the program needs.
      const int timeoutMs = static_cast<int>(
          std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count());
      const int answers = m_client.ReadAnswers(std::max(1, timeoutMs));
      const auto now = Clock::now();
      std::scoped_lock lock(m_mutex);
      for (int i = 0; i < answers && !m_inFlight.empty(); ++i) {
        m_answers.emplace_back(m_inFlight.front(), MsBetween(m_inFlight.front(), now));
        m_inFlight.pop_front();
      }
    }
  }

  bench::LinkClient m_client;
  std::mutex m_mutex;
  std::deque<Clock::time_point> m_inFlight;
  std::vector<std::pair<Clock::time_point, double>> m_answers;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};


// One open: its time, the window's longest wait and the link's longest answer meanwhile.
struct OpenRun {
  double openMs = 0;
  double blockedMs = 0;
  double linkMs = 0;
};
std::vector<OpenRun> g_openRuns;

void BM_OpenInTheWindow(benchmark::State& state) {
  // The link runs a moment before the open, as it does at a race.
  SteadyLink link(GetDetectionServerPort());
  std::unique_ptr<AnswerWatch> watch;
  if (g_display) watch = std::make_unique<AnswerWatch>();
  // The window answers meanwhile as it would on its own: no repaint forced, which would draw
  // the whole list over and over and fill a profile of the opens with paints of none of them.
  const Clock::time_point settled = Clock::now() + std::chrono::milliseconds(300);
  while (Clock::now() < settled) AnswerFor(settled);
  WaitUntilIdle();
  for (auto _ : state) {
    if (watch) watch->Reset();
    const Clock::time_point start = Clock::now();
    if (!theApp.OpenCompetitionFile(g_file)) {
      state.SkipWithError("the file did not open");
      return;
    }
    WaitUntilIdle();
    OpenRun run;
    run.openMs = MsBetween(start, Clock::now());
    if (watch) run.blockedMs = watch->Longest();
    run.linkMs = link.LongestSince(start);
    g_openRuns.push_back(run);
    state.counters["blocked_ms"] = run.blockedMs;
    state.counters["link_max_ms"] = run.linkMs;
  }
  state.SetItemsProcessed(state.iterations() * bench::kRunners);
}

// Minimum, median and maximum of one figure of the runs.
struct Spread {
  double min = 0, median = 0, max = 0;
};
Spread SpreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

void PrintOpenRuns() {
  if (g_openRuns.empty()) return;
  std::vector<double> open, blocked, link;
  std::printf("\nOpen of the file of %d runners in the window, the link at 600 lines/s "
              "(goals: open under 500 ms, the window never over 200 ms without answering):\n",
              bench::kRunners);
  for (size_t i = 0; i < g_openRuns.size(); ++i) {
    const OpenRun& run = g_openRuns[i];
    std::printf("  run %2zu: open %7.1f ms, window's longest wait %7.1f ms, link's longest "
                "answer %7.1f ms\n",
                i + 1, run.openMs, run.blockedMs, run.linkMs);
    open.push_back(run.openMs);
    blocked.push_back(run.blockedMs);
    link.push_back(run.linkMs);
  }
  for (const auto& [name, values] :
       {std::pair<const char*, std::vector<double>>{"open", open},
        {"window's longest wait", blocked},
        {"link's longest answer", link}}) {
    const Spread spread = SpreadOf(values);
    std::printf("  %-22s min %7.1f ms, median %7.1f ms, max %7.1f ms\n", name, spread.min,
                spread.median, spread.max);
  }
}

void BM_SaveInTheWindow(benchmark::State& state) {
  for (auto _ : state) {
    // What Ctrl+S runs.
    const bool saved = theApp.OnFileSave();
    WaitUntilIdle();
    if (!saved) {
      state.SkipWithError("the file was not saved");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * bench::kRunners);
}

// The competition's file, written by a child process so that the competition it was built from
// takes no room in this one.
bool WriteCompetitionFileOnce(const std::string& path) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    CRimboDoc& doc = bench::TheCompetition().m_doc;
    doc.m_strCompetitionName = "Bench";
    std::string error;
    const bool written = WriteCompetitionFile(doc, path, error);
    if (!written) std::fprintf(stderr, "%s\n", error.c_str());
    _exit(written ? 0 : 1);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // As the program itself starts.
  platform::UseHugePagesForHeap(argv);
  // A data root, a runtime folder and the file of its own, removed at the end; the servers
  // take free ports.
  char pattern[] = "/tmp/rimbo_window_file_bench_XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return 1;
  const fs::path work = made;
  const fs::path root = work / "root";
  fs::create_directories(root / "Taluvek" / "Rimbo");
  fs::create_directories(work / "run");
  {
    std::ofstream ini(root / "Taluvek" / "Rimbo" / "Rimbo.ini", std::ios::binary);
    ini << "[ResultServer]\r\nPort=0\r\n[DetectServer]\r\nPort=0\r\n";
  }
  setenv("RIMBO_DATA_ROOT", root.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (work / "run").c_str(), 1);
  // TMPDIR sets the disk of the file (a folder of its own there, for the file, its ".bak" and
  // whatever a save leaves beside them); it goes in the bench's folder otherwise.
  const char* tmp = std::getenv("TMPDIR");
  fs::path fileFolder = work;
  if (tmp != nullptr && *tmp != 0) {
    std::string own = (fs::path(tmp) / "rimbo_window_file_bench_XXXXXX").string();
    if (mkdtemp(own.data()) == nullptr) return 1;
    fileFolder = own;
  }
  g_file = fileFolder / "window_file_bench.zel";
  if (!WriteCompetitionFileOnce(g_file)) return 1;

  benchmark::Initialize(&argc, argv);
  std::unique_ptr<ui::headless::HeadlessBackend> headless;
  std::unique_ptr<ui::ScopedBackend> installed;
#ifdef RIMBO_BENCH_WX
  g_display = std::getenv("DISPLAY") != nullptr;
  int wxArgc = 1;
  char name[] = "window_file_bench";
  char* wxArgv[] = {name, nullptr};
  if (g_display && !ui::wx::Initialize(wxArgc, wxArgv)) return 1;
#endif
  if (!g_display) {
    headless = std::make_unique<ui::headless::HeadlessBackend>(
        ui::headless::HeadlessBackend::Mode::DefaultAnswers);
    installed = std::make_unique<ui::ScopedBackend>(*headless);
    g_headless = headless.get();
  }
  InitStartupTables();
  int code = 0;
  if (theApp.InitInstance({})) {
    theApp.CloseSplash();
    WaitUntilIdle();
    // The first open, outside the figures: the resident memory of the program with the file open.
    const Resident started = ReadResident();
    if (!theApp.OpenCompetitionFile(g_file)) {
      code = 1;
    } else {
      WaitUntilIdle();
      const Resident opened = ReadResident();
      benchmark::RegisterBenchmark("BM_OpenInTheWindow", BM_OpenInTheWindow)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(1)
          ->Repetitions(10);
      benchmark::RegisterBenchmark("BM_SaveInTheWindow", BM_SaveInTheWindow)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(1)
          ->Repetitions(5);
      benchmark::RunSpecifiedBenchmarks();
      PrintOpenRuns();
      const Resident after = ReadResident();
      std::printf("\nResident memory of the program with the file of %d runners open (%s): "
                  "%.0f MB after the first open (%.0f MB before it), %.0f MB after the figures, peak "
                  "%.0f MB (goal: under 200 MB)\n",
                  bench::kRunners, g_display ? "real window" : "no display", opened.now,
                  started.now, after.now, after.peak);
    }
  } else {
    code = 1;
  }
  static_cast<void>(theApp.ExitInstance());
  benchmark::Shutdown();
  installed.reset();
  g_headless = nullptr;
  headless.reset();
#ifdef RIMBO_BENCH_WX
  if (g_display) ui::wx::Shutdown();
#endif
  std::error_code ignored;
  fs::remove_all(work, ignored);
  fs::remove_all(fileFolder, ignored);
  return code;
}

#pragma once

// The background export run every 20 s beside the detection link, as the program's export
// thread runs it, with the spans it holds the competition lock.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_detection_link.h"
#include "document/rimbo_doc.h"
#include "services/doc_locker.h"

namespace bench {

/// Watches the competition lock while the export runs on `exporter`: each span the exporting
/// thread held it (whatever the operation: the copy, the race looked up, the ranks after),
/// measured to the poll's tenth of a millisecond.
class LockWatch {
 public:
  void Start(std::thread::id exporter) {
    m_exporter = exporter;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
  }
  /// Each hold: the operation named when it was taken, and how long it lasted.
  std::vector<std::pair<std::string, double>> Stop() {
    m_stop = true;
    m_thread.join();
    return m_spans;
  }

 private:
  void Run() {
    bool held = false;
    Clock::time_point since{};
    std::string operation;
    while (!m_stop || held) {
      const std::optional<DocLockHolder> holder = GetDocLockHolder();
      const bool exporting = holder && holder->thread == m_exporter;
      if (exporting && (!held || since != holder->since)) {
        if (held) m_spans.emplace_back(operation, Ms(Clock::now() - since));
        held = true;
        since = holder->since;
        operation = holder->operation;
      } else if (!exporting && held) {
        m_spans.emplace_back(operation, Ms(Clock::now() - since));
        held = false;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  static double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  }

  std::thread::id m_exporter;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::vector<std::pair<std::string, double>> m_spans;
};

/// One export run: the competition lock held by it in all, its longest single hold, the run,
/// and the longest hold of each operation that took the lock, in the order they first took it.
struct ExportRun {
  double lockMs = 0;
  double longestLockMs = 0;
  double totalMs = 0;
  std::vector<std::pair<std::string, double>> longestByOperation;
  /// The program's resident memory once the run is over, in megabytes.
  double residentMb = 0;
};

/// The resident memory of this process in megabytes (VmRSS), 0 when unknown.
inline double ResidentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

/// One background export as the program's export thread runs it, timed, with its lock holds.
inline ExportRun TimeExport(const std::function<void()>& exportOnce) {
  LockWatch watch;
  watch.Start(std::this_thread::get_id());
  const auto started = Clock::now();
  exportOnce();
  ExportRun run;
  run.totalMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  for (const auto& [operation, span] : watch.Stop()) {
    run.lockMs += span;
    run.longestLockMs = std::max(run.longestLockMs, span);
    auto it = std::find_if(run.longestByOperation.begin(), run.longestByOperation.end(),
                           [&](const auto& known) { return known.first == operation; });
    if (it == run.longestByOperation.end())
      run.longestByOperation.emplace_back(operation, span);
    else
      it->second = std::max(it->second, span);
  }
  run.residentMb = ResidentMb();
  return run;
}

/// Runs `exportOnce` every `period` from now on, for `seconds`, on a thread of its own, while
/// `whileExporting` runs on the caller's thread; the runs are appended to `runs`. No run starts
/// once `whileExporting` returned.
template <typename Work>
void ExportEvery(const std::function<void()>& exportOnce, std::chrono::seconds period,
                 int seconds, std::vector<ExportRun>& runs, Work whileExporting) {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::thread exporter([&] {
    auto due = Clock::now();
    const auto end = due + std::chrono::seconds(seconds);
    std::unique_lock lock(mutex);
    while (due < end && !wake.wait_until(lock, due, [&] { return stop; })) {
      lock.unlock();
      runs.push_back(TimeExport(exportOnce));
      due += period;
      lock.lock();
    }
  });
  whileExporting();
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  wake.notify_all();
  exporter.join();
}

/// The same with the background export of `doc` alone.
template <typename Work>
void ExportEvery(CRimboDoc& doc, std::chrono::seconds period, int seconds,
                 std::vector<ExportRun>& runs, Work whileExporting) {
  ExportEvery([&doc] { doc.ExportInBackground(); }, period, seconds, runs,
              std::move(whileExporting));
}

}  // namespace bench

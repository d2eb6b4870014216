#pragma once

// The background export run every 20 s beside the detection link, as the program's export
// thread runs it, with the spans it holds the competition lock.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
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
  std::vector<double> Stop() {
    m_stop = true;
    m_thread.join();
    return m_spans;
  }

 private:
  void Run() {
    bool held = false;
    Clock::time_point since{};
    while (!m_stop || held) {
      const std::optional<DocLockHolder> holder = GetDocLockHolder();
      const bool exporting = holder && holder->thread == m_exporter;
      if (exporting && (!held || since != holder->since)) {
        if (held) m_spans.push_back(Ms(Clock::now() - since));
        held = true;
        since = holder->since;
      } else if (!exporting && held) {
        m_spans.push_back(Ms(Clock::now() - since));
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
  std::vector<double> m_spans;
};

/// One export run: the competition lock held by it in all, its longest single hold, the run.
struct ExportRun {
  double lockMs = 0;
  double longestLockMs = 0;
  double totalMs = 0;
};

/// Exports `doc` in the background every `period` from now on, for `seconds`, on a thread of
/// its own, while `whileExporting` runs on the caller's thread; the runs are appended to `runs`.
/// No run starts once `whileExporting` returned.
template <typename Work>
void ExportEvery(CRimboDoc& doc, std::chrono::seconds period, int seconds,
                 std::vector<ExportRun>& runs, Work whileExporting) {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::thread exporter([&] {
    auto due = Clock::now();
    const auto end = due + std::chrono::seconds(seconds);
    std::unique_lock lock(mutex);
    while (due < end && !wake.wait_until(lock, due, [&] { return stop; })) {
      lock.unlock();
      LockWatch watch;
      watch.Start(std::this_thread::get_id());
      const auto started = Clock::now();
      doc.ExportInBackground();
      ExportRun run;
      run.totalMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
      for (const double span : watch.Stop()) {
        run.lockMs += span;
        run.longestLockMs = std::max(run.longestLockMs, span);
      }
      runs.push_back(run);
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

}  // namespace bench

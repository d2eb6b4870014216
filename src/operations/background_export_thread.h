#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

class CRimboDoc;

// The background export thread: once a second it counts towards the competition's export
// period, warns 3 seconds ahead, then writes the export (and, when asked, a copy of the
// competition file). Runs in the first instance only, from start-up until the document goes.

/// The thread's seconds. The program's ticks come once a second; tests hand out each tick.
class IExportTicks {
 public:
  virtual ~IExportTicks() = default;
  /// Waits for the next tick; false once Stop was called.
  virtual bool WaitTick() = 0;
  /// Ends every wait at once, for good.
  virtual void Stop() = 0;
};

/// One tick a second, waited for on a condition variable that Stop wakes at once.
class CSecondTicks : public IExportTicks {
 public:
  bool WaitTick() override;
  void Stop() override;

 private:
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_bStop = false;
};

/// Writes the copy of the competition file that the background export keeps at `path`. On
/// failure the copy is switched off for the rest of the run and in the settings, and the user is
/// told (posted to the user-interface thread); the previous copy stays. True when written.
bool SaveBackgroundCompetitionCopy(CRimboDoc& doc, const std::string& path);

class CBackgroundExportThread {
 public:
  explicit CBackgroundExportThread(std::unique_ptr<IExportTicks> ticks =
                                       std::make_unique<CSecondTicks>());
  /// Stops and joins.
  ~CBackgroundExportThread();
  CBackgroundExportThread(const CBackgroundExportThread&) = delete;
  CBackgroundExportThread& operator=(const CBackgroundExportThread&) = delete;

  void Start();
  /// Ends the thread and waits for it: call before the document is destroyed.
  void Stop();
  /// One second of the thread, on the open competition (`g_pCurrentDoc`); nothing without one.
  void OnTick();
  /// Seconds counted towards the next export.
  int32_t GetCount() const { return m_nCount; }

 private:
  void Run() noexcept;
  /// The temporary files a run killed in the middle of a write left beside the competition's
  /// copy and the export's files: removed once a run, before the thread writes there (only
  /// this thread writes them). A path confirmed on another computer only is not touched.
  void RemoveLeftovers(const std::string& exportPath, const std::string& copyPath);

  std::unique_ptr<IExportTicks> m_pTicks;
  std::thread m_thread;
  int32_t m_nCount = 0;  // the thread's own
  std::set<std::string> m_cleaned;  // the thread's own: files whose leftovers are gone
};

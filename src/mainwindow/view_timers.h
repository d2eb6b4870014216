#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

class CCourse;
class CRimboDoc;

/// What the main view's timers need of the view they serve.
class IViewTimerHost {
 public:
  virtual ~IViewTimerHost() = default;
  /// The kind of rows shown: 0 runners, 1 races, 2 clubs.
  virtual int32_t GetViewType() const = 0;
  /// Redraws at once the rows on screen whose objects were marked as changed, and forgets the
  /// marks (the runner list only).
  virtual void RepaintMarkedRows() = 0;
  /// Redraws every row on screen at once.
  virtual void RedrawVisibleRows() = 0;
  /// The whole view is drawn again, background included.
  virtual void InvalidateView() = 0;
  /// Status line text of the main window.
  virtual void ShowStatusText(const std::string& text) = 0;
  /// The main window's information panes (clock, counts, queued detections).
  virtual void UpdateStatusPanes() = 0;
};

/// The three timers of the main view: the status panes every 950 ms, the scheduled refusals and
/// the marked rows every second, and the deferred re-ranking of all runners, pushed back by
/// every detection until the detections pause. They run on the user-interface thread; only
/// RestartRecomputeTimer may be called from another thread.
class CViewTimers {
 public:
  static constexpr uint32_t kStatusPanesTimer = 8886;
  static constexpr uint32_t kRacePassTimer = 3245;
  static constexpr uint32_t kRecomputeTimer = 8882;

  /// `host` must outlive the timers; `doc` gives the competition (the current one when null).
  explicit CViewTimers(IViewTimerHost& host, CRimboDoc* doc = nullptr);
  ~CViewTimers();
  CViewTimers(const CViewTimers&) = delete;
  CViewTimers& operator=(const CViewTimers&) = delete;

  /// Starts the two repeating timers (at the creation of the view's window).
  void Start();
  /// Re-ranks once `delayMs` (30 ms for 0) have passed without another restart. From another
  /// thread the restart is handed to the user-interface thread, so it always lands after a
  /// re-ranking under way and is never cancelled by it.
  void RestartRecomputeTimer(int32_t delayMs);
  bool IsRecomputePending() const;

  /// The timer handlers, for the window and for tests.
  void OnRecompute();
  void OnRacePass();

  /// Re-rankings run since creation.
  int32_t GetRecomputeCount() const { return m_nRecomputes; }

 private:
  CRimboDoc* Doc() const;
  void CheckScheduledRefusals(CRimboDoc& doc, std::chrono::system_clock::time_point now);

  IViewTimerHost& m_host;
  CRimboDoc* m_pDoc;
  int32_t m_nRecomputes = 0;
  bool m_bRecomputePending = false;
  // Posted restarts find the timers through this; it goes with them.
  std::shared_ptr<CViewTimers*> m_self;
  // Races whose unreadable refusal time was logged already, with that text.
  std::set<std::pair<const CCourse*, std::string>> m_badRefusalLogged;
};

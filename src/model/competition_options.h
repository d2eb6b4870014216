#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "model/runner_list.h"

class CCategoryTable;

/// What the competition's records need to know of the open competition: its runners (for a
/// race's counts) and the options that change how their texts read. The document implements it
/// and registers itself while it is the current one; records see this interface only.
class ICompetitionOptions {
 public:
  virtual ~ICompetitionOptions() = default;

  /// Every runner of the competition.
  virtual const CRunnerList& GetRunnerList() const = 0;
  /// The competition's categories table.
  virtual const CCategoryTable& GetCategories() const = 0;
  /// The competition's nation code for runners without one.
  virtual const std::string& GetNation() const = 0;
  /// Times in templates and user fields are shown in whole seconds.
  virtual bool IsWholeSeconds() const = 0;
  /// Team names in templates and prints get "[" region "] " before them.
  virtual bool HasRegionPrefix() const = 0;
  /// A race of the competition has detectors.
  virtual bool HasDetections() const = 0;
  /// No race has detectors but, at most, the one classic detector with a single passing.
  virtual bool IsClassicTimingOnly() const = 0;
};

/// The open competition's options; null when no competition is open.
const ICompetitionOptions* GetCompetitionOptions();
/// Registers the open competition (null: none). The competition lock's owner calls it.
void SetCompetitionOptions(const ICompetitionOptions* options);
/// For the calling thread only: the records read `options` in place of the open competition's
/// (a copy of the competition that a writer works on without the lock); null: the open
/// competition's again. Returns the thread's previous choice.
const ICompetitionOptions* SetThreadCompetitionOptions(const ICompetitionOptions* options);

/// Two detections of one runner on one detector at most this many seconds apart count as one;
/// the earlier time wins. A competition value: reading a competition file sets it.
extern std::atomic<double> g_dMinDetectionDelta;

/// Competition option "Moyennes en Temps au Km": averages are shown as a pace per kilometre
/// instead of a speed.
extern std::atomic<int32_t> g_bAveragesAsPace;

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/runner_bib_index.h"
#include "model/runner_list.h"

class CChrono;
class CRunner;

// What the detection push shares with the runner lookup, the live ranking and their tests.

/// Answers of the runner lookup beside the acceptance codes: a runner receives the detection;
/// no runner was found or created.
constexpr int32_t kRunnerFound = -99;
constexpr int32_t kNoRunnerForDetection = -13;

/// The reply line of the detection link for a runner: its record with the detector, the race
/// time (whole seconds with "BRoundTimes"), `code` as status and `passings`; nothing is sent
/// to result monitors.
void BuildRunnerReply(const CRunner& runner, std::string_view detector, const CChrono& raceTime,
                      int32_t passings, int32_t code, std::string& reply);
/// The same for a number that no runner has: a runner "?Dossard" "#number" made for the line.
void BuildNoRunnerReply(int32_t number, std::string_view detector, int32_t code,
                        std::string& reply);

/// While it lives, notes whether a push of this thread stored or changed something in the
/// competition (a passing added or corrected, a runner created, a start mark, a detection kept
/// aside): the detection link protects only the connections whose detections did. A repeat of
/// a passing held already, or a number nobody wears answered as such, changes nothing.
class CDetectionChangeWatch {
 public:
  CDetectionChangeWatch();
  ~CDetectionChangeWatch();
  CDetectionChangeWatch(const CDetectionChangeWatch&) = delete;
  CDetectionChangeWatch& operator=(const CDetectionChangeWatch&) = delete;
  bool Changed() const { return m_bChanged; }
  /// The push of this thread changed the competition: every watch of the thread is told.
  static void NoteChange();

 private:
  bool m_bChanged = false;
  CDetectionChangeWatch* m_pPrevious;
};

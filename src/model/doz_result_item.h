#pragma once

#include <cstdint>
#include <string>

#include "model/chrono.h"

/// One detection on its way into the competition.
class CDozResultItem {
 public:
  /// The runner number that log lines show.
  int32_t m_nNumber = 0;
  /// The number stored on the passing the detection becomes.
  int32_t m_nStoredNumber = 0;
  /// The detection time, on the detector's own clock.
  CChrono m_time;
  /// Identifier of the detector.
  std::string m_strDetectorId;
};

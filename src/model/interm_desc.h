#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// A section of a race between two points: each a detector index with a passing number, or
/// the race start (from detector -1) or the finish (to detector -1). Pass 1 is the first
/// passing, -1 the last; a to-pass of 0 makes the section end at the finish.
class CIntermDesc {
 public:
  /// The whole race: from the start to the finish.
  CIntermDesc() = default;
  CIntermDesc(int32_t fromDetector, int32_t fromPass, int32_t toDetector, int32_t toPass)
      : m_nFromDetector(fromDetector),
        m_nFromPass(fromPass),
        m_nToDetector(toDetector),
        m_nToPass(toPass) {}
  CIntermDesc(const CIntermDesc&) = default;
  CIntermDesc& operator=(const CIntermDesc&) = default;
  virtual ~CIntermDesc() = default;

  bool operator==(const CIntermDesc& other) const;
  bool operator!=(const CIntermDesc& other) const { return !(*this == other); }

  /// Back to the whole race.
  void Reset();
  bool IsFromDetector() const { return m_nFromDetector >= 0; }

  /// "%d|%d=%d|%d" of the four fields, as the competition file stores a race's section.
  std::string ToText() const;
  /// Reads the text form; the descriptor changes only when all four numbers are read.
  [[nodiscard]] bool FromText(std::string_view text);

  int32_t m_nFromDetector = -1;
  int32_t m_nFromPass = 1;
  int32_t m_nToDetector = -1;
  int32_t m_nToPass = 1;
};

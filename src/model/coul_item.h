#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive.h"

/// One place of the lane-finish list: a runner's bib in its series and finish lane. The
/// competition document owns the items and stores them in the competition file.
class CCoulItem : public platform::SerialObject {
 public:
  /// Bib of a place without runner; place that marks the end of a series.
  static constexpr uint16_t kNone = 0xFFFF;

  CCoulItem() = default;
  CCoulItem(const CCoulItem&) = default;
  CCoulItem& operator=(const CCoulItem&) = default;
  ~CCoulItem() override = default;

  static const platform::SerialClass classCCoulItem;
  const platform::SerialClass& GetRuntimeClass() const override { return classCCoulItem; }
  /// Five 16-bit words: lane, series, bib, place, entered flag.
  void Serialize(platform::Archive& ar) override;

  /// Same lane, series, bib and place; the entered flag is not compared.
  bool operator==(const CCoulItem& other) const;
  bool IsEndOfSeries() const { return m_wPlace == kNone; }

  uint16_t m_wLane = 0;
  uint16_t m_wSeries = 0;
  uint16_t m_wBib = 0;
  uint16_t m_wPlace = 0;
  /// Set once the item became a finish entry; entered items are not offered again.
  int32_t m_bEntered = 0;
};

/// Reads a lane file ("COUL-*.VQZ"): one item a line, "lane series place bib"; a negative place
/// or bib becomes 0xFFFF and a line without a number is passed over. Items are appended. False
/// when the file cannot be opened (badLine empty) or a line holds one to three numbers (that
/// line in badLine; the items before it stay appended).
[[nodiscard]] bool ReadLaneFile(std::string_view path,
                                std::vector<std::unique_ptr<CCoulItem>>& items,
                                std::string& badLine);

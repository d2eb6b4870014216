/*
 * Stores a lane-finish place as five words and fills a list of such places from a text file, four
 * numbers a line.
 */
#include "model/coul_item.h"

#include "model/line_scanner.h"
#include "model/reference_lists.h"
#include "model/serial_classes.h"

namespace {

std::unique_ptr<platform::SerialObject> CreateCoulItem() { return std::make_unique<CCoulItem>(); }

}  // namespace

const platform::SerialClass CCoulItem::classCCoulItem{"CCoulItem", 95, &CreateCoulItem, nullptr};

void CCoulItem::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    // Only the low 16 bits of the flag are written, so a value of 0x10000 would be stored as 0.
    ar << m_wLane << m_wSeries << m_wBib << m_wPlace << static_cast<uint16_t>(m_bEntered & 0xFFFF);
  } else {
    uint16_t entered = 0;
    ar >> m_wLane >> m_wSeries >> m_wBib >> m_wPlace >> entered;
    m_bEntered = entered;
  }
}

bool CCoulItem::operator==(const CCoulItem& other) const {
  return m_wLane == other.m_wLane && m_wSeries == other.m_wSeries && m_wBib == other.m_wBib &&
         m_wPlace == other.m_wPlace;
}

bool ReadLaneFile(std::string_view path, std::vector<std::unique_ptr<CCoulItem>>& items,
                  std::string& badLine) {
  // Cleared before opening, so that an empty text on failure points to the file and not to a line.
  badLine.clear();
  std::vector<std::string> lines;
  if (!ReadReferenceFileLines(path, lines)) return false;
  for (const std::string& line : lines) {
    CLineScanner scan(line);
    int32_t numbers[4] = {0, 0, 0, 0};
    int count = 0;
    while (count < 4 && scan.ReadInt(numbers[count])) ++count;
    if (count == 0) continue;
    if (count != 4) {
      badLine = line;
      return false;
    }
    // Out-of-range numbers are cut to their 16 bits, as the file has always been read.
    auto item = std::make_unique<CCoulItem>();
    item->m_wLane = static_cast<uint16_t>(numbers[0]);
    item->m_wSeries = static_cast<uint16_t>(numbers[1]);
    // The file gives the place before the bib. The sign is tested first because a plain cast would
    // turn -2 into 0xFFFE, which is not the end mark.
    item->m_wPlace = numbers[2] < 0 ? CCoulItem::kNone : static_cast<uint16_t>(numbers[2]);
    item->m_wBib = numbers[3] < 0 ? CCoulItem::kNone : static_cast<uint16_t>(numbers[3]);
    items.push_back(std::move(item));
  }
  return true;
}

#include "model/coul_item.h"

#include "model/serial_classes.h"

namespace {

std::unique_ptr<platform::SerialObject> CreateCoulItem() { return std::make_unique<CCoulItem>(); }

}  // namespace

const platform::SerialClass CCoulItem::classCCoulItem{"CCoulItem", 95, &CreateCoulItem, nullptr};

void CCoulItem::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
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

platform::Archive& operator>>(platform::Archive& ar, std::unique_ptr<CCoulItem>& item) {
  std::unique_ptr<platform::SerialObject> object =
      ar.ReadObject(&CCoulItem::classCCoulItem, &FindSerialClass);
  CCoulItem* value = object ? dynamic_cast<CCoulItem*>(object.get()) : nullptr;
  if (object && value == nullptr) {
    throw platform::ArchiveError(platform::ArchiveError::Code::BadClass,
                                 "object is not a lane item");
  }
  static_cast<void>(object.release());
  item.reset(value);
  return ar;
}

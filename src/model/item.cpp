/*
 * Gives the base record its serial class, its stored form and the neutral answers of a bare list
 * row.
 */
#include "model/item.h"

#include "model/serial_classes.h"

namespace {

std::unique_ptr<platform::SerialObject> CreateItem() { return std::make_unique<CItem>(); }

}  // namespace

const platform::SerialClass CItem::classCItem{"CItem", 75, &CreateItem, nullptr};

void CItem::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    // The low 16 bits alone are stored and come back unsigned, so a kind survives only within 0 to
    // 65535; -1 would return as 65535.
    ar << static_cast<uint16_t>(m_nItemKind & 0xFFFF);
  } else {
    uint16_t kind = 0;
    ar >> kind;
    m_nItemKind = kind;
  }
}

bool CItem::GetCellText(int32_t /*column*/, std::string& text) const {
  text.clear();
  return false;
}

int32_t CItem::Compare(const CAppListItemData& /*other*/, int32_t /*column*/,
                       bool /*ascending*/) const {
  return 0;
}

bool CItem::GetCellColors(int32_t /*row*/, int32_t /*column*/, bool /*selected*/,
                          uint32_t& /*textColor*/, uint32_t& /*backColor*/) const {
  // Both colour arguments stay as the caller set them.
  return false;
}

platform::Archive& operator>>(platform::Archive& ar, std::unique_ptr<CItem>& item) {
  item = ReadSerialObject<CItem>(ar, CItem::classCItem);
  return ar;
}

platform::Archive& operator<<(platform::Archive& ar, const CItem* item) {
  ar.WriteObject(item);
  return ar;
}

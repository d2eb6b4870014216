#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/app_list_item_data.h"
#include "platform/archive.h"

/// Base of every competition record shown in a list (runner, race, team): a list row and
/// a serialisable object that knows its item kind.
class CItem : public CAppListItemData, public platform::SerialObject {
 public:
  /// Item kinds.
  static constexpr int32_t kRunner = 0;
  static constexpr int32_t kRace = 1;
  static constexpr int32_t kTeam = 2;
  /// A marker made from the menu; markers read from a file or found by name stay teams.
  static constexpr int32_t kMarker = 3;

  CItem() = default;
  ~CItem() override = default;

  static const platform::SerialClass classCItem;
  const platform::SerialClass& GetRuntimeClass() const override { return classCItem; }
  /// The item kind as one 16-bit word.
  void Serialize(platform::Archive& ar) override;

  int32_t GetItemKind() const { return m_nItemKind; }
  void SetItemKind(int32_t kind) { m_nItemKind = kind; }

  // A bare item: empty cells, the list's colours, every row equal.
  bool GetCellText(int32_t column, std::string& text) const override;
  int32_t Compare(const CAppListItemData& other, int32_t column, bool ascending) const override;
  bool GetCellColors(int32_t row, int32_t column, bool selected, uint32_t& textColor,
                     uint32_t& backColor) const override;

 protected:
  explicit CItem(int32_t kind) : m_nItemKind(kind) {}
  CItem(const CItem&) = default;
  CItem& operator=(const CItem&) = default;

  int32_t m_nItemKind = 0;
};

/// Reads a record written with its class information (null for a null reference).
platform::Archive& operator>>(platform::Archive& ar, std::unique_ptr<CItem>& item);
/// Writes a record with its class information (a null tag for null).
platform::Archive& operator<<(platform::Archive& ar, const CItem* item);

#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/geometry.h"

// One of the program's masked list pictures; the window layer defines it.
class MaskedBitmap;

/// The fields one row's order by a column depends on, gathered once before a sort, with the
/// comparison that orders two such keys exactly as the rows' Compare does (ascending).
struct CAppListSortKey {
  using CompareFn = int32_t (*)(const CAppListSortKey&, const CAppListSortKey&);
  /// The lead class of a key whose lead is never compared.
  static constexpr uint8_t kNoLead = 0xFF;
  CompareFn compare = nullptr;
  /// Compared first, as unsigned numbers in turn, between keys of the same lead class: two
  /// such keys whose leads differ are in the leads' order. Keys of different classes (or of
  /// `kNoLead`) and keys with equal leads are ordered by `compare`.
  std::array<uint64_t, 4> lead{};
  uint8_t leadClass = 0;
  /// Bytes of the row's object the key is read from, from its start (0: unknown): the list
  /// reads them for the rows ahead while it gathers the keys.
  uint32_t rowBytes = 0;
  std::array<int64_t, 12> numbers{};
  std::array<std::string, 3> texts{};
};

/// What the program's list control asks of each row it shows. Column ids are the list's own
/// numbering of one kind of row; check states are 0 (clear) and 2 (ticked); colours are
/// 0x00BBGGRR values.
class CAppListItemData {
 public:
  virtual ~CAppListItemData() = default;

  /// A row that is not enabled is drawn in the disabled colour.
  virtual bool IsEnabled() const { return true; }
  /// False when the cell has no check box; else true with its state.
  virtual bool GetCheck(int32_t /*column*/, int32_t& /*check*/) const { return false; }
  virtual void SetCheck(int32_t /*column*/, int32_t /*check*/) {}
  /// False when the cell shows no picture; else true with the picture (null for an empty
  /// place) and its size in pixels.
  virtual bool GetCellImage(int32_t /*column*/, const MaskedBitmap*& /*image*/,
                            platform::Size& /*size*/) const {
    return false;
  }
  /// The cell's text; false counts as an empty text.
  virtual bool GetCellText(int32_t column, std::string& text) const = 0;
  /// Negative, zero or positive for ascending order; negated when not ascending.
  virtual int32_t Compare(const CAppListItemData& other, int32_t column, bool ascending) const = 0;
  /// The row's sort key for a column, when the column's order can be taken from keys; false
  /// when the list must call Compare.
  virtual bool GetSortKey(int32_t /*column*/, CAppListSortKey& /*key*/) const { return false; }
  /// May replace the list's default colours of a cell; false keeps them.
  virtual bool GetCellColors(int32_t row, int32_t column, bool selected, uint32_t& textColor,
                             uint32_t& backColor) const = 0;

 protected:
  CAppListItemData() = default;
  CAppListItemData(const CAppListItemData&) = default;
  CAppListItemData& operator=(const CAppListItemData&) = default;
};

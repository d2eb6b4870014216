#pragma once

#include <cstdint>
#include <vector>

#include "controls/dlg_control.h"
#include "ui/ui_types.h"

/// A combo box whose drop-down list draws dotted lines under chosen items, between groups.
class CSeparatorComboBox : public CDlgControl {
 public:
  /// A line under the item at `position` (negative: counted from the end, -1 is the item
  /// before the last). The first separator makes the items 3 pixels taller. Returns the
  /// separator's index.
  int AddSeparator(int32_t position);
  /// The items that get a line now, for the present number of items.
  std::vector<int32_t> GetSeparatorRows() const;
  const std::vector<int32_t>& GetSeparators() const { return m_separators; }

  static constexpr int kHorizontalMargin = 2;
  static constexpr int kVerticalMargin = 2;
  static constexpr int kPenWidth = 1;
  static constexpr ui::Color kPenColour = 0x404040;

 protected:
  void PreSubclassWindow() override { UpdateLook(); }

 private:
  void UpdateLook();

  std::vector<int32_t> m_separators;
};

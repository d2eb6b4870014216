#pragma once

#include <cstdint>

#include "mainwindow/cell_layout.h"
#include "platform/geometry.h"
#include "ui/surface.h"

class CAppListCtrl;

/// The header of the program's list: paints its cells from the list's column descriptors
/// (check box, picture, title, sort mark) over a flat background with a shaded bottom, keeps
/// the list's sort state, measures its cells and finds its check boxes.
class CAppHeaderCtrl {
 public:
  /// A header cell: the cell layout with the tick of its check box and its sort mark.
  struct ItemLayout : CellLayout {
    bool checked = false;
    bool sortMark = false;
  };

  CAppHeaderCtrl();

  void SetOwnerList(CAppListCtrl* list) { m_list = list; }
  CAppListCtrl* GetOwnerList() const { return m_list; }

  void GetSortState(int32_t& column, bool& ascending) const;
  /// Sort column (a list column index, -1 for none) and direction; repaints the header.
  void SetSortState(int32_t column, bool ascending);
  int32_t GetSortColumn() const { return m_sortColumn; }
  bool IsSortAscending() const { return m_ascending; }
  int32_t GetItemCount() const;

  /// The width a cell needs: by list column index, or by column identifier.
  int32_t MeasureItem(int32_t index) const;
  int32_t MeasureItemById(int32_t columnId) const;
  /// Whether a point of the list lies in the check box of a header cell.
  bool HitCheckBox(int32_t index, platform::Point at) const;
  /// Layout of a header cell in its rectangle; false without a list or a descriptor.
  bool ComputeItemLayout(ui::Surface* surface, const platform::Rect& rect, int32_t index,
                         ItemLayout& layout) const;

  /// Paints the whole header into `client`.
  void DrawHeader(ui::Surface& surface, const platform::Rect& client) const;
  void DrawCheckBox(ui::Surface& surface, const platform::Rect& box, bool ticked) const;
  void DrawSortMark(ui::Surface& surface, const platform::Rect& item) const;

  /// Colour of the gold line under the sort column.
  static constexpr ui::Color kSortLineColor = 0x00C8FF;  // RGB(255, 200, 0)
  static constexpr int32_t kItemMargin = 1;

 private:
  bool DrawDescribedItem(ui::Surface& surface, const platform::Rect& rect, int32_t index) const;
  void DrawItemText(ui::Surface& surface, const platform::Rect& rect, int32_t index) const;
  int32_t TextWidth(ui::Surface* surface, const std::string& text) const;
  bool IsListEnabled() const;
  ui::Color MarkColor() const;

  CAppListCtrl* m_list = nullptr;
  int32_t m_sortColumn = -1;
  bool m_ascending = true;
  ui::Color m_background;
  ui::Color m_textColor;
};

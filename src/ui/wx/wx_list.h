#pragma once

#include <wx/listctrl.h>

#include "ui/list_control.h"
#include "ui/wx/wx_internal.h"

namespace ui::wx {

/// A virtual report list over a ui::ListControl: rows are asked of the row source when they
/// are painted, nothing is created per row.
class WxListView : public wxListCtrl, public ListPeer {
 public:
  WxListView(wxWindow* parent, wxWindowID id, ListControl& list);
  ~WxListView() override;
  /// The list is going away before this widget (toolkit windows die later): forget it.
  void Detach();

  void ListChanged(ListChange what, int32_t first, int32_t last) override;
  int32_t GetTopRow() const override { return static_cast<int32_t>(GetTopItem()); }
  int32_t GetCountPerPage() const override {
    return static_cast<int32_t>(wxListCtrl::GetCountPerPage());
  }
  int32_t GetColumnWidth(int32_t index) const override {
    return static_cast<int32_t>(wxListCtrl::GetColumnWidth(index));
  }

 protected:
  wxString OnGetItemText(long item, long column) const override;
  wxItemAttr* OnGetItemColumnAttr(long item, long column) const override;
  wxItemAttr* OnGetItemAttr(long item) const override { return OnGetItemColumnAttr(item, 0); }
  bool OnGetItemIsChecked(long item) const override;
  int OnGetItemImage(long item) const override { return OnGetItemColumnImage(item, 0); }
  int OnGetItemColumnImage(long item, long column) const override;

 private:
  void RebuildColumns();
  void RebuildImages();
  void ApplySelection();
  void TakeSelection();
  int32_t SubItemOf(long column) const;

  ListControl* m_list;
  mutable wxItemAttr m_attr;
  bool m_applying = false;
};

}  // namespace ui::wx

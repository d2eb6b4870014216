#include "ui/wx/wx_list.h"

#include <memory>
#include <set>

namespace ui::wx {

namespace {

wxColour ToColour(Color c) { return wxColour(RedOf(c), GreenOf(c), BlueOf(c)); }

int FormatOf(ListAlign align) {
  switch (align) {
    case ListAlign::Right:
      return wxLIST_FORMAT_RIGHT;
    case ListAlign::Center:
      return wxLIST_FORMAT_CENTRE;
    default:
      return wxLIST_FORMAT_LEFT;
  }
}

}  // namespace

WxListView::WxListView(wxWindow* parent, wxWindowID id, ListControl& list)
    : wxListCtrl(parent, id, wxDefaultPosition, wxSize(300, 160),
                 wxLC_REPORT | wxLC_VIRTUAL | wxBORDER_SUNKEN |
                     (list.IsMultipleSelection() ? 0 : wxLC_SINGLE_SEL)),
      m_list(&list) {
  RebuildColumns();
  RebuildImages();
  ListChanged(ListChange::ItemCount, -1, -1);
  Enable(m_list->IsEnabled());
  auto takeSelection = [this](wxListEvent&) {
    Guarded("list selection", [&] { TakeSelection(); });
  };
  Bind(wxEVT_LIST_ITEM_SELECTED, takeSelection);
  Bind(wxEVT_LIST_ITEM_DESELECTED, takeSelection);
  Bind(wxEVT_LIST_ITEM_FOCUSED, takeSelection);
  Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) {
    Guarded("list double click", [&] {
      if (m_list) m_list->UserDoubleClickRow(static_cast<int32_t>(e.GetIndex()));
    });
  });
  Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) {
    Guarded("list header click", [&] {
      if (m_list) m_list->UserClickHeader(e.GetColumn());
    });
  });
  Bind(wxEVT_LIST_COL_RIGHT_CLICK, [this](wxListEvent& e) {
    Guarded("list header menu", [&] {
      wxPoint at = wxGetMousePosition();
      if (m_list) m_list->UserRightClickHeader(e.GetColumn(), {at.x, at.y});
    });
  });
  Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent& e) {
    Guarded("list menu", [&] {
      wxPoint at = wxGetMousePosition();
      if (m_list) m_list->UserContextMenu(static_cast<int32_t>(e.GetIndex()), {at.x, at.y});
    });
  });
  auto checked = [this](wxListEvent& e) {
    Guarded("list check", [&] {
      if (m_list) m_list->UserClickCheck(static_cast<int32_t>(e.GetIndex()), 0);
    });
  };
  Bind(wxEVT_LIST_ITEM_CHECKED, checked);
  Bind(wxEVT_LIST_ITEM_UNCHECKED, checked);
  Bind(wxEVT_LIST_COL_END_DRAG, [this](wxListEvent& e) {
    e.Skip();
    int column = e.GetColumn();
    CallAfter([this, column] {
      if (m_list)
        m_list->UserResizeColumn(column, static_cast<int32_t>(wxListCtrl::GetColumnWidth(column)));
    });
  });
  m_list->AttachPeer(this);
}

WxListView::~WxListView() { Detach(); }

void WxListView::Detach() {
  if (!m_list) return;
  if (m_list->GetPeer() == this) m_list->AttachPeer(nullptr);
  m_list = nullptr;
  SetItemCount(0);
}

int32_t WxListView::SubItemOf(long column) const {
  if (!m_list || column < 0 || column >= m_list->GetColumnCount()) return -1;
  return m_list->GetColumn(static_cast<int32_t>(column)).subItem;
}

wxString WxListView::OnGetItemText(long item, long column) const {
  if (!m_list) return wxString();
  return ToWx(m_list->GetCellText(static_cast<int32_t>(item), static_cast<int32_t>(column)));
}

wxItemAttr* WxListView::OnGetItemColumnAttr(long item, long column) const {
  if (!m_list) return nullptr;
  const ListRowSource* source = m_list->GetRowSource();
  int32_t subItem = SubItemOf(column);
  if (!source || subItem < 0) return nullptr;
  Color text = 0;
  Color back = 0xFFFFFF;
  bool selected = m_list->IsRowSelected(static_cast<int32_t>(item));
  if (!source->GetCellColors(static_cast<int32_t>(item), subItem, selected, text, back)) {
    return nullptr;
  }
  m_attr.SetTextColour(ToColour(text));
  m_attr.SetBackgroundColour(ToColour(back));
  return &m_attr;
}

int WxListView::OnGetItemColumnImage(long item, long column) const {
  if (!m_list || m_list->GetImageList().empty()) return -1;
  const ListRowSource* source = m_list->GetRowSource();
  const int32_t subItem = SubItemOf(column);
  if (!source || subItem < 0) return -1;
  const int32_t image = source->GetImage(static_cast<int32_t>(item), subItem);
  return image >= 0 && image < static_cast<int32_t>(m_list->GetImageList().size()) ? image : -1;
}

void WxListView::RebuildImages() {
  const std::vector<Picture>& images = m_list->GetImageList();
  if (images.empty()) {
    SetImageList(nullptr, wxIMAGE_LIST_SMALL);
    return;
  }
  const int width = images.front().width;
  const int height = images.front().height;
  auto list = std::make_unique<wxImageList>(width, height, true, static_cast<int>(images.size()));
  for (const Picture& picture : images) {
    wxImage image(width, height);
    image.InitAlpha();
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // A picture of another size leaves the rest of its cell transparent.
        const uint32_t p = x < picture.width && y < picture.height ? picture.At(x, y) : 0;
        image.SetRGB(x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        image.SetAlpha(x, y, static_cast<unsigned char>(p >> 24));
      }
    }
    list->Add(wxBitmap(image));
  }
  AssignImageList(list.release(), wxIMAGE_LIST_SMALL);
  Refresh();
}

bool WxListView::OnGetItemIsChecked(long item) const {
  if (!m_list) return false;
  const ListRowSource* source = m_list->GetRowSource();
  int32_t state = 0;
  return source && source->GetCheck(static_cast<int32_t>(item), SubItemOf(0), state) && state != 0;
}

void WxListView::RebuildColumns() {
  DeleteAllColumns();
  for (int32_t i = 0; i < m_list->GetColumnCount(); ++i) {
    const ListColumn& c = m_list->GetColumn(i);
    InsertColumn(i, ToWx(c.title), FormatOf(c.align), c.width);
  }
}

void WxListView::ListChanged(ListChange what, int32_t first, int32_t last) {
  switch (what) {
    case ListChange::Columns:
      RebuildColumns();
      break;
    case ListChange::Images:
      RebuildImages();
      break;
    case ListChange::ItemCount: {
      int32_t state = 0;
      const ListRowSource* source = m_list->GetRowSource();
      bool checks = source && m_list->GetItemCount() > 0 && m_list->GetColumnCount() > 0 &&
                    source->GetCheck(0, SubItemOf(0), state);
      if (checks != HasCheckBoxes()) EnableCheckBoxes(checks);
      SetItemCount(m_list->GetItemCount());
      ApplySelection();
      Refresh();
      break;
    }
    case ListChange::Rows:
      if (first >= 0 && first <= last) RefreshItems(first, last);
      break;
    case ListChange::Selection:
    case ListChange::Focus:
      ApplySelection();
      break;
    case ListChange::EnsureVisible:
      if (first >= 0 && first < GetItemCount()) wxListCtrl::EnsureVisible(first);
      break;
    case ListChange::Enabled:
      Enable(m_list->IsEnabled());
      break;
  }
}

void WxListView::ApplySelection() {
  m_applying = true;
  for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
       i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    if (!m_list->IsRowSelected(static_cast<int32_t>(i))) SetItemState(i, 0, wxLIST_STATE_SELECTED);
  }
  for (int32_t row : m_list->GetSelectedRows()) {
    SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  }
  int32_t focused = m_list->GetFocusedRow();
  if (focused >= 0) SetItemState(focused, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
  m_applying = false;
}

void WxListView::TakeSelection() {
  if (m_applying || !m_list) return;
  std::set<int32_t> selection;
  for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
       i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    selection.insert(static_cast<int32_t>(i));
  }
  long focused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
  m_list->SyncSelectionFromWidget(selection, static_cast<int32_t>(focused));
}

}  // namespace ui::wx

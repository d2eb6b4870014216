/*
 * Shows a program tree in a native tree control, and local HTML pages in a simple web window. The
 * program's tree is the authority: user events go to it through its User... calls, and its changes
 * come back through `TreeChanged`. `m_ids` maps its items to toolkit items, `ItemData` maps them
 * back, and `m_syncing` keeps a change made by one side from returning as a user event. In the web
 * window, clicked links and timed page refreshes both pass through `Follow`, which loads an
 * address only after the dialog allows it.
 */
#include "ui/wx/wx_tree.h"

#include <wx/filename.h>
#include <wx/imaglist.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "ui/dialog.h"
#include "ui/wx/wx_surface.h"

namespace ui::wx {

namespace {

// The item number a toolkit item stands for.
class ItemData : public wxTreeItemData {
 public:
  explicit ItemData(TreeItem item) : m_item(item) {}
  TreeItem Item() const { return m_item; }

 private:
  TreeItem m_item;
};

// The cast matters: `std::tolower` is undefined for negative values, which bytes above 127 are
// where char is signed.
std::string LowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The target of a page's <meta http-equiv="refresh" content="N; url=...">: seconds and
// address; false when the page has none.
bool FindMetaRefresh(const std::string& page, int& seconds, std::string& address) {
  // Lowering works byte for byte, so positions found in this copy also fit `page`, from which the
  // address is cut with its case intact.
  const std::string lower = LowerAscii(page);
  size_t at = lower.find("http-equiv=\"refresh\"");
  if (at == std::string::npos) return false;
  const size_t tagStart = lower.rfind('<', at);
  const size_t tagEnd = lower.find('>', at);
  if (tagStart == std::string::npos || tagEnd == std::string::npos) return false;
  // Searched from the start of the tag, since content may stand before or after http-equiv.
  const size_t content = lower.find("content=\"", tagStart);
  if (content == std::string::npos || content > tagEnd) return false;
  const size_t valueStart = content + 9;
  const size_t valueEnd = lower.find('"', valueStart);
  if (valueEnd == std::string::npos || valueEnd > tagEnd) return false;
  const std::string value = page.substr(valueStart, valueEnd - valueStart);
  // For content="5; url='next.htm'", atoi stops at the semicolon and gives 5; the text after
  // "url=" is 'next.htm', and the loops below strip its quotes.
  seconds = std::atoi(value.c_str());
  const size_t url = LowerAscii(value).find("url=");
  if (url == std::string::npos) return false;
  address = value.substr(url + 4);
  while (!address.empty() && (address.back() == ' ' || address.back() == '\'')) address.pop_back();
  while (!address.empty() && (address.front() == ' ' || address.front() == '\'')) {
    address.erase(0, 1);
  }
  return !address.empty();
}

std::string FilePathOf(const std::string& address) {
  std::string path = address.substr(7);  // after "file://"
  // "file://localhost/..." names this computer.
  if (path.rfind("localhost/", 0) == 0) path.erase(0, 9);
  return path;
}

}  // namespace

WxTreeView::WxTreeView(wxWindow* parent, wxWindowID id, TreeControl& tree)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxSize(260, 220),
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE |
                     wxBORDER_SUNKEN),
      m_tree(&tree) {
  // The hidden root stands for `kTreeRoot` and carries no `ItemData`. The handlers are bound only
  // after the tree is filled, so filling it does not reach them.
  AddRoot("");
  m_tree->AttachPeer(this);
  SetPictures();
  AddChildren(kTreeRoot);
  Bind(wxEVT_TREE_ITEM_EXPANDING, [this](wxTreeEvent& e) {
    if (m_syncing || !m_tree) return;
    const TreeItem item = ItemOf(e.GetItem());
    Guarded("tree expanding", [&] {
      m_syncing = true;
      m_tree->UserExpand(item);
      m_syncing = false;
    });
    // Cleared again in case the guarded body was left before its own reset; a flag left set would
    // silence later user events.
    m_syncing = false;
    // The level was found empty: the button goes, nothing opens.
    if (m_tree && m_tree->Exists(item) && m_tree->GetChildren(item).empty()) e.Veto();
  });
  Bind(wxEVT_TREE_ITEM_COLLAPSED, [this](wxTreeEvent& e) {
    if (m_syncing || !m_tree) return;
    Guarded("tree collapsed", [&] {
      m_syncing = true;
      m_tree->UserCollapse(ItemOf(e.GetItem()));
      m_syncing = false;
    });
    m_syncing = false;
  });
  Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& e) {
    if (m_syncing || !m_tree) return;
    Guarded("tree selection", [&] {
      m_syncing = true;
      m_tree->UserSelect(ItemOf(e.GetItem()));
      m_syncing = false;
    });
    m_syncing = false;
  });
}

WxTreeView::~WxTreeView() { Detach(); }

// Clears the peer only if it is still this view, so a view attached later keeps its place. With
// `m_tree` null, events and `TreeChanged` do nothing, and a second call is harmless.
void WxTreeView::Detach() {
  if (m_tree && m_tree->GetPeer() == this) m_tree->AttachPeer(nullptr);
  m_tree = nullptr;
}

// Gives `kNoTreeItem` for an invalid id and for the hidden root, which has no data.
TreeItem WxTreeView::ItemOf(const wxTreeItemId& id) const {
  if (!id.IsOk()) return kNoTreeItem;
  const auto* data = dynamic_cast<const ItemData*>(GetItemData(id));
  return data ? data->Item() : kNoTreeItem;
}

void WxTreeView::SetPictures() {
  const std::vector<Picture>& pictures = m_tree->GetImages();
  if (pictures.empty()) return;
  auto* images = new wxImageList(pictures[0].width, pictures[0].height, true);
  for (const Picture& p : pictures) images->Add(BitmapOf(p));
  // The control takes ownership of the list and deletes it, so it must not be deleted here.
  AssignImageList(images);
}

// The parent must be in `m_ids` already, or the item is not added. The toolkit item owns its
// `ItemData`.
void WxTreeView::AddItem(TreeItem item) {
  const TreeItem parent = m_tree->GetParent(item);
  const auto p = m_ids.find(parent);
  const wxTreeItemId parentId = parent == kTreeRoot ? GetRootItem()
                                : p == m_ids.end()  ? wxTreeItemId()
                                                    : p->second;
  if (!parentId.IsOk()) return;
  const wxTreeItemId id =
      AppendItem(parentId, ToWx(m_tree->GetItemText(item)), m_tree->GetItemImage(item),
                 m_tree->GetItemSelectedImage(item), new ItemData(item));
  // The button does not depend on toolkit children being present, so a level still empty can be
  // opened and the expanding handler can ask the tree for it.
  SetItemHasChildren(id, m_tree->HasChildrenButton(item));
  m_ids[item] = id;
}

void WxTreeView::AddChildren(TreeItem parent) {
  for (const TreeItem child : m_tree->GetChildren(parent)) {
    // Parent first: the recursive call looks up this child's id in `m_ids`.
    AddItem(child);
    AddChildren(child);
  }
}

void WxTreeView::TreeChanged(TreeChange what, TreeItem item) {
  if (!m_tree) return;
  // This can run inside a user event handler that has already set the flag, so the old value is
  // put back at the end rather than false.
  const bool wasSyncing = m_syncing;
  m_syncing = true;
  const auto it = m_ids.find(item);
  switch (what) {
    case TreeChange::Inserted:
      AddItem(item);
      break;
    case TreeChange::Changed:
      if (it != m_ids.end()) {
        SetItemText(it->second, ToWx(m_tree->GetItemText(item)));
        SetItemImage(it->second, m_tree->GetItemImage(item));
        SetItemImage(it->second, m_tree->GetItemSelectedImage(item), wxTreeItemIcon_Selected);
        SetItemHasChildren(it->second, m_tree->HasChildrenButton(item));
      }
      break;
    case TreeChange::Cleared:
      // The root itself stays, as later top-level items are appended to it.
      DeleteChildren(GetRootItem());
      m_ids.clear();
      break;
    case TreeChange::Sorted: {
      // Built again in the control's order: the toolkit's own sort compares other text.
      const wxTreeItemId parentId = item == kTreeRoot ? GetRootItem()
                                    : it == m_ids.end() ? wxTreeItemId()
                                                        : it->second;
      if (parentId.IsOk()) {
        // Read before the children are deleted, since an item without children may not stay open.
        const bool open = item != kTreeRoot && IsExpanded(parentId);
        DeleteChildren(parentId);
        AddChildren(item);
        if (open) wxTreeCtrl::Expand(parentId);
      }
      break;
    }
    case TreeChange::Expanded:
      if (it != m_ids.end() && !IsExpanded(it->second)) wxTreeCtrl::Expand(it->second);
      break;
    case TreeChange::Collapsed:
      if (it != m_ids.end() && IsExpanded(it->second)) wxTreeCtrl::Collapse(it->second);
      break;
    case TreeChange::Selection:
      if (it != m_ids.end()) {
        SelectItem(it->second);
        EnsureVisible(it->second);
      } else {
        // An item without a toolkit counterpart means no selection.
        UnselectAll();
      }
      break;
    case TreeChange::Images:
      SetPictures();
      break;
    case TreeChange::Enabled:
      Enable(m_tree->IsEnabled());
      break;
  }
  m_syncing = wasSyncing;
}

WxWebView::WxWebView(wxWindow* parent, wxWindowID id, Dialog& dlg, int32_t ctrlId)
    : wxHtmlWindow(parent, id, wxDefaultPosition, wxSize(400, 300)),
      m_dlg(&dlg),
      m_ctrlId(ctrlId),
      m_refresh(this) {
  Bind(wxEVT_TIMER, &WxWebView::OnRefresh, this, m_refresh.GetId());
}

WxWebView::~WxWebView() {
  m_refresh.Stop();
  Detach();
}

// Also stops a pending refresh; with `m_dlg` null, `Follow` ignores links already queued.
void WxWebView::Detach() {
  m_refresh.Stop();
  m_dlg = nullptr;
}

void WxWebView::LoadAddress(const std::string& address) {
  // A refresh still waiting belongs to the page being replaced and would otherwise pull the user
  // away from the new one.
  m_refresh.Stop();
  if (address.empty()) {
    SetPage("<html><body></body></html>");
    return;
  }
  if (LowerAscii(address.substr(0, 7)) == "file://") {
    const std::string path = FilePathOf(address);
    std::ifstream in(platform::Cp1252ToUtf8(path), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The raw text is kept beside the toolkit's own load because the refresh tag is searched for
    // in it.
    const std::string page = bytes.str();
    if (!LoadFile(wxFileName(wxString::FromUTF8(platform::Cp1252ToUtf8(path))))) {
      SetPage("<html><body><p>" + ToWx(address) + "</p></body></html>");
      return;
    }
    int seconds = 0;
    if (FindMetaRefresh(page, seconds, m_refreshTo)) {
      // Negative delays count as zero, and the extra millisecond keeps the interval above zero: 0
      // seconds gives 1 ms, 5 seconds gives 5001 ms.
      m_refresh.StartOnce(std::max(seconds, 0) * 1000 + 1);
    }
    return;
  }
  // A page of the web: this window reads local pages only; the address stays a link.
  const wxString shown = ToWx(address);
  SetPage("<html><body><p><a href=\"" + shown + "\">" + shown + "</a></p></body></html>");
}

void WxWebView::Follow(const std::string& address) {
  if (!m_dlg) return;
  bool allowed = false;
  Guarded("web view", [&] { allowed = m_dlg->UserNavigate(m_ctrlId, address); });
  // `m_dlg` is tested again because the dialog's answer may have detached this view. If the
  // guarded call fails, `allowed` stays false and the page stays.
  if (allowed && m_dlg) LoadAddress(address);
}

void WxWebView::OnLinkClicked(const wxHtmlLinkInfo& link) {
  const std::string address = FromWx(link.GetHref());
  // Loading waits until the click has been handled, because it replaces the page the link belongs
  // to; the address is therefore copied.
  CallAfter([this, address] { Follow(address); });
}

void WxWebView::OnRefresh(wxTimerEvent&) {
  // A copy, since loading the next page may write a new target into `m_refreshTo` while the
  // address is still in use by reference.
  const std::string address = m_refreshTo;
  Follow(address);
}

}  // namespace ui::wx

#pragma once

#include <wx/html/htmlwin.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include <map>
#include <string>

#include "ui/tree_control.h"
#include "ui/wx/wx_internal.h"

namespace ui {
class Dialog;
}

namespace ui::wx {

/// The toolkit's tree over a ui::TreeControl: the items the control holds, with their
/// pictures; an expansion asks the control first, which fills the level it has not read yet.
class WxTreeView : public wxTreeCtrl, public TreePeer {
 public:
  WxTreeView(wxWindow* parent, wxWindowID id, TreeControl& tree);
  ~WxTreeView() override;
  /// The tree is going away before this widget (toolkit windows die later): forget it.
  void Detach();
  void TreeChanged(TreeChange what, TreeItem item) override;

 private:
  void AddItem(TreeItem item);
  void AddChildren(TreeItem parent);
  void SetPictures();
  TreeItem ItemOf(const wxTreeItemId& id) const;

  TreeControl* m_tree;
  std::map<TreeItem, wxTreeItemId> m_ids;
  bool m_syncing = false;
};

/// What the dialog asks of its web page control, whichever window shows it.
class WebPagePeer {
 public:
  virtual ~WebPagePeer() = default;
  /// Nothing of the window reaches the dialog any more.
  virtual void Detach() = 0;
  /// Shows the page of the control's address.
  virtual void LoadAddress(const std::string& address) = 0;
};

/// Makes the web page control: the toolkit's web engine when the system has one, else the HTML
/// window below.
wxWindow* CreateWebPage(wxWindow* parent, wxWindowID id, Dialog& dlg, int32_t ctrlId);

/// A web page in a dialog, where no web engine is installed. The toolkit's HTML window shows
/// local pages; every link it is about to follow (a click, or the page's refresh) goes to the
/// dialog first, which may cancel it. An address it cannot show itself (a secure web page) is
/// shown as a link.
class WxWebView : public wxHtmlWindow, public WebPagePeer {
 public:
  WxWebView(wxWindow* parent, wxWindowID id, Dialog& dlg, int32_t ctrlId);
  ~WxWebView() override;
  void Detach() override;
  void LoadAddress(const std::string& address) override;

 protected:
  void OnLinkClicked(const wxHtmlLinkInfo& link) override;

 private:
  void Follow(const std::string& address);
  void OnRefresh(wxTimerEvent& e);

  Dialog* m_dlg;
  int32_t m_ctrlId;
  wxTimer m_refresh;
  std::string m_refreshTo;
};

}  // namespace ui::wx

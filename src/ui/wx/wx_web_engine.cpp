// The web page control on the system's web engine: secure pages of the web as well as local
// ones. Every page it is about to open (a click, a page's refresh or script) goes to the dialog
// first, which may cancel it; the pages the program itself asks for open without asking.

#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/webview.h>

#include <string>

#include "platform/encoding.h"
#include "ui/dialog.h"
#include "ui/wx/wx_tree.h"

namespace ui::wx {

namespace {

// The engine's address of a control's address: a local file becomes a file URL with its name
// encoded; any other address goes as it is.
wxString EngineUrl(const std::string& address) {
  if (address.size() > 7 && (address.compare(0, 7, "file://") == 0 ||
                             address.compare(0, 7, "FILE://") == 0)) {
    std::string path = address.substr(7);
    if (path.rfind("localhost/", 0) == 0) path.erase(0, 9);
    return wxFileName::FileNameToURL(wxFileName(wxString::FromUTF8(platform::Cp1252ToUtf8(path))));
  }
  return ToWx(address);
}

// The control's address of an engine's URL: a file URL gives "file://" and the file's name.
std::string ControlAddress(const wxString& url) {
  if (url.Lower().StartsWith("file:")) {
    const wxFileName file = wxFileName::URLToFileName(url);
    return "file://" + FromWx(file.GetFullPath());
  }
  return FromWx(url);
}

class WxWebEngineView : public wxPanel, public WebPagePeer {
 public:
  WxWebEngineView(wxWindow* parent, wxWindowID id, Dialog& dlg, int32_t ctrlId, wxWebView* view)
      : wxPanel(parent, id, wxDefaultPosition, wxSize(400, 300)),
        m_dlg(&dlg),
        m_ctrlId(ctrlId),
        m_view(view) {
    m_view->Create(this, wxID_ANY, wxWebViewDefaultURLStr, wxDefaultPosition, wxSize(400, 300));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_view, 1, wxEXPAND);
    SetSizer(sizer);
    m_view->Bind(wxEVT_WEBVIEW_NAVIGATING, &WxWebEngineView::OnNavigating, this);
    // A page that asks for a new window opens in this one, through the same question.
    m_view->Bind(wxEVT_WEBVIEW_NEWWINDOW, [this](wxWebViewEvent& e) {
      m_view->LoadURL(e.GetURL());
    });
  }

  void Detach() override { m_dlg = nullptr; }

  void LoadAddress(const std::string& address) override {
    if (address.empty()) {
      m_programmed = wxWebViewDefaultURLStr;
      m_view->LoadURL(m_programmed);
      return;
    }
    if (address == m_shown) return;  // the page the user went to, written back by the dialog
    m_programmed = EngineUrl(address);
    m_shown = address;
    m_view->LoadURL(m_programmed);
  }

 private:
  void OnNavigating(wxWebViewEvent& e) {
    const wxString url = e.GetURL();
    if (!m_programmed.empty() && url == m_programmed) {
      m_programmed.clear();
      return;
    }
    // A frame inside the page loads with it.
    if (!e.GetTarget().empty()) return;
    const std::string address = ControlAddress(url);
    bool allowed = false;
    if (m_dlg) Guarded("web view", [&] { allowed = m_dlg->UserNavigate(m_ctrlId, address); });
    if (!allowed) {
      e.Veto();
      return;
    }
    m_shown = address;
  }

  Dialog* m_dlg;
  int32_t m_ctrlId;
  wxWebView* m_view;
  wxString m_programmed;
  std::string m_shown;
};

}  // namespace

wxWindow* CreateWebPage(wxWindow* parent, wxWindowID id, Dialog& dlg, int32_t ctrlId) {
  if (wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) {
    if (wxWebView* view = wxWebView::New(wxWebViewBackendDefault))
      return new WxWebEngineView(parent, id, dlg, ctrlId, view);
  }
  return new WxWebView(parent, id, dlg, ctrlId);
}

}  // namespace ui::wx

// The module of the system's web engine: the only code that reaches the toolkit's web view, so
// that the engine is loaded with this module, when the first web page is shown.

#include <wx/webview.h>

#include "ui/wx/wx_web_engine.h"

namespace {

class Engine final : public ui::wx::WebEngine {
 public:
  wxWindow* CreateView(wxWindow* parent, Navigating navigating) override {
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) return nullptr;
    wxWebView* view = wxWebView::New(wxWebViewBackendDefault);
    if (view == nullptr) return nullptr;
    view->Create(parent, wxID_ANY, wxWebViewDefaultURLStr, wxDefaultPosition, wxSize(400, 300));
    view->Bind(wxEVT_WEBVIEW_NAVIGATING, [navigating](wxWebViewEvent& e) {
      if (!navigating(e.GetURL(), !e.GetTarget().empty())) e.Veto();
    });
    // A page that asks for a new window opens in this one, through the same question.
    view->Bind(wxEVT_WEBVIEW_NEWWINDOW, [view](wxWebViewEvent& e) { view->LoadURL(e.GetURL()); });
    return view;
  }

  wxString Load(wxWindow* view, const wxString& url) override {
    const wxString target = url.empty() ? wxString(wxWebViewDefaultURLStr) : url;
    static_cast<wxWebView*>(view)->LoadURL(target);
    return target;
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) ui::wx::WebEngine* RimboWebEngine() {
  static Engine engine;
  return &engine;
}

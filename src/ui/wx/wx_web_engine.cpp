// The web page control on the system's web engine: secure pages of the web as well as local
// ones. Every page it is about to open (a click, a page's refresh or script) goes to the dialog
// first, which may cancel it; the pages the program itself asks for open without asking.

#include <dlfcn.h>
#include <wx/filename.h>
#include <wx/sizer.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/encoding.h"
#include "ui/dialog.h"
#include "ui/wx/wx_tree.h"
#include "ui/wx/wx_web_engine.h"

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

// The module of the engine, loaded once, the first time a page is shown; it stays loaded (an
// engine is never unloaded from a running program). Looked for beside the program, then where
// the build put it. Null where it cannot be loaded: the pages then show in the HTML window.
WebEngine* TheWebEngine() {
  static WebEngine* const engine = [] () -> WebEngine* {
    std::error_code ignored;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ignored);
    for (const std::filesystem::path& folder :
         {program.parent_path(), std::filesystem::path(WebEngineBuildFolder())}) {
      if (folder.empty()) continue;
      const std::filesystem::path path = folder / RIMBO_WEB_ENGINE_FILE;
      void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (module == nullptr) continue;
      if (auto entry = reinterpret_cast<WebEngineEntry>(dlsym(module, kWebEngineEntry)))
        return entry();
    }
    wxLogWarning("The web engine module %s could not be loaded: web pages show without it",
                 RIMBO_WEB_ENGINE_FILE);
    return nullptr;
  }();
  return engine;
}

class WxWebEngineView : public wxPanel, public WebPagePeer {
 public:
  WxWebEngineView(wxWindow* parent, wxWindowID id, Dialog& dlg, int32_t ctrlId)
      : wxPanel(parent, id, wxDefaultPosition, wxSize(400, 300)), m_dlg(&dlg), m_ctrlId(ctrlId) {}

  /// Puts the engine's view in the panel; false where the system has no engine.
  bool CreateView(WebEngine& engine) {
    m_engine = &engine;
    m_view = engine.CreateView(
        this, [this](const wxString& url, bool frame) { return OnNavigating(url, frame); });
    if (m_view == nullptr) return false;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_view, 1, wxEXPAND);
    SetSizer(sizer);
    return true;
  }

  void Detach() override { m_dlg = nullptr; }

  void LoadAddress(const std::string& address) override {
    if (address.empty()) {
      m_programmed = m_engine->Load(m_view, {});
      return;
    }
    if (address == m_shown) return;  // the page the user went to, written back by the dialog
    m_programmed = EngineUrl(address);
    m_shown = address;
    m_engine->Load(m_view, m_programmed);
  }

 private:
  bool OnNavigating(const wxString& url, bool frame) {
    if (!m_programmed.empty() && url == m_programmed) {
      m_programmed.clear();
      return true;
    }
    // A frame inside the page loads with it.
    if (frame) return true;
    const std::string address = ControlAddress(url);
    bool allowed = false;
    if (m_dlg) Guarded("web view", [&] { allowed = m_dlg->UserNavigate(m_ctrlId, address); });
    if (allowed) m_shown = address;
    return allowed;
  }

  Dialog* m_dlg;
  int32_t m_ctrlId;
  WebEngine* m_engine = nullptr;
  wxWindow* m_view = nullptr;
  wxString m_programmed;
  std::string m_shown;
};

}  // namespace

wxWindow* CreateWebPage(wxWindow* parent, wxWindowID id, Dialog& dlg, int32_t ctrlId) {
  if (WebEngine* engine = TheWebEngine()) {
    auto* page = new WxWebEngineView(parent, id, dlg, ctrlId);
    if (page->CreateView(*engine)) return page;
    delete page;
  }
  return new WxWebView(parent, id, dlg, ctrlId);
}

}  // namespace ui::wx

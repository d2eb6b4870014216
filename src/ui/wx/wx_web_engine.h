#pragma once

#include <wx/string.h>

#include <functional>

class wxWindow;

// The system's web engine comes with some eighty libraries and tens of megabytes of memory: it
// lives in a module of its own, loaded the first time a web page is shown, never by a program
// that shows none.

namespace ui::wx {

/// What the module gives the web page control.
class WebEngine {
 public:
  /// Whether the page may go to `url`: false stops it. `frame` for a frame inside the page.
  using Navigating = std::function<bool(const wxString& url, bool frame)>;
  /// A page view in `parent` whose every navigation asks `navigating` first; null where the
  /// system has no web engine.
  virtual wxWindow* CreateView(wxWindow* parent, Navigating navigating) = 0;
  /// Shows `url` in a view of CreateView, the blank page for an empty one; gives the URL the
  /// engine was asked for.
  virtual wxString Load(wxWindow* view, const wxString& url) = 0;

 protected:
  ~WebEngine() = default;
};

/// The module's one entry point.
using WebEngineEntry = WebEngine* (*)();
inline constexpr const char* kWebEngineEntry = "RimboWebEngine";

/// The folder the build put the module in, looked in after the program's own folder.
const char* WebEngineBuildFolder();

}  // namespace ui::wx

#pragma once

#include <wx/wx.h>

#include <memory>
#include <string>

#include "platform/encoding.h"
#include "platform/geometry.h"
#include "platform/system_text.h"
#include "ui/ui_types.h"
#include "ui/window.h"

// Shared by the files of the wx backend: text conversion at the toolkit's edge and the
// widgets behind a ui::Window.

namespace ui {
class CustomWindow;
class CustomWindowPeer;
class Dialog;
class DocumentWindow;
class DocumentWindowPeer;
class Frame;
class DialogPeer;
class FramePeer;
class Popup;
class PopupPeer;
}  // namespace ui

namespace ui::wx {

/// Program text (Windows-1252) to the toolkit's text.
inline wxString ToWx(const std::string& text) {
  return wxString::FromUTF8(platform::Cp1252ToUtf8(text));
}

/// The toolkit's text to program text (Windows-1252; what it cannot hold becomes '?').
inline std::string FromWx(const wxString& text) {
  wxScopedCharBuffer utf8 = text.utf8_str();
  return platform::Utf8ToCp1252(std::string_view(utf8.data(), utf8.length()));
}

/// A path the toolkit gives (a chooser's, a dropped file's) as the program holds it: a name
/// outside Windows-1252 is kept whole (platform::SystemTextToCp1252), so that it opens.
inline std::string FromWxPath(const wxString& path) {
  wxScopedCharBuffer utf8 = path.utf8_str();
  return platform::SystemTextToCp1252(std::string_view(utf8.data(), utf8.length()));
}

/// A toolkit rectangle as the program's (right and bottom just outside).
/// Toolkit id of the n-th command (from 1) of a menu the program built: the toolkit keeps
/// wxID_LOWEST to wxID_HIGHEST for its stock commands (a menu entry or a dialog's end code there
/// would be taken for "OK", "Cancel" or "Quit"), so the program's ids step over that range.
inline int MenuIdOfIndex(size_t index) {
  const int id = static_cast<int>(index);
  return id < wxID_LOWEST ? id : id + (wxID_HIGHEST - wxID_LOWEST + 1);
}
/// The command index (from 1) of a toolkit id given by MenuIdOfIndex; 0 for any other id.
inline size_t MenuIndexOfId(int id) {
  if (id <= 0 || (id >= wxID_LOWEST && id <= wxID_HIGHEST)) return 0;
  return static_cast<size_t>(id < wxID_LOWEST ? id : id - (wxID_HIGHEST - wxID_LOWEST + 1));
}

inline platform::Rect ToRect(const wxRect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

/// What every wx peer gives: its top-level widget.
class WxPeer {
 public:
  virtual ~WxPeer() = default;
  virtual wxWindow* GetWxWindow() const = 0;
};

/// The toolkit's picture of a standard icon (an art id); empty for none.
wxString ArtIdOf(MessageIcon icon);

/// The widget of a window on screen, null when it has none.
wxWindow* WxWindowOf(const Window* window);

/// Runs a handler of the program from a toolkit event: exceptions stop here and are logged.
template <typename F>
void Guarded(const char* where, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    wxLogError("%s: %s", where, wxString::FromUTF8(e.what()));
  } catch (...) {
    wxLogError("%s: unknown exception", where);
  }
}

/// Builds the widgets of a dialog and runs it.
std::unique_ptr<DialogPeer> MakeDialogPeer(Dialog& dlg, wxWindow* parent);
/// Installs the toolkit's monitors as the program's monitor list (false removes them).
void InstallMonitorSource(bool install);
/// Installs the toolkit's sound player as the program's sound output (false removes it).
void InstallSoundOutput(bool install);
/// Plays a sound file (CP1252 path) through that player; false when it cannot.
bool PlaySoundFile(const std::string& path);
/// Builds the widgets of a dialog whose peer was attached, from its controls' state.
void BuildDialogPeer(Dialog& dlg);
/// Shows a dialog whose peer was attached; for modal ones, returns when it ended.
void ShowDialogPeer(Dialog& dlg, bool modal);
std::unique_ptr<FramePeer> MakeFramePeer(Frame& frame);
/// The tab of a document window in the frame's client area, in front; null without the frame's
/// widget.
std::unique_ptr<DocumentWindowPeer> MakeDocumentWindowPeer(DocumentWindow& document, Frame& frame);
/// The window of a popup: shaped, above the others, never activated.
std::unique_ptr<PopupPeer> MakePopupPeer(Popup& popup, wxWindow* parent);
/// The widget of a custom window inside `parent`, at the window's rectangle.
std::unique_ptr<CustomWindowPeer> MakeCustomWindowPeer(CustomWindow& window, wxWindow* parent);

}  // namespace ui::wx

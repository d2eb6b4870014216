#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/geometry.h"
#include "ui/window.h"

namespace ui {

class Frame;

/// The backend's side of a document window while it is on screen.
class DocumentWindowPeer : public WindowPeer {
 public:
  virtual void SetTitle(const std::string& title) = 0;
  /// Brings the window before the frame's other document windows.
  virtual void Activate() = 0;
  virtual platform::Size GetClientSize() const = 0;
};

/// One document's window inside the program's frame: a tab of the frame's client area, always
/// as large as that area. The program puts its own child windows in it and lays them out on
/// each size change.
class DocumentWindow : public Window {
 public:
  DocumentWindow() = default;
  ~DocumentWindow() override;
  DocumentWindow(const DocumentWindow&) = delete;
  DocumentWindow& operator=(const DocumentWindow&) = delete;

  /// Makes the window in `frame`, before the others; false when it cannot be made.
  bool Create(Frame& frame, const std::string& title);
  /// Removes the window without asking; the frame activates another one.
  void Destroy();
  bool IsOpen() const { return m_frame != nullptr; }
  Frame* GetFrame() const { return m_frame; }
  WindowPeer* GetPeer() const override { return m_peer.get(); }

  void SetTitle(const std::string& title);
  const std::string& GetTitle() const { return m_title; }
  void Activate();
  platform::Size GetClientSize() const;

  // The user's actions, from the window system or from a test.
  /// The user asks to close it: true when the program let it close.
  bool UserClose();
  /// The user brought it to the front.
  void UserActivate();
  void UserResize(platform::Size size);

  // Backend side.
  void AttachPeer(std::unique_ptr<DocumentWindowPeer> peer) { m_peer = std::move(peer); }

 protected:
  /// The user asks to close; the program closes it (Destroy) or keeps it, true when it went.
  virtual bool OnCloseRequest() {
    Destroy();
    return true;
  }
  /// It became the frame's active document window.
  virtual void OnActivate() {}
  virtual void OnSize(platform::Size client) { (void)client; }

 private:
  Frame* m_frame = nullptr;
  std::string m_title;
  platform::Size m_size{800, 600};
  std::unique_ptr<DocumentWindowPeer> m_peer;
};

}  // namespace ui

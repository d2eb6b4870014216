#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "ui/picture.h"
#include "ui/ui_types.h"

namespace ui {

class CustomWindow;
class Dialog;
class DocumentWindow;
class Frame;
class Menu;
class Popup;
class Surface;
class Window;

using InputObserver = std::function<void(const InputEvent&)>;

/// What a window system gives the program. The facade (ui/services.h) calls the installed
/// backend; the headless one keeps state for the tests, the wx one shows real windows.
class Backend {
 public:
  virtual ~Backend() = default;

  // Questions and choosers: modal, on the user-interface thread.
  virtual int MessageBox(Window* owner, const std::string& text, const std::string& caption,
                         uint32_t style) = 0;
  virtual std::optional<FileChoice> PromptForFile(Window* owner,
                                                  const FileDialogOptions& options) = 0;
  virtual std::optional<std::string> PromptForFolder(Window* owner, const std::string& title,
                                                     const std::string& folder) = 0;
  virtual bool ChooseFont(Window* owner, FontDesc& font) = 0;
  virtual bool ChooseColor(Window* owner, Color& color) = 0;
  /// Shows a popup menu at a screen point; the chosen command id, 0 when dismissed.
  virtual int TrackPopupMenu(Window* owner, const Menu& menu, platform::Point at) = 0;

  // Calls from other threads, message pumping and timers.
  /// Queues a call for the user-interface thread; callable from any thread.
  virtual void Post(std::function<void()> call) = 0;
  virtual bool IsUiThread() const = 0;
  /// Whether the user-interface thread runs posted calls on its own (a worker may wait for
  /// an answer); false where a test drives the posted calls.
  virtual bool RunsPostedCalls() const { return false; }
  /// The program is asked to end (an end signal), from any thread: open modal loops end as
  /// cancelled, and the main windows close as their close box does once those have returned.
  virtual void RequestEnd() {}
  /// Handles what is waiting (posted calls, paints, input) and returns.
  virtual void PumpMessages() = 0;
  /// Handles what is waiting except the user's input (paints, timers, posted calls), which
  /// stays queued in its order; nothing where a test drives the posted calls.
  virtual void PumpMessagesButInput() {}
  /// (Re)arms the timer `id` of `owner`: `fire` runs on the user-interface thread after `ms`,
  /// once or every `ms` when `repeat`.
  virtual void SetTimer(const void* owner, uint32_t id, uint32_t ms, bool repeat,
                        std::function<void()> fire) = 0;
  virtual bool KillTimer(const void* owner, uint32_t id) = 0;
  virtual void KillTimers(const void* owner) = 0;

  // Clipboard, sounds, notifications.
  virtual bool SetClipboardText(const std::string& text) = 0;
  virtual std::optional<std::string> GetClipboardText() = 0;
  virtual void Beep(uint32_t type) = 0;
  virtual bool PlaySound(const std::string& path) = 0;
  virtual bool ShowNotification(const std::string& title, const std::string& text) = 0;

  // Input state.
  /// Whether the key is held down now.
  virtual bool IsKeyDown(int key) = 0;
  /// Screen position of the last input event (the pointer).
  virtual platform::Point GetMessagePoint() = 0;

  // Screen.
  virtual platform::Rect GetScreenRect() = 0;
  virtual platform::Rect GetWorkArea() = 0;
  virtual std::vector<platform::Rect> GetMonitorRects() = 0;
  /// A colour of the system's colour scheme; the classic Windows scheme without a display.
  virtual Color GetSysColor(SysColor which);
  /// A surface that measures text as the screen shows it (fonts, extents); nothing is seen.
  virtual std::unique_ptr<Surface> CreateMeasureSurface();
  /// The screen's horizontal pixels per inch; 96 without a display.
  virtual int32_t GetScreenResolution() { return 96; }
  /// A standard icon of the window system (error, question, warning, information), `side`
  /// pixels square; drawn plainly without a display. Empty for MessageIcon::None.
  virtual Picture GetStockIcon(MessageIcon which, int32_t side);
  /// Whether windows may be made translucent (fading in and out).
  virtual bool CanFadeWindows() { return false; }
  /// Turns the window system's animations off in the program's windows (a pressed button
  /// fading back, a scroll bar fading out): each change then shows in one drawing. False when
  /// there are none to turn off.
  virtual bool DisableAnimations() { return false; }
  /// Brings a window before the others; false when it is not on screen.
  virtual bool BringToFront(Window& window) {
    (void)window;
    return false;
  }

  /// Shows the busy pointer over the program's windows until the matching end; calls nest.
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}

  // Windows.
  /// Opens the dialog modally and returns its end code (IDCANCEL when it cannot open).
  virtual int RunModal(Dialog& dlg, Window* parent) = 0;
  virtual bool CreateModeless(Dialog& dlg, Window* parent) = 0;
  virtual bool CreateFrame(Frame& frame) = 0;
  /// Makes the window of a popup (hidden); false when the window system has none.
  virtual bool CreatePopup(Popup& popup, Window* owner) {
    (void)popup, (void)owner;
    return false;
  }
  /// Makes the window of a custom window inside `parent`, at its rectangle, shown; false
  /// when the window system has none.
  virtual bool CreateCustomWindow(CustomWindow& window, Window* parent) {
    (void)window, (void)parent;
    return false;
  }

  /// Makes a document window (a tab) in the frame's client area, in front; without a window
  /// system it lives without a peer.
  virtual bool CreateDocumentWindow(DocumentWindow& window, Frame& frame) {
    (void)window, (void)frame;
    return true;
  }

  // The program's look at input.
  /// Whether the window system brings the pointer's and the keys' own events to the input
  /// observers; without, a click that a test plays hands its own press and release to them
  /// (PlayedClick).
  virtual bool HasRealInput() const { return false; }
  /// A rule of threads and locks was broken (ui::ReportRuleBreach), from any thread.
  virtual void RuleBroken(const std::string& /*what*/) {}
  /// Adds a call that sees every key, button and pointer event of the program's windows and
  /// every move of its windows; the id to remove it with.
  int AddInputObserver(InputObserver observer);
  void RemoveInputObserver(int id);
  /// Hands one event to every observer, in the order they were added; backends call it on the
  /// user-interface thread once the window the event went to has handled it. An observer may
  /// add or remove observers meanwhile. An event without a number gets the next one.
  void RunInputObservers(InputEvent event);
  /// Numbers an input event as it reaches the program, before any window handles it: what a
  /// window opens while handling it (a balloon launched by a click) has a later number and
  /// can tell the events that came before it.
  uint64_t TakeInputSequence() { return ++m_inputSequence; }
  /// The number of the last input event that reached the program.
  uint64_t LastInputSequence() const { return m_inputSequence; }
  /// The number of the event the observers are being handed now, 0 between events.
  uint64_t DeliveringInputSequence() const { return m_delivering; }
  /// Installs the one call that sees key and button presses only (empty: none).
  void SetInputHook(std::function<void(uint32_t)> hook);
  /// Hands one press (WM_KEYDOWN, WM_LBUTTONDOWN, ...) to the observers.
  void RunInputHook(uint32_t message) { RunInputObservers({message, {}, nullptr}); }

 private:
  struct Observer {
    int id;
    std::shared_ptr<InputObserver> call;
  };
  std::vector<Observer> m_observers;
  int m_nextObserver = 1;
  int m_inputHookId = 0;
  uint64_t m_inputSequence = 0;
  uint64_t m_delivering = 0;
};

/// A click of the left button that a test plays (a button clicked, a list line chosen) where
/// no window system brings the real one. Made before the click is handled: its press and
/// release reached the program first. Finish hands them to the input observers once the click
/// was handled, in the order a window system does.
class PlayedClick {
 public:
  PlayedClick();
  void Finish() const;

 private:
  platform::Point m_screen{};
  uint64_t m_press = 0;
  uint64_t m_release = 0;
};

}  // namespace ui

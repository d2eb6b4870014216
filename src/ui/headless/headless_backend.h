#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "ui/backend.h"
#include "ui/popup.h"

namespace ui {
class CustomWindow;
struct QuestionDesc;
}

namespace ui::headless {

/// A window the test did not expect: a question nobody answered, a dialog without a handler,
/// a dialog its handler left open. The text says which.
class UnexpectedWindow : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// What fails the running test when a rule of threads and locks is broken (ui::ReportRuleBreach)
/// under a window system without a display; set once by the test programs (nullptr: none).
using RuleBreachFailure = void (*)(const std::string& what);
/// Returns the one it replaces (a test that breaks a rule on purpose puts it back).
RuleBreachFailure SetRuleBreachFailure(RuleBreachFailure fail);

/// The window system without a display. Windows keep their state in memory; the test answers
/// questions, choosers, menus and dialogs in advance, runs posted calls when it drains the
/// queue, and moves timers by advancing a clock of its own.
class HeadlessBackend : public Backend {
 public:
  enum class Mode {
    Strict,         // tests: what nobody answered throws UnexpectedWindow
    DefaultAnswers  // no backend installed: default button, choosers dismissed
  };

  struct Question {
    std::string text;
    std::string caption;
    uint32_t style = 0;
    int answer = 0;
  };

  explicit HeadlessBackend(Mode mode = Mode::Strict);
  ~HeadlessBackend() override;
  HeadlessBackend(const HeadlessBackend&) = delete;
  HeadlessBackend& operator=(const HeadlessBackend&) = delete;

  // Answers queued by the test, used in order.
  /// The next message box returns `answer`; with `expected`, its text must contain it.
  void QueueAnswer(int answer, std::string expected = {});
  /// The next modal dialog (of template `templateId`, 0 for any) is played by `play`,
  /// which must end it.
  void QueueDialog(int32_t templateId, std::function<void(Dialog&)> play);
  /// The next file chooser gives `path` (nullopt: dismissed), ending on filter `filterIndex`
  /// (0: the filter it opened with).
  void QueueFile(std::optional<std::string> path, int filterIndex = 0);
  void QueueFolder(std::optional<std::string> folder);
  void QueueFont(std::optional<FontDesc> font);
  void QueueColor(std::optional<Color> color);
  /// The next popup menu returns `id` (0: dismissed); the id must be an enabled entry.
  void QueueMenuChoice(int32_t id);
  /// What was queued and never used, one line each; empty when all was used.
  std::string UnusedAnswers() const;

  // What the program did.
  const std::vector<Question>& Questions() const { return m_questions; }
  const std::vector<uint32_t>& Beeps() const { return m_beeps; }
  const std::vector<std::string>& Sounds() const { return m_sounds; }
  const std::vector<std::pair<std::string, std::string>>& Notifications() const {
    return m_notifications;
  }
  const std::vector<std::string>& MenusShown() const { return m_menus; }
  /// The windows brought to the front, once a call.
  const std::vector<const Window*>& BroughtToFront() const { return m_broughtToFront; }
  /// Every popup opened, in order, but for those that input older than the popup closed at
  /// once (the release of the click whose handler opened it): nobody saw those.
  const std::vector<PopupRecord>& Popups() const { return m_popups; }

  // Posted calls.
  /// Runs every posted call in order on the calling thread, also those posted meanwhile;
  /// returns how many ran.
  size_t RunPostedCalls();
  size_t PendingPostedCalls() const;
  /// Waits until at least `count` calls are waiting, at most `deadline`; true when they are.
  bool WaitForPostedCalls(size_t count, std::chrono::milliseconds deadline);
  /// End requests (Backend::RequestEnd) that reached the user-interface thread: each comes as a
  /// posted call, as a close request reaches real windows.
  int32_t EndRequests() const { return m_endRequests; }
  /// The thread that counts as the user-interface thread (the constructing one by default).
  void SetUiThread(std::thread::id id) { m_uiThread = id; }

  // Time of the timers.
  /// Moves the timers' clock on, firing every timer that falls due, in order of due time.
  void AdvanceTime(std::chrono::milliseconds by);
  uint64_t NowMs() const { return m_now; }
  /// Moves `clock` along with the timers' clock (not owned; nullptr to stop).
  void FollowClock(platform::FixedClock* clock) { m_clock = clock; }
  bool HasTimer(const void* owner, uint32_t id) const;

  /// Input state that IsKeyDown and GetMessagePoint report.
  void SetKeyDown(int key, bool down);
  void SetMessagePoint(platform::Point at) { m_messagePoint = at; }
  /// The options of every file chooser shown, in order.
  const std::vector<FileDialogOptions>& FileChoosers() const { return m_fileChoosers; }

  void SetScreen(const platform::Rect& screen, const platform::Rect& workArea,
                 std::vector<platform::Rect> monitors);

  // Backend.
  int MessageBox(Window* owner, const std::string& text, const std::string& caption,
                 uint32_t style) override;
  std::optional<FileChoice> PromptForFile(Window* owner, const FileDialogOptions& options) override;
  std::optional<std::string> PromptForFolder(Window* owner, const std::string& title,
                                             const std::string& folder) override;
  bool ChooseFont(Window* owner, FontDesc& font) override;
  bool ChooseColor(Window* owner, Color& color) override;
  int TrackPopupMenu(Window* owner, const Menu& menu, platform::Point at) override;
  void Post(std::function<void()> call) override;
  void RequestEnd() override;
  bool IsUiThread() const override { return std::this_thread::get_id() == m_uiThread; }
  void PumpMessages() override { RunPostedCalls(); }
  void SetTimer(const void* owner, uint32_t id, uint32_t ms, bool repeat,
                std::function<void()> fire) override;
  bool KillTimer(const void* owner, uint32_t id) override;
  void KillTimers(const void* owner) override;
  bool SetClipboardText(const std::string& text) override;
  std::optional<std::string> GetClipboardText() override { return m_clipboard; }
  void Beep(uint32_t type) override { m_beeps.push_back(type); }
  bool BringToFront(Window& window) override {
    m_broughtToFront.push_back(&window);
    return true;
  }
  void BeginWaitCursor() override { ++m_waitCursors; }
  void EndWaitCursor() override { --m_waitCursors; }
  /// Busy pointers begun and not ended.
  int32_t WaitCursorDepth() const { return m_waitCursors; }
  bool PlaySound(const std::string& path) override;
  bool ShowNotification(const std::string& title, const std::string& text) override;
  bool IsKeyDown(int key) override;
  void RuleBroken(const std::string& what) override;
  /// The rules of threads and locks broken so far, once a breach.
  std::vector<std::string> RuleBreaches() const;
  platform::Point GetMessagePoint() override { return m_messagePoint; }
  platform::Rect GetScreenRect() override { return m_screen; }
  platform::Rect GetWorkArea() override { return m_workArea; }
  std::vector<platform::Rect> GetMonitorRects() override { return m_monitors; }
  int RunModal(Dialog& dlg, Window* parent) override;
  bool CreateModeless(Dialog& dlg, Window* parent) override;
  bool CreateFrame(Frame& frame) override;
  bool CreatePopup(Popup& popup, Window* owner) override;
  /// A popup's window went: its record goes too when input older than the popup closed it.
  void PopupClosed(uint64_t popupId, uint64_t openedAfter);
  bool CreateCustomWindow(CustomWindow& window, Window* parent) override;

  // Mouse capture and keyboard focus among the custom windows: one window holds each.
  /// `window` takes the capture; the window that held it hears that it lost it.
  void TakeCapture(CustomWindow& window);
  void DropCapture(CustomWindow& window);
  CustomWindow* CaptureHolder() const { return m_capture; }
  /// `window` takes the focus: the one that had it hears it lost it, then `window` gains it.
  void TakeFocus(CustomWindow& window);
  CustomWindow* FocusHolder() const { return m_focus; }
  /// A window that takes the pointer over (a dialog, a menu) ends a capture: the holder hears it.
  void LoseCaptureToWindow();
  /// A custom window went.
  void ForgetCustomWindow(const CustomWindow& window);

 private:
  struct QueuedAnswer {
    int answer;
    std::string expected;
  };
  struct QueuedDialog {
    int32_t templateId;
    std::function<void(Dialog&)> play;
  };
  struct Timer {
    const void* owner;
    uint32_t id;
    uint64_t interval;
    uint64_t due;
    bool repeat;
    uint64_t seq;
    std::function<void()> fire;
  };

  bool Strict() const { return m_mode == Mode::Strict; }
  /// The next queued answer for a question, checked against its text and buttons.
  int TakeAnswer(const std::string& text, const std::vector<int>& buttons);
  int AnswerQuestionDialog(Dialog& dlg, const QuestionDesc& question, Window* parent);
  [[noreturn]] void Unexpected(const std::string& what) const;

  Mode m_mode;
  std::thread::id m_uiThread;
  int32_t m_endRequests = 0;
  std::deque<QueuedAnswer> m_answers;
  std::deque<QueuedDialog> m_dialogs;
  std::deque<std::pair<std::optional<std::string>, int>> m_files;
  std::vector<FileDialogOptions> m_fileChoosers;
  std::vector<int> m_keysDown;
  platform::Point m_messagePoint;
  std::deque<std::optional<std::string>> m_folders;
  std::deque<std::optional<FontDesc>> m_fonts;
  std::deque<std::optional<Color>> m_colors;
  std::deque<int32_t> m_menuChoices;
  std::vector<Question> m_questions;
  std::vector<uint32_t> m_beeps;
  std::vector<const Window*> m_broughtToFront;
  int32_t m_waitCursors = 0;
  std::vector<std::string> m_sounds;
  std::vector<std::pair<std::string, std::string>> m_notifications;
  std::vector<std::string> m_menus;
  std::vector<PopupRecord> m_popups;
  std::vector<uint64_t> m_popupIds;  // beside m_popups
  std::optional<std::string> m_clipboard;
  CustomWindow* m_capture = nullptr;
  CustomWindow* m_focus = nullptr;

  mutable std::mutex m_breachMutex;
  std::vector<std::string> m_breaches;

  mutable std::mutex m_postMutex;
  std::condition_variable m_postCv;
  std::deque<std::function<void()>> m_posted;

  std::vector<Timer> m_timers;
  uint64_t m_now = 0;
  uint64_t m_timerSeq = 0;
  platform::FixedClock* m_clock = nullptr;

  platform::Rect m_screen{0, 0, 1280, 1024};
  platform::Rect m_workArea{0, 0, 1280, 984};
  std::vector<platform::Rect> m_monitors{{0, 0, 1280, 1024}};
};

}  // namespace ui::headless

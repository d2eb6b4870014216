#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "ui/ui_types.h"

// The window-system facade that the program calls, with or without a display.
// Without an installed backend, questions take their default answer, choosers are dismissed,
// and posted calls wait until RunPostedCalls().

namespace ui {

class Backend;
class Menu;
class Surface;
class Window;

/// Installs the window system (not owned; nullptr goes back to the built-in one).
void SetBackend(Backend* backend);
/// The installed backend, else the built-in one without a display.
Backend& GetBackend();
/// The installed backend, null when none is.
Backend* GetInstalledBackend();

/// Installs a backend for the life of the object, then puts the previous one back.
class ScopedBackend {
 public:
  explicit ScopedBackend(Backend& backend) : m_previous(GetInstalledBackend()) {
    SetBackend(&backend);
  }
  ~ScopedBackend() { SetBackend(m_previous); }
  ScopedBackend(const ScopedBackend&) = delete;
  ScopedBackend& operator=(const ScopedBackend&) = delete;

 private:
  Backend* m_previous;
};

/// Message box with an icon and a button set from the style word; returns the button's id.
/// Called from a worker thread, the box is posted to the user-interface thread and the call
/// returns the default button at once.
int MessageBox(const std::string& text, const std::string& caption, uint32_t style,
               Window* owner = nullptr);

/// File open/save chooser; the chosen path (CP1252), nothing when dismissed.
std::optional<std::string> PromptForFile(const FileDialogOptions& options, Window* owner = nullptr);
/// The same, also telling which filter the user ended with.
std::optional<FileChoice> PromptForFileChoice(const FileDialogOptions& options,
                                              Window* owner = nullptr);
/// Folder chooser; the chosen folder, nothing when dismissed.
std::optional<std::string> PromptForFolder(const std::string& title, const std::string& folder,
                                           Window* owner = nullptr);
/// Font chooser starting from `font`; true (and `font` changed) on OK.
bool ChooseFont(FontDesc& font, Window* owner = nullptr);
/// Colour chooser starting from `color`; true (and `color` changed) on OK.
bool ChooseColor(Color& color, Window* owner = nullptr);
/// Popup menu at a screen point; the chosen command id, 0 when dismissed.
int TrackPopupMenu(const Menu& menu, platform::Point at, Window* owner = nullptr);

/// Queues a call for the user-interface thread, from any thread; calls run in posting order.
/// A pump inside a hold of the competition runs them too: a call that shows a box or asks a
/// question is posted with PostQuestionToUiThread.
void PostToUiThread(std::function<void()> call);
/// Queues a call that shows a box or asks a question (a worker's box, a failure to tell): it
/// runs on the user-interface thread once that thread holds no competition lock, so that no
/// detection waits on the user's answer. From any thread; these calls keep their order.
void PostQuestionToUiThread(std::function<void()> call);
bool IsUiThread();
/// Lets the user-interface thread handle what waits (posted calls, paints, clicks).
void PumpMessages();
/// Called from a worker thread: runs `ask` on the user-interface thread and waits for what it
/// returns. Without a window system that runs posted calls itself, `ask` is posted and the
/// worker gets `fallback` at once; so it does while the program is closing, and a worker still
/// waiting when it starts closing. On the user-interface thread: `ask` at once.
int AskOnUiThread(const std::function<int()>& ask, int fallback);
/// The program is closing (true): questions of workers get their fallback from now on, those
/// waiting get it now. False when the window system starts again.
void SetClosingForQuestions(bool closing);
bool IsClosingForQuestions();

/// The competition lock as the window layer sees it: the layer that owns the lock tells each
/// thread's first hold (true) and its last release (false). Posted questions and boxes
/// (PostQuestionToUiThread, AskOnUiThread, MessageBox from a worker) wait while the
/// user-interface thread holds the competition and run once it is released, in their order.
void NoteCompetitionHold(bool held);
/// Whether the calling thread holds the competition now.
bool HoldsCompetition();

/// A question that is meant to keep the detections waiting while the user answers (the
/// arrivals repair, the time-with-bib window, the unknown detector of a detection import): the
/// scope around it says so. Any other box, chooser or modal dialog shown while the calling thread
/// holds the competition breaks the rule and is reported.
class QuestionHoldingCompetition {
 public:
  explicit QuestionHoldingCompetition(const char* why);
  ~QuestionHoldingCompetition();
  QuestionHoldingCompetition(const QuestionHoldingCompetition&) = delete;
  QuestionHoldingCompetition& operator=(const QuestionHoldingCompetition&) = delete;
};
/// Before a modal window (`what` names it): reports it when the calling thread holds the
/// competition outside a QuestionHoldingCompetition scope.
void CheckModalOutsideCompetition(const std::string& what);

/// A rule of threads and locks was broken (`what` says which): told to the program's log and to
/// the window system (the tests' one fails the test).
void ReportRuleBreach(const std::string& what);
/// The program's log of such breaches (nullptr: none).
using RuleBreachLog = void (*)(const std::string& what);
void SetRuleBreachLog(RuleBreachLog log);

/// Arms timer `id` of `owner` (re-arming replaces it); `fire` runs on the user-interface thread.
void SetTimer(const void* owner, uint32_t id, uint32_t ms, std::function<void()> fire);
/// The same, firing once.
void SetOneShotTimer(const void* owner, uint32_t id, uint32_t ms, std::function<void()> fire);
bool KillTimer(const void* owner, uint32_t id);
void KillTimers(const void* owner);

/// A progress window pumps messages in the middle of a long operation that holds the
/// competition: the calls that change the competition must not run in the middle of it. A
/// progress window begins a pump scope when it opens and ends it when it is gone; scopes nest.
/// User-interface thread only (reported elsewhere, and then ignored).
void BeginProgressPump();
void EndProgressPump();
/// A progress pump scope for the life of the object.
class ProgressPumpScope {
 public:
  ProgressPumpScope() { BeginProgressPump(); }
  ~ProgressPumpScope() { EndProgressPump(); }
  ProgressPumpScope(const ProgressPumpScope&) = delete;
  ProgressPumpScope& operator=(const ProgressPumpScope&) = delete;
};
/// Whether the calling code runs inside a pump (a posted call, a timer, a paint) that the
/// user-interface thread began while it held the competition: what runs there must leave the
/// competition as it is.
bool IsInPumpInsideCompetitionHold();
/// Before a change of the competition (`what` names it): reports it when made inside such a pump.
void CheckCompetitionChangeOutsidePump(const char* what);
/// Whether a progress window is open and may pump messages (user-interface thread only).
bool IsProgressPumping();
/// Runs `call` at once, or, while a progress window is open, once the last one is gone: it is
/// then posted to the user-interface thread, in the order the calls came. Calls that wait with
/// the same non-null `key` run once (a timer that fired several times meanwhile).
void RunOutsideProgress(const void* key, std::function<void()> call);
/// On the user-interface thread of a window system: handles the paints, timers and posted calls
/// that wait, not the user's input, which stays queued in its order. For a long command between
/// two of its steps, inside a progress pump scope (the calls that change the competition wait).
void PumpMessagesButInput();
/// Runs `work` on a thread of its own and returns once it is done, throwing what it threw. On
/// the user-interface thread of a window system the wait handles paints, timers and posted calls
/// as a progress window does (those that change the competition wait until the end), but not
/// the user's input, which waits in its order: the window stays painted and answers through a
/// long step of a command, and no command starts in the middle of it. `work` must touch
/// nothing the user-interface thread uses meanwhile. Elsewhere it runs at once.
void RunWhileWindowAnswers(const std::function<void()>& work);
/// Posts a call that changes the competition (a re-ranking, a row update, recorded times): it
/// runs as a posted call, except while a progress window is open, when it waits for it to go.
void PostDocumentCall(std::function<void()> call);
/// A timer whose call changes the competition (the main view's timers): it fires as one of
/// SetTimer, but a firing during a progress window waits until the window is gone, and the
/// firings meanwhile count as one.
void SetDocumentTimer(const void* owner, uint32_t id, uint32_t ms, std::function<void()> fire);

bool SetClipboardText(const std::string& text);
std::optional<std::string> GetClipboardText();
/// The system sound of a message-box icon type (0xFFFFFFFF: the simple beep).
void MessageBeep(uint32_t type);
/// Plays a sound file; false when it cannot be played.
bool PlaySound(const std::string& path);
/// Desktop notification; false when none could be shown.
bool ShowNotification(const std::string& title, const std::string& text);
/// Brings a window of the program before the others, shown and not iconised (a second start of
/// the program asked for it); UI thread only. False when the window is not on screen.
bool BringToFront(Window& window);

/// The busy pointer for the life of the object, over every window of the program: a long
/// command shows it while it runs.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  Backend& m_backend;  // the one that shows it, should another be installed meanwhile
  bool m_bShown;       // only the user-interface thread changes the pointer; a worker shows none
};

/// Whether a key (VK_SHIFT, VK_CONTROL, a letter) is held down now.
bool IsKeyDown(int key);
/// Screen position of the last input event.
platform::Point GetMessagePoint();
/// `hook` sees every key and button press of the program's windows (WM_KEYDOWN,
/// WM_SYSKEYDOWN, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN) right after the window it
/// went to handled it, so it may close that window; empty removes it.
void SetInputHook(std::function<void(uint32_t message)> hook);
/// Adds a call that sees every key, button and pointer event (presses, releases, moves, with
/// the pointer's screen position) and every move of a program window (WM_MOVE); returns the
/// id that removes it. Calls run on the user-interface thread.
int AddInputObserver(std::function<void(const InputEvent&)> observer);
void RemoveInputObserver(int id);

platform::Rect GetScreenRect();
platform::Rect GetWorkArea();
/// Rectangles of every monitor, the primary first.
std::vector<platform::Rect> GetMonitorRects();
/// A colour of the system's colour scheme.
Color GetSysColor(SysColor which);
/// A surface that measures text as the screen shows it; nothing drawn on it is seen.
std::unique_ptr<Surface> CreateMeasureSurface();

}  // namespace ui

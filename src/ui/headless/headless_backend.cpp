/*
 * A backend without a display, for tests. Message boxes, dialogs, choosers and popup menus take
 * their answers from queues that the test fills beforehand, in the order of the queue. In strict
 * mode a window without a fitting answer throws UnexpectedWindow; otherwise questions get their
 * default button and the rest count as cancelled. Posted calls and timers do not run by
 * themselves: the test drives them with RunPostedCalls and AdvanceTime. Posted calls and rule
 * breaches are guarded by mutexes, while the queues and the timers have no lock and belong to one
 * thread.
 */
#include "ui/headless/headless_backend.h"

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "ui/dialog.h"
#include "ui/frame.h"
#include "ui/menu.h"
#include "ui/popup.h"
#include "ui/services.h"

namespace ui::headless {

namespace {

// Gives the entries on one line, submenus in brackets: an entry 1 "Open" and a submenu "Recent"
// holding 5 "a.txt" become "1 Open, Recent > [5 a.txt]". Separators are skipped before the comma
// is added, so they leave no gap.
std::string DescribeMenu(const std::vector<MenuItem>& items) {
  std::string text;
  for (const MenuItem& item : items) {
    if (item.separator) continue;
    if (!text.empty()) text += ", ";
    text += item.IsSubMenu() ? item.text + " > [" + DescribeMenu(item.subMenu) + "]"
                             : std::to_string(item.id) + " " + item.text;
  }
  return text;
}

// Closes a dialog that a test's handler left by an exception or a failed expectation.
class OpenDialogGuard {
 public:
  explicit OpenDialogGuard(Dialog& dlg) : m_dlg(dlg) {}
  ~OpenDialogGuard() {
    // After a normal end the dialog is already closed and nothing happens here.
    if (m_dlg.IsOpen()) m_dlg.SetOpen(false, false, nullptr);
  }
  OpenDialogGuard(const OpenDialogGuard&) = delete;
  OpenDialogGuard& operator=(const OpenDialogGuard&) = delete;

 private:
  Dialog& m_dlg;
};

}  // namespace

HeadlessBackend::HeadlessBackend(Mode mode)
    : m_mode(mode), m_uiThread(std::this_thread::get_id()) {}

HeadlessBackend::~HeadlessBackend() = default;

// Does not return. Callers rely on that: they read the front of a queue right after this check for
// an empty one.
void HeadlessBackend::Unexpected(const std::string& what) const { throw UnexpectedWindow(what); }

// An empty `expected` accepts any question; otherwise it must occur somewhere in the question's
// text.
void HeadlessBackend::QueueAnswer(int answer, std::string expected) {
  m_answers.push_back({answer, std::move(expected)});
}

// Template id 0 lets the handler play whichever dialog comes next, except that a dialog with a
// question of its own looks for its exact id.
void HeadlessBackend::QueueDialog(int32_t templateId, std::function<void(Dialog&)> play) {
  m_dialogs.push_back({templateId, std::move(play)});
}

// No path stands for a cancelled chooser. A filter index of 0 or less leaves the filter that the
// caller proposed.
void HeadlessBackend::QueueFile(std::optional<std::string> path, int filterIndex) {
  m_files.emplace_back(std::move(path), filterIndex);
}

void HeadlessBackend::QueueFolder(std::optional<std::string> folder) {
  m_folders.push_back(std::move(folder));
}

void HeadlessBackend::QueueFont(std::optional<FontDesc> font) {
  m_fonts.push_back(std::move(font));
}

void HeadlessBackend::QueueColor(std::optional<Color> color) { m_colors.push_back(color); }

void HeadlessBackend::QueueMenuChoice(int32_t id) { m_menuChoices.push_back(id); }

// Empty when everything queued was used, so a test can check at its end that no expected window
// failed to appear.
std::string HeadlessBackend::UnusedAnswers() const {
  std::string text;
  for (const QueuedAnswer& a : m_answers) {
    text += "answer " + std::to_string(a.answer) + " (" + a.expected + ")\n";
  }
  for (const QueuedDialog& d : m_dialogs) {
    text += "dialog " + std::to_string(d.templateId) + "\n";
  }
  if (!m_files.empty()) text += std::to_string(m_files.size()) + " file choice(s)\n";
  if (!m_folders.empty()) text += std::to_string(m_folders.size()) + " folder choice(s)\n";
  if (!m_fonts.empty()) text += std::to_string(m_fonts.size()) + " font choice(s)\n";
  if (!m_colors.empty()) text += std::to_string(m_colors.size()) + " colour choice(s)\n";
  for (int32_t id : m_menuChoices) text += "menu choice " + std::to_string(id) + "\n";
  return text;
}

int HeadlessBackend::TakeAnswer(const std::string& text, const std::vector<int>& buttons) {
  if (m_answers.empty()) Unexpected("question nobody answered: \"" + text + "\"");
  QueuedAnswer queued = std::move(m_answers.front());
  // Taken off before the checks, so an answer that does not fit is used up as well.
  m_answers.pop_front();
  if (!queued.expected.empty() && text.find(queued.expected) == std::string::npos) {
    Unexpected("question \"" + text + "\" came where \"" + queued.expected + "\" was expected");
  }
  if (std::find(buttons.begin(), buttons.end(), queued.answer) == buttons.end()) {
    Unexpected("answer " + std::to_string(queued.answer) + " is no button of the question \"" +
               text + "\"");
  }
  return queued.answer;
}

int HeadlessBackend::MessageBox(Window*, const std::string& text, const std::string& caption,
                                uint32_t style) {
  LoseCaptureToWindow();
  int answer = DefaultButtonOfStyle(style);
  if (Strict()) answer = TakeAnswer(text, ButtonsOfStyle(style));
  // Recorded with the answer given, in both modes. A question that TakeAnswer refuses throws
  // earlier and leaves no record.
  m_questions.push_back({text, caption, style, answer});
  return answer;
}

// A dialog that asks a question takes the next queued answer as a message box does: it opens,
// and the button of the answer is clicked, so that the dialog's own ending runs.
int HeadlessBackend::AnswerQuestionDialog(Dialog& dlg, const QuestionDesc& question,
                                          Window* parent) {
  // Outside strict mode the dialog is not opened at all: no controls are made and its own code
  // does not run.
  if (!Strict()) {
    int answer = DefaultButtonOfStyle(question.style);
    m_questions.push_back({question.text, question.caption, question.style, answer});
    return answer;
  }
  // The answer is checked before the dialog opens, so a refused question leaves nothing to close.
  const int answer = TakeAnswer(question.text, question.buttons);
  m_questions.push_back({question.text, question.caption, question.style, answer});
  dlg.CreateControls();
  dlg.SetOpen(true, true, parent);
  OpenDialogGuard guard(dlg);
  dlg.CenterWindow();
  dlg.InitDialog();
  // InitDialog may already have ended the dialog, and then there is nothing left to click.
  if (!dlg.HasEnded()) dlg.UserClick(answer);
  // A button whose handler does not end the dialog would leave it open; the answer then becomes
  // the end code.
  if (!dlg.HasEnded()) dlg.EndDialog(answer);
  // The dialog's own ending may choose another code than the queued answer. The caller gets that
  // code, while the record keeps the answer.
  const int code = dlg.GetEndCode();
  dlg.SetOpen(false, false, nullptr);
  return code;
}

std::optional<FileChoice> HeadlessBackend::PromptForFile(Window*,
                                                         const FileDialogOptions& options) {
  if (!Strict()) return std::nullopt;
  // Recorded before the queue is looked at, so the options can be inspected even when nobody
  // answered.
  m_fileChoosers.push_back(options);
  if (m_files.empty()) Unexpected("file chooser nobody answered: \"" + options.title + "\"");
  std::optional<std::string> path = std::move(m_files.front().first);
  const int filterIndex = m_files.front().second;
  m_files.pop_front();
  // The chooser appends the default extension to a name typed without one.
  if (path && options.save && !options.defaultExt.empty()) {
    size_t slash = path->find_last_of('/');
    size_t dot = path->find_last_of('.');
    // Only a dot after the last slash starts an extension. With the default "txt", "/a.b/list"
    // becomes "/a.b/list.txt", while "/a/list.dat" stays as it is.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
      *path += "." + options.defaultExt;
    }
  }
  if (!path) return std::nullopt;
  // Filters count from 1: a queued 0 falls back to the caller's index, and a caller's 0 becomes 1.
  return FileChoice{std::move(*path),
                    filterIndex > 0 ? filterIndex : std::max(options.filterIndex, 1)};
}

void HeadlessBackend::SetKeyDown(int key, bool down) {
  // Removing the key first keeps it in the list at most once, so a single release is enough after
  // repeated presses.
  std::erase(m_keysDown, key);
  if (down) m_keysDown.push_back(key);
}

bool HeadlessBackend::IsKeyDown(int key) {
  return std::find(m_keysDown.begin(), m_keysDown.end(), key) != m_keysDown.end();
}

std::optional<std::string> HeadlessBackend::PromptForFolder(Window*, const std::string& title,
                                                            const std::string&) {
  if (!Strict()) return std::nullopt;
  if (m_folders.empty()) Unexpected("folder chooser nobody answered: \"" + title + "\"");
  std::optional<std::string> folder = std::move(m_folders.front());
  m_folders.pop_front();
  return folder;
}

bool HeadlessBackend::ChooseFont(Window*, FontDesc& font) {
  if (!Strict()) return false;
  if (m_fonts.empty()) Unexpected("font chooser nobody answered");
  std::optional<FontDesc> chosen = std::move(m_fonts.front());
  m_fonts.pop_front();
  // A cancelled chooser leaves the caller's font untouched.
  if (!chosen) return false;
  font = *chosen;
  return true;
}

bool HeadlessBackend::ChooseColor(Window*, Color& color) {
  if (!Strict()) return false;
  if (m_colors.empty()) Unexpected("colour chooser nobody answered");
  std::optional<Color> chosen = m_colors.front();
  m_colors.pop_front();
  if (!chosen) return false;
  color = *chosen;
  return true;
}

int HeadlessBackend::TrackPopupMenu(Window*, const Menu& menu, platform::Point) {
  LoseCaptureToWindow();
  std::string description = DescribeMenu(menu.Items());
  // The description is kept in both modes, so a test can check what a menu offered without
  // choosing from it.
  m_menus.push_back(description);
  if (!Strict()) return 0;
  if (m_menuChoices.empty()) Unexpected("popup menu nobody answered: " + description);
  int32_t id = m_menuChoices.front();
  m_menuChoices.pop_front();
  // 0 means that the menu was closed without a choice and is accepted for any menu.
  if (id != 0 && !menu.IsChoosable(id)) {
    Unexpected("menu choice " + std::to_string(id) + " is no enabled entry of: " + description);
  }
  return id;
}

void HeadlessBackend::Post(std::function<void()> call) {
  // Woken under the lock: a test that waits for this call may destroy the backend as soon as it
  // sees it, and a notification sent after the release would touch a condition that is gone.
  std::scoped_lock lock(m_postMutex);
  m_posted.push_back(std::move(call));
  m_postCv.notify_all();
}

namespace {
// Shared by all backends of the process, and atomic because a breach may be reported on another
// thread than the one that sets the handler.
std::atomic<RuleBreachFailure> g_ruleBreachFailure{nullptr};
}  // namespace

// Returns the handler set before, so that the caller can put it back.
RuleBreachFailure SetRuleBreachFailure(RuleBreachFailure fail) {
  return g_ruleBreachFailure.exchange(fail);
}

void HeadlessBackend::RuleBroken(const std::string& what) {
  {
    std::scoped_lock lock(m_breachMutex);
    m_breaches.push_back(what);
  }
  // Called after the lock is released, so that the handler can itself call RuleBreaches, which
  // takes the same mutex.
  if (RuleBreachFailure fail = g_ruleBreachFailure.load()) fail(what);
}

std::vector<std::string> HeadlessBackend::RuleBreaches() const {
  std::scoped_lock lock(m_breachMutex);
  return m_breaches;
}

void HeadlessBackend::RequestEnd() {
  // Takes effect only when the posted calls run, so the counter changes on the thread that runs
  // them and not on the one that asks for the end.
  Post([this] {
    ++m_endRequests;
    SetClosingForQuestions(true);
  });
}

// Runs until the queue is empty, including calls posted meanwhile by the calls themselves, and
// returns how many ran.
size_t HeadlessBackend::RunPostedCalls() {
  size_t ran = 0;
  for (;;) {
    std::function<void()> call;
    {
      std::scoped_lock lock(m_postMutex);
      if (m_posted.empty()) break;
      call = std::move(m_posted.front());
      m_posted.pop_front();
    }
    // Runs without the lock, because the call may post again, which needs the same mutex.
    call();
    ++ran;
  }
  return ran;
}

size_t HeadlessBackend::PendingPostedCalls() const {
  std::scoped_lock lock(m_postMutex);
  return m_posted.size();
}

// Only waits and runs nothing. `count` is the length of the queue, calls already waiting included;
// false when the deadline passes first.
bool HeadlessBackend::WaitForPostedCalls(size_t count, std::chrono::milliseconds deadline) {
  std::unique_lock lock(m_postMutex);
  return m_postCv.wait_for(lock, deadline, [&] { return m_posted.size() >= count; });
}

void HeadlessBackend::SetTimer(const void* owner, uint32_t id, uint32_t ms, bool repeat,
                               std::function<void()> fire) {
  // An owner has at most one timer per id: arming it again replaces the old one and starts its
  // interval anew.
  KillTimer(owner, id);
  // At least 1, because a repeating timer with interval 0 would stay due at the same moment and
  // AdvanceTime would never finish.
  uint64_t interval = std::max<uint64_t>(ms, 1);
  m_timers.push_back(
      {owner, id, interval, m_now + interval, repeat, ++m_timerSeq, std::move(fire)});
}

bool HeadlessBackend::KillTimer(const void* owner, uint32_t id) {
  return std::erase_if(m_timers, [&](const Timer& t) { return t.owner == owner && t.id == id; }) !=
         0;
}

void HeadlessBackend::KillTimers(const void* owner) {
  std::erase_if(m_timers, [&](const Timer& t) { return t.owner == owner; });
}

bool HeadlessBackend::HasTimer(const void* owner, uint32_t id) const {
  return std::any_of(m_timers.begin(), m_timers.end(),
                     [&](const Timer& t) { return t.owner == owner && t.id == id; });
}

// Fires the timers that fall due on the way, each at its own time. From 0, advancing by 250 fires
// a repeating timer of 100 at 100 and at 200, then time stops at 250 with the next call due at
// 300.
void HeadlessBackend::AdvanceTime(std::chrono::milliseconds by) {
  // A negative span counts as none; timers due at this very moment still fire.
  uint64_t target = m_now + static_cast<uint64_t>(std::max<int64_t>(by.count(), 0));
  auto moveTo = [&](uint64_t at) {
    // The attached clock moves in the same steps, so a callback that reads it sees the time it was
    // due and not the end of the span.
    if (m_clock && at > m_now) m_clock->Advance(std::chrono::milliseconds(at - m_now));
    m_now = at;
  };
  for (;;) {
    auto next =
        std::min_element(m_timers.begin(), m_timers.end(), [](const Timer& a, const Timer& b) {
          // Of timers due at the same time, the one armed first goes first.
          return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        });
    if (next == m_timers.end() || next->due > target) break;
    moveTo(next->due);
    // The call may arm or kill timers: take a copy and update the entry first.
    std::function<void()> fire = next->fire;
    if (next->repeat) {
      next->due += next->interval;
      // A repeated timer queues behind the others due at its next time. With A every 10 and then B
      // every 20, A fires at 10 and gets a later number, so at 20 B comes before A.
      next->seq = ++m_timerSeq;
    } else {
      // Removed before the call, so that the callback can arm the same id again without losing the
      // new timer.
      m_timers.erase(next);
    }
    fire();
  }
  moveTo(target);
}

bool HeadlessBackend::SetClipboardText(const std::string& text) {
  m_clipboard = text;
  return true;
}

// Plays nothing: the path is recorded, and the result tells whether it names a regular file. The
// error code keeps a bad path from throwing.
bool HeadlessBackend::PlaySound(const std::string& path) {
  m_sounds.push_back(path);
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool HeadlessBackend::ShowNotification(const std::string& title, const std::string& text) {
  m_notifications.emplace_back(title, text);
  return true;
}

void HeadlessBackend::SetScreen(const platform::Rect& screen, const platform::Rect& workArea,
                                std::vector<platform::Rect> monitors) {
  m_screen = screen;
  m_workArea = workArea;
  m_monitors = std::move(monitors);
}

int HeadlessBackend::RunModal(Dialog& dlg, Window* parent) {
  // A dialog opened during a drag takes the pointer: the drag must not stay open.
  LoseCaptureToWindow();
  const DialogTemplate& tmpl = dlg.GetTemplate();
  std::string name = std::to_string(tmpl.id) + " \"" + tmpl.caption + "\"";
  if (const QuestionDesc* question = dlg.GetQuestion()) {
    // A player queued for this very template plays it; otherwise the queued answers answer it.
    const bool played = Strict() && !m_dialogs.empty() && m_dialogs.front().templateId == tmpl.id;
    // A question dialog that is already open is not answered; it goes on to the checks below,
    // which refuse it in strict mode.
    if (!played && !dlg.IsOpen()) return AnswerQuestionDialog(dlg, *question, parent);
  }
  if (!Strict()) return IDCANCEL;
  if (dlg.IsOpen()) Unexpected("dialog " + name + " is already open");
  if (m_dialogs.empty()) Unexpected("dialog nobody played: " + name);
  QueuedDialog queued = std::move(m_dialogs.front());
  if (queued.templateId != 0 && queued.templateId != tmpl.id) {
    Unexpected("dialog " + name + " opened where dialog " + std::to_string(queued.templateId) +
               " was expected");
  }
  m_dialogs.pop_front();

  dlg.CreateControls();
  // From here to the end code the steps must keep their order: the controls exist before the
  // dialog counts as open, and InitDialog runs before the handler touches it. The guard comes
  // right after the opening, so that an exception in any later step closes the dialog.
  dlg.SetOpen(true, true, parent);
  OpenDialogGuard guard(dlg);
  dlg.CenterWindow();
  dlg.InitDialog();
  if (!dlg.HasEnded()) queued.play(dlg);
  // The handler must end the dialog itself, for example by clicking a button, since no user is
  // there to do it later.
  if (!dlg.HasEnded()) Unexpected("dialog " + name + " was left open by its handler");
  int code = dlg.GetEndCode();
  dlg.SetOpen(false, false, nullptr);
  return code;
}

// Needs no queued handler: the dialog stays open after the return, and the test works on it
// directly. A dialog that is already open is not set up a second time.
bool HeadlessBackend::CreateModeless(Dialog& dlg, Window* parent) {
  if (dlg.IsOpen()) return true;
  dlg.CreateControls();
  dlg.SetOpen(true, false, parent);
  dlg.CenterWindow();
  dlg.InitDialog();
  return true;
}

namespace {

// Popup ids of every backend: a popup may outlive the backend it opened on (a balloon the
// thread keeps), and must not be taken for one of the next backend's.
std::atomic<uint64_t> g_nextPopupId{1};

// A popup without a display: nothing to show, but its end is told to the record of the
// backend installed then.
class HeadlessPopupPeer : public PopupPeer {
 public:
  HeadlessPopupPeer(uint64_t id, uint64_t openedAfter) : m_id(id), m_openedAfter(openedAfter) {}
  ~HeadlessPopupPeer() override {
    // The backend installed now may be another one, or of another kind; the cast passes over the
    // latter.
    if (auto* backend = dynamic_cast<HeadlessBackend*>(&GetBackend()))
      backend->PopupClosed(m_id, m_openedAfter);
  }
  HeadlessPopupPeer(const HeadlessPopupPeer&) = delete;
  HeadlessPopupPeer& operator=(const HeadlessPopupPeer&) = delete;
  void MoveWindow(const platform::Rect&) override {}
  void SetShape(const PopupShape&) override {}
  void Show(bool, bool) override {}
  void Invalidate() override {}

 private:
  uint64_t m_id;
  uint64_t m_openedAfter;  // the last input event before the popup opened
};

}  // namespace

bool HeadlessBackend::CreatePopup(Popup& popup, Window*) {
  const uint64_t id = g_nextPopupId++;
  m_popups.push_back(popup.GetRecord());
  // The two lists run in parallel: a popup's record and its id have the same position, which
  // PopupClosed relies on.
  m_popupIds.push_back(id);
  popup.AttachPeer(std::make_unique<HeadlessPopupPeer>(id, LastInputSequence()));
  return true;
}

void HeadlessBackend::PopupClosed(uint64_t popupId, uint64_t openedAfter) {
  const uint64_t closing = DeliveringInputSequence();
  // The record is dropped only when the popup closes during an input event that is not newer than
  // its opening. If event 7 was the last before it opened, closing while 7 is being delivered
  // removes the record; closing during 8, or outside any event (0), keeps it.
  if (closing == 0 || closing > openedAfter) return;
  const auto at = std::find(m_popupIds.begin(), m_popupIds.end(), popupId);
  // A popup opened on an earlier backend is not in this list.
  if (at == m_popupIds.end()) return;
  // The position is worked out before the id is erased, because that erase makes `at` invalid.
  m_popups.erase(m_popups.begin() + (at - m_popupIds.begin()));
  m_popupIds.erase(at);
}

// No peer is attached, so the frame works on its own members alone; GetWindowRect, for one,
// returns the stored rectangle.
bool HeadlessBackend::CreateFrame(Frame& frame) {
  frame.SetOpen(true);
  return true;
}

}  // namespace ui::headless

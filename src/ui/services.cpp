#include "ui/services.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <exception>
#include <map>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "ui/backend.h"
#include "ui/headless/headless_backend.h"
#include "ui/recording_surface.h"

namespace ui {

namespace {

std::atomic<Backend*> g_backend{nullptr};

// The window system of a program or test that installed none: no display, default answers.
Backend& BuiltIn() {
  static headless::HeadlessBackend builtIn(headless::HeadlessBackend::Mode::DefaultAnswers);
  return builtIn;
}

}  // namespace

namespace {
void DropParkedCalls();
}  // namespace

void SetBackend(Backend* backend) {
  // Calls that waited for the competition on the window system that goes have nobody to run them.
  DropParkedCalls();
  g_backend.store(backend);
}

Backend* GetInstalledBackend() { return g_backend.load(); }

Backend& GetBackend() {
  Backend* b = g_backend.load();
  return b ? *b : BuiltIn();
}

namespace {

// Holds of the competition and the questions that may keep it, on this thread.
thread_local int t_competitionHolds = 0;
thread_local int t_questionsHoldingCompetition = 0;
std::atomic<RuleBreachLog> g_ruleBreachLog{nullptr};

// Posted questions and boxes that came to run while the user-interface thread held the
// competition, in their order; the user-interface thread alone touches them. Once any waits,
// those posted after it wait too, so that they keep their order.
std::deque<std::function<void()>>& ParkedCalls() {
  static std::deque<std::function<void()>> calls;
  return calls;
}
std::atomic<bool> g_anyParked{false};

void DropParkedCalls() {
  if (!g_anyParked.load()) return;
  ParkedCalls().clear();
  g_anyParked = false;
}

// Runs the calls that waited for the competition, in order, as long as it stays free.
void RunParkedCalls() {
  std::deque<std::function<void()>>& parked = ParkedCalls();
  while (!parked.empty() && t_competitionHolds == 0) {
    std::function<void()> call = std::move(parked.front());
    parked.pop_front();
    if (parked.empty()) g_anyParked = false;
    call();
  }
}

// A posted question as the window system runs it: at once while the competition is free, else
// once it is released.
void RunPostedOrPark(std::function<void()> call) {
  if (t_competitionHolds > 0 || !ParkedCalls().empty()) {
    ParkedCalls().push_back(std::move(call));
    g_anyParked = true;
    if (t_competitionHolds == 0) RunParkedCalls();
    return;
  }
  call();
}

void PostWaitingForCompetition(Backend& backend, std::function<void()> call) {
  backend.Post([call = std::move(call)]() mutable { RunPostedOrPark(std::move(call)); });
}

}  // namespace

void NoteCompetitionHold(bool held) {
  if (held) {
    ++t_competitionHolds;
    return;
  }
  if (t_competitionHolds > 0) --t_competitionHolds;
  if (t_competitionHolds == 0 && g_anyParked.load()) {
    Backend& backend = GetBackend();
    // Posted rather than run here: the release may be in the middle of a command.
    if (backend.IsUiThread()) backend.Post([] { RunParkedCalls(); });
  }
}

bool HoldsCompetition() { return t_competitionHolds > 0; }

QuestionHoldingCompetition::QuestionHoldingCompetition(const char* /*why*/) {
  ++t_questionsHoldingCompetition;
}

QuestionHoldingCompetition::~QuestionHoldingCompetition() { --t_questionsHoldingCompetition; }

void SetRuleBreachLog(RuleBreachLog log) { g_ruleBreachLog = log; }

void ReportRuleBreach(const std::string& what) {
  if (RuleBreachLog log = g_ruleBreachLog.load()) log(what);
  GetBackend().RuleBroken(what);
}

void CheckModalOutsideCompetition(const std::string& what) {
  if (t_competitionHolds == 0 || t_questionsHoldingCompetition > 0) return;
  ReportRuleBreach("modal window shown while the competition is held: " + what);
}

namespace {

// Answers that workers wait for: one lock and one wake-up for them all (questions are rare).
std::mutex g_answerMutex;
std::condition_variable g_answerCv;
bool g_closingForQuestions = false;

// The answer of one question; given by the call on the user-interface thread, or the
// fallback when that call is dropped unrun (the window system went first).
struct PendingAnswer {
  std::optional<int> answer;
  int fallback = 0;
};

class AnswerSlot {
 public:
  explicit AnswerSlot(std::shared_ptr<PendingAnswer> pending) : m_pending(std::move(pending)) {}
  AnswerSlot(const AnswerSlot&) = delete;
  AnswerSlot& operator=(const AnswerSlot&) = delete;
  ~AnswerSlot() { Give(m_pending->fallback); }
  void Give(int answer) {
    {
      std::scoped_lock lock(g_answerMutex);
      if (!m_pending->answer) m_pending->answer = answer;
    }
    g_answerCv.notify_all();
  }

 private:
  std::shared_ptr<PendingAnswer> m_pending;
};

}  // namespace

void SetClosingForQuestions(bool closing) {
  {
    std::scoped_lock lock(g_answerMutex);
    g_closingForQuestions = closing;
  }
  g_answerCv.notify_all();
}

bool IsClosingForQuestions() {
  std::scoped_lock lock(g_answerMutex);
  return g_closingForQuestions;
}

int AskOnUiThread(const std::function<int()>& ask, int fallback) {
  Backend& backend = GetBackend();
  if (backend.IsUiThread()) return ask();
  if (IsClosingForQuestions()) return fallback;
  if (!backend.RunsPostedCalls()) {
    // Nobody runs the posted calls but the test that drives them: the question is shown when
    // it does, the worker goes on with the fallback.
    PostWaitingForCompetition(backend, [ask] { (void)ask(); });
    return fallback;
  }
  auto pending = std::make_shared<PendingAnswer>();
  pending->fallback = fallback;
  auto slot = std::make_shared<AnswerSlot>(pending);
  PostWaitingForCompetition(backend, [slot, ask, fallback] {
    // Closing since the question was asked: nobody is there to answer.
    if (IsClosingForQuestions()) {
      slot->Give(fallback);
      return;
    }
    const int answer = ask();
    slot->Give(IsClosingForQuestions() ? fallback : answer);
  });
  slot.reset();  // only the posted call keeps it now
  std::unique_lock lock(g_answerMutex);
  g_answerCv.wait(lock, [&] { return pending->answer.has_value() || g_closingForQuestions; });
  return pending->answer.value_or(fallback);
}

int MessageBox(const std::string& text, const std::string& caption, uint32_t style, Window* owner) {
  Backend& backend = GetBackend();
  if (!backend.IsUiThread()) {
    // A worker thread never waits for the user: the box is shown by the user-interface thread
    // and the worker goes on with the default answer.
    PostWaitingForCompetition(backend, [text, caption, style] {
      CheckModalOutsideCompetition("message box \"" + text + "\"");
      GetBackend().MessageBox(nullptr, text, caption, style);
    });
    return DefaultButtonOfStyle(style);
  }
  CheckModalOutsideCompetition("message box \"" + text + "\"");
  return backend.MessageBox(owner, text, caption, style);
}

std::optional<std::string> PromptForFile(const FileDialogOptions& options, Window* owner) {
  CheckModalOutsideCompetition("file chooser \"" + options.title + "\"");
  std::optional<FileChoice> choice = GetBackend().PromptForFile(owner, options);
  if (!choice) return std::nullopt;
  return std::move(choice->path);
}

std::optional<FileChoice> PromptForFileChoice(const FileDialogOptions& options, Window* owner) {
  CheckModalOutsideCompetition("file chooser \"" + options.title + "\"");
  return GetBackend().PromptForFile(owner, options);
}

WaitCursor::WaitCursor() : m_backend(GetBackend()), m_bShown(m_backend.IsUiThread()) {
  if (m_bShown) m_backend.BeginWaitCursor();
}

WaitCursor::~WaitCursor() {
  if (m_bShown) m_backend.EndWaitCursor();
}

bool IsKeyDown(int key) { return GetBackend().IsKeyDown(key); }

platform::Point GetMessagePoint() { return GetBackend().GetMessagePoint(); }

std::optional<std::string> PromptForFolder(const std::string& title, const std::string& folder,
                                           Window* owner) {
  CheckModalOutsideCompetition("folder chooser \"" + title + "\"");
  return GetBackend().PromptForFolder(owner, title, folder);
}

bool ChooseFont(FontDesc& font, Window* owner) {
  CheckModalOutsideCompetition("font chooser");
  return GetBackend().ChooseFont(owner, font);
}

bool ChooseColor(Color& color, Window* owner) {
  CheckModalOutsideCompetition("colour chooser");
  return GetBackend().ChooseColor(owner, color);
}

int TrackPopupMenu(const Menu& menu, platform::Point at, Window* owner) {
  CheckModalOutsideCompetition("popup menu");
  return GetBackend().TrackPopupMenu(owner, menu, at);
}

namespace {

// Open progress windows and the calls waiting for the last one to go; the user-interface
// thread alone touches them. A waiting call's key is its owner and a number (0 for the calls
// of RunOutsideProgress, the timer's id + 1 for a document timer).
struct WaitingCall {
  const void* owner;
  uint64_t number;
  std::function<void()> call;
};
int g_progressPumps = 0;
std::vector<WaitingCall>& WaitingCalls() {
  static std::vector<WaitingCall> calls;
  return calls;
}

// The calls of the document timers armed now; a firing that waits holds a weak reference, so a
// timer killed meanwhile does not fire once the window is gone. Timers may be killed from any
// thread: the table has its own lock.
using TimerCall = std::shared_ptr<std::function<void()>>;
std::mutex g_documentTimersMutex;
std::map<std::pair<const void*, uint32_t>, TimerCall>& DocumentTimers() {
  static std::map<std::pair<const void*, uint32_t>, TimerCall> timers;
  return timers;
}

void RunOrWait(const void* owner, uint64_t number, std::function<void()> call) {
  if (!call) return;
  if (g_progressPumps == 0) {
    call();
    return;
  }
  std::vector<WaitingCall>& waiting = WaitingCalls();
  if (owner != nullptr) {
    for (const WaitingCall& w : waiting)
      if (w.owner == owner && w.number == number) return;
  }
  waiting.push_back({owner, number, std::move(call)});
}

void ForgetDocumentTimer(const void* owner, uint32_t id) {
  std::scoped_lock lock(g_documentTimersMutex);
  DocumentTimers().erase({owner, id});
}

void ForgetDocumentTimers(const void* owner) {
  std::scoped_lock lock(g_documentTimersMutex);
  auto& timers = DocumentTimers();
  for (auto it = timers.begin(); it != timers.end();)
    it = it->first.first == owner ? timers.erase(it) : std::next(it);
}

}  // namespace

void BeginProgressPump() {
  if (!IsUiThread()) {
    ReportRuleBreach("progress pump begun off the user-interface thread");
    return;
  }
  ++g_progressPumps;
}

void EndProgressPump() {
  if (!IsUiThread()) {
    ReportRuleBreach("progress pump ended off the user-interface thread");
    return;
  }
  if (g_progressPumps == 0 || --g_progressPumps != 0) return;
  // Posted, not run here: the operation that showed the window may still hold the competition.
  std::vector<WaitingCall> waiting;
  waiting.swap(WaitingCalls());
  for (WaitingCall& w : waiting) PostToUiThread(std::move(w.call));
}

bool IsProgressPumping() { return g_progressPumps > 0; }

namespace {

// Pumps of the user-interface thread running now that it began while holding the competition.
thread_local int t_pumpsInsideHold = 0;

// One turn of the user-interface thread's pump, marked when it runs inside a hold.
void PumpButInput(Backend& backend) {
  if (t_competitionHolds == 0) {
    backend.PumpMessagesButInput();
    return;
  }
  struct Marked {
    Marked() { ++t_pumpsInsideHold; }
    ~Marked() { --t_pumpsInsideHold; }
    Marked(const Marked&) = delete;
    Marked& operator=(const Marked&) = delete;
  } marked;
  backend.PumpMessagesButInput();
}

}  // namespace

bool IsInPumpInsideCompetitionHold() { return t_pumpsInsideHold > 0; }

void CheckCompetitionChangeOutsidePump(const char* what) {
  if (t_pumpsInsideHold == 0) return;
  ReportRuleBreach(std::string("competition changed inside a pump of a hold: ") + what);
}

void PumpMessagesButInput() {
  Backend& backend = GetBackend();
  if (backend.IsUiThread()) PumpButInput(backend);
}

void RunWhileWindowAnswers(const std::function<void()>& work) {
  Backend& backend = GetBackend();
  if (!backend.IsUiThread() || !backend.RunsPostedCalls()) {
    work();
    return;
  }
  std::mutex doneMutex;
  std::condition_variable doneCv;
  bool done = false;
  std::exception_ptr failure;
  // The calls that change the competition wait, as they do for a progress window. Declared
  // before the worker: should the pump throw, the worker is joined first, then the scope ends.
  ProgressPumpScope pumping;
  std::jthread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::scoped_lock lock(doneMutex);
      done = true;
    }
    doneCv.notify_all();
  });
  for (;;) {
    PumpButInput(backend);
    std::unique_lock lock(doneMutex);
    if (doneCv.wait_for(lock, std::chrono::milliseconds(5), [&] { return done; })) break;
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

void RunOutsideProgress(const void* key, std::function<void()> call) {
  RunOrWait(key, 0, std::move(call));
}

void PostDocumentCall(std::function<void()> call) {
  PostToUiThread([call = std::move(call)]() mutable { RunOrWait(nullptr, 0, std::move(call)); });
}

void SetDocumentTimer(const void* owner, uint32_t id, uint32_t ms, std::function<void()> fire) {
  auto shared = std::make_shared<std::function<void()>>(std::move(fire));
  {
    std::scoped_lock lock(g_documentTimersMutex);
    DocumentTimers()[{owner, id}] = shared;
  }
  std::weak_ptr<std::function<void()>> weak = shared;
  GetBackend().SetTimer(owner, id, ms, true, [owner, id, weak] {
    RunOrWait(owner, uint64_t{id} + 1, [weak] {
      if (TimerCall call = weak.lock()) (*call)();
    });
  });
}

void PostToUiThread(std::function<void()> call) { GetBackend().Post(std::move(call)); }

void PostQuestionToUiThread(std::function<void()> call) {
  PostWaitingForCompetition(GetBackend(), std::move(call));
}

bool IsUiThread() { return GetBackend().IsUiThread(); }

void PumpMessages() { GetBackend().PumpMessages(); }

void SetTimer(const void* owner, uint32_t id, uint32_t ms, std::function<void()> fire) {
  GetBackend().SetTimer(owner, id, ms, true, std::move(fire));
}

void SetOneShotTimer(const void* owner, uint32_t id, uint32_t ms, std::function<void()> fire) {
  GetBackend().SetTimer(owner, id, ms, false, std::move(fire));
}

bool KillTimer(const void* owner, uint32_t id) {
  ForgetDocumentTimer(owner, id);
  return GetBackend().KillTimer(owner, id);
}

void KillTimers(const void* owner) {
  ForgetDocumentTimers(owner);
  GetBackend().KillTimers(owner);
}

bool SetClipboardText(const std::string& text) { return GetBackend().SetClipboardText(text); }

std::optional<std::string> GetClipboardText() { return GetBackend().GetClipboardText(); }

void MessageBeep(uint32_t type) { GetBackend().Beep(type); }

bool PlaySound(const std::string& path) { return GetBackend().PlaySound(path); }

bool ShowNotification(const std::string& title, const std::string& text) {
  return GetBackend().ShowNotification(title, text);
}

bool BringToFront(Window& window) { return GetBackend().BringToFront(window); }

platform::Rect GetScreenRect() { return GetBackend().GetScreenRect(); }

platform::Rect GetWorkArea() { return GetBackend().GetWorkArea(); }

std::vector<platform::Rect> GetMonitorRects() { return GetBackend().GetMonitorRects(); }
Color GetSysColor(SysColor which) { return GetBackend().GetSysColor(which); }

std::unique_ptr<Surface> CreateMeasureSurface() { return GetBackend().CreateMeasureSurface(); }

std::unique_ptr<Surface> Backend::CreateMeasureSurface() {
  // Without a display: the recording surface's fixed character sizes.
  return std::make_unique<RecordingSurface>();
}

void SetInputHook(std::function<void(uint32_t message)> hook) {
  GetBackend().SetInputHook(std::move(hook));
}

int AddInputObserver(InputObserver observer) {
  return GetBackend().AddInputObserver(std::move(observer));
}

void RemoveInputObserver(int id) { GetBackend().RemoveInputObserver(id); }

int Backend::AddInputObserver(InputObserver observer) {
  const int id = m_nextObserver++;
  m_observers.push_back({id, std::make_shared<InputObserver>(std::move(observer))});
  return id;
}

void Backend::RemoveInputObserver(int id) {
  std::erase_if(m_observers, [id](const Observer& o) { return o.id == id; });
}

void Backend::RunInputObservers(InputEvent event) {
  if (event.sequence == 0) event.sequence = TakeInputSequence();
  // An observer may open a window that looks at input in turn (a balloon): the number of the
  // event being handed out stays readable meanwhile, also for a nested event.
  struct Delivering {
    uint64_t& now;
    uint64_t outer;
    ~Delivering() { now = outer; }
  } delivering{m_delivering, m_delivering};
  m_delivering = event.sequence;
  // An observer may close a window and with it remove observers: run over a copy, and skip
  // those removed meanwhile.
  std::vector<Observer> observers = m_observers;
  for (const Observer& o : observers) {
    const bool still = std::any_of(m_observers.begin(), m_observers.end(),
                                   [&](const Observer& x) { return x.id == o.id; });
    if (still) (*o.call)(event);
  }
}

PlayedClick::PlayedClick() {
  Backend& backend = GetBackend();
  if (backend.HasRealInput()) return;
  m_screen = backend.GetMessagePoint();
  m_press = backend.TakeInputSequence();
  m_release = backend.TakeInputSequence();
}

void PlayedClick::Finish() const {
  if (m_press == 0) return;
  Backend& backend = GetBackend();
  backend.RunInputObservers({WM_LBUTTONDOWN, m_screen, nullptr, m_press});
  backend.RunInputObservers({WM_LBUTTONUP, m_screen, nullptr, m_release});
}

void Backend::SetInputHook(std::function<void(uint32_t)> hook) {
  if (m_inputHookId != 0) RemoveInputObserver(m_inputHookId);
  m_inputHookId = 0;
  if (!hook) return;
  m_inputHookId = AddInputObserver([hook = std::move(hook)](const InputEvent& e) {
    switch (e.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
        hook(e.message);
        break;
      default:
        break;
    }
  });
}

Picture Backend::GetStockIcon(MessageIcon which, int32_t side) {
  Picture p;
  if (which == MessageIcon::None || side <= 0) return p;
  p.width = p.height = side;
  p.argb.assign(static_cast<size_t>(side) * side, 0x00000000);
  // Error: a red disc with a white cross; question and information: a blue disc with a white
  // mark; warning: a yellow triangle with a black bar.
  const double c = (side - 1) / 2.0;
  const double r = side / 2.0;
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; ++x) {
      uint32_t& px = p.argb[static_cast<size_t>(y) * side + x];
      const double dx = x - c, dy = y - c;
      if (which == MessageIcon::Warning) {
        // Apex at the top middle, base along the bottom row.
        const double half = (y + 1) * r / side;
        if (std::abs(dx) > half) continue;
        const bool bar = std::abs(dx) < side / 12.0 + 0.5 && y > side / 3 && y < side - 2 &&
                         y != side - side / 4 - 1;
        px = bar ? 0xFF000000 : 0xFFF0C020;
        continue;
      }
      if (dx * dx + dy * dy > r * r) continue;
      bool mark = false;
      if (which == MessageIcon::Error) {
        mark = std::abs(std::abs(dx) - std::abs(dy)) < side / 12.0 + 0.5 && std::abs(dx) < r / 2;
        px = mark ? 0xFFFFFFFF : 0xFFD02020;
      } else if (which == MessageIcon::Information) {
        const bool dot = y >= side / 5 && y < side / 5 + 2;
        const bool stem = y >= side * 2 / 5 && y < side * 4 / 5;
        mark = std::abs(dx) < side / 12.0 + 0.5 && (dot || stem);
      } else {
        const double ay = y - side * 0.35;
        const bool arc = y < side * 2 / 5 + 1 && y >= side / 6 &&
                         std::abs(std::sqrt(dx * dx + ay * ay) - r / 3) < 1.0;
        const bool stem = std::abs(dx) < side / 12.0 + 0.5 && y >= side * 2 / 5 && y < side * 3 / 5;
        const bool dot = std::abs(dx) < side / 12.0 + 0.5 && y >= side * 3 / 4 && y < side * 3 / 4 + 2;
        mark = arc || stem || dot;
      }
      if (which != MessageIcon::Error) {
        px = mark ? 0xFFFFFFFF : 0xFF2060C0;
      }
    }
  }
  return p;
}

Color Backend::GetSysColor(SysColor which) {
  switch (which) {
    case SysColor::Window:
      return Rgb(255, 255, 255);
    case SysColor::WindowText:
      return Rgb(0, 0, 0);
    case SysColor::Highlight:
      return Rgb(0, 120, 215);
    case SysColor::HighlightText:
      return Rgb(255, 255, 255);
    case SysColor::GrayText:
      return Rgb(109, 109, 109);
    case SysColor::BtnFace:
      return Rgb(240, 240, 240);
    case SysColor::BtnText:
      return Rgb(0, 0, 0);
    case SysColor::InfoBk:
      return Rgb(255, 255, 225);
    case SysColor::InfoText:
      return Rgb(0, 0, 0);
  }
  return 0;
}

MessageIcon IconOfStyle(uint32_t style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
      return MessageIcon::Error;
    case MB_ICONQUESTION:
      return MessageIcon::Question;
    case MB_ICONEXCLAMATION:
      return MessageIcon::Warning;
    case MB_ICONASTERISK:
      return MessageIcon::Information;
    default:
      return MessageIcon::None;
  }
}

MessageBoxButtons MessageBoxButtonsOfStyle(uint32_t style) {
  MessageBoxButtons box;
  std::vector<int>& b = box.buttons;
  const bool yesAll = (style & MBX_YES_ALL) != 0;
  const bool noAll = (style & MBX_NO_ALL) != 0;
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
      b = {IDOK, IDCANCEL};
      box.cancelId = IDCANCEL;
      break;
    case MB_ABORTRETRYIGNORE:
      b = {IDABORT, IDRETRY, IDIGNORE};
      break;
    case MB_YESNOCANCEL:
    case MB_YESNO:
      b.push_back(IDYES);
      if (yesAll) b.push_back(IDMBX_YESALL);
      b.push_back(IDNO);
      if (noAll) b.push_back(IDMBX_NOALL);
      if ((style & MB_TYPEMASK) == MB_YESNOCANCEL) {
        b.push_back(IDCANCEL);
        box.cancelId = IDCANCEL;
      }
      break;
    case MB_RETRYCANCEL:
      b = {IDRETRY, IDCANCEL};
      box.cancelId = IDCANCEL;
      break;
    case MB_CANCELTRYCONTINUE:
      b = {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
      box.cancelId = IDCANCEL;
      break;
    case MBX_SET_CONTINUEABORT:
      b = {IDCONTINUE, IDABORT};
      break;
    case MBX_SET_PASSPASSALLCANCEL:
      b = {IDMBX_PASS, IDMBX_PASSALL, IDCANCEL};
      box.cancelId = IDCANCEL;
      break;
    case MBX_SET_IGNOREIGNOREALLCANCEL:
      b = {IDIGNORE, IDMBX_IGNOREALL, IDCANCEL};
      box.cancelId = IDCANCEL;
      break;
    default:
      b = {IDOK};
      box.cancelId = IDOK;
      break;
  }
  if (style & MB_HELP) b.push_back(IDHELP);
  box.defaultId = b.front();
  const size_t index = (style & MB_DEFMASK) >> 8;
  // 0x100 to 0x500 name the 2nd to 6th button, when there is one; beyond, the first.
  if (index >= 1 && index <= 5 && index < b.size()) box.defaultId = b[index];
  return box;
}

std::vector<int> ButtonsOfStyle(uint32_t style) {
  return MessageBoxButtonsOfStyle(style).buttons;
}

int DefaultButtonOfStyle(uint32_t style) { return MessageBoxButtonsOfStyle(style).defaultId; }

}  // namespace ui

#include "ui/services.h"

#include <atomic>

#include "ui/backend.h"
#include "ui/headless/headless_backend.h"

namespace ui {

namespace {

std::atomic<Backend*> g_backend{nullptr};

// The window system of a program or test that installed none: no display, default answers.
Backend& BuiltIn() {
  static headless::HeadlessBackend builtIn(headless::HeadlessBackend::Mode::DefaultAnswers);
  return builtIn;
}

}  // namespace

void SetBackend(Backend* backend) { g_backend.store(backend); }

Backend* GetInstalledBackend() { return g_backend.load(); }

Backend& GetBackend() {
  Backend* b = g_backend.load();
  return b ? *b : BuiltIn();
}

int MessageBox(const std::string& text, const std::string& caption, uint32_t style, Window* owner) {
  Backend& backend = GetBackend();
  if (!backend.IsUiThread()) {
    // A worker thread never waits for the user: the box is shown by the user-interface thread
    // and the worker goes on with the default answer.
    backend.Post(
        [text, caption, style] { GetBackend().MessageBox(nullptr, text, caption, style); });
    return DefaultButtonOfStyle(style);
  }
  return backend.MessageBox(owner, text, caption, style);
}

std::optional<std::string> PromptForFile(const FileDialogOptions& options, Window* owner) {
  std::optional<FileChoice> choice = GetBackend().PromptForFile(owner, options);
  if (!choice) return std::nullopt;
  return std::move(choice->path);
}

std::optional<FileChoice> PromptForFileChoice(const FileDialogOptions& options, Window* owner) {
  return GetBackend().PromptForFile(owner, options);
}

WaitCursor::WaitCursor() : m_backend(GetBackend()) { m_backend.BeginWaitCursor(); }

WaitCursor::~WaitCursor() { m_backend.EndWaitCursor(); }

bool IsKeyDown(int key) { return GetBackend().IsKeyDown(key); }

platform::Point GetMessagePoint() { return GetBackend().GetMessagePoint(); }

std::optional<std::string> PromptForFolder(const std::string& title, const std::string& folder,
                                           Window* owner) {
  return GetBackend().PromptForFolder(owner, title, folder);
}

bool ChooseFont(FontDesc& font, Window* owner) { return GetBackend().ChooseFont(owner, font); }

bool ChooseColor(Color& color, Window* owner) { return GetBackend().ChooseColor(owner, color); }

int TrackPopupMenu(const Menu& menu, platform::Point at, Window* owner) {
  return GetBackend().TrackPopupMenu(owner, menu, at);
}

void PostToUiThread(std::function<void()> call) { GetBackend().Post(std::move(call)); }

bool IsUiThread() { return GetBackend().IsUiThread(); }

void PumpMessages() { GetBackend().PumpMessages(); }

void SetTimer(const void* owner, uint32_t id, uint32_t ms, std::function<void()> fire) {
  GetBackend().SetTimer(owner, id, ms, true, std::move(fire));
}

void SetOneShotTimer(const void* owner, uint32_t id, uint32_t ms, std::function<void()> fire) {
  GetBackend().SetTimer(owner, id, ms, false, std::move(fire));
}

bool KillTimer(const void* owner, uint32_t id) { return GetBackend().KillTimer(owner, id); }

void KillTimers(const void* owner) { GetBackend().KillTimers(owner); }

bool SetClipboardText(const std::string& text) { return GetBackend().SetClipboardText(text); }

std::optional<std::string> GetClipboardText() { return GetBackend().GetClipboardText(); }

void MessageBeep(uint32_t type) { GetBackend().Beep(type); }

bool PlaySound(const std::string& path) { return GetBackend().PlaySound(path); }

bool ShowNotification(const std::string& title, const std::string& text) {
  return GetBackend().ShowNotification(title, text);
}

platform::Rect GetScreenRect() { return GetBackend().GetScreenRect(); }

platform::Rect GetWorkArea() { return GetBackend().GetWorkArea(); }

std::vector<platform::Rect> GetMonitorRects() { return GetBackend().GetMonitorRects(); }
Color GetSysColor(SysColor which) { return GetBackend().GetSysColor(which); }

void SetInputHook(std::function<void(uint32_t message)> hook) {
  GetBackend().SetInputHook(std::move(hook));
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

std::vector<int> ButtonsOfStyle(uint32_t style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
      return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
      return {IDOK};
  }
}

int DefaultButtonOfStyle(uint32_t style) {
  std::vector<int> buttons = ButtonsOfStyle(style);
  size_t index = (style & MB_DEFMASK) >> 8;
  // A default bit naming a button the set does not have keeps the set's first button.
  return index < buttons.size() ? buttons[index] : buttons.front();
}

}  // namespace ui

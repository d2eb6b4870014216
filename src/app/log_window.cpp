/*
 * Shows log lines in a resizable dialog whose list control holds no text itself and asks the
 * window for each row. Logging code on any thread hands lines to the output object, which gathers
 * them under a lock and posts one call to the user-interface thread; that call stores them in the
 * window and gives the list its new length. Lines from other processes arrive by polling a
 * mailslot on a timer. One window exists at a time, and its remembered rectangle is kept outside
 * it. Creation must succeed before the mailslot starts, and the mailslot stops before the window
 * is destroyed.
 */
#include "app/log_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "services/settings.h"
#include "services/text_encoding.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"

namespace {

constexpr const char* kSection = "LogWindow";
// Trimming goes well below the limit so that it happens once in about 2,000 lines, not at each new
// line past the limit.
constexpr size_t kMaxLines = 10000;
constexpr size_t kKeptLines = 7999;

std::unique_ptr<CLogWindow> g_pLogWindow;
// Outlives the window. It is refreshed when the window opens, is hidden or is cleared, so a move
// by the user counts only from the next of these.
platform::Rect g_rcLogWindow{};

ui::DialogTemplate LogWindowTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CLogWindow::IDD;
  t.caption = "Fenêtre de logs";
  t.size = {475, 75};
  t.resizable = true;
  t.controls = {
      {ControlKind::PushButton, CLogWindow::IDC_CLEAR, "Effacer", 0, 0, 0, 1, 1, {4, 3, 54, 17}},
      {ControlKind::PushButton,
       CLogWindow::IDC_FILES,
       "Fichiers...",
       0,
       0,
       1,
       1,
       1,
       {74, 3, 144, 17}},
      {ControlKind::Static,
       CLogWindow::IDC_OPACITY_LABEL,
       "Opacité",
       ui::CS_CENTER,
       0,
       2,
       1,
       1,
       {206, 3, 266, 11}},
      {ControlKind::Slider, CLogWindow::IDC_OPACITY, "", 0, 0, 3, 1, 1, {206, 11, 266, 17}},
      {ControlKind::CheckBox,
       CLogWindow::IDC_TOPMOST,
       "Toujours visible",
       0,
       0,
       4,
       1,
       1,
       {403, 6, 466, 15}},
      {ControlKind::Static,
       CLogWindow::IDC_LEVEL_LABEL,
       "Logging level:",
       ui::CS_HIDDEN,
       0,
       5,
       1,
       1,
       {}},
      {ControlKind::ComboDropList, CLogWindow::IDC_LEVEL, "", ui::CS_HIDDEN, 0, 6, 1, 1, {}},
      // The placeholder only marks where the line list goes: it stays hidden, on a row of its
      // own, so that the two never share a cell of the window's grid.
      {ControlKind::Edit,
       CLogWindow::IDC_PLACEHOLDER,
       "",
       ui::CS_HIDDEN,
       2,
       0,
       7,
       1,
       {0, 20, 475, 73}},
      {ControlKind::ListControl,
       CLogWindow::IDC_LINES,
       "",
       ui::CS_EXPAND,
       1,
       0,
       7,
       1,
       {0, 20, 475, 73}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(LogWindowTemplate);

// Reads the flags back from the four hex digits that AppendEntry puts in front of the text:
// "0012-abc" gives 0x12. The two must change together.
uint16_t FlagsOfEntry(const std::string& entry) {
  return static_cast<uint16_t>(std::strtoul(entry.substr(0, 4).c_str(), nullptr, 16));
}

// Lines are handed over without waiting: the call runs later on the user-interface thread and
// finds the window there, or nothing when it is gone.
class CLogWindowOutput : public ILogWindowOutput {
 public:
  void EnsureCreated() override {
    // On the user-interface thread the window exists, if it can be created, as soon as this
    // returns; from another thread it comes later.
    if (ui::IsUiThread())
      CreateLogWindow();
    else
      ui::PostToUiThread([] { CreateLogWindow(); });
  }
  // During a burst of detections the lines gather here and one posted call shows them all:
  // a call per line would keep the user-interface thread busy with the queue.
  void PostLine(uint16_t flags, std::string line) override {
    bool first = false;
    {
      std::scoped_lock lock(m_lock);
      // Only the line that finds the queue empty posts a call; later ones rely on that call to
      // take them too. The test and the insertion share one lock, or two threads could both post.
      first = m_pending.empty();
      m_pending.emplace_back(flags, std::move(line));
    }
    if (first) ui::PostToUiThread([this] { ShowPending(); });
  }
  // The window is gone: lines still waiting for it are dropped (the log file has them), and the
  // next line is posted afresh, whatever became of the call posted for these.
  void DiscardPending() {
    std::scoped_lock lock(m_lock);
    m_pending.clear();
  }

 private:
  void ShowPending() {
    std::vector<std::pair<uint16_t, std::string>> lines;
    {
      std::scoped_lock lock(m_lock);
      // The swap empties the queue in one step, so the lock is free while the window works and a
      // line logged meanwhile posts a new call.
      lines.swap(m_pending);
    }
    CLogWindow* window = GetLogWindow();
    if (window == nullptr) return;
    // The list learns its new length once for the whole burst, not once a line.
    window->AddLines(lines);
  }

  std::mutex m_lock;
  // Lines not yet shown, oldest first. While it holds any, a call to ShowPending is already on its
  // way.
  std::vector<std::pair<uint16_t, std::string>> m_pending;
};

CLogWindowOutput g_logWindowOutput;

}  // namespace

CLogWindow::CLogWindow() : CResizeDialog(LogWindowTemplate()) {
  OnClicked(IDC_CLEAR, [this] { OnClear(); });
  OnClicked(IDC_FILES, [] { (void)ShowLogFileInExplorer(); });
  OnClicked(IDC_TOPMOST, [this] { OnTopmost(); });
  On(IDC_OPACITY, ui::Notify::PosChanged, [this] { OnOpacity(); });
}

// Destroyed here, while m_lines still exists, because the list draws its rows from this object.
CLogWindow::~CLogWindow() { DestroyWindow(); }

bool CLogWindow::OnInitDialog() {
  CResizeDialog::OnInitDialog();
  ui::ListControl& list = GetList(IDC_LINES);
  list.InsertColumn(0, {"", 2000, ui::ListAlign::Left, 0});
  // The count is set at once so that lines stored before the dialog opened are shown too.
  list.SetRowSource(this);
  list.SetItemCount(GetLineCount());

  const platform::Rect desktop = ui::GetScreenRect();
  const platform::Rect current = GetWindowRect();
  g_rcLogWindow = GetSettingRect(kSection, "Position");
  // A width of zero is taken as no remembered place: the window then spans the bottom of the
  // screen. On a 1920 x 1080 screen at the origin, a height of 150 gives left 2, right 1918, top
  // 885 and bottom 1035.
  if (g_rcLogWindow.right - g_rcLogWindow.left == 0) {
    const int32_t height = current.bottom - current.top;
    g_rcLogWindow.left = desktop.left + 2;
    g_rcLogWindow.right = desktop.right - 2;
    g_rcLogWindow.top = desktop.bottom - height - 45;
    g_rcLogWindow.bottom = g_rcLogWindow.top + height;
  }
  // Done before the move, so that the remembered rectangle is the corrected one.
  KeepWindowOnScreen(g_rcLogWindow, 5);
  MoveWindow(g_rcLogWindow);

  const bool topmost = GetSettingBool(kSection, "AlwaysOnTop", false) != 0;
  CheckButton(IDC_TOPMOST, topmost ? 1 : 0);
  SetTopmost(topmost);

  SetRange(IDC_OPACITY, kMinOpacity, 255);
  // Opacity is not read from the settings: each new window starts fully opaque.
  m_nOpacity = 255;
  SetPos(IDC_OPACITY, 255);
  SetOpacity(255);
  return true;
}

bool CLogWindow::GetChildAnchoring(int32_t id, const platform::Rect& rect, float& left,
                                   float& top, float& right, float& bottom) {
  (void)rect;
  if (id == IDC_LINES || id == IDC_PLACEHOLDER) {
    left = top = right = bottom = 0;
  } else {
    left = top = 0;
    right = bottom = 100;
  }
  return true;
}

void CLogWindow::AddLine(uint16_t flags, const std::string& text) {
  AppendEntry(flags, text);
  ShowAddedLines();
}

void CLogWindow::AddLines(const std::vector<std::pair<uint16_t, std::string>>& lines) {
  for (const auto& [flags, text] : lines) AppendEntry(flags, text);
  if (!lines.empty()) ShowAddedLines();
}

// Stores the line even when the dialog is not open; telling the list is left to the callers, so
// that a burst does it once.
void CLogWindow::AppendEntry(uint16_t flags, const std::string& text) {
  // The check comes before the insertion: with 10,001 lines stored, the oldest 2,002 go, 7,999
  // stay and the new line makes 8,000.
  if (m_lines.size() > kMaxLines) {
    m_lines.erase(m_lines.begin(), m_lines.end() - static_cast<std::ptrdiff_t>(kKeptLines));
  }
  // Four hex digits, the dash and the final zero take six bytes, as 16-bit flags never need a
  // fifth digit.
  char prefix[8];
  std::snprintf(prefix, sizeof prefix, "%04X-", flags);
  std::string entry = prefix;
  for (char c : text) {
    if (c == '\n' || c == '\r') continue;
    entry += c == '\t' ? ' ' : c;
  }
  m_lines.push_back(std::move(entry));
}

void CLogWindow::ShowAddedLines() {
  if (IsOpen()) {
    GetList(IDC_LINES).SetItemCount(GetLineCount());
    // Scrolling to the end is left to the timer, which OnTimer stops at its first tick, so each
    // start scrolls once.
    SetTimer(kScrollTimer, 200);
  }
}

void CLogWindow::OnTimer(uint32_t id) {
  if (id == kScrollTimer) {
    KillTimer(kScrollTimer);
    if (!m_lines.empty()) GetList(IDC_LINES).EnsureVisible(GetLineCount() - 1);
  } else if (id == kMailslotTimer) {
    PollMailslot();
  }
}

void CLogWindow::PollMailslot() {
  while (m_mailslot.IsOpen() && m_mailslot.HasMessage()) {
    std::string text;
    // A failed read ends this round; messages still waiting are taken at the next tick.
    if (!m_mailslot.Read(text)) break;
    AddLine(0, text);
  }
}

bool CLogWindow::StartMailslot() {
  if (!m_mailslot.Create(kLogMailslotName, 0, 0)) return false;
  SetTimer(kMailslotTimer, 500);
  return true;
}

bool CLogWindow::StopMailslot() {
  if (!m_mailslot.IsOpen()) return false;
  KillTimer(kMailslotTimer);
  m_mailslot.Close();
  return true;
}

// Writes the remembered rectangle, not the current one: callers must refresh g_rcLogWindow first.
void CLogWindow::SavePosition() {
  if (!IsOpen()) return;
  SettingMayStayUnsaved(WriteSettingRect(kSection, "Position", g_rcLogWindow));
}

void CLogWindow::GetLineColors(const std::string& entry, ui::Color& text, ui::Color& back) {
  const uint16_t flags = FlagsOfEntry(entry);
  // Error is tested first, so a line carrying both flags is red.
  if (flags & LOG_ERROR)
    text = ui::Rgb(255, 0, 0);
  else if (flags & LOG_WARNING)
    text = ui::Rgb(255, 80, 0);
  else
    text = ui::Rgb(0, 0, 0);
  back = ui::Rgb(255, 255, 255);
}

std::string CLogWindow::GetCellText(int32_t row, int32_t subItem) const {
  (void)subItem;
  if (row < 0 || row >= GetLineCount()) return {};
  const std::string& entry = m_lines[static_cast<size_t>(row)];
  // Skips the five characters of the flags prefix, which must match the format in AppendEntry; an
  // entry with nothing after it shows as blank.
  return entry.size() > 5 ? entry.substr(5) : std::string();
}

bool CLogWindow::GetCellColors(int32_t row, int32_t subItem, bool selected, ui::Color& text,
                               ui::Color& back) const {
  (void)subItem, (void)selected;
  if (row < 0 || row >= GetLineCount()) return false;
  GetLineColors(m_lines[static_cast<size_t>(row)], text, back);
  return true;
}

void CLogWindow::OnClear() {
  m_lines.clear();
  GetList(IDC_LINES).SetItemCount(0);
  g_rcLogWindow = GetWindowRect();
  SavePosition();
}

void CLogWindow::OnTopmost() {
  const bool topmost = ui::Dialog::GetCheck(IDC_TOPMOST) != 0;
  SetTopmost(topmost);
  if (!WriteSettingBool(kSection, "AlwaysOnTop", topmost))
    ReportSettingNotSaved(kSection, "AlwaysOnTop");
}

void CLogWindow::OnOpacity() {
  int32_t opacity = GetPos(IDC_OPACITY);
  // Position 0 is taken as no value and keeps the last opacity. The clamped result goes back to
  // the slider so that both agree.
  if (opacity == 0) opacity = m_nOpacity;
  m_nOpacity = std::clamp(opacity, kMinOpacity, 255);
  SetPos(IDC_OPACITY, m_nOpacity);
  SetOpacity(static_cast<uint8_t>(m_nOpacity));
}

// OK and Cancel both come here and only hide the window, so lines keep being collected and the
// mailslot stays polled.
void CLogWindow::HideAndRemember() {
  g_rcLogWindow = GetWindowRect();
  SavePosition();
  ShowWindow(false);
}

void CLogWindow::OnOK() { HideAndRemember(); }
void CLogWindow::OnCancel() { HideAndRemember(); }

void CreateLogWindow() {
  if (g_pLogWindow) return;
  auto window = std::make_unique<CLogWindow>();
  if (!window->Create()) return;
  window->ShowWindow(false);
  // Handed over only after Create succeeded, so GetLogWindow never returns a window that failed to
  // open. If the mailslot is refused, the window stays and shows this process's lines only.
  g_pLogWindow = std::move(window);
  g_pLogWindow->StartMailslot();
}

void ShowLogWindow(bool show) {
  CreateLogWindow();
  if (g_pLogWindow) g_pLogWindow->ShowWindow(show);
}

void DestroyLogWindow() {
  if (g_pLogWindow && g_pLogWindow->IsOpen()) {
    g_pLogWindow->StopMailslot();
    g_pLogWindow->DestroyWindow();
  }
  g_pLogWindow.reset();
  // Comes after the reset, so that lines queued for the old window do not appear in a later one.
  g_logWindowOutput.DiscardPending();
}

CLogWindow* GetLogWindow() { return g_pLogWindow.get(); }

// Bypasses the queue and touches the window directly, so it belongs on the user-interface thread.
void AppendLogWindowLine(const std::string& text) {
  if (g_pLogWindow) g_pLogWindow->AddLine(0, text);
}

ILogWindowOutput& GetLogWindowOutput() { return g_logWindowOutput; }

platform::Rect GetLogWindowRect() { return g_rcLogWindow; }

/*
 * Shows the progress of work that runs on the window's own thread, with the owner disabled
 * meanwhile. The position setters all go through Moved, which stores the position, refreshes the
 * window and pumps messages, each at a limited rate, and then calls the observer. Cancel is heard
 * during that pumping and just sets a flag, so the work has to keep moving the position and look
 * at the flag itself. Range, status and Cancel state may be set before Create, as OnInitDialog
 * applies them.
 */
#include "controls/dlg_progress.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/clock.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"

namespace {

// Rewriting the window and letting the thread handle what waits (paints above all) cost more
// than a step of most exports. The window is brought up to date when its percentage changes,
// else at most every 20 ms; the thread handles what waits at the first position call, then at
// most every 50 ms: ten times a second keeps the window painted and Cancel heard.
constexpr uint32_t kShowIntervalMs = 20;
constexpr uint32_t kPumpIntervalMs = 50;

// Guards g_observer, which all progress windows share.
std::mutex g_observerMutex;
std::function<void(CDlgProgress&)> g_observer;

// The percentage and the disabled Cancel button are starting values: OnInitDialog sets the
// button's state and Moved rewrites the text.
ui::DialogTemplate ProgressTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgProgress::IDD;
  t.caption = "";
  t.size = {220, 80};
  t.closeBox = false;
  t.controls = {
      {ControlKind::Progress, CDlgProgress::IDC_PROGRESS, "", ui::CS_EXPAND, 0, 0, 1, 1, {7, 7, 180, 19}},
      {ControlKind::Static, CDlgProgress::IDC_PERCENT, " 0 %", ui::CS_RIGHT, 0, 1, 1, 1, {185, 9, 213, 17}},
      {ControlKind::Static, CDlgProgress::IDC_STATUS, "", ui::CS_CENTER | ui::CS_EXPAND, 1, 0, 2, 1,
       {7, 24, 213, 48}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", ui::CS_DISABLED, 2, 0, 2, 1, {85, 56, 135, 70}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(ProgressTemplate);

}  // namespace

CDlgProgress::CDlgProgress(int captionId)
    : ui::Dialog(ProgressTemplate()), m_nCaptionId(captionId != 0 ? captionId : kDefaultCaptionId) {}

CDlgProgress::~CDlgProgress() { DestroyWindow(); }

bool CDlgProgress::Create(ui::Window* owner) {
  if (IsOpen()) return true;
  ui::Window* top = owner != nullptr ? owner : g_pMainWnd;
  m_pOwner = top;
  // An owner that is already disabled is left alone and not recorded, so closing this window does
  // not enable it on behalf of whoever disabled it.
  if (top != nullptr && top->IsWindowEnabled()) {
    top->EnableWindow(false);
    m_bOwnerDisabled = true;
  }
  m_pumping.emplace();
  bool created = false;
  try {
    created = ui::Dialog::Create(owner);
  } catch (...) {
    // Gives the owner back before the exception goes on; otherwise it would stay disabled.
    DestroyWindow();
    throw;
  }
  if (!created) {
    DestroyWindow();
    return false;
  }
  CenterWindow();
  m_bShownOnce = false;
  m_bPumpedOnce = false;
  return true;
}

// Also undoes a failed Create and runs from the destructor. Clearing the flag and the owner keeps
// a second call from enabling the owner again.
void CDlgProgress::DestroyWindow() {
  if (m_bOwnerDisabled && m_pOwner != nullptr) m_pOwner->EnableWindow(true);
  m_bOwnerDisabled = false;
  m_pOwner = nullptr;
  ui::Dialog::DestroyWindow();
  m_pumping.reset();
}

bool CDlgProgress::OnInitDialog() {
  SetItemText(IDC_STATUS, m_strStatus);
  ui::Dialog::SetRange(IDC_PROGRESS, m_nLower, m_nUpper);
  ui::Dialog::SetPos(IDC_PROGRESS, m_nLower);
  EnableItem(ui::IDCANCEL, m_bCancelEnabled);
  SetWindowText(LoadResString(m_nCaptionId, ""));
  return true;
}

void CDlgProgress::OnCancel() {
  if (m_bCancelEnabled) m_bCancelled = true;
}

void CDlgProgress::EnableCancel(bool enable) {
  m_bCancelEnabled = enable;
  if (IsOpen()) EnableItem(ui::IDCANCEL, enable);
}

void CDlgProgress::SetRange(int32_t lower, int32_t upper) {
  m_nLower = lower;
  m_nUpper = upper;
  if (IsOpen()) ui::Dialog::SetRange(IDC_PROGRESS, lower, upper);
}

void CDlgProgress::SetStep(int32_t step) { m_nStep = step; }

int32_t CDlgProgress::SetPos(int32_t pos) {
  const int32_t previous = m_nPos;
  Moved(pos);
  return previous;
}

int32_t CDlgProgress::OffsetPos(int32_t delta) {
  const int32_t previous = m_nPos;
  Moved(previous + delta);
  return previous;
}

int32_t CDlgProgress::StepIt() {
  const int32_t previous = m_nPos;
  // With a range of 0 to 100 and a step of 10, 95 leads to 105, which becomes 5; landing exactly
  // on 100 stays there.
  int32_t next = previous + m_nStep;
  // The bar wraps to its start when a step passes its end.
  if (next > m_nUpper && m_nUpper > m_nLower) next = m_nLower + (next - m_nUpper);
  Moved(next);
  return previous;
}

void CDlgProgress::SetStatus(const std::string& text) {
  m_strStatus = text;
  if (IsOpen() && GetItemText(IDC_STATUS) != text) SetItemText(IDC_STATUS, text);
}

// The 64-bit arithmetic keeps the difference and the product by 100 from overflowing. Exactly 100
// is kept, while larger values wrap: with a range of 0 to 200, position 250 gives 125 and returns
// 25.
int32_t CDlgProgress::Percent(int32_t lower, int32_t upper, int32_t pos) {
  const int64_t range = int64_t{upper} - lower;
  if (range == 0) return 0;
  int64_t q = (int64_t{pos} - lower) * 100 / range;
  if (q != 100) q %= 100;
  return static_cast<int32_t>(q);
}

std::string CDlgProgress::FormatPercent(int32_t percent) {
  char text[24];
  std::snprintf(text, sizeof text, "%d%c", percent, '%');
  return text;
}

// Position and percentage are stored even while the window is closed. The percentage is compared
// before it is overwritten, as a change lets the display skip its waiting time.
void CDlgProgress::Moved(int32_t pos) {
  m_nPos = pos;
  const int32_t percent = Percent(m_nLower, m_nUpper, pos);
  const bool percentChanged = percent != m_nPercent;
  m_nPercent = percent;
  if (IsOpen() && TimeToShow(percentChanged)) {
    ui::Dialog::SetPos(IDC_PROGRESS, pos);
    const std::string text = FormatPercent(percent);
    if (GetItemText(IDC_PERCENT) != text) SetItemText(IDC_PERCENT, text);
  }
  if (IsOpen() && TimeToPump()) ui::PumpMessages();
  std::function<void(CDlgProgress&)> observer;
  {
    std::lock_guard lock(g_observerMutex);
    // Copied under the lock and called after its release, so an observer may itself call
    // SetUpdateObserver without a deadlock.
    observer = g_observer;
  }
  // The pump may have run a call that closed the window.
  if (observer && IsOpen()) observer(*this);
}

bool CDlgProgress::TimeToShow(bool percentChanged) {
  const uint32_t now = platform::TickCount();
  if (m_bShownOnce && !percentChanged && now - m_lastShow < kShowIntervalMs) return false;
  m_bShownOnce = true;
  // The time moves on only when a refresh is granted; refused calls do not put the next one off.
  m_lastShow = now;
  return true;
}

bool CDlgProgress::TimeToPump() {
  const uint32_t now = platform::TickCount();
  if (m_bPumpedOnce && now - m_lastPump < kPumpIntervalMs) return false;
  m_bPumpedOnce = true;
  m_lastPump = now;
  return true;
}

void CDlgProgress::SetUpdateObserver(std::function<void(CDlgProgress&)> observer) {
  std::lock_guard lock(g_observerMutex);
  g_observer = std::move(observer);
}

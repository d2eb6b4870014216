// The runner dialog's field locks: the fields the operator locked stay disabled from one
// opening to the next (two bit masks in the settings); in lock mode, or with Ctrl held, a click
// in the band left of a field locks or unlocks it.

#include <algorithm>
#include <cstdint>

#include "dialogs/dlg_runner.h"
#include "dialogs/dlg_runner_internal.h"
#include "services/settings.h"
#include "ui/services.h"

using runner_dialog::g_bLockMode;
using runner_dialog::kRunnerSettings;
using runner_dialog::LockCursor;
using runner_dialog::UnlockCursor;

namespace {

constexpr const char* kLockMask1 = "RunnerTagMask450b.1";
constexpr const char* kLockMask2 = "RunnerTagMask450b.2";
// The 31 low bits: every field enabled.
constexpr int32_t kAllEnabled = 2147483647;
constexpr int32_t kMaskBits = 31;

}  // namespace

bool CDlgRunner::IsLockMode() const { return g_bLockMode; }

bool CDlgRunner::IsLockedByUser(int32_t id) const {
  for (size_t i = 0; i < kLockable.size(); ++i)
    if (kLockable[i] == id) return m_locked.test(i);
  return false;
}

void CDlgRunner::LoadFieldLocks() {
  const int32_t first = GetSettingInt(kRunnerSettings, kLockMask1, kAllEnabled);
  const int32_t second = GetSettingInt(kRunnerSettings, kLockMask2, kAllEnabled);
  for (size_t i = 0; i < kLockable.size(); ++i) {
    const int32_t mask = i < kMaskBits ? first : second;
    const size_t bit = i < kMaskBits ? i : i - kMaskBits;
    m_locked.set(i, (static_cast<uint32_t>(mask) & (1u << bit)) == 0);
  }
}

void CDlgRunner::ApplyFieldLocks() {
  for (size_t i = 0; i < kLockable.size(); ++i) {
    const int32_t id = kLockable[i];
    // A race timed from a detector computes the time itself: the edit is off, not locked.
    const bool byRace = id == IDC_TIME && TimeDisabledByRace();
    // The look-up needs the federation's licensee list.
    const bool noLookup = id == IDC_FILES && !HasLicenseeChooser();
    EnableItem(id, !m_locked.test(i) && !byRace && !noLookup);
  }
}

void CDlgRunner::SaveFieldLocks() {
  uint32_t first = 0, second = 0;
  for (size_t i = 0; i < kLockable.size(); ++i) {
    if (m_locked.test(i)) continue;
    if (i < kMaskBits)
      first |= 1u << i;
    else
      second |= 1u << (i - kMaskBits);
  }
  // The bits beyond the table stay set, as a first use has them.
  second |= static_cast<uint32_t>(kAllEnabled) & ~((1u << (kLockable.size() - kMaskBits)) - 1u);
  if (!WriteSettingInt(kRunnerSettings, kLockMask1, static_cast<int32_t>(first)))
    ReportSettingNotSaved(kRunnerSettings, kLockMask1);
  if (!WriteSettingInt(kRunnerSettings, kLockMask2, static_cast<int32_t>(second)))
    ReportSettingNotSaved(kRunnerSettings, kLockMask2);
}

void CDlgRunner::OnLockMode() {
  g_bLockMode = !g_bLockMode;
  if (g_bLockMode)
    RefuseRunnerField(
        *this, 32306,
        "Verrouillez ou déverrouillez les champs en cliquant\nlégèrement à gauche de la zone de "
        "saisie.\n\nRe-cliquez sur ce bouton pour sortir de ce mode\n",
        IDC_LOCK_MODE);
}

int32_t CDlgRunner::HitTestLockBand(platform::Point at) const {
  for (const ui::ControlState& c : GetControls()) {
    const int32_t id = c.desc.id;
    if (id <= 0 || std::find(kLockable.begin(), kLockable.end(), id) == kLockable.end()) continue;
    const platform::Rect r = GetControlClientRect(id);
    if (at.x > r.left - kLockBand && at.x < r.left && at.y > r.top && at.y < r.bottom) return id;
  }
  return -1;
}

void CDlgRunner::SetLockCursor(int32_t id) {
  if (id < 0) {
    SetDialogCursor(ui::DialogCursor::Arrow);
    return;
  }
  // Drawn padlocks, the hot spot at the bottom of the lock's body.
  const bool enabled = IsItemEnabled(id);
  SetDialogCursor(enabled ? ui::DialogCursor::Hand : ui::DialogCursor::NoEntry,
                  enabled ? LockCursor() : UnlockCursor(), {8, 14});
}

void CDlgRunner::OnMouseMove(platform::Point at, bool ctrl) {
  if (!g_bLockMode && !ctrl) {
    SetDialogCursor(ui::DialogCursor::Arrow);
    return;
  }
  SetLockCursor(HitTestLockBand(at));
}

void CDlgRunner::OnLButtonDown(platform::Point at, bool ctrl) {
  if (!g_bLockMode && !ctrl) return;
  const int32_t id = HitTestLockBand(at);
  if (id < 0) return;
  for (size_t i = 0; i < kLockable.size(); ++i)
    if (kLockable[i] == id) m_locked.flip(i);
  ApplyFieldLocks();
  SetLockCursor(id);
}

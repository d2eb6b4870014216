/*
 * Completes the text of an edit from a candidate list while the user types, and steps through the
 * list with Up and Down. Text changes arrive in OnNotify and keys in OnKeyDown; both look
 * candidates up through FindMatch, ignoring case. Three flags link them: one hides the control's
 * own updates, two hold completion back after a deletion or on request.
 */
#include "controls/ac_edit_ctrl.h"

#include "services/text_utils.h"

namespace {

std::string Upper(std::string text) {
  MakeUpperAnsi(text);
  return text;
}

}  // namespace

void CACEditCtrl::AddCandidate(const std::string& text) {
  std::string upper = Upper(text);
  for (const std::string& c : m_candidates) {
    if (Upper(c) == upper) return;
  }
  m_candidates.push_back(text);
}

void CACEditCtrl::SuspendCompletion(bool suspend) {
  m_bSuspended = suspend;
  // Cleared so that the next ordinary key does not lift a suspension asked for here.
  m_bSuspendedByDelete = false;
}

int CACEditCtrl::FindMatch(const std::string& upperText, bool fromTail) const {
  int count = static_cast<int>(m_candidates.size());
  for (int step = 0; step < count; ++step) {
    int i = fromTail ? count - 1 - step : step;
    // A candidate shorter than the text cannot match, since its whole length is then compared with
    // the longer text.
    if (Upper(m_candidates[i]).compare(0, upperText.size(), upperText) == 0) return i;
  }
  return -1;
}

bool CACEditCtrl::OnNotify(ui::Notify code) {
  // Only the user's typing completes: the control's own changes come back here while updating.
  if (code != ui::Notify::TextChanged || m_bUpdating) return false;
  m_bUpdating = true;
  std::string text = GetWindowText();
  if (!m_candidates.empty() && !text.empty() && !m_bSuspended) {
    int match = FindMatch(Upper(text), false);
    if (match >= 0) {
      ui::Dialog& dlg = *GetDialog();
      int32_t start = dlg.GetEditSel(GetDlgCtrlID()).x;
      dlg.SetItemText(GetDlgCtrlID(), m_candidates[match]);
      // Selects from the caret to the end, so the next typed character replaces the proposed part:
      // "Du" completed to "Dupont" leaves "pont" selected.
      dlg.SetEditSel(GetDlgCtrlID(), start, -1);
    }
  }
  m_bUpdating = false;
  return true;
}

void CACEditCtrl::ShowCandidate(int index) {
  ui::Dialog& dlg = *GetDialog();
  m_bUpdating = true;
  dlg.SetItemText(GetDlgCtrlID(), m_candidates[index]);
  dlg.SetFocusItem(GetDlgCtrlID());
  dlg.SetEditSel(GetDlgCtrlID(), 0, -1);
  m_bUpdating = false;
}

bool CACEditCtrl::OnKeyDown(int32_t key) {
  if (key == ui::VK_BACK || key == ui::VK_DELETE) {
    // What the user removes must not come straight back.
    m_bSuspended = true;
    m_bSuspendedByDelete = true;
    return false;
  }
  if (key == ui::VK_DOWN || key == ui::VK_UP) {
    if (m_candidates.empty()) return true;
    int count = static_cast<int>(m_candidates.size());
    std::string text = GetWindowText();
    bool down = key == ui::VK_DOWN;
    int result = -1;
    if (text.empty()) {
      result = down ? 0 : count - 1;
    } else {
      int match = FindMatch(Upper(text), !down);
      // Steps on from the match and wraps round: with 3 candidates, Down from index 2 gives 0 and
      // Up from 0 gives (0 + 2) % 3 = 2.
      if (match >= 0) result = down ? (match + 1) % count : (match + count - 1) % count;
    }
    if (result >= 0) ShowCandidate(result);
    return true;
  }
  if (m_bSuspendedByDelete) {
    m_bSuspended = false;
    m_bSuspendedByDelete = false;
  }
  return false;
}

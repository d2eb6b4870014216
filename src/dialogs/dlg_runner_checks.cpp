// The runner dialog's checks before a runner is saved: those of OK, run with no lock held (they
// may ask the user), and those looked at again under the competition lock when the runner is
// written.

#include <algorithm>
#include <cstdint>

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "dialogs/dlg_runner.h"
#include "document/rimbo_doc.h"
#include "services/doc_locker.h"

namespace {

template <typename List, typename T>
bool ListHolds(const List& list, const T* item) {
  return std::any_of(list.begin(), list.end(), [item](const auto& p) { return p.get() == item; });
}

}  // namespace

bool CDlgRunner::CheckBeforeSave() {
  bool ok = false;
  const int32_t bib = GetItemInt(IDC_BIB, &ok);
  if (!ok) {
    RefuseRunnerField(*this, 32905, "Numéro de dossard invalide !", IDC_BIB);
    return false;
  }
  m_entry.bib = bib;
  if (m_entry.nation.size() > 3) {
    ShowControlBalloonText(*this, "3 caractères au plus !", IDC_NATION);
    SetFocusItem(IDC_NATION);
    SetEditSel(IDC_NATION, 0, -1);
    return false;
  }
  // The checks may ask the user: they run before the competition is locked.
  for (const RunnerEntryCheck& check : GetRunnerEntryChecks())
    if (check && !check(*this)) return false;
  return true;
}

bool CDlgRunner::Commit() {
  if (m_pDoc == nullptr) return false;
  bool taken = false;
  bool gone = false;
  bool raceGone = false;
  {
    // Detections keep arriving while the operator types: the lock is taken only now, and
    // what may have changed meanwhile is looked at again under it.
    CDocLocker lock(IsNewRunnerMode() ? "NewRunner" : "EditObject");
    gone = m_pRunner != nullptr && !ListHolds(m_pDoc->GetRunnerList(), m_pRunner);
    raceGone = m_entry.race != nullptr && !ListHolds(m_pDoc->GetRaceList(), m_entry.race);
    if (m_entry.club != nullptr && !ListHolds(m_pDoc->GetTeamList(), m_entry.club))
      m_entry.club = nullptr;
    taken = !gone && !raceGone && HasOtherRunnerWithBib(*m_pDoc, m_entry.bib, m_pRunner);
    if (!taken && !gone && !raceGone) {
      if (IsNewRunnerMode())
        CreateRunner();
      else
        SaveToRunner(*m_pRunner);
    }
  }
  if (gone) {
    // Told once the lock is released; what was typed cannot go anywhere.
    AppMessageBox("Ce coureur a été supprimé entre-temps : les modifications sont perdues.",
                  ui::MB_OK | ui::MB_ICONEXCLAMATION);
    EndDialog(ui::IDCANCEL);
    return false;
  }
  if (raceGone) {
    m_entry.race = nullptr;
    FillRaceList();
    RefuseNoRace(*this);
    return false;
  }
  if (taken) {
    RefuseBibTaken(*this);
    return false;
  }
  return true;
}

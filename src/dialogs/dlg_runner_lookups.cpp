// The runner dialog's look-ups: a runner card pasted from the clipboard, the federation's
// licensees searched by name or licence number, and the town of a postcode; F11 and F12 start
// the first two from any control.

#include "dialogs/dlg_runner.h"

#include <algorithm>
#include <cstdio>

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "controls/run_position.h"
#include "dialogs/dlg_merge.h"
#include "dialogs/dlg_select_nation.h"
#include "dialogs/dlg_team.h"
#include "document/rimbo_doc.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/ori_desc.h"
#include "model/reference_lists.h"
#include "model/runner.h"
#include "model/sponsor.h"
#include "model/team.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/text_encoding.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"

namespace {

// The text the licensee look-up searches, from one look-up to the next.
std::string g_strLicenseeSearch;

// The two ids only have to differ, as OnTimer tells the timers apart by them.
constexpr uint32_t kPasteTimer = 8341;
constexpr uint32_t kLookupTimer = 8342;

}  // namespace

// Runner cards.

bool CDlgRunner::PasteRunnerCard() {
  // Clipboard text that is missing or is no runner card ends the call here, before any field has
  // changed.
  const std::optional<std::string> text = ui::GetClipboardText();
  if (!text) return false;
  const std::optional<CRunnerCard> card = ParseRunnerCard(*text);
  if (!card) return false;
  // What the user has typed goes into m_entry first; the card is then laid over it and the result
  // shown. Otherwise the refresh would bring back older values.
  ControlsToData();
  TakeRunnerCard(*card, m_entry);
  ShowFilledIdentity();
  // The club: one of the competition's whatever its case, else merged into one or created.
  if (card->club.empty()) {
    SelectClub(nullptr);
  } else {
    // Names are compared trimmed and in upper case, so " Run Club" matches "RUN CLUB".
    std::string wanted(TrimWhiteSpace(card->club));
    MakeUpperAnsi(wanted);
    CTeam* found = nullptr;
    std::vector<std::string> names;
    if (m_pClubs != nullptr) {
      for (const auto& club : *m_pClubs) {
        std::string name(TrimWhiteSpace(club->m_strName));
        MakeUpperAnsi(name);
        // The first match is kept, but the loop runs on because the merge dialog needs every name,
        // in the order of *m_pClubs: the index it returns is used on that list.
        if (found == nullptr && name == wanted) found = club.get();
        names.push_back(club->m_strName);
      }
    }
    if (found == nullptr) {
      CDlgMergeTeams merge;
      merge.SetClubList(&names);
      merge.SetTeamName(card->club);
      if (merge.DoModal() == ui::IDOK && merge.GetChosen() && *merge.GetChosen() < names.size() &&
          m_pClubs != nullptr) {
        found = (*m_pClubs)[*merge.GetChosen()].get();
      } else if (m_pDoc != nullptr) {
        auto club = std::make_unique<CTeam>();
        club->m_strName = card->club;
        found = dynamic_cast<CTeam*>(m_pDoc->InsertObject(std::move(club)));
        m_pDoc->SetModifiedFlag(true);
      }
    }
    SelectClub(found);
  }
  if (!card->race.empty() && m_pRaces != nullptr) {
    std::string wanted(TrimWhiteSpace(card->race));
    MakeUpperAnsi(wanted);
    for (const auto& race : *m_pRaces) {
      std::string name(TrimWhiteSpace(race->m_strName));
      MakeUpperAnsi(name);
      if (name != wanted) continue;
      const int32_t at = FindStringExact(IDC_RACE, race->m_strName);
      // The race is looked up by its stored name, not the card's spelling. One that the list does
      // not hold leaves the selection alone.
      if (at >= 0) SetCurSel(IDC_RACE, at);
      break;
    }
  }
  OnRaceChanged();
  return true;
}

void CDlgRunner::OnPasteCard() {
  if (!PasteRunnerCard())
    ShowControlBalloonText(*this, "Pas de données valides à copier...", IDC_FILES);
}

// The licensee look-up.

void CDlgRunner::OnLicenseeLookup() {
  const LicenseeChooser& chooser = GetLicenseeChooser();
  if (!chooser || m_pDoc == nullptr) return;
  const std::string last = GetItemText(IDC_LAST_NAME);
  const std::string first = GetItemText(IDC_FIRST_NAME);
  const std::string license = GetItemText(IDC_LICENSE);
  // The last name becomes the search text only when it stands alone. The text is cleared once the
  // chooser returns, so it does not carry over into a later look-up.
  if (license.empty() && first.empty()) g_strLicenseeSearch = last;
  ControlsToData();
  CLicenseeChoice choice;
  const std::string search = g_strLicenseeSearch;
  const int result = chooser(*m_pDoc, m_entry.license, search, choice);
  g_strLicenseeSearch.clear();
  CRunnerEntry& e = m_entry;
  if (result != ui::IDOK) {
    // After a cancel, a name already entered is kept; only an empty one is filled with the last
    // name left in the choice.
    if (e.lastName.empty()) {
      e.lastName = choice.lastName;
      DataToControls();
    }
    EnableItem(IDC_LAST_NAME, true);
    SetFocusItem(IDC_LAST_NAME);
    SetEditSel(IDC_LAST_NAME, 0, -1);
    return;
  }
  TakeLicenseeChoice(choice, e);
  ShowFilledIdentity();
  const auto& types = GetLicenseTypes();
  // The index in the type table serves as the index in the drop-down, so both must keep the same
  // order.
  for (size_t i = 0; i < types.size(); ++i)
    if (types[i]->m_strCode == e.licenseType) SetCurSel(IDC_LICENSE_TYPE, static_cast<int32_t>(i));
  // A licensee without a club leaves the selected club as it is.
  if (choice.clubName.empty()) return;
  SelectClub(AddLicenseeClub(*m_pDoc, choice));
}

void CDlgRunner::OnPostcodeChanged() {
  const std::string code = GetItemText(IDC_ZIP_CODE);
  // Shorter codes are still being typed, so "750" does nothing. At four characters a look-up
  // already runs, and the fifth runs it again.
  if (code.size() != 4 && code.size() != 5) return;
  // Static, so the one file object serves all later calls and dialogs.
  static CPostcodeFile file;
  const std::vector<std::string>* fileTowns = file.Find(GetPostcodeFilePath(), code);
  std::optional<PostcodeTowns> towns;
  {
    // The lock covers the search through the runners only; it is released before the controls are
    // changed.
    CDocLocker lock("NewRunner");
    towns = LookupPostcodeTowns(m_pRunners, fileTowns, code);
  }
  // With no result, the earlier proposals and the town stay.
  if (!towns) return;
  m_townEdit.RemoveAllCandidates();
  for (const std::string& town : towns->proposed) m_townEdit.AddCandidate(town);
  if (!towns->shown.empty()) SetItemText(IDC_TOWN, towns->shown);
}

// The dialog's own keys: the paste and the look-up run a moment later, from a timer, so that
// the key is done with first.
bool CDlgRunner::OnDialogKey(int32_t key) {
  // Each key starts a timer of 100 milliseconds and returns true to mark the key as used.
  if (key == kKeyF11) {
    SetTimer(kPasteTimer, 100);
    return true;
  }
  if (key == kKeyF12) {
    SetTimer(kLookupTimer, 100);
    return true;
  }
  return false;
}

void CDlgRunner::OnTimer(uint32_t id) {
  if (id == kPasteTimer) {
    // Stopped before the work starts: the paste and the look-up can open dialogs, and a timer
    // still running could fire again while one is open.
    KillTimer(kPasteTimer);
    OnPasteCard();
  } else if (id == kLookupTimer) {
    KillTimer(kLookupTimer);
    OnLicenseeLookup();
  }
}

/*
 * Numbers the runners of one race that have no bib, working on a snapshot and handing the outcome
 * back as a separate result. RunBibAssignmentDialog opens the dialog; filling the race list also
 * loads the count and the excluded text of the race shown. On OK, the excluded text is parsed and
 * the first number checked, then the merged ranges go to AssignFreeBibs, which touches no control.
 * The caller's result is written only after IDOK.
 */
#include "dialogs/dlg_set_bib_numbers.h"

#include <algorithm>

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "controls/run_position.h"
#include "model/course.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"

namespace {

using DlgSetBibNumbers = CDlgSetBibNumbers;

// The dialog's place in this run: the first opening centres it.
CRunPosition g_setBibNumbersPosition;

ui::DialogTemplate SetBibsTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgSetBibNumbers::IDD;
  t.caption = "Attribution des dossards des pré-inscrits";
  t.size = {280, 214};
  t.controls = {
      {ControlKind::GroupBox, -1, "Information", 0, 0, 0, 2, 4, {7, 7, 273, 119}},
      {ControlKind::Static, -1,
       "L'attribution des dossards permet d'affecter des numéros de dossards de façon "
       "automatique aux pré-inscrits.",
       0, 0, 0, 2, 1, {14, 18, 266, 34}},
      {ControlKind::Static, -1,
       "Saisissez le premier numéro de dossard. Les autres numéros seront attribués en "
       "augmentant successivement de 1 ce premier numéro.",
       0, 1, 0, 2, 1, {14, 38, 266, 58}},
      {ControlKind::Static, -1,
       "Cette opération est normalement à faire une seule fois quand tous les préinscrits ont "
       "été saisis, et que les numéros des dossards disponibles sont connus.",
       0, 2, 0, 2, 1, {14, 62, 266, 86}},
      {ControlKind::Static, -1,
       "Si des dossards sont à exclure, saisissez les sous une forme du type "
       "12/101-150/200-201/253 décrite dans le fichier d'aide.",
       0, 3, 0, 2, 1, {14, 90, 266, 114}},
      {ControlKind::Static, -1, "Course :", 0, 4, 0, 1, 1, {7, 128, 100, 136}},
      {ControlKind::ComboDropList, DlgSetBibNumbers::IDC_RACE, "", ui::CS_SORT, 4, 1, 1, 1, {105, 126, 273, 190}},
      {ControlKind::Static, -1, "Nombre de dossards à affecter :", 0, 5, 0, 1, 1,
       {7, 144, 140, 152}},
      {ControlKind::Static, DlgSetBibNumbers::IDC_COUNT, "0", 0, 5, 1, 1, 1, {145, 144, 200, 152}},
      {ControlKind::Static, -1, "Commencer au numéro :", 0, 6, 0, 1, 1, {7, 160, 100, 168}},
      {ControlKind::Edit, DlgSetBibNumbers::IDC_FIRST, "1", 0, 6, 1, 1, 1, {105, 158, 170, 170}},
      {ControlKind::Static, -1, "Exclure :", 0, 7, 0, 1, 1, {7, 176, 100, 184}},
      {ControlKind::Edit, DlgSetBibNumbers::IDC_EXCLUDED, "", 0, 7, 1, 1, 1, {105, 174, 273, 186}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 8, 0, 1, 1, {160, 194, 213, 208}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 8, 1, 1, 1, {220, 194, 273, 208}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(SetBibsTemplate);

}  // namespace

// Once sorted by low end, a range can only meet the last merged one, so comparing with back() is
// enough. For example 200-201, 101-150, 12-12, 151-160 becomes 12-12, 101-160, 200-201.
std::vector<std::pair<int32_t, int32_t>> SortExcludedRanges(
    std::vector<std::pair<int32_t, int32_t>> ranges) {
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<int32_t, int32_t>> merged;
  for (const auto& range : ranges) {
    // The + 1 joins ranges that merely touch, and the 64-bit sum cannot overflow when a range ends
    // at the largest int32_t. The max keeps the wider end when one range lies inside another:
    // 10-50 followed by 20-30 stays 10-50.
    if (!merged.empty() && static_cast<int64_t>(range.first) <= int64_t{merged.back().second} + 1)
      merged.back().second = std::max(merged.back().second, range.second);
    else
      merged.push_back(range);
  }
  return merged;
}

// Entry i of bibs belongs to runner i of the snapshot; entries of runners passed over keep their
// value. With first 5, range 6-8 excluded and bib 9 worn, three runners get 5, 10 and 11: after 5
// the range moves the number to 9, and the look-up moves it on to 10.
int32_t AssignFreeBibs(const BibAssignmentSnapshot& snapshot, int32_t race, int32_t first,
                       const std::vector<std::pair<int32_t, int32_t>>& sorted,
                       std::vector<int32_t>& bibs, int32_t& given) {
  given = 0;
  int32_t leftWithout = 0;
  // The number only grows: one pass over the sorted ranges, a look-up in the worn bibs.
  int32_t number = std::max(first, 0);
  // Index of the first range that does not end below the current number. It never goes back, which
  // is right only because the ranges are sorted and do not overlap.
  size_t range = 0;
  for (size_t i = 0; i < snapshot.runners.size() && i < bibs.size(); ++i) {
    const BibAssignmentSnapshot::Runner& runner = snapshot.runners[i];
    if (runner.nRace != race || runner.nBib != 0) continue;
    while (number < kBibAssignmentLimit) {
      while (range < sorted.size() && sorted[range].second < number) ++range;
      // Leaves the whole range in one step. The limit is tested before adding 1, so a range ending
      // at the largest int32_t cannot overflow; 63990-70000 sends the number straight to 64000 and
      // ends the search.
      if (range < sorted.size() && sorted[range].first <= number) {
        number = sorted[range].second >= kBibAssignmentLimit ? kBibAssignmentLimit
                                                              : sorted[range].second + 1;
        continue;
      }
      // Bib 0 means none: it is never given.
      if (number != 0 && snapshot.wornBibs.count(number) == 0) break;
      ++number;
    }
    // The number stays at the limit from here on, so each later runner of the race without a bib
    // is counted as well.
    if (number >= kBibAssignmentLimit) {
      ++leftWithout;
      continue;
    }
    // Stepping past the bib just given is what prevents duplicates: wornBibs is not updated here.
    bibs[i] = number++;
    ++given;
  }
  return leftWithout;
}

CDlgSetBibNumbers::CDlgSetBibNumbers() : ui::Dialog(SetBibsTemplate()) {
  On(IDC_RACE, ui::Notify::SelChanged, [this] { OnSelchangeRace(); });
}

bool CDlgSetBibNumbers::OnInitDialog() {
  SetItemText(IDC_FIRST, "1");
  EnableItem(IDC_FIRST, true);
  if (m_pSnapshot != nullptr) {
    // The list is sorted by name, so a line number says nothing about the position in races; the
    // item data keeps that index.
    for (size_t i = 0; i < m_pSnapshot->races.size(); ++i) {
      const int32_t line = AddString(IDC_RACE, m_pSnapshot->races[i].strName);
      SetItemData(IDC_RACE, line, static_cast<intptr_t>(i));
    }
  }
  // The handler is called directly after the selection, so that the count and the excluded text
  // are filled for the first race shown.
  SetCurSel(IDC_RACE, 0);
  OnSelchangeRace();
  g_setBibNumbersPosition.Place(*this);
  SetFocusItem(IDC_FIRST);
  SetEditSel(IDC_FIRST, 0, -1);
  return false;
}

// Turns the selected line into an index in races. The result is -1 without a selection or a
// snapshot, or when the index is out of range, and callers stop on it.
int32_t CDlgSetBibNumbers::SelectedRace() const {
  const int32_t line = GetCurSel(IDC_RACE);
  if (line < 0 || m_pSnapshot == nullptr) return -1;
  const auto race = static_cast<int32_t>(GetItemData(IDC_RACE, line));
  return race >= 0 && static_cast<size_t>(race) < m_pSnapshot->races.size() ? race : -1;
}

// Uses the same test as AssignFreeBibs, so the count shown equals the bibs given plus the runners
// left without one. Text typed in the excluded field is replaced by that of the newly selected
// race.
void CDlgSetBibNumbers::OnSelchangeRace() {
  const int32_t race = SelectedRace();
  if (race < 0) return;
  int32_t count = 0;
  for (const BibAssignmentSnapshot::Runner& runner : m_pSnapshot->runners)
    if (runner.nRace == race && runner.nBib == 0) ++count;
  SetItemText(IDC_EXCLUDED, m_pSnapshot->races[static_cast<size_t>(race)].strExcludedBibs);
  SetItemInt(IDC_COUNT, count);
}

void CDlgSetBibNumbers::RememberPlace() { g_setBibNumbersPosition.Remember(*this); }

void CDlgSetBibNumbers::OnOK() {
  // Everything is checked before a single bib is given.
  std::string excluded = GetItemText(IDC_EXCLUDED);
  // Cut before parsing, so that the text returned in the result is the very text the ranges came
  // from.
  if (excluded.size() > 1023) excluded.resize(1023);
  std::vector<std::pair<int32_t, int32_t>> ranges;
  if (!ParseExcludedBibText(excluded, ranges)) {
    ShowControlBalloonText(
        *this,
        LoadResString(32898,
                      "La liste des dossard à exclure est mal formulée !\nCorrigez la et "
                      "recommencez..."),
        IDC_EXCLUDED);
    return;
  }
  int32_t first = 0;
  // 0 is accepted, and numbering then starts at 1. A number from 64000 to 100000 passes here too,
  // but is refused further down if a runner needs a bib.
  if (!ParseWholeNumber(GetItemText(IDC_FIRST), first) || first < 0 || first > 100000) {
    RefuseIntegerRange(*this, IDC_FIRST, 0, 100000);
    return;
  }
  const int32_t race = SelectedRace();
  if (race < 0) return;
  std::vector<int32_t> bibs;
  bibs.reserve(m_pSnapshot->runners.size());
  for (const BibAssignmentSnapshot::Runner& runner : m_pSnapshot->runners)
    bibs.push_back(runner.nBib);
  int32_t given = 0;
  const int32_t leftWithout =
      AssignFreeBibs(*m_pSnapshot, race, first, SortExcludedRanges(std::move(ranges)), bibs, given);
  // Refused only when not one bib could be given. A partial assignment closes with OK and reports
  // the rest in nLeftWithoutBib; a race where everyone has a bib also closes with OK, its bibs
  // unchanged.
  if (given == 0 && leftWithout > 0) {
    ShowControlBalloonText(*this,
                           g_bLangFR ? "Aucun numéro de dossard libre en dessous de 64000 à "
                                       "partir de ce numéro !"
                                     : "No free bib number below 64000 from this number!",
                           IDC_FIRST);
    return;
  }
  m_result.bibs = std::move(bibs);
  m_result.nRace = race;
  m_result.strExcludedBibs = excluded;
  m_result.nLeftWithoutBib = leftWithout;
  RememberPlace();
  EndDialog(ui::IDOK);
}

void CDlgSetBibNumbers::OnCancel() {
  RememberPlace();
  EndDialog(ui::IDCANCEL);
}

// The dialog keeps only a pointer to the snapshot, which must therefore outlive DoModal. On
// Cancel, result stays as the caller passed it.
bool RunBibAssignmentDialog(const BibAssignmentSnapshot& snapshot, BibAssignmentResult& result) {
  CDlgSetBibNumbers dlg;
  dlg.SetSnapshot(&snapshot);
  if (dlg.DoModal() != ui::IDOK) return false;
  result = std::move(dlg.m_result);
  return true;
}

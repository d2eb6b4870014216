/*
 * Turns a typed race time into finish clock times in the console's list, and separately asks how
 * many times to capture. The manual dialog needs its race list and times list set before it opens;
 * OK then checks the count, the time, the race and the present clock before it inserts anything.
 * The lock "OnChrono" is held only around access to the races and times, and is released before a
 * balloon is shown. Both dialogs read their count through ReadCount and reopen where they last
 * stood.
 */
#include "timing/dlg_manual_times.h"

#include <algorithm>
#include <charconv>

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "controls/run_position.h"
#include "model/course.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"

namespace {

// Where each of the two windows stands for the rest of the run.
CRunPosition g_manualPosition;
CRunPosition g_countPosition;

// Both bounds are inclusive. The messages in ShowCountOutOfRange spell them out as text, so a
// change here must be made there too.
constexpr int32_t kMinCount = 1;
constexpr int32_t kMaxCount = 255;

ui::DialogTemplate ManualTimesTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgManualTimes::IDD;
  t.caption = "Saisie manuelle de temps";
  t.size = {230, 150};
  t.controls = {
      {ControlKind::Static, -1,
       "Sélectionnez la course pour laquelle vous souhaitez entrer un ou plusieurs temps.", 0, 0,
       0, 2, 1, {7, 7, 223, 25}},
      {ControlKind::Static, -1, "Course :", 0, 1, 0, 1, 1, {7, 32, 60, 40}},
      {ControlKind::ComboDropList, CDlgManualTimes::IDC_RACE, "", ui::CS_SORT, 1, 1, 1, 1,
       {65, 30, 223, 100}},
      {ControlKind::Static, -1,
       "Le temps saisi sera converti en heure d'arrivée en fonction de l'heure de départ de "
       "cette course",
       0, 2, 0, 2, 1, {7, 50, 223, 68}},
      {ControlKind::Static, -1, "Temps :", 0, 3, 0, 1, 1, {7, 76, 60, 84}},
      {ControlKind::Edit, CDlgManualTimes::IDC_TIME, "", 0, 3, 1, 1, 1, {65, 74, 150, 86}},
      {ControlKind::Static, -1, "Nombre de temps :", 0, 4, 0, 1, 1, {7, 96, 60, 104}},
      {ControlKind::Edit, CDlgManualTimes::IDC_COUNT, "1", ui::CS_NUMBER, 4, 1, 1, 1,
       {65, 94, 100, 106}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 5, 0, 1, 1, {60, 128, 110, 142}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 5, 1, 1, 1, {120, 128, 170, 142}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(ManualTimesTemplate);

ui::DialogTemplate GetNbTimesTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgGetNbTimes::IDD;
  t.caption = "Nombre de temps";
  t.size = {150, 70};
  t.controls = {
      {ControlKind::Static, -1, "Nombre de temps à saisir :", ui::CS_CENTER, 0, 0, 2, 1,
       {7, 7, 143, 15}},
      {ControlKind::Edit, CDlgGetNbTimes::IDC_COUNT, "5", ui::CS_CENTER, 1, 0, 2, 1,
       {45, 20, 105, 32}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 2, 0, 1, 1, {20, 48, 70, 62}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 2, 1, 1, 1, {80, 48, 130, 62}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(GetNbTimesTemplate);

// A whole number as an edit holds it (blanks around allowed); false for anything else.
bool ReadWholeNumber(const std::string& typed, int32_t& value) {
  // The whole trimmed text must be consumed: " 12 " gives 12, while "12a", "1.5" and "+5" are
  // refused, as is a number too large for 32 bits. The value may be written even when the result
  // is false, as with "12a", so callers must test the result first.
  const std::string text(TrimWhiteSpace(typed));
  const char* const last = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), last, value);
  return !text.empty() && stop == last && error == std::errc();
}

void ShowNotWholeNumber() {
  static_cast<void>(AppMessageBox(
      g_bLangFR ? "Entrez un nombre entier." : "Please enter an integer.", ui::MB_ICONEXCLAMATION));
}

void ShowCountOutOfRange() {
  static_cast<void>(AppMessageBox(g_bLangFR ? "Veuillez entrer un entier compris entre 1 et 255."
                                            : "Please enter an integer between 1 and 255.",
                                  ui::MB_ICONEXCLAMATION));
}

// A count of times typed in a field: a whole number from 1 to 255, else the field is shown
// again with the complaint.
bool ReadCount(ui::Dialog& dlg, int32_t id, int32_t& count) {
  // Two complaints are possible: 300 is whole but out of range, whereas "abc", an empty field or
  // an overflowing number gets the message about integers.
  const bool whole = ReadWholeNumber(dlg.GetItemText(id), count);
  if (whole && count >= kMinCount && count <= kMaxCount) return true;
  if (whole)
    ShowCountOutOfRange();
  else
    ShowNotWholeNumber();
  // The whole text is selected so that the next typing replaces the refused entry.
  dlg.SetFocusItem(id);
  dlg.SetEditSel(id, 0, -1);
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Manual times

CDlgManualTimes::CDlgManualTimes() : ui::Dialog(ManualTimesTemplate()) {}

void CDlgManualTimes::ForgetPlace() { g_manualPosition.Forget(); }

bool CDlgManualTimes::OnInitDialog() {
  g_manualPosition.Place(*this);
  if (m_pRaces != nullptr) {
    CDocLocker lock("OnChrono");
    for (const auto& race : *m_pRaces) {
      // A race without a start is left out, because the finish time is computed from that start.
      if (!race->HasStartTime()) continue;
      // The list is sorted, so the new entry may land anywhere; the race must be attached at the
      // index returned, not at a running count.
      const int32_t at = AddString(IDC_RACE, race->m_strName);
      // Only the address is kept, with no ownership. The lock ends with this block, so OnOK looks
      // the race up again before using it.
      SetItemData(IDC_RACE, at, reinterpret_cast<intptr_t>(race.get()));
    }
  }
  if (GetCount(IDC_RACE) > 0) SetCurSel(IDC_RACE, 0);
  SetFocusItem(IDC_TIME);
  // False keeps the focus just given to the time field.
  return false;
}

// Each refusal of an entry returns with the dialog still open and the times list untouched.
void CDlgManualTimes::OnOK() {
  int32_t count = 0;
  if (!ReadCount(*this, IDC_COUNT, count)) return;
  const std::string text = GetItemText(IDC_TIME);
  if (text.empty()) {
    ShowControlBalloon(*this, 32906, IDC_TIME);
    return;
  }
  CChrono typed;
  if (!typed.ParseAuto(text)) {
    ShowControlBalloon(*this, 32904, IDC_TIME);
    return;
  }
  const int32_t selected = GetCurSel(IDC_RACE);
  if (selected < 0 || m_pTimes == nullptr) {
    // No started race to count from: nothing can be inserted.
    EndDialog(ui::IDCANCEL);
    return;
  }
  // This pointer may be stale by now, so it is only compared with the addresses in the list until
  // a match is found.
  const auto* race = reinterpret_cast<const CCourse*>(GetItemData(IDC_RACE, selected));
  CChrono arrival;
  {
    CDocLocker lock("OnChrono");
    const bool present =
        m_pRaces != nullptr && std::any_of(m_pRaces->begin(), m_pRaces->end(),
                                           [race](const auto& r) { return r.get() == race; });
    // The order matters: the race is dereferenced only once it is known to be present. Its start
    // is tested again because it may have been cleared while the dialog was open.
    if (!present || !race->HasStartTime()) {
      EndDialog(ui::IDCANCEL);
      return;
    }
    // A start at 09:00:00 and a typed 1:12:30 give an arrival at 10:12:30. The start is read under
    // the same lock as the checks above.
    arrival = race->m_startTime + typed;
  }
  CChrono now;
  now.SetToCurrentTimestamp();
  // A finish still to come is refused: at 10:00:00, a start at 09:00:00 with 1:30:00 typed would
  // mean 10:30:00. An arrival equal to the present time passes.
  if (arrival > now) {
    ShowControlBalloonText(
        *this,
        FormatResString(32920,
                        "Temps invalide !\nCe temps signifierait une arrivée à %s\nOr, à ma "
                        "montre, il n'est que %s !",
                        arrival.FormatClockTimeFraction().c_str(),
                        now.FormatClockTimeFraction().c_str()),
        IDC_TIME);
    return;
  }
  {
    // The lock is taken anew, as the earlier one was released before the clock check and its
    // possible balloon. One call inserts all the requested times for this arrival.
    CDocLocker lock("OnChrono");
    InsertPushedTimesInOrder(*m_pTimes, arrival, count);
  }
  g_manualPosition.Remember(*this);
  EndDialog(ui::IDOK);
}

void CDlgManualTimes::OnCancel() {
  g_manualPosition.Remember(*this);
  EndDialog(ui::IDCANCEL);
}

// ---------------------------------------------------------------------------------------------
// Number of times

CDlgGetNbTimes::CDlgGetNbTimes() : ui::Dialog(GetNbTimesTemplate()) {}

void CDlgGetNbTimes::ForgetPlace() { g_countPosition.Forget(); }

// The field shows m_nCount in place of the template's text, so the same object reopened offers its
// last accepted count, while a new object starts at 5.
bool CDlgGetNbTimes::OnInitDialog() {
  g_countPosition.Place(*this);
  SetItemInt(IDC_COUNT, m_nCount);
  SetFocusItem(IDC_COUNT);
  SetEditSel(IDC_COUNT, 0, -1);
  return false;
}

// The place is remembered before the count is checked, so it is kept even when the entry is
// refused.
void CDlgGetNbTimes::OnOK() {
  g_countPosition.Remember(*this);
  // Every copy is a time waiting for a bib: the count stays within what a finish sees.
  int32_t count = 0;
  if (!ReadCount(*this, IDC_COUNT, count)) return;
  // Reached only with a valid count; a refused value stays in the local variable and GetCount
  // still returns the previous one.
  m_nCount = count;
  EndDialog(ui::IDOK);
}

void CDlgGetNbTimes::OnCancel() {
  g_countPosition.Remember(*this);
  EndDialog(ui::IDCANCEL);
}

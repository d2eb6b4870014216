/*
 * Shifts a run of times in the caller's array by a typed offset, forward or back. SetTimes and the
 * public index fields are filled before the dialog opens; OnInitDialog shows the fields and OnOK
 * reads everything back from the controls. OnOK validates in stages, and a failed stage shows a
 * balloon and returns with the dialog open. The array is written in one last loop, reached after
 * the checks have passed, so a refusal never leaves it partly shifted.
 */
#include "dialogs/dlg_offset_chronos.h"

#include "controls/balloon_help.h"
#include "controls/run_position.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "ui/dialog_templates.h"

namespace {

// Chosen at the first opening of the run, kept for the later ones.
CRunPosition g_offsetPosition;

ui::DialogTemplate OffsetTemplate() {
  using ui::ControlKind;
  using T = CDlgOffsetChronos;
  ui::DialogTemplate t;
  t.id = T::IDD;
  t.caption = "Décalage de temps";
  t.size = {186, 104};
  t.controls = {
      {ControlKind::Static, -1, "Index\npremier temps", 0, 0, 0, 1, 1, {7, 7, 60, 23}},
      {ControlKind::Edit, T::IDC_FIRST_INDEX, "", ui::CS_NUMBER, 0, 1, 1, 1, {64, 9, 100, 21}},
      {ControlKind::Static, -1, "Index\ndernier temps", 0, 1, 0, 1, 1, {7, 27, 60, 43}},
      {ControlKind::Edit, T::IDC_LAST_INDEX, "", ui::CS_NUMBER, 1, 1, 1, 1, {64, 29, 100, 41}},
      {ControlKind::RadioButton, T::IDC_ADD, "Ajouter", ui::CS_GROUP, 2, 0, 1, 1,
       {7, 50, 60, 60}},
      {ControlKind::RadioButton, T::IDC_REMOVE, "Enlever", 0, 2, 1, 1, 1, {64, 50, 110, 60}},
      {ControlKind::Static, -1, "Décalage :", 0, 3, 0, 1, 1, {7, 68, 60, 76}},
      {ControlKind::Edit, T::IDC_OFFSET, "", 0, 3, 1, 1, 1, {64, 66, 130, 78}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 0, 2, 1, 1, {129, 7, 179, 21}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 1, 2, 1, 1, {129, 25, 179, 39}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(OffsetTemplate);

}  // namespace

CDlgOffsetChronos::CDlgOffsetChronos() : ui::Dialog(OffsetTemplate()) {}

void CDlgOffsetChronos::ForgetPosition() { g_offsetPosition.Forget(); }

bool CDlgOffsetChronos::OnInitDialog() {
  g_offsetPosition.Place(*this);
  SetItemInt(IDC_FIRST_INDEX, m_nFirstIndex);
  SetItemInt(IDC_LAST_INDEX, m_nLastIndex);
  SetItemText(IDC_OFFSET, m_strOffset);
  // With the first time given, only the last is left to choose.
  const int32_t asked = m_nFirstIndex != 0 ? IDC_LAST_INDEX : IDC_FIRST_INDEX;
  EnableItem(asked, true);
  SetFocusItem(asked);
  SetEditSel(asked, 0, -1);
  // Adding is the choice at each opening; the direction used last time is not kept.
  CheckRadioButton(IDC_ADD, IDC_REMOVE, IDC_ADD);
  return false;
}

void CDlgOffsetChronos::Refuse(int stringId, const char* text, int32_t controlId) {
  ShowControlBalloonText(*this, LoadResString(stringId, text), controlId);
  EnableItem(controlId, true);
  SetFocusItem(controlId);
  // IDC_ADD is a radio button and has no text to select.
  if (controlId != IDC_ADD) SetEditSel(controlId, 0, -1);
}

bool CDlgOffsetChronos::ReadIndex(int32_t controlId, int32_t& value) {
  bool ok = false;
  const int32_t read = GetItemInt(controlId, &ok);
  if (!ok) {
    ShowControlBalloonText(
        *this, g_bLangFR ? "Entrez un nombre entier." : "Please enter an integer.", controlId);
    EnableItem(controlId, true);
    SetFocusItem(controlId);
    SetEditSel(controlId, 0, -1);
    return false;
  }
  // Written only on success, so a refused edit leaves the caller's variable alone.
  value = read;
  return true;
}

void CDlgOffsetChronos::OnOK() {
  int32_t first = 0;
  int32_t last = 0;
  // The second edit is not read when the first is refused, so one balloon shows at a time.
  if (!ReadIndex(IDC_FIRST_INDEX, first) || !ReadIndex(IDC_LAST_INDEX, last)) return;
  m_nFirstIndex = first;
  m_nLastIndex = last;
  m_strOffset = GetItemText(IDC_OFFSET);
  const bool add = GetCheck(IDC_ADD) != 0;
  if (first <= 0) {
    Refuse(32300, "Index invalide...", IDC_FIRST_INDEX);
    return;
  }
  // Order numbers count from 1, so with 5 times 2 to 5 is accepted, while 2 to 6 and 3 to 2 are
  // refused. first needs no upper check of its own: it cannot exceed last, which is at most
  // m_nCount.
  if (last > m_nCount || last < first || m_pTimes == nullptr) {
    Refuse(32300, "Index invalide...", IDC_LAST_INDEX);
    return;
  }
  CChrono offset;
  if (!offset.ParseAuto(m_strOffset)) {
    Refuse(32904, "Temps invalide !", IDC_OFFSET);
    return;
  }
  if (!add) {
    // Every time must stay above zero, checked before any is shifted. The tie rank a time
    // may carry is no part of its length.
    for (int32_t i = first; i <= last; ++i) {
      const CChrono& time = m_pTimes[i - 1];
      // Equality is refused too: taking 90 seconds from a time of 90 seconds would leave zero.
      // Unset times are passed over, as in the shifting loop.
      if (time.IsSet() && time.GetSignedMilliseconds() <= offset.GetSignedMilliseconds()) {
        Refuse(32301, "Erreur !\nUn temps deviendrait négatif...", IDC_ADD);
        return;
      }
    }
  }
  for (int32_t i = first; i <= last; ++i) {
    CChrono& time = m_pTimes[i - 1];
    // A time not taken yet has nothing to shift.
    if (!time.IsSet()) continue;
    time = add ? time + offset : time - offset;
  }
  EndDialog(ui::IDOK);
}

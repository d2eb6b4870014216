/*
 * Runs two small modal prompts, one for a line of text and one for a bib number, and hands back
 * what was confirmed. Both take their starting value before they open and fill their edit from it
 * in OnInitDialog. The text prompt accepts what is typed and trims it when it is read, while the
 * bib prompt checks the field in OnOK and stays open until it holds a valid number. Each keeps its
 * window position in a variable of its own that outlives the dialog object.
 */
#include "dialogs/dlg_get_label.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "controls/balloon_help.h"
#include "controls/run_position.h"
#include "dialogs/dlg_team.h"
#include "services/globals.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"

namespace {

// The prompt opens at one point for the whole run, chosen at its first opening.
CRunPosition g_labelPosition;
// Where the bib dialog was last left in this run.
CRunPosition g_bibPosition;

ui::DialogTemplate GetLabelTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgGetLabel::IDD;
  t.caption = "<Get Label>";
  t.size = {240, 62};
  t.controls = {
      {ControlKind::Static, CDlgGetLabel::IDC_LABEL, "", 0, 0, 0, 3, 1, {7, 7, 233, 15}},
      {ControlKind::Edit, CDlgGetLabel::IDC_VALUE, "", ui::CS_PASSWORD | ui::CS_EXPAND, 1, 0, 3, 1,
       {7, 18, 233, 30}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 2, 1, 1, 1, {128, 40, 178, 54}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 2, 2, 1, 1, {183, 40, 233, 54}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(GetLabelTemplate);

ui::DialogTemplate GetBibTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgGetBibNumber::IDD;
  t.caption = "Dossard de contrôle";
  t.size = {250, 100};
  t.controls = {
      {ControlKind::Static, -1,
       "Saisissez ici le numéro de dossard associé au temps sélectionné.\nCe dossard et ce temps "
       "serviront de point de contrôle pour la saisie des arrivées.",
       0, 0, 0, 3, 1, {7, 7, 243, 35}},
      {ControlKind::Static, -1, "Numéro de dossard :", 0, 1, 0, 1, 1, {7, 44, 90, 52}},
      {ControlKind::Edit, CDlgGetBibNumber::IDC_BIB, "", 0, 1, 1, 1, 1, {95, 42, 150, 54}},
      {ControlKind::Static, -1, "Mettez 0 pour supprimer le dossard de contrôle.", 0, 2, 0, 3, 1,
       {7, 60, 243, 68}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 3, 1, 1, 1, {138, 78, 188, 92}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 3, 2, 1, 1, {193, 78, 243, 92}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(GetBibTemplate);

}  // namespace

// ---------------------------------------------------------------------------------------------
// CDlgGetLabel

CDlgGetLabel::CDlgGetLabel() : ui::Dialog(GetLabelTemplate()) {}

void CDlgGetLabel::ForgetPosition() { g_labelPosition.Forget(); }

std::string CDlgGetLabel::GetValue() {
  m_strValue = std::string(TrimWhiteSpace(m_strValue));
  return m_strValue;
}

bool CDlgGetLabel::OnInitDialog() {
  m_strValue = WithCrLf(m_strValue);
  SetItemText(IDC_VALUE, m_strValue);
  if (!m_strTitle.empty()) SetWindowText(m_strTitle);
  SetItemText(IDC_LABEL, "");
  // Every prompt of the run opens at the point of the first; closing one records nothing.
  g_labelPosition.Place(*this, true);
  // The template creates the edit masked, so clear text is the case that needs a call. The base
  // class is named because this class's own SetPasswordMode, which takes no argument, hides the
  // one with two.
  if (!m_bPasswordMode) ui::Dialog::SetPasswordMode(IDC_VALUE, false);
  return true;
}

void CDlgGetLabel::OnOK() {
  // Stored as typed; GetValue does the trimming. After a cancel the member still holds the
  // starting text.
  m_strValue = GetItemText(IDC_VALUE);
  EndDialog(ui::IDOK);
}

// ---------------------------------------------------------------------------------------------
// CDlgGetBibNumber

CDlgGetBibNumber::CDlgGetBibNumber() : ui::Dialog(GetBibTemplate()) {}

void CDlgGetBibNumber::ForgetPosition() { g_bibPosition.Forget(); }

bool CDlgGetBibNumber::OnInitDialog() {
  g_bibPosition.Place(*this);
  SetItemInt(IDC_BIB, m_nBib);
  SetFocusItem(IDC_BIB);
  // The whole number is selected, so typing replaces it.
  SetEditSel(IDC_BIB, 0, -1);
  return false;
}

void CDlgGetBibNumber::OnOK() {
  // The 0 is written into the field itself, so the parsing below needs no case for an empty field.
  if (TrimWhiteSpace(GetItemText(IDC_BIB)).empty()) SetItemText(IDC_BIB, "0");
  // Done before the check, so the position is recorded even when the number is refused.
  g_bibPosition.Remember(*this);
  const std::string text(TrimWhiteSpace(GetItemText(IDC_BIB)));
  // A whole number from 0 to 65535 only: a bib cut to 16 bits would name another runner.
  int64_t value = 0;
  const char* const last = text.data() + text.size();
  // from_chars takes a minus sign but no plus sign and stops at the first character that does not
  // fit: "12a" stops at the "a" and "+5" fails at once, so neither is whole.
  const auto [stop, error] = std::from_chars(text.data(), last, value);
  // Twenty nines overflow 64 bits, yet all the digits are consumed. Such a text counts as whole
  // and gets the message about the range, not the one about integers.
  const bool tooBig = error == std::errc::result_out_of_range;
  const bool whole = !text.empty() && stop == last && (error == std::errc() || tooBig);
  // On overflow from_chars leaves value at 0, which would pass the range test, hence the separate
  // tooBig. "-5" and "70000" are parsed normally and refused by the two comparisons.
  if (!whole || tooBig || value < 0 || value > kMaxBib) {
    ShowControlBalloonText(*this,
                           !whole ? (g_bLangFR ? "Entrez un nombre entier." : "Please enter an integer.")
                                  : (g_bLangFR ? "Le dossard doit être compris entre 0 et 65535."
                                               : "The bib must be between 0 and 65535."),
                           IDC_BIB);
    EnableItem(IDC_BIB, true);
    SetFocusItem(IDC_BIB);
    SetEditSel(IDC_BIB, 0, -1);
    // The dialog stays open and m_nBib keeps its former value.
    return;
  }
  m_nBib = static_cast<int32_t>(value);
  EndDialog(ui::IDOK);
}

void CDlgGetBibNumber::OnCancel() {
  // Cancelling records the position as well, but leaves m_nBib as the caller set it.
  g_bibPosition.Remember(*this);
  EndDialog(ui::IDCANCEL);
}

// ---------------------------------------------------------------------------------------------
// The text prompt as the program's commands open it

std::optional<std::string> CObjectDialogs::AskText(const std::string& title, const std::string& value,
                                                   bool password) {
  CDlgGetLabel dlg;
  dlg.SetTitle(title);
  dlg.SetValue(value);
  if (password) dlg.SetPasswordMode();
  // No value means the prompt was not confirmed; an empty string means it was confirmed with
  // nothing but white space, so callers can tell the two apart.
  if (dlg.DoModal() != ui::IDOK) return std::nullopt;
  return dlg.GetValue();
}

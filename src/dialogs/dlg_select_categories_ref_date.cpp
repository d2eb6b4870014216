/*
 * Asks whether the categories are to be taken as of today or as of the competition's date, and
 * returns the date picked. Opening the dialog writes both dates into the radio buttons' texts; OK
 * stores the chosen one in m_strResult, which the free function at the end reads after ui::IDOK.
 */
#include "dialogs/dlg_select_categories_ref_date.h"

#include "services/res_strings.h"
#include "services/text_encoding.h"
#include "ui/dialog_templates.h"

namespace {

using DlgSelectCategoriesRefDate = CDlgSelectCategoriesRefDate;

ui::DialogTemplate RefDateTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgSelectCategoriesRefDate::IDD;
  t.caption = "Date de référence des catégories";
  t.size = {230, 96};
  t.controls = {
      {ControlKind::Static, -1, "Cette commande va réinitialiser vos catégories avec celles en vigueur",
       0, 0, 0, 2, 1, {7, 7, 223, 25}},
      {ControlKind::RadioButton, DlgSelectCategoriesRefDate::IDC_TODAY, "aujourd'hui (%s)", ui::CS_GROUP, 1, 0, 2, 1,
       {20, 30, 223, 40}},
      {ControlKind::RadioButton, DlgSelectCategoriesRefDate::IDC_COMPETITION_DATE, "à la date de la compétition (%s)", 0,
       2, 0, 2, 1, {20, 46, 223, 56}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 3, 0, 1, 1, {112, 75, 164, 89}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 3, 1, 1, 1, {171, 75, 223, 89}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(RefDateTemplate);

// The template's text with its "%s" replaced by the date written long.
std::string WithDate(const std::string& text, const std::string& date) {
  std::string out = text;
  const size_t at = out.find("%s");
  // Just the first "%s" is replaced, and a text without one comes back unchanged.
  if (at != std::string::npos) out.replace(at, 2, FormatDateLong(date));
  return out;
}

}  // namespace

CDlgSelectCategoriesRefDate::CDlgSelectCategoriesRefDate() : ui::Dialog(RefDateTemplate()) {}

bool CDlgSelectCategoriesRefDate::OnInitDialog() {
  // The wording is read from the template's controls, where the "%s" to replace stands, so it is
  // written in one place.
  const std::vector<ui::ControlDesc>& controls = GetTemplate().controls;
  for (const ui::ControlDesc& c : controls) {
    if (c.id == IDC_TODAY) SetItemText(IDC_TODAY, WithDate(c.text, GetCurrentDateText()));
    if (c.id == IDC_COMPETITION_DATE)
      SetItemText(IDC_COMPETITION_DATE, WithDate(c.text, m_strCompetitionDate));
  }
  // The competition's date is the one proposed.
  CheckButton(IDC_TODAY, 0);
  CheckButton(IDC_COMPETITION_DATE, 1);
  return true;
}

void CDlgSelectCategoriesRefDate::OnOK() {
  // Today's date is asked for again rather than kept from the opening, so it is that of the moment
  // OK is pressed. When "today" is not checked, the competition's date is taken exactly as the
  // caller gave it.
  m_strResult = GetCheck(IDC_TODAY) ? GetCurrentDateText() : m_strCompetitionDate;
  EndDialog(ui::IDOK);
}

std::optional<std::string> ChooseCategoriesRefDate(const std::string& competitionDate) {
  CDlgSelectCategoriesRefDate dlg;
  dlg.m_strCompetitionDate = competitionDate;
  // No value means the dialog was not confirmed, which differs from an empty string: that is what
  // OK gives when the competition's date is chosen and empty.
  if (dlg.DoModal() != ui::IDOK) return std::nullopt;
  return dlg.m_strResult;
}

/*
 * Asks for the beginning of a licensee's name and keeps it in `m_strFilter`: the edit opens on the
 * filter given before, and OK replaces that filter only once the new text passes the length check.
 */
#include "federation/dlg_ffa_filter.h"

#include "controls/app_message_box.h"
#include "services/res_strings.h"
#include "ui/dialog_templates.h"

namespace {

using D = CDlgFfaFilter;

// Compared with `std::string::size()`, so it counts bytes: "A" is refused and "AB" passes.
constexpr size_t kFilterMin = 2;

ui::DialogTemplate FfaFilterTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = "Filtre de recherche licencié";
  t.size = {250, 110};
  t.controls = {
      {ControlKind::Static, -1,
       "Le fichier national des licenciés est trop volumineux pour être chargé totalement.\n"
       "Saisissez les 2 premiers caractères (ou plus) du nom du licencié pour filtrer la "
       "recherche.\nAttention ! Celle-ci peut être longue....",
       0, 0, 0, 3, 1, {7, 7, 243, 55}},
      {ControlKind::Static, -1, "Début du nom :", 0, 1, 0, 1, 1, {7, 65, 70, 73}},
      {ControlKind::Edit, D::IDC_FILTER, "", 0, 1, 1, 2, 1, {72, 63, 243, 75}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 2, 1, 1, 1, {131, 89, 185, 103}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 2, 2, 1, 1, {189, 89, 243, 103}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(FfaFilterTemplate);

}  // namespace

CDlgFfaFilter::CDlgFfaFilter() : ui::Dialog(FfaFilterTemplate()) {}

bool CDlgFfaFilter::OnInitDialog() {
  SetItemText(IDC_FILTER, m_strFilter);
  SetFocusItem(IDC_FILTER);
  // The old filter is selected whole, so the first key typed replaces it.
  SetEditSel(IDC_FILTER, 0, -1);
  return false;
}

void CDlgFfaFilter::OnOK() {
  const std::string text = GetItemText(IDC_FILTER);
  if (text.size() < kFilterMin) {
    AppMessageBox(LoadResString(32871, "2 caractères au minimum sont requis !"),
                  ui::MB_OK | ui::MB_ICONWARNING);
    SetFocusItem(IDC_FILTER);
    return;
  }
  // Stored only after the check, so a refused or cancelled entry leaves the caller's filter as it
  // was.
  m_strFilter = text;
  EndDialog(ui::IDOK);
}

// The runner dialog's rules while fields are typed: the category the birth year gives and its
// warning, the first name's capitals, the licence without number, the licence type.

#include <cstdint>
#include <string>

#include "dialogs/dlg_runner.h"
#include "document/rimbo_doc.h"
#include "model/reference_lists.h"
#include "services/globals.h"
#include "services/text_utils.h"

bool CDlgRunner::ComputeCategoryFromBirthDate(int32_t& index) const {
  index = -1;
  if (m_pDoc == nullptr) return false;
  return CategoryFromBirthDate(m_pDoc->GetCategories(), m_entry.race, GetItemText(IDC_BIRTH_DATE),
                               GetCurSel(IDC_SEX), index);
}

void CDlgRunner::ApplyBirthDateRule() {
  int32_t index = -1;
  if (!ComputeCategoryFromBirthDate(index)) return;
  if (index >= 0) {
    SetCurSel(IDC_CATEGORY, index);
    m_entry.category = index;
  }
  ShowItem(IDC_CATEGORY_ICON, index < 0);
  ShowItem(IDC_CATEGORY_WARNING, index < 0);
}

void CDlgRunner::OnBirthDateChanged() { ApplyBirthDateRule(); }

void CDlgRunner::ShowFilledIdentity() {
  CRunnerEntry& e = m_entry;
  SetCurSel(IDC_SEX, e.sex);
  // The bib is read at OK only: what is typed there stays.
  const std::string bibText = GetItemText(IDC_BIB);
  DataToControls();
  SetItemText(IDC_BIB, bibText);
  OnSexChanged();
  if (!e.birthDate.empty()) {
    ApplyBirthDateRule();
  } else {
    // No birth date: Senior in the built-in tables.
    SetCurSel(IDC_CATEGORY, 7);
    e.category = 7;
  }
  UpdateCategoryWarning();
}

void CDlgRunner::UpdateCategoryWarning() {
  int32_t index = -1;
  const bool show = ComputeCategoryFromBirthDate(index) && GetCurSel(IDC_CATEGORY) != index;
  ShowItem(IDC_CATEGORY_ICON, show);
  ShowItem(IDC_CATEGORY_WARNING, show);
}

void CDlgRunner::OnLicenseTypeChanged() {
  const int32_t type = GetCurSel(IDC_LICENSE_TYPE);
  const auto& types = GetLicenseTypes();
  m_entry.licenseType = type >= 0 && static_cast<size_t>(type) < types.size()
                            ? types[static_cast<size_t>(type)]->m_strCode
                            : std::string();
}

void CDlgRunner::OnFirstNameChanged() {
  // Two runners' names are typed as they are.
  if (g_bUseTwoNames) return;
  const std::string typed = GetItemText(IDC_FIRST_NAME).substr(0, 49);
  const std::string text = CapitalizeFirstName(typed);
  if (text == typed) return;
  const platform::Point sel = GetEditSel(IDC_FIRST_NAME);
  SetItemText(IDC_FIRST_NAME, text);
  SetEditSel(IDC_FIRST_NAME, sel.x, sel.y);
}

void CDlgRunner::OnLicenseWithoutNumber() {
  if (GetCheck(IDC_LICENSE_WITHOUT_NUMBER) == 0) return;
  SetItemText(IDC_LICENSE, "");
  CheckButton(IDC_LICENSE_WITHOUT_NUMBER, 1);
}

void CDlgRunner::OnLicenseNumberChanged() {
  if (!GetItemText(IDC_LICENSE).substr(0, 48).empty()) CheckButton(IDC_LICENSE_WITHOUT_NUMBER, 0);
}

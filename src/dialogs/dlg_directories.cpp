#include "dialogs/dlg_directories.h"

#include <optional>
#include <string>

#include "controls/app_message_box.h"
#include "controls/folder_chooser.h"
#include "operations/shared_folders.h"
#include "services/globals.h"
#include "ui/dialog_templates.h"

namespace {

using D = CDlgDirectories;

ui::DialogTemplate DirectoriesTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = "Répertoires d'import / export";
  t.size = {300, 150};
  // Shown from the top: the copy of the competition file, the times, the exit lanes.
  const struct {
    const char* label;
    int32_t edit;
    int32_t browse;
  } rows[] = {{"Répertoire\nCOPIE disque externe :", D::IDC_EXP_DISK, D::IDC_BROWSE_EXP_DISK},
              {"Répertoire\nEXPORT des temps :", D::IDC_EXP_TIMES, D::IDC_BROWSE_EXP_TIMES},
              {"Répertoire\nIMPORT des temps :", D::IDC_IMP_TIMES, D::IDC_BROWSE_IMP_TIMES},
              {"Répertoire\nEXPORT des couloirs :", D::IDC_EXP_COUL, D::IDC_BROWSE_EXP_COUL},
              {"Répertoire\nIMPORT des couloirs :", D::IDC_IMP_COUL, D::IDC_BROWSE_IMP_COUL}};
  int32_t row = 0;
  for (const auto& r : rows) {
    const int32_t top = 7 + row * 24;
    t.controls.push_back({ControlKind::Static, -1, r.label, 0, row, 0, 1, 1, {7, top, 95, top + 18}});
    t.controls.push_back(
        {ControlKind::Edit, r.edit, "", 0, row, 1, 2, 1, {100, top + 2, 274, top + 16}});
    t.controls.push_back(
        {ControlKind::PushButton, r.browse, "...", 0, row, 3, 1, 1, {277, top + 2, 293, top + 16}});
    ++row;
  }
  t.controls.push_back(
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, row, 1, 1, 1, {182, 129, 234, 143}});
  t.controls.push_back(
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, row, 2, 1, 1, {241, 129, 293, 143}});
  return t;
}
RIMBO_DIALOG_TEMPLATE(DirectoriesTemplate);

}  // namespace

CDlgDirectories::CDlgDirectories() : ui::Dialog(DirectoriesTemplate()) {
  for (size_t i = 0; i < kBrowseButtons.size(); ++i)
    OnClicked(kBrowseButtons[i], [this, i] { OnBrowse(i); });
}

bool CDlgDirectories::OnInitDialog() {
  for (size_t i = 0; i < kEdits.size(); ++i) SetItemText(kEdits[i], m_folders[i]);
  return true;
}

void CDlgDirectories::OnOK() {
  for (size_t i = 0; i < kEdits.size(); ++i) m_folders[i] = GetItemText(kEdits[i]);
  EndDialog(ui::IDOK);
}

// The folder chooser opens at the edit's folder; what was typed in the other edits stays.
void CDlgDirectories::OnBrowse(size_t index) {
  for (size_t i = 0; i < kEdits.size(); ++i) m_folders[i] = GetItemText(kEdits[i]);
  if (const std::optional<std::string> folder = ChooseFolder(m_folders[index]))
    m_folders[index] = *folder;
  for (size_t i = 0; i < kEdits.size(); ++i) SetItemText(kEdits[i], m_folders[i]);
}

void EditSharedDirectories() {
  CDlgDirectories dlg;
  dlg.m_folders = ReadSharedFolders();
  if (dlg.DoModal() != ui::IDOK) return;
  if (!WriteSharedFolders(dlg.m_folders))
    AppMessageBox(g_bLangFR ? "Les répertoires d'import / export n'ont pas pu être enregistrés."
                            : "The import / export folders could not be saved.",
                  ui::MB_ICONEXCLAMATION);
}

#include "dialogs/dlg_directories.h"

#include "controls/app_message_box.h"
#include "operations/shared_folders.h"
#include "services/globals.h"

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
  } rows[] = {{"Répertoire\nCOPIE disque externe :", D::IDC_EXP_DISK},
              {"Répertoire\nEXPORT des temps :", D::IDC_EXP_TIMES},
              {"Répertoire\nIMPORT des temps :", D::IDC_IMP_TIMES},
              {"Répertoire\nEXPORT des couloirs :", D::IDC_EXP_COUL},
              {"Répertoire\nIMPORT des couloirs :", D::IDC_IMP_COUL}};
  int32_t row = 0;
  for (const auto& r : rows) {
    const int32_t top = 7 + row * 24;
    t.controls.push_back({ControlKind::Static, -1, r.label, 0, row, 0, 1, 1, {7, top, 95, top + 18}});
    t.controls.push_back(
        {ControlKind::Edit, r.edit, "", 0, row, 1, 2, 1, {100, top + 2, 293, top + 16}});
    ++row;
  }
  t.controls.push_back(
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, row, 1, 1, 1, {182, 129, 234, 143}});
  t.controls.push_back(
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, row, 2, 1, 1, {241, 129, 293, 143}});
  return t;
}

}  // namespace

CDlgDirectories::CDlgDirectories() : ui::Dialog(DirectoriesTemplate()) {}

bool CDlgDirectories::OnInitDialog() {
  for (size_t i = 0; i < kEdits.size(); ++i) SetItemText(kEdits[i], m_folders[i]);
  return true;
}

void CDlgDirectories::OnOK() {
  for (size_t i = 0; i < kEdits.size(); ++i) m_folders[i] = GetItemText(kEdits[i]);
  EndDialog(ui::IDOK);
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

/*
 * Builds the about box from a template made in code and fills its texts when it opens. The three
 * text lines are empty in the template because the program line depends on g_bLangFR, which
 * OnInitDialog reads at each opening. OnOK ends in the base class, which does the closing.
 */
#include "designer/about_dlg.h"

#include "designer/lumadrex_texts.h"
#include "services/globals.h"
#include "services/paths.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"
#include "ui/ui_types.h"

namespace {

constexpr const char* kVersionLine = "Version 4.60 - WIP 21 nov 2o26";
constexpr const char* kMakerLine = "Lumadrex - Rimbo race timing, 2003-2026";

ui::DialogTemplate AboutTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CAboutDlg::IDD;
  t.caption = "About Lumadrex";
  t.size = {250, 70};
  t.controls = {
      {ControlKind::Static, CAboutDlg::IDC_PROGRAM, "", 0, 0, 0, 2, 1, {10, 10, 240, 20}},
      {ControlKind::Static, CAboutDlg::IDC_VERSION, "", 0, 1, 0, 2, 1, {10, 22, 240, 32}},
      {ControlKind::Static, CAboutDlg::IDC_MAKER, "", 0, 2, 0, 2, 1, {10, 34, 240, 44}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 3, 1, 1, 1, {190, 50, 240, 64}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(AboutTemplate);

}  // namespace

CAboutDlg::CAboutDlg() : ui::Dialog(AboutTemplate()) {}

bool CAboutDlg::OnInitDialog() {
  SetItemText(IDC_PROGRAM, g_bLangFR ? "Lumadrex - Création de modèles de fiches coureur"
                                     : "Lumadrex - Creation of Diploma Templates");
  SetItemText(IDC_VERSION, kVersionLine);
  SetItemText(IDC_MAKER, kMakerLine);
  return true;
}

void CAboutDlg::OnOK() {
  // The message box comes before the base OnOK, while this dialog can still serve as its parent.
  if (IsClickCtrlDown())
    static_cast<void>(ui::MessageBox(GetProgramFolder(), "Lumadrex", ui::MB_OK, this));
  ui::Dialog::OnOK();
}

/*
 * Describes the about box as a dialog template and completes it when it opens: the icon is loaded
 * from a bitmap resource at that point, since the template holds an empty picture.
 */
#include "timer/about_dlg.h"

#include "services/masked_bitmap.h"
#include "timer/timer_services.h"
#include "timer/winkestrum_app.h"
#include "ui/dialog_templates.h"

namespace vantorix {

namespace {

ui::DialogTemplate AboutTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CAboutDlg::IDD;
  t.caption = LangText("A propos de Vantorix", "About Vantorix");
  t.size = {200, 60};
  t.controls = {
      {ControlKind::Picture, CAboutDlg::IDC_ICON, "", 0, 0, 0, 1, 2, {10, 10, 30, 30}},
      {ControlKind::Static, -1, kProgramName, 0, 0, 1, 2, 1, {40, 10, 190, 20}},
      {ControlKind::Static, CAboutDlg::IDC_VERSION, kVersionText, 0, 1, 1, 2, 1, {40, 22, 190, 32}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 2, 2, 1, 1, {140, 40, 190, 54}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(AboutTemplate);

}  // namespace

CAboutDlg::CAboutDlg() : ui::Dialog(AboutTemplate()) {}

bool CAboutDlg::OnInitDialog() {
  MaskedBitmap icon;
  // If the icon can't be loaded, the picture stays empty and the box opens all the same.
  if (MaskedBitmapLoadIconResource(icon, 128)) {
    // The current look is read first so that only its picture changes.
    ui::ControlLook look = GetControlLook(IDC_ICON);
    look.picture = icon.GetPicture();
    SetControlLook(IDC_ICON, look);
  }
  SetItemText(IDC_VERSION, kVersionText);
  return true;
}

}  // namespace vantorix

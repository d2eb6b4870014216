#include "dialogs/dlg_accueil.h"

#include "services/version.h"

namespace {

ui::DialogTemplate AccueilTemplate() {
  ui::DialogTemplate t;
  t.id = CDlgAccueil::IDD;
  t.caption = "Rimbo";
  t.size = {220, 90};
  t.controls = {
      {ui::ControlKind::Static, 1386, "Rimbo", ui::CS_CENTER, 0, 0, 1, 1, {10, 20, 210, 40}},
      {ui::ControlKind::Static,
       1399,
       RIMBO_VERSION_TEXT,
       ui::CS_CENTER,
       1,
       0,
       1,
       1,
       {10, 50, 210, 60}},
  };
  return t;
}

}  // namespace

CDlgAccueil::CDlgAccueil() : ui::Dialog(AccueilTemplate()) {}

bool CDlgAccueil::OnInitDialog() {
  CenterWindow();
  return true;
}

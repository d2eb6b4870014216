/*
 * Runs a modal window around one web view and decides what happens to each address it is about to
 * open. OnInitDialog restores the stored rectangle and loads the address, which therefore has to
 * be set before the dialog is run. OnBeforeNavigate then follows, cancels or diverts each
 * navigation according to ClassifyNavigation. OK and Cancel store the window's rectangle before
 * closing.
 */
#include "dialogs/dlg_web_browser.h"

#include <exception>

#include "controls/app_message_box.h"
#include "dialogs/update_links.h"
#include "services/file_operations.h"
#include "services/settings.h"
#include "ui/dialog_templates.h"

namespace {

using DlgWebBrowser = CDlgWebBrowser;

ui::DialogTemplate WebBrowserTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgWebBrowser::IDD;
  t.caption = "Web Browser";
  t.size = {300, 200};
  t.resizable = true;
  t.controls = {
      {ControlKind::WebView, DlgWebBrowser::IDC_BROWSER, "", ui::CS_EXPAND, 0, 0, 2, 1, {0, 0, 300, 200}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", ui::CS_HIDDEN, 1, 0, 1, 1, {0, 0, 50, 14}},
      {ControlKind::PushButton, ui::IDCANCEL, "Cancel", ui::CS_HIDDEN, 1, 1, 1, 1,
       {0, 0, 50, 14}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(WebBrowserTemplate);

}  // namespace

CDlgWebBrowser::CDlgWebBrowser() : ui::Dialog(WebBrowserTemplate()) {}

platform::Rect CDlgWebBrowser::LoadPosition() {
  return GetSettingRect("WebBrowser", "Position", kDefaultPosition);
}

void CDlgWebBrowser::SavePosition(const platform::Rect& rect) {
  // A height of 100 is dropped and 101 is kept; the rectangle stored earlier then stays in force.
  if (rect.Height() < 101) return;
  // A place not kept only costs the user a move at the next opening.
  static_cast<void>(WriteSettingRect("WebBrowser", "Position", rect));
}

bool CDlgWebBrowser::OnInitDialog() {
  MoveWindow(LoadPosition());
  if (!m_strAddress.empty()) {
    // A page that fails to load must not take the dialog down: the error is shown and the window
    // stays open.
    try {
      Navigate(IDC_BROWSER, m_strAddress);
    } catch (const std::exception&) {
      AppMessageBox("CDlgReportViewer::OpenURL crashed...", ui::MB_OK | ui::MB_ICONERROR);
    }
  }
  return true;
}

bool CDlgWebBrowser::OnBeforeNavigate(int32_t id, const std::string& address) {
  if (id != IDC_BROWSER) return true;
  const NavigationDecision decision = ClassifyNavigation(address);
  switch (decision.action) {
    case NavigationAction::Download:
      // The link is stored before the dialog ends, so that the caller finds it in GetChosenLink
      // after IDOK.
      m_strChosenLink = decision.target;
      EndDialog(ui::IDOK);
      return false;
    case NavigationAction::OpenOutside:
      static_cast<void>(ShellOpen(decision.target));
      return false;
    case NavigationAction::Follow:
      return true;
    case NavigationAction::Cancel:
      break;
  }
  // Reached by Cancel, and by an action without a case of its own: what is not expressly followed
  // is refused.
  return false;
}

void CDlgWebBrowser::OnOK() {
  SavePosition(GetWindowRect());
  EndDialog(ui::IDOK);
}

void CDlgWebBrowser::OnCancel() {
  SavePosition(GetWindowRect());
  EndDialog(ui::IDCANCEL);
}

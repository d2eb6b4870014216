/*
 * Carries out the application's menu commands and holds the helpers they use. CRimboApp::OnCommand
 * receives a command number and opens a dialog, hands a manual or web address to the desktop,
 * changes a setting or global switch, or passes the work to the current document. Document
 * commands do nothing while no document is open, yet still count as handled. The About and Debug
 * boxes are built from templates in code and filled in when they open. The corner where the About
 * box first appeared is kept in globals, so later openings reuse it.
 */
#include "app/app_commands.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "app/background_threads.h"
#include "app/program_dialogs.h"
#include "app/rimbo_app.h"
#include "controls/app_message_box.h"
#include "detections/chip_table.h"
#include "detections/doc_detection_commands.h"
#include "detections/dlg_broadcast_options.h"
#include "document/rimbo_doc.h"
#include "mainwindow/main_frame.h"
#include "operations/keypad_capture.h"
#include "operations/object_commands.h"
#include "platform/files.h"
#include "services/file_operations.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/masked_bitmap.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/version.h"
#include "timing/dlg_over_midnight.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"

namespace {

// The About box opens where it opened first, for the life of the process.
bool g_bAboutPlaced = false;
// Top-left corner in screen pixels, meaningful only once g_bAboutPlaced is true.
platform::Point g_ptAbout{};

constexpr int32_t kAboutBitmap = 256;
constexpr const char* kSecondManual = "Rimbo-Chronometrage.pdf";
constexpr const char* kWebSite = "https://www.taluvek.fr";

// The picture scaled to `height` pixels, its proportions kept (nearest pixel).
ui::Picture ScaleToHeight(const ui::Picture& source, int32_t height) {
  ui::Picture scaled;
  // Past this test the target height is at least 1, so the divisions by scaled.height below never
  // divide by zero.
  if (source.IsEmpty() || height <= 0) return scaled;
  scaled.height = height;
  // A 400 x 200 source at height 50 gives 400 * 50 / 200 = 100 pixels. A 1 x 300 source would give
  // 0, so the width is raised to 1.
  scaled.width = std::max<int32_t>(1, source.width * height / source.height);
  scaled.argb.resize(static_cast<size_t>(scaled.width) * scaled.height);
  for (int32_t y = 0; y < scaled.height; ++y) {
    for (int32_t x = 0; x < scaled.width; ++x) {
      // Going from 400 to 100 pixels wide, x = 99 reads source column 396: since x stays below
      // scaled.width, the column stays below source.width.
      scaled.argb[static_cast<size_t>(y) * scaled.width + x] =
          source.At(x * source.width / scaled.width, y * source.height / scaled.height);
    }
  }
  return scaled;
}

// The text controls start empty because OnInitDialog fills them in at each opening.
ui::DialogTemplate AboutTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CAboutDlg::IDD;
  t.caption = "A propos de...";
  t.size = {260, 120};
  t.controls = {
      {ControlKind::Picture, CAboutDlg::IDC_PICTURE, "", 0, 0, 0, 1, 3, {7, 7, 60, 60}},
      {ControlKind::Static, CAboutDlg::IDC_VERSION, "", 0, 0, 1, 1, 1, {70, 10, 250, 22}},
      {ControlKind::Static, CAboutDlg::IDC_LINE, "", 0, 1, 1, 1, 1, {70, 26, 250, 34}},
      {ControlKind::Static, CAboutDlg::IDC_LANGUAGE, "", 0, 2, 1, 1, 1, {70, 38, 250, 46}},
      {ControlKind::Static, CAboutDlg::IDC_IP, "", 0, 3, 1, 1, 1, {70, 50, 250, 58}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 4, 1, 1, 1, {200, 98, 250, 112}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(AboutTemplate);

ui::DialogTemplate DebugTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgDebug::IDD;
  t.caption = "Debug Options";
  t.size = {200, 60};
  t.controls = {
      {ControlKind::CheckBox,
       CDlgDebug::IDC_DEBUG,
       "Activate Debug mode (mainly extra logs)",
       0,
       0,
       0,
       2,
       1,
       {7, 7, 190, 17}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 1, 0, 1, 1, {90, 40, 140, 54}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 1, 1, 1, 1, {145, 40, 195, 54}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(DebugTemplate);

// Help asked for while the manual is not installed: the user learns where it is looked for.
void ShowNoManual(const std::string& where) {
  // The path goes in as an argument, never as part of the format, so a percent sign in a folder
  // name is harmless.
  LogMessage(LOG_WINDOW | LOG_ERROR, "No manual found: %s", "Aucun manuel trouvé : %s",
             where.c_str());
  AppMessageBox((g_bLangFR ? "Le manuel n'est pas installé :\n" : "The manual is not installed:\n") +
                    where,
                ui::MB_OK | ui::MB_ICONERROR);
}

void OpenIfExists(const std::string& path) {
  if (platform::FileExists(path))
    (void)ShellOpen(path);
  else
    ShowNoManual(path);
}

}  // namespace

bool HasLastImportResults() {
  const std::string log = GetLastImportLogFile();
  return !log.empty() && platform::FileExists(log);
}

void OnLastImportResults() {
  // Asked again: the file may have gone since the menu was drawn.
  if (HasLastImportResults()) static_cast<void>(ShellOpen(GetLastImportLogFile()));
}

void InstallKeyboardHook() {
  // At most one capture at a time: a second installation keeps the first.
  if (IsKeypadCaptureInstalled()) return;
  InstallKeypadCapture();
}

void RemoveKeyboardHook() { RemoveKeypadCapture(); }

bool IsKeyboardHookInstalled() { return IsKeypadCaptureInstalled(); }

// The host name is tried only when the interfaces give nothing, including when they cannot be
// listed. If that fails too, the result is an empty text, not an error.
std::string GetLocalIpAddresses() {
  std::string text;
  // The separator is added only before a second or later address, so the text never starts or ends
  // with "_". An address that cannot be converted is skipped.
  auto append = [&text](const in_addr& address) {
    char dotted[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &address, dotted, sizeof dotted)) return;
    if (!text.empty()) text += '_';
    text += dotted;
  };
  // The addresses of the network interfaces: the host name of a Linux computer usually
  // resolves to a loopback address, which no other workstation can reach.
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* it = list; it; it = it->ifa_next) {
      // An interface may have no address at all, so the pointer is tested before the family. Other
      // families must be skipped because the cast below holds for IPv4 only.
      if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
      if ((it->ifa_flags & IFF_LOOPBACK) || !(it->ifa_flags & IFF_UP)) continue;
      append(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr);
    }
    freeifaddrs(list);
  }
  if (!text.empty()) return text;
  char host[80] = {};
  // One byte is held back from a zeroed buffer, so a name cut to fit still ends with a zero.
  if (gethostname(host, sizeof host - 1) != 0) return {};
  addrinfo hints{};
  // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in in the loop valid.
  hints.ai_family = AF_INET;
  // Without a socket type, the lookup may return the same address once for each type, and it would
  // be listed several times.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &result) != 0) return {};
  for (addrinfo* it = result; it; it = it->ai_next)
    append(reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr);
  freeaddrinfo(result);
  return text;
}

std::vector<std::string> GetManualNames() {
  // The order is the priority, and the list must not be empty: the help command names its first
  // entry when no manual is found.
  return {"UsersGuide.pdf", "Rimbo.pdf",          "Rimbo32.pdf",
          "Rimbo32.hlp",    "Brunnock-Guide.pdf", "Vantorix-Guide.pdf"};
}

std::string FindManual(const std::string& folder) {
  for (const std::string& name : GetManualNames()) {
    const std::string path = folder + "/" + name;
    if (platform::FileExists(path)) return path;
  }
  return {};
}

CAboutDlg::CAboutDlg() : ui::Dialog(AboutTemplate()) {}

bool CAboutDlg::OnInitDialog() {
  SetItemText(IDC_VERSION, RIMBO_VERSION_TEXT);
  SetItemText(IDC_LINE, "");
  char language[256];
  std::snprintf(language, sizeof language, "%s - vs2oo8",
                LoadResString(127, "Version Française").c_str());
  SetItemText(IDC_LANGUAGE, language);
  std::string ip = GetLocalIpAddresses();
  // Dotted addresses contain no underscore, so only the separators change.
  for (char& c : ip)
    if (c == '_') c = ' ';
  SetItemText(IDC_IP, "IP: " + ip);
  // The program's picture, as high as its control, its proportions kept.
  MaskedBitmap picture;
  if (MaskedBitmapLoadResource(picture, kAboutBitmap)) {
    // The current look is read, changed and set back, so its other properties survive. If the
    // picture cannot be loaded, the control is left as it is.
    ui::ControlLook look = GetControlLook(IDC_PICTURE);
    look.picture = ScaleToHeight(picture.GetPicture(), GetControlRect(IDC_PICTURE).Height());
    SetControlLook(IDC_PICTURE, look);
  }
  const platform::Rect box = GetWindowRect();
  if (!g_bAboutPlaced) {
    const platform::Rect desktop = ui::GetScreenRect();
    const int32_t width = box.right - box.left, height = box.bottom - box.top;
    // On a desktop 1920 pixels wide starting at 0, a box 400 wide gets left = (1920 - 400) / 2 =
    // 760.
    g_ptAbout = {desktop.left + (desktop.right - desktop.left - width) / 2,
                 desktop.top + (desktop.bottom - desktop.top - height) / 2};
    g_bAboutPlaced = true;
  }
  // Only the corner is remembered; the size comes from the box just created.
  MoveWindow({g_ptAbout.x, g_ptAbout.y, g_ptAbout.x + box.right - box.left,
              g_ptAbout.y + box.bottom - box.top});
  return true;
}

CDlgDebug::CDlgDebug() : ui::Dialog(DebugTemplate()) {}

bool CDlgDebug::OnInitDialog() {
  CheckButton(IDC_DEBUG, m_bDebug ? 1 : 0);
  return true;
}

void CDlgDebug::OnOK() {
  // The member changes only here, so leaving with Cancel keeps the value the caller set.
  m_bDebug = GetCheck(IDC_DEBUG) != 0;
  EndDialog(ui::IDOK);
}

// True means the number was recognised, not that something was done; false leaves it to the
// caller.
bool CRimboApp::OnCommand(int32_t id) {
  switch (id) {
    case ID_APP_ABOUT: {
      CAboutDlg dlg;
      dlg.DoModal(g_pMainFrame);
      return true;
    }
    case ID_HELP_INDEX:
    case ID_HELP_FINDER:
    case ID_HELP:
    case ID_CONTEXT_HELP:
    case ID_DEFAULT_HELP: {
      const std::string manual = FindManual(GetProgramFolder());
      if (!manual.empty())
        (void)ShellOpen(manual);
      else
        ShowNoManual(GetProgramFolder() + "/" + GetManualNames().front());
      return true;
    }
    case ID_HELP_SECOND_MANUAL:
      OpenIfExists(GetProgramFolder() + "/" + kSecondManual);
      return true;
    case ID_WEB_SITE:
      (void)ShellOpen(GetSettingString("Settings", "WebSite", kWebSite));
      return true;
    case ID_CHECK_UPDATES:
      // AnswerUpdateCheck reads this reminder before showing a newer version, so it is emptied
      // before the check starts.
      if (!WriteSettingString("Updates", "NextRemainder", ""))
        ReportSettingNotSaved("Updates", "NextRemainder");
      // True makes the check report its failures and the absence of an update, which the start-up
      // check keeps to itself.
      CheckForUpdates(true);
      return true;
    case ID_FILE_PRINT_SETUP:
      // Landscape when the chosen orientation is landscape.
      if (!WriteSettingBool("Settings", "PrintLandscape", GetPrintOrientation() == 2))
        ReportSettingNotSaved("Settings", "PrintLandscape");
      return true;
    case ID_TOOLTIPS:
      g_bToolTipsOn = !g_bToolTipsOn;
      if (g_pMainFrame) g_pMainFrame->CheckCommand(ID_TOOLTIPS, g_bToolTipsOn);
      return true;
    case ID_NOTHING:
      return true;
    case ID_DEBUG_OPTIONS: {
      CDlgDebug dlg;
      dlg.m_bDebug = g_bDebugMode;
      // The dialog works on a copy, and the global mode follows only after OK.
      if (dlg.DoModal(g_pMainFrame) == ui::IDOK) g_bDebugMode = dlg.m_bDebug;
      return true;
    }
    case ID_DEFINE_SPLIT_TIMES:
      if (g_pCurrentDoc) static_cast<void>(RunSplitTimesSetUp(*g_pCurrentDoc));
      return true;
    case ID_CHECK_FIRST_NAMES:
      if (g_pCurrentDoc) g_pCurrentDoc->CheckFirstNames();
      return true;
    case ID_RESULT_MONITOR_OPTIONS:
      if (g_pCurrentDoc) static_cast<void>(RunResultMonitorOptionsCommand(*g_pCurrentDoc));
      return true;
    case ID_CHECK_START_TIMES:
      if (g_pCurrentDoc) g_pCurrentDoc->OnCheckStartTimes();
      return true;
    case ID_CLEAN_DETECTIONS:
      if (g_pCurrentDoc) g_pCurrentDoc->OnCleanDetections();
      return true;
    case ID_OBJ_NEW:
      if (g_pCurrentDoc) g_pCurrentDoc->OnObjNew();
      return true;
    case ID_OBJ_EDIT:
      // The condition is tested here as well as the document, so a command that arrives when
      // editing is not possible is ignored.
      if (g_pCurrentDoc && CanEditObject(*g_pCurrentDoc)) g_pCurrentDoc->OnObjEdit();
      return true;
    case ID_OBJ_DEL:
      if (g_pCurrentDoc && CanDeleteObjects(*g_pCurrentDoc)) g_pCurrentDoc->OnObjDel();
      return true;
    case ID_OVER_MIDNIGHT:
      if (g_pCurrentDoc) static_cast<void>(RunOverMidnightCommand(*g_pCurrentDoc, g_pMainFrame));
      return true;
    case ID_DETECTOR_TRANSLATION:
      // The substitution command comes first in the condition because it must run even without an
      // open document; the document is marked as modified only when it returns true.
      if (RunDetectorSubstitutionCommand(g_pMainFrame) && g_pCurrentDoc) {
        // Taken after the command has returned and held to the end of this block, so the lock
        // covers just the change of the flag.
        CDocLocker lock("DetectorTranslation");
        g_pCurrentDoc->SetModifiedFlag(true);
      }
      return true;
    case ID_FILE_NEW:
      OnFileNew();
      return true;
    default:
      return false;
  }
}

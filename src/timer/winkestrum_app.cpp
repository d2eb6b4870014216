#include "timer/winkestrum_app.h"

#include <string>
#include <system_error>

#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/joystick.h"
#include "platform/program_requests.h"
#include "timer/timer_services.h"
#include "timer/trace_log.h"
#include "timer/winkestrum_dlg.h"
#include "ui/backend.h"
#include "ui/services.h"
#include "ui/ui_types.h"

namespace vantorix {

CWinKestrumApp::CWinKestrumApp() : m_strJoystickDevice(platform::JoystickDevicePath(0)) {}

CWinKestrumApp::~CWinKestrumApp() = default;

void CWinKestrumApp::LoadSettings() {
  SetSettingsFile(GetSettingsFilePath());
  SetLogFile(GetLogFilePath());
  m_strRunDetectionFile = GetRunDetectionFilePath();

  CKestrumSettings& s = m_settings;
  s.m_strExportFile =
      ReadSettingString("Settings", "GKestrumExportFile", GetDefaultExportFilePath());
  s.m_nPort = ReadSettingInt("DirectConnection", "Port", 8283);
  s.m_strHost = ReadSettingString("DirectConnection", "Host", "localhost");
  s.m_nReconnectSeconds = ReadSettingInt("DirectConnection", "ReconnectSeconds", 10);
  s.m_bUseDozInputTime = ReadSettingBool("Settings", "BUseDozInputTime", true);
  s.m_bBeepTime = ReadSettingBool("Settings", "BBeepTime", true);
  s.m_bBeepExit = ReadSettingBool("Settings", "BBeepExit", true);
  s.m_strDetectorId = ReadSettingString("Settings", "DetectorId", "31");
  s.m_bForbidDuplicates = ReadSettingBool("Settings", "BForbidDuplicates", true);
  if (!m_rollover.Start())
    LogLine(0, "Impossible d'écrire le fichier de configuration " + GetSettingsFile());
}

bool CWinKestrumApp::IsFirstInstance() { return m_instanceLock.TryLock(); }

void CWinKestrumApp::ServeRequests() {
  m_requests = std::make_unique<platform::SingleInstance>(kProgramName);
  std::error_code error;
  if (!m_requests->TryLock(error)) {
    m_requests.reset();  // the main program's requests then find nobody: nothing breaks
    return;
  }
  m_requests->Serve([this](const std::string& request) {
    if (request != platform::kPopFrontRequest) return false;
    ui::PostToUiThread([this] {
      if (m_pMainWnd && m_pMainWnd->IsOpen()) static_cast<void>(ui::BringToFront(*m_pMainWnd));
    });
    return true;
  });
}

bool CWinKestrumApp::AcceptSecondCopy() {
  static_cast<void>(ui::MessageBox(
      LangText("Désolé...\nVantorix est déjà lancé et ne peut être actif plusieurs "
               "fois...",
               "Sorry...\nVantorix is already started and cannot be started twice..."),
      kProgramName, ui::MB_OK | ui::MB_ICONEXCLAMATION));
  return IsCtrlDown();
}

bool CWinKestrumApp::InitInstance() {
  LoadSettings();
  if (IsFirstInstance()) {
    // The only copy: none of its saves is under way, and a kill may have left the temporary
    // files of earlier ones beside the settings file and the export file.
    const int removed = platform::RemoveIniLeftovers(GetSettingsFile()) +
                        platform::RemoveLeftoverReplacements(m_settings.m_strExportFile);
    if (removed > 0)
      LogLine(0, std::to_string(removed) +
                     " fichier(s) temporaire(s) d'enregistrements interrompus supprimé(s)");
    ServeRequests();
  } else if (!AcceptSecondCopy()) {
    return false;
  }
  if (!WriteSettingString("Application", "SoftwareLocation", GetProgramFolder()))
    LogLine(0, "Impossible d'écrire le fichier de configuration " + GetSettingsFile());
  // A bib's Return key changes a few captions of the window. The toolkit's animations (the
  // record button fading back, the trace list's scroll bar fading out) would draw most of the
  // window again, frame after frame, for up to a second after each key, and the next bib's keys
  // would wait behind those frames.
  static_cast<void>(ui::GetBackend().DisableAnimations());
  CWinKestrumDlg dlg(*this);
  m_pMainWnd = &dlg;
  static_cast<void>(dlg.DoModal());
  m_pMainWnd = nullptr;
  return false;
}

int CWinKestrumApp::ExitInstance() {
  m_requests.reset();
  m_instanceLock.Unlock();
  return 0;
}

CWinKestrumApp& TheApp() {
  static CWinKestrumApp app;
  return app;
}

}  // namespace vantorix

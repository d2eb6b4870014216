#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/named_mutex.h"
#include "platform/single_instance.h"
#include "timer/midnight_rollover.h"

namespace vantorix {

class CWinKestrumDlg;

/// The name the timing program is known by: its computer-wide lock "Vantorix.mtx" (what the
/// main program looks for before starting it) and its request socket.
inline constexpr const char* kProgramName = "Vantorix";
inline constexpr const char* kInstanceLockName = "Vantorix.mtx";
/// The version as the window and the first trace show it.
inline constexpr const char* kVersionText = "Version 4.30 - 2 jul 2o26";

/// The settings read at start.
struct CKestrumSettings {
  std::string m_strExportFile;
  int32_t m_nPort = 8283;
  std::string m_strHost = "localhost";
  int32_t m_nReconnectSeconds = 10;
  bool m_bUseDozInputTime = true;
  bool m_bBeepTime = true;
  bool m_bBeepExit = true;
  std::string m_strDetectorId = "31";
  bool m_bForbidDuplicates = true;
};

/// The timing program: its folders, settings and single copy, then its main window, run until
/// the timekeeper leaves it.
class CWinKestrumApp {
 public:
  CWinKestrumApp();
  virtual ~CWinKestrumApp();
  CWinKestrumApp(const CWinKestrumApp&) = delete;
  CWinKestrumApp& operator=(const CWinKestrumApp&) = delete;

  /// Prepares everything, runs the main window until it closes; false: the program ends.
  bool InitInstance();
  /// Gives the single copy's lock and socket back; the program's exit code.
  int ExitInstance();

  /// The settings file made current, the log and run file named, the start settings read
  /// (`GDaysToAdd` written back) and the rollover dates set.
  void LoadSettings();
  /// True when this process took the lock "Vantorix.mtx": no other copy runs.
  virtual bool IsFirstInstance();
  /// Serves the requests of the main program ("popfront") on the program's socket.
  void ServeRequests();
  /// A second copy: tells the user, and goes on only when Ctrl is held. True to go on.
  bool AcceptSecondCopy();

  const CKestrumSettings& GetSettings() const { return m_settings; }
  /// The settings as the configuration changes them.
  CKestrumSettings& GetSettings() { return m_settings; }
  /// The joystick device the main window reads ("/dev/input/js0").
  const std::string& GetJoystickDevice() const { return m_strJoystickDevice; }
  void SetJoystickDevice(std::string path) { m_strJoystickDevice = std::move(path); }
  const std::string& GetRunDetectionFile() const { return m_strRunDetectionFile; }
  /// The rollover day count and the dates of the days after the day of first use.
  CMidnightRollover& GetRollover() { return m_rollover; }
  /// The main window while it runs; null otherwise.
  CWinKestrumDlg* GetMainWnd() const { return m_pMainWnd; }
  void SetMainWnd(CWinKestrumDlg* wnd) { m_pMainWnd = wnd; }

 private:
  CKestrumSettings m_settings;
  std::string m_strRunDetectionFile;
  CMidnightRollover m_rollover;
  CWinKestrumDlg* m_pMainWnd = nullptr;
  std::string m_strJoystickDevice;
  platform::ComputerLock m_instanceLock{kInstanceLockName};
  std::unique_ptr<platform::SingleInstance> m_requests;  // last: its thread goes first
};

/// The program's one application object.
CWinKestrumApp& TheApp();

}  // namespace vantorix

#pragma once

#include <string>
#include <vector>

#include "platform/geometry.h"
#include "ui/dialog.h"

/// Lets Ctrl and the numeric keypad record times in the main window, once per process.
void InstallKeyboardHook();
/// Removes the keypad hook at shut-down: it ends with the program.
void RemoveKeyboardHook();
bool IsKeyboardHookInstalled();
/// This computer's IPv4 addresses in dotted form, joined by "_"; empty when none is found.
std::string GetLocalIpAddresses();
/// The manuals looked for, in order, in the program folder by the help command.
std::vector<std::string> GetManualNames();
/// The first manual of GetManualNames that exists in `folder`; empty when none does.
std::string FindManual(const std::string& folder);

/// The last detection import's log is there to open: it was closed in this run and its file
/// still exists.
bool HasLastImportResults();
/// Opens the last detection import's log with the desktop's viewer.
void OnLastImportResults();

/// The About box.
class CAboutDlg : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 100;
  static constexpr int32_t IDC_VERSION = 1386;
  static constexpr int32_t IDC_LINE = 1077;
  static constexpr int32_t IDC_LANGUAGE = 1399;
  static constexpr int32_t IDC_IP = 1503;
  static constexpr int32_t IDC_PICTURE = 1416;
  CAboutDlg();

 protected:
  bool OnInitDialog() override;
};

/// The Debug Options dialog: one check box, the debug mode.
class CDlgDebug : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 193;
  static constexpr int32_t IDC_DEBUG = 1262;
  CDlgDebug();
  bool m_bDebug = false;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

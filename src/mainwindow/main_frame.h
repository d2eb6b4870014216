#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/command_table.h"
#include "ui/frame.h"

class CDlgServerInfo;

// Command ids of the main window's menus.
constexpr int32_t ID_FILE_NEW = 57600;
constexpr int32_t ID_FILE_OPEN = 57601;
constexpr int32_t ID_FILE_SAVE = 57603;
constexpr int32_t ID_FILE_SAVE_AS = 57604;
constexpr int32_t ID_FILE_MRU_FILE1 = 57616;  ///< the recent files follow, one id each
constexpr int32_t kRecentFileCount = 12;
constexpr int32_t ID_FILE_PRINT_SETUP = 57606;
constexpr int32_t ID_APP_ABOUT = 57664;
constexpr int32_t ID_APP_EXIT = 57665;
constexpr int32_t ID_HELP_INDEX = 57666;
constexpr int32_t ID_HELP_FINDER = 57668;
constexpr int32_t ID_HELP = 57669;
constexpr int32_t ID_CONTEXT_HELP = 57670;
constexpr int32_t ID_DEFAULT_HELP = 57671;
constexpr int32_t ID_WEB_SITE = 32301;
constexpr int32_t ID_CHECK_UPDATES = 32302;
constexpr int32_t ID_HELP_SECOND_MANUAL = 32355;
constexpr int32_t ID_TOOLTIPS = 32800;
constexpr int32_t ID_VIEW_LOG_WINDOW = 33920;  ///< Ctrl+L
constexpr int32_t ID_NOTHING = 32819;
constexpr int32_t ID_DEBUG_OPTIONS = 32847;
constexpr int32_t ID_CHECK_FIRST_NAMES = 32855;
constexpr int32_t ID_SERVER_INFO = 32308;         ///< Ctrl+Shift+K
constexpr int32_t ID_VIEW_CONNECTED_CLIENTS = 32500;  ///< Ctrl+K
constexpr int32_t ID_OVER_MIDNIGHT = 33932;
constexpr int32_t ID_DETECTOR_TRANSLATION = 33935;

// Timers of the main window.
constexpr uint32_t kProgramInfoTimer = 3008;  ///< every 25 s: the program-information line
constexpr uint32_t kRaceClocksTimer = 6337;   ///< every 30 s: the race-clocks line
constexpr uint32_t kTitleTimer = 1101;        ///< twice a second: the title's modified mark

/// What the main window asks of the application that owns it.
class IMainFrameHost {
 public:
  virtual ~IMainFrameHost() = default;
  /// A command that no row of the window's command table runs; true when handled.
  virtual bool OnCommand(int32_t id) = 0;
  /// The user closes the window (close box, Quitter, Alt+F4) and the window is not busy:
  /// false keeps it open.
  virtual bool CanCloseMainWindow() { return true; }
  /// Shows or hides the log window.
  virtual void ShowLogWindow(bool show) = 0;
  /// The main window goes: the log window, a top-level window of its own, goes with it.
  virtual void DestroyLogWindow() = 0;
};

/// The program's main window.
class CMainFrame : public ui::Frame {
 public:
  /// `host` (not owned, may be null) gets the commands the window does not handle.
  explicit CMainFrame(IMainFrameHost* host = nullptr);
  ~CMainFrame() override;

  /// Title from the document's name, a mark while it is modified: "name * - Rimbo",
  /// "Sans titre - Rimbo".
  void UpdateTitle();
  /// The title UpdateTitle gives for that path and modified state.
  static std::string MakeTitle(const std::string& path, bool modified);

  /// The rows of the window's own commands (the log window, the connected clients, the server
  /// window, Quitter); the program's table takes them where they belong. A window made alone
  /// starts with them.
  static CommandTable GetFrameCommands();
  /// The program's commands: the menu bar, the accelerators and the enabling come from them.
  void SetCommandTable(CommandTable table, std::vector<std::string> menuOrder);
  const CommandTable& GetCommandTable() const { return m_commands; }
  /// Builds the menu bar again (a dynamic text changed: the recent files).
  void RebuildMenuBar();
  /// Enables and ticks every item as its row says now.
  void UpdateCommandStates();
  /// The title of the object menu, the third top-level menu ("Coureur", "Course", "Club").
  bool SetObjectMenuTitle(const std::string& title);
  /// The busy test of the close path: true while the window may not close (the competition
  /// file is being read or written); the window then tells the user and stays.
  void SetBusyTest(std::function<bool()> busy) { m_busyTest = std::move(busy); }
  /// Hides the server information window when it shows, shows it otherwise.
  void ToggleServerInfo();
  /// Brings the log window to the front (its owner shows it).
  void ShowLogWindow();
  bool IsServerInfoVisible() const;
  /// The server information window, made once near this window, refreshed and shown.
  void ShowServerInfo();
  /// The server information window; null before it was first shown.
  CDlgServerInfo* GetServerInfo() const { return m_pServerInfo.get(); }

 protected:
  bool OnCommand(int32_t id) override;
  void OnUpdateCommands() override;
  bool OnCloseRequest() override;
  void OnDestroy() override;

 private:
  IMainFrameHost* m_pHost;
  CommandTable m_commands;
  std::vector<std::string> m_menuOrder;
  std::function<bool()> m_busyTest;
  std::string m_strObjectMenuTitle;
  std::unique_ptr<CDlgServerInfo> m_pServerInfo;
};

/// The main window while it exists; null otherwise.
extern CMainFrame* g_pMainFrame;

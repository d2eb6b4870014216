#pragma once

#include <cstdint>
#include <memory>

#include "ui/frame.h"

class CDlgServerInfo;
class CRimboView;

// Command ids of the main window's menus.
constexpr int32_t ID_FILE_NEW = 57600;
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
constexpr int32_t ID_VIEW_LOG_WINDOW = 32818;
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

/// What the main window asks of the application that owns it.
class IMainFrameHost {
 public:
  virtual ~IMainFrameHost() = default;
  /// A command of the menus that the window does not handle itself; true when handled.
  virtual bool OnCommand(int32_t id) = 0;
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

  /// Title from the document's name: "Rimbo - name" or "Rimbo - Sans titre".
  void UpdateTitle();
  /// The server information window, made once near this window, refreshed and shown.
  void ShowServerInfo();
  /// The server information window; null before it was first shown.
  CDlgServerInfo* GetServerInfo() const { return m_pServerInfo.get(); }
  /// The list view that covers the client area.
  CRimboView* GetView() const { return m_pView.get(); }

 protected:
  bool OnCommand(int32_t id) override;
  void OnDestroy() override;

 private:
  IMainFrameHost* m_pHost;
  std::unique_ptr<CDlgServerInfo> m_pServerInfo;
  std::unique_ptr<CRimboView> m_pView;
};

/// The main window while it exists; null otherwise.
extern CMainFrame* g_pMainFrame;

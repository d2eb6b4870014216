#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/command_table.h"
#include "document/document_host.h"
#include "operations/keypad_capture.h"
#include "ui/frame.h"

class CCourse;
class CDlgServerInfo;
class CJoystickPoller;
class CRimboView;
class CWatchedFolderPass;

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
constexpr int32_t ID_DEFINE_SPLIT_TIMES = 32851;
constexpr int32_t ID_SERVER_INFO = 32308;         ///< Ctrl+Shift+K
constexpr int32_t ID_VIEW_CONNECTED_CLIENTS = 32500;  ///< Ctrl+K
constexpr int32_t ID_OVER_MIDNIGHT = 33932;
constexpr int32_t ID_DETECTOR_TRANSLATION = 33935;
constexpr int32_t ID_RELOAD_LOCALIZATION = 32303;    ///< Ctrl+Alt+F1
constexpr int32_t ID_JOYSTICK_SETUP = 32835;
constexpr int32_t ID_FIND_RUNNER = 32794;
constexpr int32_t ID_PRINT_SPLIT_TIMES = 32852;
constexpr int32_t ID_RACE_FILTER = 57610;  ///< the race filter box of the tool bar
// Tool-bar commands of other menus.
constexpr int32_t ID_PRINT_GENERAL_RANKING = 32779;
constexpr int32_t ID_VIEW_SHOWN_TIME = 32830;
constexpr int32_t ID_OBJECT_NEW = 32768;
constexpr int32_t ID_RACE_STARTS = 32774;

// Panes of the status bar.
constexpr int32_t ID_INDICATOR_COUNT = 59142;   ///< rows of the main list
constexpr int32_t ID_INDICATOR_PUSHED = 59145;  ///< pushed times
constexpr int32_t ID_INDICATOR_CLOCK = 59143;   ///< time of day
constexpr int32_t ID_INDICATOR_QUEUE = 59148;   ///< queued detection commands
constexpr int32_t ID_INDICATOR_SPARE = 59147;   ///< always empty
constexpr int32_t ID_INDICATOR_MODE = 59144;    ///< working mode and version
// Pane indexes.
constexpr int32_t kPaneMessage = 0;
constexpr int32_t kPaneCount = 1;
constexpr int32_t kPanePushed = 2;
constexpr int32_t kPaneClock = 3;
constexpr int32_t kPaneQueue = 4;
constexpr int32_t kPaneSpare = 5;
constexpr int32_t kPaneMode = 6;

// Timers of the main window.
constexpr uint32_t kProgramInfoTimer = 3008;  ///< every 25 s: the program-information line
constexpr uint32_t kRaceClocksTimer = 6337;   ///< every 30 s: the race-clocks line
constexpr uint32_t kStatusQueueTimer = 8283;  ///< every 200 ms: texts queued by other threads
constexpr uint32_t kDetectionFilesTimer = 4435;  ///< 10 s after the last pass: the detection files
constexpr uint32_t kRunnerFilesTimer = 4436;     ///< 10 s after the last pass: the runner files
constexpr uint32_t kWatchedFolderPeriodMs = 10000;
/// A pass due while an open or a long command lets the window answer comes this much later.
constexpr uint32_t kWatchedFolderRetryMs = 1000;
constexpr uint32_t kTitleTimer = 1101;        ///< twice a second: the title's modified mark

/// The joystick set-up dialog: edits the time and export buttons (counted from 1, 0 none);
/// true on OK.
using JoystickSetupDialog = std::function<bool(int32_t& timeButton, int32_t& exportButton)>;
/// Installs the joystick set-up dialog; without one its command is disabled.
void SetJoystickSetupDialog(JoystickSetupDialog dialog);
/// The runner search window: made once, shown near the frame's rectangle with the focus.
using FindRunnerTool = std::function<void(const platform::Rect& frameRect)>;
/// Installs the runner search window; without one its command is disabled.
void SetFindRunnerTool(FindRunnerTool tool);
/// Leaves an open print preview: true when one was open (it closes then), false otherwise.
using PreviewCloser = std::function<bool()>;
void SetPreviewCloser(PreviewCloser closer);

/// Status texts of other threads for the main window: a copy of the text waits in a queue of
/// the process, under its own lock, for the window's 200 ms timer. Any thread.
void QueueStatusText(const std::string& text);
/// The text queued last, the queue emptied; empty when nothing waits.
std::string TakeQueuedStatusText();

/// Text of the list-count pane: "No View" without a main view, else "%d %s" or, from two
/// selected rows, "%d %s (%d sel)"; the noun by list kind (0 runners, 1 races, 2 clubs),
/// plural above one row.
std::string FormatListCountText(bool hasView, int32_t viewType, int32_t rows, int32_t selected);
/// Text of the working-mode pane.
std::string FormatWorkingModeText(bool resultServerRunning);
/// The window rectangle of a first start: the screen less 10 pixels at the left, top and
/// right and 30 at the bottom.
platform::Rect FirstStartRect(const platform::Rect& screen);

/// What the main window asks of the application that owns it.
class IMainFrameHost {
 public:
  virtual ~IMainFrameHost() = default;
  /// A command that no row of the window's command table runs; true when handled.
  virtual bool OnCommand(int32_t id) = 0;
  /// Shows or hides the log window.
  virtual void ShowLogWindow(bool show) = 0;
  /// The main window goes: the log window, a top-level window of its own, goes with it.
  virtual void DestroyLogWindow() = 0;
  /// The user closes the window (close box, Quitter, Alt+F4) and the window is not busy: false
  /// keeps it open (the competition's save question).
  virtual bool CanCloseFrame() { return true; }
};

/// The program's main window.
class CMainFrame : public ui::Frame {
 public:
  /// Sizing text of each status pane, in pane order.
  static std::vector<ui::StatusPane> MakeStatusPanes();
  /// The tool-bar entries, in order.
  static std::vector<ui::ToolItem> MakeToolBar();

  /// `host` (not owned, may be null) gets the commands the window does not handle.
  explicit CMainFrame(IMainFrameHost* host = nullptr);
  ~CMainFrame() override;

  /// Title from the document's name, a mark while it is modified: "name * - Rimbo",
  /// "Sans titre - Rimbo".
  void UpdateTitle();
  /// The title UpdateTitle gives for that path and modified state.
  static std::string MakeTitle(const std::string& path, bool modified);

  /// The rows of the window's own commands (the log window, the connected clients, the server
  /// window, the runner search, the joystick set-up, Quitter, ...) and of its list view's; the
  /// program's table takes them where they belong. A window made alone starts with them.
  static CommandTable GetFrameCommands();
  /// The program's commands: the menu bar, the accelerators and the enabling come from them.
  void SetCommandTable(CommandTable table, std::vector<std::string> menuOrder);
  const CommandTable& GetCommandTable() const { return m_commands; }
  /// Builds the menu bar again (a dynamic text changed: the recent files).
  void RebuildMenuBar();
  /// Enables and ticks every item as its row says now.
  void UpdateCommandStates();
  /// Builds the menu bar again when an item whose text is made when the menu is built would
  /// read otherwise now.
  void RefreshMadeMenuTexts();
  /// The title of the object menu, the third top-level menu ("Coureur", "Course", "Club").
  bool SetObjectMenuTitle(const std::string& title);
  /// Hides the server information window when it shows, shows it otherwise.
  void ToggleServerInfo();
  bool IsServerInfoVisible() const;
  /// Brings the log window to the front (its owner shows it).
  void ShowLogWindow();
  /// The joystick set-up dialog (when one is installed) on the two buttons, stored on OK.
  void RunJoystickSetup();
  /// Reads the string overrides of the program folder again.
  void ReloadLocalization();
  /// The server information window, made once near this window, refreshed and shown.
  void ShowServerInfo();
  /// The server information window; null before it was first shown.
  CDlgServerInfo* GetServerInfo() const { return m_pServerInfo.get(); }
  /// Opens the runner search window (when one is installed).
  void ShowFindRunnerTool();

  /// Status line text of the user-interface thread; none shows the idle text.
  void ShowStatusText(const std::optional<std::string>& text);
  /// The clock, count, queue and day-change panes (every 950 ms, from the main view).
  void UpdateStatusPanes();
  std::string GetListCountText() const;
  /// Text of the "Imprimer" menu's split-times item.
  void SetPrintSplitTimesMenuText(const std::string& text);

  // The race filter box.
  /// Replaces its entries, kept in the box's order (case-blind), and selects one (an index
  /// into `items`).
  void FillRaceSelector(const std::vector<RaceSelectorItem>& items, int32_t selected);
  void AddRaceToSelector(const RaceSelectorItem& item);
  /// The race of the selected entry; null for all races.
  CCourse* GetSelectedRace() const;
  const std::vector<RaceSelectorItem>& GetRaceSelectorItems() const { return m_raceItems; }

  /// Places the window from "MainPosition" (a first start: from the screen).
  void LoadMainPosition();
  void SaveMainPosition() const;
  /// The last maximised state, recorded only: the window always opens restored.
  bool IsZoomedRecorded() const { return m_bZoomed; }

  int32_t GetJoystickTimeButton() const { return m_nJoystickButton; }
  int32_t GetJoystickExportButton() const { return m_nJoystickExportButton; }
  /// The list view that covers the client area.
  CRimboView* GetView() const { return m_pView.get(); }

 protected:
  bool OnCommand(int32_t id) override;
  void OnUpdateCommands() override;
  bool OnCloseRequest() override;
  void OnTimer(uint32_t id) override;
  void OnToolSelection(int32_t id, int32_t selected) override;
  void OnPlacementChanged() override;
  void OnDestroy() override;
  /// Whether joystick 0 answers (asked on the second clock update).
  virtual bool ProbeJoystickPresent() const;

 private:
  void UpdateDayChangeLabel();
  void ProbeJoystick();
  /// One pass over a watched folder, its timer stopped meanwhile and set again at the end.
  void RunWatchedFolderPass(uint32_t timerId, CWatchedFolderPass& pass);

  IMainFrameHost* m_pHost;
  CommandTable m_commands;
  std::vector<std::string> m_menuOrder;
  /// The texts the rows with a made text gave when the menu bar was last built.
  std::vector<std::string> m_madeMenuTexts;
  std::string m_strObjectMenuTitle;
  std::unique_ptr<CDlgServerInfo> m_pServerInfo;
  std::vector<RaceSelectorItem> m_raceItems;
  platform::Rect m_mainPosition{};
  bool m_bZoomed = false;
  bool m_bPositionLoaded = false;
  int32_t m_nJoystickButton = 1;
  int32_t m_nJoystickExportButton = 0;
  bool m_bJoystickPresent = false;
  int32_t m_nClockUpdates = 0;
  CJoystickTimes m_joystickTimes;
  std::unique_ptr<CJoystickPoller> m_pJoystick;
  std::unique_ptr<CRimboView> m_pView;
  std::unique_ptr<CWatchedFolderPass> m_pDetectionFiles;
  std::unique_ptr<CWatchedFolderPass> m_pRunnerFiles;
};

/// The main window while it exists; null otherwise.
extern CMainFrame* g_pMainFrame;

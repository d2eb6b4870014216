#include "mainwindow/main_frame.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "controls/app_message_box.h"
#include "detections/detection_queue.h"
#include "detections/dlg_server_info.h"
#include "detections/result_lines.h"
#include "detections/result_server.h"
#include "detections/servers.h"
#include "document/doc_format.h"
#include "document/rimbo_doc.h"
#include "mainwindow/main_view.h"
#include "model/chrono.h"
#include "operations/program_settings.h"
#include "operations/watched_folders.h"
#include "platform/files.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/joystick_poller.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/text_encoding.h"
#include "services/text_utils.h"
#include "services/version.h"
#include "ui/services.h"

CMainFrame* g_pMainFrame = nullptr;

namespace {

JoystickSetupDialog& JoystickSetupHook() {
  static JoystickSetupDialog hook;
  return hook;
}

FindRunnerTool& FindRunnerHook() {
  static FindRunnerTool hook;
  return hook;
}

PreviewCloser& PreviewCloserHook() {
  static PreviewCloser hook;
  return hook;
}

constexpr const char* kPositionSection = "MainPosition";
constexpr const char* kLocalizationFile = "RimboLoc.dat";
// Width of a pane: its sizing text at an average character width, with the pane's borders.
constexpr int32_t kAverageCharWidth = 7;
constexpr int32_t kPaneBorders = 10;
constexpr ui::Color kLabelRed = ui::Rgb(255, 0, 0);
constexpr ui::Color kLabelGreen = ui::Rgb(0, 150, 0);
constexpr ui::Color kLabelOrange = ui::Rgb(255, 128, 0);
constexpr ui::Color kLabelWhite = ui::Rgb(255, 255, 255);

// The version as the working-mode pane shows it: "4.60 (u2111)".
std::string VersionText() {
  std::string text = RIMBO_VERSION_TEXT;
  const std::string prefix = "Rimbo Version ";
  if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
  return text;
}

ui::ToolItem Tool(int32_t id, const char* tip, const char* icon,
                  ui::ToolKind kind = ui::ToolKind::Button) {
  ui::ToolItem tool{id, tip, kind};
  tool.icon = icon;
  return tool;
}

ui::StatusPane SizedPane(int32_t id, const std::string& sizingText) {
  return {id, static_cast<int32_t>(sizingText.size()) * kAverageCharWidth + kPaneBorders, ""};
}

}  // namespace

namespace {

std::mutex g_statusQueueLock;
std::vector<std::string> g_statusQueue;  // under g_statusQueueLock

// The texts of the rows whose text is made when the menu is built, in row order.
std::vector<std::string> MadeMenuTexts(const CommandTable& table) {
  std::vector<std::string> texts;
  for (const CommandRow& row : table) {
    if (row.text) texts.push_back(row.text());
  }
  return texts;
}

}  // namespace

void QueueStatusText(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_statusQueueLock);
  g_statusQueue.push_back(text);
}

std::string TakeQueuedStatusText() {
  std::lock_guard<std::mutex> lock(g_statusQueueLock);
  if (g_statusQueue.empty()) return {};
  std::string last = std::move(g_statusQueue.back());
  g_statusQueue.clear();
  return last;
}

void SetJoystickSetupDialog(JoystickSetupDialog dialog) {
  JoystickSetupHook() = std::move(dialog);
}

void SetFindRunnerTool(FindRunnerTool tool) { FindRunnerHook() = std::move(tool); }

void SetPreviewCloser(PreviewCloser closer) { PreviewCloserHook() = std::move(closer); }

std::string FormatListCountText(bool hasView, int32_t viewType, int32_t rows, int32_t selected) {
  if (!hasView) return "No View";
  const bool plural = rows > 1;
  std::string noun;
  switch (viewType) {
    case 1:
      noun = plural ? LoadResString(32966, "Courses") : LoadResString(32965, "Course");
      break;
    case 2:
      noun = plural ? LoadResString(32964, "Clubs") : LoadResString(32963, "Club");
      break;
    default:
      noun = plural ? LoadResString(32962, "Coureurs") : LoadResString(32961, "Coureur");
      break;
  }
  if (selected < 2) return FormatString("%d %s", rows, noun.c_str());
  return FormatString("%d %s (%d sel)", rows, noun.c_str(), selected);
}

std::string FormatWorkingModeText(bool resultServerRunning) {
  return (resultServerRunning ? "Server " : "") + VersionText();
}

platform::Rect FirstStartRect(const platform::Rect& screen) {
  return {screen.left + 10, screen.top + 10, screen.right - 10, screen.bottom - 30};
}

std::vector<ui::StatusPane> CMainFrame::MakeStatusPanes() {
  return {{0, -1, ""},
          SizedPane(ID_INDICATOR_COUNT, LoadResString(ID_INDICATOR_COUNT, "XXXXX Coureurs (XXXXX sel)")),
          SizedPane(ID_INDICATOR_PUSHED, LoadResString(ID_INDICATOR_PUSHED, "9999 Temps")),
          SizedPane(ID_INDICATOR_CLOCK, LoadResString(ID_INDICATOR_CLOCK, "00:00:00   ")),
          SizedPane(ID_INDICATOR_QUEUE, LoadResString(ID_INDICATOR_QUEUE, "XDS: XXXXX")),
          SizedPane(ID_INDICATOR_SPARE, LoadResString(ID_INDICATOR_SPARE, "______")),
          SizedPane(ID_INDICATOR_MODE, FormatWorkingModeText(true))};
}

std::vector<ui::ToolItem> CMainFrame::MakeToolBar() {
  using ui::ToolKind;
  const ui::ToolItem gap{0, "", ToolKind::Separator};
  std::vector<ui::ToolItem> tools = {
      Tool(ID_FILE_NEW, "Nouveau", "new"),
      Tool(ID_FILE_OPEN, "Ouvrir...", "open"),
      Tool(ID_FILE_SAVE, "Enregistrer", "save"),
      gap,
      Tool(ID_PRINT_GENERAL_RANKING, "Classement Général", "print"),
      gap,
      Tool(ID_VIEW_RUNNERS, "Coureurs", "report", ToolKind::Check),
      Tool(ID_VIEW_CLUBS, "Club", "folder", ToolKind::Check),
      Tool(ID_VIEW_RACES, "Courses", "list", ToolKind::Check),
      gap,
      Tool(ID_VIEW_SHOWN_TIME, "Temps affiché...", "clock"),
      gap};
  // The race filter box stands where 26 gaps of 8 pixels would.
  ui::ToolItem filter{ID_RACE_FILTER, "Filtre de course", ToolKind::DropDown};
  filter.width = 200;
  filter.choices = {"<" + LoadResString(32808, "toutes les courses") + ">"};
  filter.selected = 0;
  tools.push_back(filter);
  for (const ui::ToolItem& t : std::vector<ui::ToolItem>{
           Tool(ID_OBJECT_NEW, "Nouveau...", "add"),
           gap,
           Tool(ID_RACE_STARTS, "Démarrage de courses...", "start"),
           gap,
           Tool(ID_VIEW_LIST_TOP, "Voir le haut de liste", "top"),
           Tool(ID_VIEW_LIST_BOTTOM, "Voir le bas de liste", "bottom"),
           gap,
           Tool(ID_FIND_RUNNER, "Rechercher...", "find"),
           gap,
           Tool(ID_HELP_INDEX, "Documentation de Rimbo", "help")}) {
    tools.push_back(t);
  }
  return tools;
}

CMainFrame::CMainFrame(IMainFrameHost* host) : m_pHost(host) {
  g_pMainFrame = this;
  g_pMainWnd = this;
  SetCommandTable(GetFrameCommands(), {"&Fichier", "&Voir", "&Spécial"});
  SetToolBar(MakeToolBar());
  // The box opens on its "all races" line: the races added later join that line, so the
  // first race added never leaves the box blank.
  FillRaceSelector({{"<" + LoadResString(32808, "toutes les courses") + ">", nullptr}}, 0);
  SetStatusPanes(MakeStatusPanes());
  ShowStatusText(std::nullopt);
  SetStatusText(kPaneMode, FormatWorkingModeText(IsResultServerRunning()));
  SetStatusLabel({kPaneQueue, "", kLabelRed, kLabelWhite, true, false});
  LoadMainPosition();
  UpdateTitle();
  // Detections arriving over the link mark the competition modified on another thread: the
  // title follows.
  ui::SetTimer(this, kTitleTimer, 500, [this] { UpdateTitle(); });
  // Push-button times from the joystick port; the buttons as set up last.
  m_nJoystickButton = GetSettingInt("Settings", "JoystickButton", 1);
  m_nJoystickExportButton = GetSettingInt("Settings", "JoystickExportButton", 0);
  m_joystickTimes.SetChronoButton(m_nJoystickButton);
  m_pJoystick = std::make_unique<CJoystickPoller>(0);
  if (m_pJoystick->Start() == 0) g_pJoystickPoller = m_pJoystick.get();
  // Texts queued for an earlier window are not this one's.
  static_cast<void>(TakeQueuedStatusText());
  ui::SetTimer(this, kStatusQueueTimer, 200, [this] {
    std::string text = TakeQueuedStatusText();
    if (!text.empty()) ShowStatusText(text);
  });
  UpdateCommandStates();
  // The list of the competition covers the client area; it fills once the window is shown.
  m_pView = std::make_unique<CRimboView>(*this);
  m_pView->PostInitialUpdate();
  // Result monitors show the program and the race clocks between detections too.
  ui::SetTimer(this, kProgramInfoTimer, 25000, [] {
    if (!IsResultServerRunning() || GetResultMonitorCount() == 0) return;
    if (g_pCurrentDoc) BroadcastProgramInfo();
  });
  ui::SetTimer(this, kRaceClocksTimer, 30000, [] {
    if (!IsResultServerRunning() || GetResultMonitorCount() == 0) return;
    CDocLocker lock("BroadcastRaceClocks");
    if (g_pCurrentDoc) BroadcastRaceClocks(g_pCurrentDoc->GetCourseList());
  });
  // Files dropped into the competition's watched folders are imported unattended.
  m_pDetectionFiles = std::make_unique<CWatchedFolderPass>(WatchedFolderKind::Detections);
  m_pRunnerFiles = std::make_unique<CWatchedFolderPass>(WatchedFolderKind::Runners);
  ui::SetOneShotTimer(this, kDetectionFilesTimer, kWatchedFolderPeriodMs,
                      [this] { RunWatchedFolderPass(kDetectionFilesTimer, *m_pDetectionFiles); });
  ui::SetOneShotTimer(this, kRunnerFilesTimer, kWatchedFolderPeriodMs,
                      [this] { RunWatchedFolderPass(kRunnerFilesTimer, *m_pRunnerFiles); });
  // A result monitor came or went: the timekeeper hears it and sees the connected clients.
  SetResultMonitorsChangedHandler([this](bool) {
    ui::MessageBeep(0xFFFFFFFF);
    ShowServerInfo();
  });
  // The same for a timing program on the detection link.
  SetDetectionClientsChangedHandler([this](bool) {
    ui::MessageBeep(0xFFFFFFFF);
    ShowServerInfo();
  });
}

CMainFrame::~CMainFrame() {
  SetResultMonitorsChangedHandler({});
  SetDetectionClientsChangedHandler({});
  if (g_pJoystickPoller == m_pJoystick.get()) g_pJoystickPoller = nullptr;
  m_pJoystick.reset();
  SaveMainPosition();
  if (m_pServerInfo) m_pServerInfo->DestroyWindow();
  m_pView.reset();
  ui::KillTimers(this);
  if (g_pMainFrame == this) g_pMainFrame = nullptr;
  if (g_pMainWnd == this) g_pMainWnd = nullptr;
}

void CMainFrame::RunWatchedFolderPass(uint32_t timerId, CWatchedFolderPass& pass) {
  ui::KillTimer(this, timerId);
  // An open or a long command holds the competition on this thread while the window answers:
  // the files wait for a pass after it, never joining a competition about to be replaced.
  if (ui::IsProgressPumping()) {
    ui::SetOneShotTimer(this, timerId, kWatchedFolderRetryMs,
                        [this, timerId, &pass] { RunWatchedFolderPass(timerId, pass); });
    return;
  }
  // Each file takes the competition lock for its import only; nothing asks anything.
  if (g_pCurrentDoc) static_cast<void>(pass.Run(*g_pCurrentDoc));
  // The next pass comes 10 s after this one ended: passes never overlap.
  ui::SetOneShotTimer(this, timerId, kWatchedFolderPeriodMs,
                      [this, timerId, &pass] { RunWatchedFolderPass(timerId, pass); });
}

std::string CMainFrame::MakeTitle(const std::string& path, bool modified) {
  std::string name = g_bLangFR ? "Sans titre" : "Untitled";
  if (!path.empty()) name = GetFileNamePart(path);
  if (modified) name += " *";
  return name + " - " + g_strAppTitle;
}

void CMainFrame::UpdateTitle() {
  std::string path;
  bool modified = false;
  if (g_pCurrentDoc) {
    // The path changes on this thread only; the modified mark is read as it is.
    path = g_pCurrentDoc->GetPathName();
    modified = g_pCurrentDoc->IsModified();
  }
  const std::string title = MakeTitle(path, modified);
  if (title != GetTitle()) SetTitle(title);
}

void CMainFrame::ShowServerInfo() {
  if (!m_pServerInfo) {
    m_pServerInfo = std::make_unique<CDlgServerInfo>(MakeServerStatusSource());
    if (!m_pServerInfo->CreateNear(this, GetWindowRect())) return;
  }
  m_pServerInfo->Refresh();
  m_pServerInfo->ShowWindow(true);
  m_pServerInfo->SetTopmost(true);
  CheckCommand(ID_VIEW_CONNECTED_CLIENTS, true);
}

void CMainFrame::ShowFindRunnerTool() {
  if (FindRunnerHook()) FindRunnerHook()(GetWindowRect());
}

void CMainFrame::ShowStatusText(const std::optional<std::string>& text) {
  if (text && !text->empty()) {
    SetStatusText(kPaneMessage, *text);
  } else {
    SetStatusText(kPaneMessage, LoadResString(57345, "Ok"));
  }
}


std::string CMainFrame::GetListCountText() const {
  IDocumentWindows* windows = g_pCurrentDoc ? g_pCurrentDoc->GetWindows() : nullptr;
  if (!windows || !windows->HasMainView()) return FormatListCountText(false, 0, 0, 0);
  return FormatListCountText(true, windows->GetViewType(), windows->GetRowCount(),
                             windows->GetSelectedCount());
}

void CMainFrame::UpdateStatusPanes() {
  // A clock reading: the local zone applies once, as it is formatted.
  CChrono now;
  now.SetToCurrentTimestamp();
  SetStatusText(kPaneClock, now.FormatClockTime());
  if (++m_nClockUpdates == 2) ProbeJoystick();
  SetStatusText(kPaneCount, GetListCountText());
  IDocumentWindows* windows = g_pCurrentDoc ? g_pCurrentDoc->GetWindows() : nullptr;
  if (!windows || !windows->HasMainView()) {
    SetStatusText(kPanePushed, "No View");
  } else {
    const int32_t pushed = static_cast<int32_t>(g_pCurrentDoc->GetPushedTimes().size());
    SetStatusText(kPanePushed, FormatString("%d %s", pushed,
                                            (pushed > 1 ? LoadResString(32968, "Temps")
                                                        : LoadResString(32967, "Temps"))
                                                .c_str()));
  }
  SetStatusText(kPaneMode, FormatWorkingModeText(IsResultServerRunning()));
  UpdateDayChangeLabel();
  const int32_t queued = GetQueuedDetectionCommandCount();
  SetStatusText(kPaneQueue, queued != 0 ? FormatString(" DS: %d", queued) : "");
  UpdateCommandStates();
}

void CMainFrame::UpdateDayChangeLabel() {
  ui::StatusLabel label = GetStatusLabel();
  label.pane = kPaneQueue;
  label.foreground = kLabelWhite;
  label.bold = true;
  if (g_pCurrentDoc && g_pCurrentDoc->m_bAfterMidnight) {
    const std::string now = GetCurrentTimeText();
    const int hour = now.size() >= 2 ? std::atoi(now.substr(0, 2).c_str()) : 0;
    label.text = "+24h";
    label.background = hour < g_pCurrentDoc->m_nMidnightLimitHour ? kLabelGreen : kLabelOrange;
    label.visible = true;
  } else {
    label.text.clear();
    label.background = kLabelRed;
    label.visible = false;
  }
  SetStatusLabel(label);
  SetStatusText(kPaneSpare, "");
}

bool CMainFrame::ProbeJoystickPresent() const { return IsJoystickPresent(0); }

void CMainFrame::ProbeJoystick() {
  m_bJoystickPresent = ProbeJoystickPresent();
  if (m_bJoystickPresent && m_pJoystick) m_pJoystick->AddWindow(&m_joystickTimes);
}

CommandTable CMainFrame::GetFrameCommands() {
  using ui::ACC_ALT;
  using ui::ACC_CTRL;
  using ui::ACC_SHIFT;
  // A command of the window or of its list view, while the window exists.
  const auto frame = [](void (CMainFrame::*member)()) -> std::function<void()> {
    return [member] {
      if (g_pMainFrame) (g_pMainFrame->*member)();
    };
  };
  const auto view = [](int32_t id) -> std::function<void()> {
    return [id] {
      if (g_pMainFrame && g_pMainFrame->GetView()) g_pMainFrame->GetView()->OnCommand(id);
    };
  };
  const auto showing = [](int32_t viewType) -> std::function<bool()> {
    return [viewType] {
      return g_pMainFrame && g_pMainFrame->GetView() &&
             g_pMainFrame->GetView()->GetViewType() == viewType;
    };
  };
  const auto hasRows = [] {
    return g_pMainFrame && g_pMainFrame->GetView() && g_pMainFrame->GetView()->GetRowCount() > 0;
  };
  return {
      {ID_APP_EXIT, "Fichier", "&Quitter", "E&xit", 0, 0,
       [] {
         if (g_pMainFrame) g_pMainFrame->UserClose();
       },
       {}, {}, {}, true},
      {ID_VIEW_RUNNERS, "Voir", "Coureurs", "Runners", 0, 0, view(ID_VIEW_RUNNERS), {},
       showing(0)},
      {ID_VIEW_RACES, "Voir", "Courses", "Races", 0, 0, view(ID_VIEW_RACES), {}, showing(1)},
      {ID_VIEW_CLUBS, "Voir", "Club", "Clubs", 0, 0, view(ID_VIEW_CLUBS), {}, showing(2)},
      {ID_VIEW_REFRESH, "Voir", "Actualiser", "Refresh", 0, ui::KEY_F1 + 4,
       view(ID_VIEW_REFRESH)},
      {ID_SELECT_ALL_ITEMS, "", "Tout sélectionner", "Select all", ACC_CTRL, 'A',
       view(ID_SELECT_ALL_ITEMS)},
      {ID_VIEW_LIST_TOP, "Voir", "Voir le haut de liste", "Top of the list", 0, 0,
       view(ID_VIEW_LIST_TOP), hasRows, {}, {}, true},
      {ID_VIEW_LIST_BOTTOM, "Voir", "Voir le bas de liste", "Bottom of the list", 0, 0,
       view(ID_VIEW_LIST_BOTTOM), hasRows},
      {ID_NEXT_RUNNER_IN_ERROR, "Voir", "Coureur suivant ayant des erreurs dans ses détections",
       "Next runner with errors in his detections", ACC_CTRL, ui::KEY_F1 + 7,
       view(ID_NEXT_RUNNER_IN_ERROR),
       [] {
         return g_pMainFrame && g_pMainFrame->GetView() &&
                g_pMainFrame->GetView()->OnUpdateNextDozRunnerInError();
       }},
      {ID_PREVIOUS_RUNNER_IN_ERROR, "Voir",
       "Coureur précédent ayant des erreurs dans ses détections",
       "Previous runner with errors in his detections", ACC_CTRL, ui::KEY_F1 + 6,
       view(ID_PREVIOUS_RUNNER_IN_ERROR),
       [] {
         return g_pMainFrame && g_pMainFrame->GetView() &&
                g_pMainFrame->GetView()->OnUpdatePreviousDozRunnerInError();
       }},
      {ID_SELECT_CATEGORY_PODIUMS, "", "Sélectionner les 3 premiers de chaque catégorie",
       "Select the first 3 runners of each category", ACC_CTRL | ACC_SHIFT, 'A',
       view(ID_SELECT_CATEGORY_PODIUMS),
       [] {
         return g_pMainFrame && g_pMainFrame->GetView() &&
                g_pMainFrame->GetView()->GetRowCount() > 0 &&
                g_pMainFrame->GetView()->GetViewType() == 0;
       }},
      {ID_VIEW_LOG_WINDOW, "Voir", "Fenêtre de logs...", "Log window...", ACC_CTRL, 'L',
       frame(&CMainFrame::ShowLogWindow), {}, {}, {}, true},
      {ID_VIEW_CONNECTED_CLIENTS, "Voir", "Clients de détections / Result Monitors connectés",
       "Connected detection clients / Result Monitors", ACC_CTRL, 'K',
       frame(&CMainFrame::ToggleServerInfo), {},
       [] { return g_pMainFrame && g_pMainFrame->IsServerInfoVisible(); }},
      // Ctrl+R, and F3 to search again.
      {ID_FIND_RUNNER, "Coureur", "Rechercher...", "Find...", ACC_CTRL, 'R',
       frame(&CMainFrame::ShowFindRunnerTool), [] { return FindRunnerHook() != nullptr; }, {}, {},
       false, 0, ui::KEY_F1 + 2},
      {ID_JOYSTICK_SETUP, "Spécial", "Paramétrage joystick...", "Joystick set-up...", 0, 0,
       frame(&CMainFrame::RunJoystickSetup),
       [] {
         return g_pMainFrame && g_pMainFrame->m_bJoystickPresent && JoystickSetupHook() != nullptr;
       }},
      {ID_SERVER_INFO, "", "Socket Server Information", "", ACC_CTRL | ACC_SHIFT, 'K',
       frame(&CMainFrame::ShowServerInfo)},
      {ID_RELOAD_LOCALIZATION, "", "Reload localization data", "", ACC_CTRL | ACC_ALT,
       ui::KEY_F1, frame(&CMainFrame::ReloadLocalization),
       [] { return platform::FileExists(GetProgramFolder() + "/" + kLocalizationFile); }},
  };
}

void CMainFrame::SetCommandTable(CommandTable table, std::vector<std::string> menuOrder) {
  m_commands = std::move(table);
  m_menuOrder = std::move(menuOrder);
  RebuildMenuBar();
  SetAccelerators(BuildCommandAccelerators(m_commands));
}

void CMainFrame::RebuildMenuBar() {
  ui::Menu bar;
  {
    // The rules read the competition, which the detection thread changes.
    CDocLocker lock("BuildMenuBar");
    bar = BuildCommandMenuBar(m_commands, m_menuOrder);
    m_madeMenuTexts = MadeMenuTexts(m_commands);
  }
  if (!m_strObjectMenuTitle.empty() && bar.Items().size() > 2)
    bar.Items()[2].text = m_strObjectMenuTitle;
  // Check items stay check items while unchecked.
  std::function<void(std::vector<ui::MenuItem>&)> markCheckable =
      [&](std::vector<ui::MenuItem>& items) {
        for (ui::MenuItem& item : items) {
          if (item.IsSubMenu()) markCheckable(item.subMenu);
          const CommandRow* row = item.id != 0 ? FindCommandRow(m_commands, item.id) : nullptr;
          if (row && row->checked) item.checkable = true;
        }
      };
  markCheckable(bar.Items());
  SetMenuBar(std::move(bar));
}

void CMainFrame::UpdateCommandStates() {
  struct State {
    int32_t id;
    int enabled;  // -1: no rule
    int checked;
  };
  std::vector<State> states;
  bool rebuild = false;
  // One answer a pass for the rules that look through every runner.
  struct Pass {
    CRimboView* view;
    explicit Pass(CRimboView* v) : view(v) {
      if (view) view->BeginCommandPass();
    }
    ~Pass() {
      if (view) view->EndCommandPass();
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
  } pass(m_pView.get());
  {
    // The rules read the competition, which the detection thread changes; the menu items are
    // set once the lock is released.
    CDocLocker lock("UpdateCommandUI");
    // Items whose text is made as the menu opens (the competition's prints) may have changed.
    rebuild = MadeMenuTexts(m_commands) != m_madeMenuTexts;
    for (const CommandRow& row : m_commands) {
      if (!row.enabled && !row.checked) continue;
      states.push_back({row.id, row.enabled ? int(row.enabled()) : -1,
                        row.checked ? int(row.checked()) : -1});
    }
  }
  if (rebuild) RebuildMenuBar();
  for (const State& s : states) {
    if (s.enabled >= 0 && IsCommandEnabled(s.id) != (s.enabled != 0))
      EnableCommand(s.id, s.enabled != 0);
    if (s.checked >= 0 && IsCommandChecked(s.id) != (s.checked != 0))
      CheckCommand(s.id, s.checked != 0);
  }
  if (m_pView) m_pView->UpdateNavigationCommands();
}

void CMainFrame::OnUpdateCommands() { UpdateCommandStates(); }

void CMainFrame::RefreshMadeMenuTexts() {
  bool changed = false;
  {
    CDocLocker lock("UpdateCommandUI");
    changed = MadeMenuTexts(m_commands) != m_madeMenuTexts;
  }
  if (changed) RebuildMenuBar();
}

bool CMainFrame::SetObjectMenuTitle(const std::string& title) {
  m_strObjectMenuTitle = title;
  ui::Menu bar = GetMenuBar();
  if (bar.Items().size() <= 2) return false;
  bar.Items()[2].text = title;
  SetMenuBar(std::move(bar));
  return true;
}

void CMainFrame::ToggleServerInfo() {
  if (IsServerInfoVisible()) {
    m_pServerInfo->ShowWindow(false);
    CheckCommand(ID_VIEW_CONNECTED_CLIENTS, false);
  } else {
    ShowServerInfo();
  }
}

bool CMainFrame::IsServerInfoVisible() const {
  return m_pServerInfo && m_pServerInfo->IsWindowVisible();
}

void CMainFrame::ShowLogWindow() {
  // Hidden first, then shown: it comes to the front.
  if (!m_pHost) return;
  m_pHost->ShowLogWindow(false);
  m_pHost->ShowLogWindow(true);
}

void CMainFrame::RunJoystickSetup() {
  if (!JoystickSetupHook()) return;
  int32_t timeButton = m_nJoystickButton;
  int32_t exportButton = m_nJoystickExportButton;
  if (!JoystickSetupHook()(timeButton, exportButton)) return;
  m_nJoystickButton = timeButton;
  m_nJoystickExportButton = exportButton;
  m_joystickTimes.SetChronoButton(timeButton);
  SettingMayStayUnsaved(WriteSettingInt("Settings", "JoystickButton", timeButton));
  SettingMayStayUnsaved(WriteSettingInt("Settings", "JoystickExportButton", exportButton));
}

void CMainFrame::ReloadLocalization() {
  const std::string path = GetProgramFolder() + "/" + kLocalizationFile;
  if (!platform::FileExists(path)) return;
  LoadStringOverrides(path);
  GetClientList().RedrawAll();
  UpdateStatusPanes();
}

void CMainFrame::SetPrintSplitTimesMenuText(const std::string& text) {
  SetMenuItemText(ID_PRINT_SPLIT_TIMES, text);
}

void CMainFrame::FillRaceSelector(const std::vector<RaceSelectorItem>& items, int32_t selected) {
  CCourse* chosen =
      selected >= 0 && selected < static_cast<int32_t>(items.size()) ? items[selected].race : nullptr;
  const bool anyChosen = selected >= 0 && selected < static_cast<int32_t>(items.size());
  m_raceItems = items;
  // The box keeps its entries in alphabetical order, whatever the order given.
  std::stable_sort(m_raceItems.begin(), m_raceItems.end(),
                   [](const RaceSelectorItem& a, const RaceSelectorItem& b) {
                     return CompareNoCaseNoAccent(a.text, b.text) < 0;
                   });
  std::vector<std::string> texts;
  int32_t shown = -1;
  for (size_t i = 0; i < m_raceItems.size(); ++i) {
    texts.push_back(m_raceItems[i].text);
    if (anyChosen && shown < 0 && m_raceItems[i].race == chosen) shown = static_cast<int32_t>(i);
  }
  SetToolChoices(ID_RACE_FILTER, std::move(texts), shown);
}

void CMainFrame::AddRaceToSelector(const RaceSelectorItem& item) {
  const int32_t current = GetToolSelection(ID_RACE_FILTER);
  CCourse* chosen = current >= 0 && current < static_cast<int32_t>(m_raceItems.size())
                        ? m_raceItems[current].race
                        : nullptr;
  std::vector<RaceSelectorItem> items = m_raceItems;
  items.push_back(item);
  int32_t keep = -1;
  if (current >= 0) {
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].race == chosen) {
        keep = static_cast<int32_t>(i);
        break;
      }
    }
  }
  FillRaceSelector(items, keep);
}

CCourse* CMainFrame::GetSelectedRace() const {
  const int32_t current = GetToolSelection(ID_RACE_FILTER);
  return current >= 0 && current < static_cast<int32_t>(m_raceItems.size())
             ? m_raceItems[current].race
             : nullptr;
}

void CMainFrame::LoadMainPosition() {
  platform::Rect rect{GetSettingInt(kPositionSection, "Left", 0),
                      GetSettingInt(kPositionSection, "Top", 0),
                      GetSettingInt(kPositionSection, "Right", 0),
                      GetSettingInt(kPositionSection, "Bottom", 0)};
  m_bZoomed = GetSettingBool(kPositionSection, "Zoomed", false) != 0;
  if (rect.Width() == 0) rect = FirstStartRect(ui::GetScreenRect());
  KeepWindowOnScreen(rect, KWOS_TOP | KWOS_LEFT);
  m_mainPosition = rect;
  MoveWindow(rect);
  m_bPositionLoaded = true;
}

void CMainFrame::SaveMainPosition() const {
  if (!m_bPositionLoaded) return;
  SettingMayStayUnsaved(WriteSettingInt(kPositionSection, "Top", m_mainPosition.top));
  SettingMayStayUnsaved(WriteSettingInt(kPositionSection, "Bottom", m_mainPosition.bottom));
  SettingMayStayUnsaved(WriteSettingInt(kPositionSection, "Left", m_mainPosition.left));
  SettingMayStayUnsaved(WriteSettingInt(kPositionSection, "Right", m_mainPosition.right));
  SettingMayStayUnsaved(WriteSettingBool(kPositionSection, "Zoomed", m_bZoomed));
}

void CMainFrame::OnPlacementChanged() {
  if (!m_bPositionLoaded) return;
  m_bZoomed = IsMaximized();
  if (!IsMaximized()) m_mainPosition = GetRestoredRect();
}

void CMainFrame::OnToolSelection(int32_t id, int32_t /*selected*/) {
  if (id != ID_RACE_FILTER || !m_pView) return;
  // The list shows the rows of the race chosen now.
  m_pView->SetRaceFilter(GetSelectedRace());
  m_pView->OnCbCourseChange();
}

void CMainFrame::OnTimer(uint32_t /*id*/) {}

bool CMainFrame::OnCloseRequest() {
  bool busy = false;
  {
    // A close waits for what another thread does with the competition; the answer shows after.
    CDocLocker lock("OnClose");
    busy = g_bDocumentBusy.load();
  }
  if (busy) {
    // Nobody to tell when the session ends.
    if (!ui::IsClosingForQuestions()) AppMessageBox("Occupé / Busy....", ui::MB_OK);
    return false;
  }
  // The first close only leaves the print preview.
  if (PreviewCloserHook() && PreviewCloserHook()()) return false;
  return m_pHost == nullptr || m_pHost->CanCloseFrame();
}

bool CMainFrame::OnCommand(int32_t id) {
  if (const CommandRow* row = FindCommandRow(m_commands, id)) {
    // A key may come while its command is not allowed: the rule is asked again.
    if (row->enabled && !row->enabled()) return true;
    // The row may go with the table while its handler runs.
    const std::function<void()> handler = row->handler;
    if (handler) handler();
    if (IsOpen()) {
      UpdateTitle();
      // A command may change what the made items show (the competition's prints): the menu
      // bar is built again now rather than when a menu is already opening.
      RefreshMadeMenuTexts();
    }
    return true;
  }
  // Program-wide settings: their dialogs come through their hooks, their rows with them.
  if (id == ID_ENHANCED_PARAMETERS) {
    static_cast<void>(OnEnhancedParameters(g_pCurrentDoc));
    return true;
  }
  if (id == ID_DETECTION_OPTIONS) {
    static_cast<void>(OnDetectionOptions());
    return true;
  }
  // Commands of the tool bar that no row has yet: the view's, then the application's.
  if (m_pView && m_pView->OnCommand(id)) return true;
  return m_pHost != nullptr && m_pHost->OnCommand(id);
}

void CMainFrame::OnDestroy() {
  // The hidden log window is a top-level window of its own: it goes with the main window so
  // that the main loop ends.
  if (m_pHost) m_pHost->DestroyLogWindow();
}

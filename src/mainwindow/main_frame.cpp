#include "mainwindow/main_frame.h"

#include "controls/app_message_box.h"
#include "detections/dlg_server_info.h"
#include "detections/result_lines.h"
#include "detections/result_server.h"
#include "detections/servers.h"
#include "document/rimbo_doc.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/paths.h"
#include "ui/services.h"

CMainFrame* g_pMainFrame = nullptr;

CMainFrame::CMainFrame(IMainFrameHost* host) : m_pHost(host) {
  g_pMainFrame = this;
  g_pMainWnd = this;
  // A file being read or written keeps the window open until it is done.
  m_busyTest = [] { return g_bDocumentBusy.load(); };
  SetCommandTable(GetFrameCommands(), {"&Fichier", "&Voir"});
  SetStatusPanes({{0, -1, "Prêt"}, {1, 120, ""}});
  UpdateTitle();
  // Detections arriving over the link mark the competition modified on another thread: the
  // title follows.
  ui::SetTimer(this, kTitleTimer, 500, [this] { UpdateTitle(); });
  // Result monitors show the program and the race clocks between detections too.
  ui::SetTimer(this, kProgramInfoTimer, 25000, [] { BroadcastProgramInfo(); });
  ui::SetTimer(this, kRaceClocksTimer, 30000, [] {
    if (!IsResultServerRunning() || GetResultMonitorCount() == 0) return;
    CDocLocker lock("BroadcastRaceClocks");
    if (g_pCurrentDoc) BroadcastRaceClocks(g_pCurrentDoc->GetCourseList());
  });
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
  if (m_pServerInfo) m_pServerInfo->DestroyWindow();
  ui::KillTimers(this);
  if (g_pMainFrame == this) g_pMainFrame = nullptr;
  if (g_pMainWnd == this) g_pMainWnd = nullptr;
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
  {
    // The rules read the competition, which the detection thread changes; the menu items are
    // set once the lock is released.
    CDocLocker lock("UpdateCommandUI");
    for (const CommandRow& row : m_commands) {
      if (!row.enabled && !row.checked) continue;
      states.push_back({row.id, row.enabled ? int(row.enabled()) : -1,
                        row.checked ? int(row.checked()) : -1});
    }
  }
  for (const State& s : states) {
    if (s.enabled >= 0 && IsCommandEnabled(s.id) != (s.enabled != 0))
      EnableCommand(s.id, s.enabled != 0);
    if (s.checked >= 0 && IsCommandChecked(s.id) != (s.checked != 0))
      CheckCommand(s.id, s.checked != 0);
  }
}

void CMainFrame::OnUpdateCommands() { UpdateCommandStates(); }

bool CMainFrame::SetObjectMenuTitle(const std::string& title) {
  m_strObjectMenuTitle = title;
  ui::Menu bar = GetMenuBar();
  if (bar.Items().size() <= 2) return false;
  bar.Items()[2].text = title;
  SetMenuBar(std::move(bar));
  return true;
}

void CMainFrame::ShowServerInfo() {
  if (!m_pServerInfo) {
    m_pServerInfo = std::make_unique<CDlgServerInfo>(MakeServerStatusSource());
    if (!m_pServerInfo->CreateNear(this, GetWindowRect())) return;
  }
  m_pServerInfo->Refresh();
  m_pServerInfo->ShowWindow(true);
  m_pServerInfo->SetTopmost(true);
}

CommandTable CMainFrame::GetFrameCommands() {
  using ui::ACC_CTRL;
  using ui::ACC_SHIFT;
  return {
      {ID_APP_EXIT, "Fichier", "&Quitter", "E&xit", 0, 0,
       [] {
         if (g_pMainFrame) g_pMainFrame->UserClose();
       },
       {}, {}, {}, true},
      {ID_VIEW_LOG_WINDOW, "Voir", "Fenêtre de logs...", "Log window...", ACC_CTRL, 'L',
       [] {
         if (g_pMainFrame) g_pMainFrame->ShowLogWindow();
       }},
      {ID_VIEW_CONNECTED_CLIENTS, "Voir", "Clients de détections / Result Monitors connectés",
       "Connected detection clients / Result Monitors", ACC_CTRL, 'K',
       [] {
         if (g_pMainFrame) g_pMainFrame->ToggleServerInfo();
       },
       {}, [] { return g_pMainFrame && g_pMainFrame->IsServerInfoVisible(); }},
      {ID_SERVER_INFO, "", "Serveur", "Server", ACC_CTRL | ACC_SHIFT, 'K',
       [] {
         if (g_pMainFrame) g_pMainFrame->ShowServerInfo();
       }},
  };
}

void CMainFrame::ShowLogWindow() {
  // Hidden first, then shown: it comes to the front.
  if (!m_pHost) return;
  m_pHost->ShowLogWindow(false);
  m_pHost->ShowLogWindow(true);
}

void CMainFrame::ToggleServerInfo() {
  if (IsServerInfoVisible())
    m_pServerInfo->ShowWindow(false);
  else
    ShowServerInfo();
}

bool CMainFrame::IsServerInfoVisible() const {
  return m_pServerInfo && m_pServerInfo->IsWindowVisible();
}

bool CMainFrame::OnCommand(int32_t id) {
  if (const CommandRow* row = FindCommandRow(m_commands, id)) {
    // A key may come while its command is not allowed: the rule is asked again.
    if (row->enabled && !row->enabled()) return true;
    // The row may go with the table while its handler runs (the language changed).
    const std::function<void()> handler = row->handler;
    if (handler) handler();
    if (IsOpen()) UpdateTitle();
    return true;
  }
  return m_pHost != nullptr && m_pHost->OnCommand(id);
}

bool CMainFrame::OnCloseRequest() {
  if (m_busyTest && m_busyTest()) {
    // Nobody to tell when the session ends.
    if (!ui::IsClosingForQuestions()) AppMessageBox("Occupé / Busy....", ui::MB_OK);
    return false;
  }
  return m_pHost == nullptr || m_pHost->CanCloseMainWindow();
}

void CMainFrame::OnDestroy() {
  // The hidden log window is a top-level window of its own: it goes with the main window so
  // that the main loop ends.
  if (m_pHost) m_pHost->DestroyLogWindow();
}

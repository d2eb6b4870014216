#include "mainwindow/main_frame.h"

#include "detections/dlg_server_info.h"
#include "detections/result_lines.h"
#include "detections/result_server.h"
#include "detections/servers.h"
#include "document/rimbo_doc.h"
#include "mainwindow/main_view.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/paths.h"
#include "ui/services.h"

CMainFrame* g_pMainFrame = nullptr;

CMainFrame::CMainFrame(IMainFrameHost* host) : m_pHost(host) {
  g_pMainFrame = this;
  g_pMainWnd = this;
  ui::Menu menu;
  menu.AppendSubMenu("&Fichier", {{ID_FILE_NEW, "&Nouveau\tCtrl+N"},
                                  {ID_FILE_PRINT_SETUP, "Configuration de l'imprimante...."},
                                  {0, "", false, true, true},
                                  {ID_APP_EXIT, "&Quitter"}});
  menu.AppendSubMenu("&Affichage", {{ID_VIEW_RUNNERS, "Coureurs"},
                                    {ID_VIEW_RACES, "Courses"},
                                    {ID_VIEW_CLUBS, "Club"},
                                    {ID_VIEW_REFRESH, "Actualiser\tF5"},
                                    {0, "", false, true, true},
                                    {ID_VIEW_LOG_WINDOW, "Fenêtre de logs...\tCtrl+L"},
                                    {ID_TOOLTIPS, "Bulles d'aide", true, true},
                                    {ID_VIEW_CONNECTED_CLIENTS,
                                     "Clients de détections / Result Monitors connectés\tCtrl+K"}});
  menu.AppendSubMenu("&Chronométrage",
                     {{ID_OVER_MIDNIGHT, "Détections après minuit...\tCtrl+Shift+M"},
                      {ID_DETECTOR_TRANSLATION, "Substitution de détecteur.."}});
  menu.AppendSubMenu("&?", {{ID_HELP_INDEX, "Documentation de Rimbo\tF1"},
                            {ID_WEB_SITE, "Site Web..."},
                            {ID_CHECK_UPDATES, "Chercher des mises à jour..."},
                            {0, "", false, true, true},
                            {ID_APP_ABOUT, "A propos de Rimbo..."}});
  SetMenuBar(std::move(menu));
  SetAccelerators({{ui::ACC_CTRL, 'N', ID_FILE_NEW},
                   {ui::ACC_CTRL, 'L', ID_VIEW_LOG_WINDOW},
                   {ui::ACC_CTRL | ui::ACC_SHIFT, 'L', ID_NOTHING},
                   {ui::ACC_CTRL | ui::ACC_SHIFT, 'G', ID_DEBUG_OPTIONS},
                   {ui::ACC_CTRL | ui::ACC_SHIFT, 'M', ID_OVER_MIDNIGHT},
                   {ui::ACC_CTRL, 'K', ID_VIEW_CONNECTED_CLIENTS},
                   {ui::ACC_CTRL | ui::ACC_SHIFT, 'K', ID_SERVER_INFO},
                   {0, ui::KEY_F1, ID_HELP_INDEX},
                   {0, ui::KEY_F1 + 4, ID_VIEW_REFRESH},
                   {ui::ACC_CTRL, 'A', ID_SELECT_ALL_ITEMS}});
  SetStatusPanes({{0, -1, "Prêt"}, {1, 120, ""}});
  UpdateTitle();
  // The list of the competition covers the client area; it fills once the window is shown.
  m_pView = std::make_unique<CRimboView>(*this);
  m_pView->PostInitialUpdate();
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
  m_pView.reset();
  ui::KillTimers(this);
  if (g_pMainFrame == this) g_pMainFrame = nullptr;
  if (g_pMainWnd == this) g_pMainWnd = nullptr;
}

void CMainFrame::UpdateTitle() {
  std::string name = g_bLangFR ? "Sans titre" : "Untitled";
  if (g_pCurrentDoc && !g_pCurrentDoc->GetPathName().empty())
    name = GetFileNamePart(g_pCurrentDoc->GetPathName());
  SetTitle(name + " - " + g_strAppTitle);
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

bool CMainFrame::OnCommand(int32_t id) {
  switch (id) {
    case ID_VIEW_LOG_WINDOW:
      if (m_pHost) {
        m_pHost->ShowLogWindow(false);
        m_pHost->ShowLogWindow(true);
      }
      return true;
    case ID_APP_EXIT:
      return UserClose();
    case ID_SERVER_INFO:
      ShowServerInfo();
      return true;
    case ID_VIEW_CONNECTED_CLIENTS:
      if (m_pServerInfo && m_pServerInfo->IsWindowVisible()) {
        m_pServerInfo->ShowWindow(false);
      } else {
        ShowServerInfo();
      }
      return true;
    default:
      // The view's commands come before the application's.
      if (m_pView && m_pView->OnCommand(id)) return true;
      return m_pHost != nullptr && m_pHost->OnCommand(id);
  }
}

void CMainFrame::OnDestroy() {
  // The hidden log window is a top-level window of its own: it goes with the main window so
  // that the main loop ends.
  if (m_pHost) m_pHost->DestroyLogWindow();
}

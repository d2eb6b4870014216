/*
 * Shows how many result monitors and detection clients are connected, and lets a click on an icon
 * suspend or resume the matching server. The window reaches the servers through a record of
 * callbacks, and a missing reading callback counts as zero or false. The refresh timer and both
 * clicks end in Refresh, which reads the counts and flags again, chooses the icons and updates the
 * pictures and tips. CreateNear stores the main window's geometry before it creates the window,
 * because OnInitDialog needs it for the placement.
 */
#include "detections/dlg_server_info.h"

#include <cstdio>
#include <utility>

#include "detections/result_server.h"
#include "detections/servers.h"
#include "services/globals.h"
#include "ui/dialog_templates.h"

namespace {

ui::DialogTemplate ServerInfoTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgServerInfo::IDD;
  t.caption = "Serveur Résultats / Détections";
  t.size = {190, 44};
  // It appears when a client comes or goes, while the timekeeper types elsewhere.
  t.showWithoutActivating = true;
  t.controls = {
      {ControlKind::Picture, CDlgServerInfo::IDC_RESULT_ICON, "", 0, 0, 0, 1, 1, {7, 7, 17, 17}},
      {ControlKind::Static, -1, "Result Monitors connectés :", 0, 0, 1, 1, 1, {22, 7, 150, 17}},
      {ControlKind::Static, CDlgServerInfo::IDC_RESULT_COUNT, "0", 0, 0, 2, 1, 1,
       {155, 7, 185, 17}},
      {ControlKind::Picture, CDlgServerInfo::IDC_DETECTION_ICON, "", 0, 1, 0, 1, 1,
       {7, 24, 17, 34}},
      {ControlKind::Static, -1, "Clients Détections connectés : ", 0, 1, 1, 1, 1,
       {22, 24, 150, 34}},
      {ControlKind::Static, CDlgServerInfo::IDC_DETECTION_COUNT, "0", 0, 1, 2, 1, 1,
       {155, 24, 185, 34}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(ServerInfoTemplate);

// Calling an empty std::function throws, so an unset callback is replaced by a neutral value here
// and in the next function.
int32_t Count(const std::function<int32_t()>& f) { return f ? f() : 0; }
bool ServerInfoFlag(const std::function<bool()>& f) { return f ? f() : false; }

}  // namespace

// The lambdas query the servers at each call, so the record holds no snapshot and can be kept for
// as long as the window lives.
ServerStatusSource MakeServerStatusSource() {
  ServerStatusSource s;
  s.resultMonitorCount = [] { return GetResultMonitorCount(); };
  s.isResultServerSuspended = [] { return IsResultServerSuspended(); };
  s.setResultServerSuspended = [](bool on) { SetResultServerSuspended(on); };
  s.detectionClientCount = [] { return GetDetectionClientCount(); };
  s.isDetectionServerSuspended = [] { return IsDetectionServerSuspended(); };
  s.setDetectionServerSuspended = [](bool on) { SetDetectionServerSuspended(on); };
  return s;
}

int32_t ServerIconOf(int32_t count, bool suspended) {
  // The count is tested before the flag: a suspended server without clients shows the no-client
  // icon, while three clients and the same flag give the suspended one.
  if (count <= 0) return kIconNoClient;
  return suspended ? kIconClientsSuspended : kIconClientsConnected;
}

// The tip is the count, a head, an optional suspended part and a click hint. For two suspended
// monitors in English it reads "2 Result Monitors are connected but suspended", then the hint on a
// second line. Without clients there is no hint, since a click would switch nothing.
std::string ServerIconTip(bool results, int32_t count, bool suspended) {
  const bool fr = g_bLangFR;
  if (count <= 0) {
    if (results) return fr ? "Aucun Result Monitor n'est connecté" : "No Result Monitor is connected";
    return fr ? "Aucun client de détections n'est connecté" : "No detection client is connected";
  }
  const bool one = count == 1;
  const char* head = nullptr;
  const char* tail = nullptr;
  const char* click = nullptr;
  if (results) {
    head = fr ? (one ? " Result Monitor connecté" : " Result Monitors connectés")
              : (one ? " Result Monitor is connected" : " Result Monitors are connected");
    click = fr ? "\nCliquez ici pour suspendre ou non les Monitors connectés"
               : "\nClick here to suspend or not the connected Monitors";
  } else {
    head = fr ? (one ? " client de détections connecté" : " clients de détections connectés")
              : (one ? " detection client is connected" : " detection clients are connected");
    click = fr ? "\nCliquez ici pour suspendre ou non les clients de détections connectés"
               : "\nClick here to suspend or not the connected detection clients";
  }
  tail = fr ? (one ? " mais suspendu" : " mais suspendus") : " but suspended";
  // The count leads every head text.
  std::string tip = std::to_string(count) + head;
  if (suspended) tip += tail;
  return tip + click;
}

ui::Picture ServerIconPicture(int32_t icon) {
  // A disc: green with clients, grey without, orange with two pause bars when suspended.
  ui::Picture p;
  p.width = p.height = 16;
  // The 256 pixels are 16 rows of 16 and start fully transparent, so whatever lies outside the
  // disc stays see-through.
  p.argb.assign(256, 0x00000000);
  const uint32_t fill = icon == kIconClientsConnected   ? 0xFF22AA22
                        : icon == kIconClientsSuspended ? 0xFFEE8800
                                                        : 0xFF999999;
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      // Coordinates are doubled to keep the centre, which lies between pixels 7 and 8, in whole
      // numbers: x runs from -15 to 15 in steps of 2.
      const int32_t dx = 2 * x - 15;
      const int32_t dy = 2 * y - 15;
      const int32_t d = dx * dx + dy * dy;
      uint32_t& px = p.argb[static_cast<size_t>(y) * 16 + x];
      // In doubled units 196 is 14 squared, a fill radius of 7 pixels, and 256 is 16 squared, a
      // dark rim out to 8 pixels. A corner has 225 + 225 = 450 and stays transparent.
      if (d <= 196) px = fill;
      else if (d <= 256) px = 0xFF404040;
      // The bars cover rows 4 to 11 in columns 5-6 and 9-10, evenly about the centre. They are
      // painted after the fill, which would otherwise hide them.
      if (icon == kIconClientsSuspended && d <= 196 && y >= 4 && y <= 11 &&
          (x == 5 || x == 6 || x == 9 || x == 10)) {
        px = 0xFFFFFFFF;
      }
    }
  }
  return p;
}

// With a main window ending at 1000, a client top of 50 and a window of 190 by 44, the result is
// left 790, top 70, right 980, bottom 114.
platform::Rect PlaceServerInfoWindow(const platform::Rect& mainWindow, int32_t clientTop,
                                     const platform::Rect& window) {
  const int32_t cx = window.right - window.left;
  const int32_t cy = window.bottom - window.top;
  const int32_t right = mainWindow.right - 20;
  const int32_t top = clientTop + 20;
  return {right - cx, top, right, top + cy};
}

CDlgServerInfo::CDlgServerInfo(ServerStatusSource source)
    : ui::Dialog(ServerInfoTemplate()), m_source(std::move(source)) {
  OnClicked(IDC_RESULT_ICON, [this] { OnResultMonitorsIcon(); });
  OnClicked(IDC_DETECTION_ICON, [this] { OnDetectionClientsIcon(); });
}

bool CDlgServerInfo::CreateNear(ui::Window* mainWindow, const platform::Rect& mainRect,
                                int32_t clientTop) {
  m_mainRect = mainRect;
  // A client top of 0 means it was not given, and the top of the main window replaces it.
  m_nClientTop = clientTop != 0 ? clientTop : mainRect.top;
  return Create(mainWindow);
}

bool CDlgServerInfo::OnInitDialog() {
  Refresh();
  // An empty main rectangle means there is nothing to align with, so the window stays where it was
  // created.
  if (m_mainRect.right > m_mainRect.left)
    MoveWindow(PlaceServerInfoWindow(m_mainRect, m_nClientTop, GetWindowRect()));
  SetTimer(kRefreshTimer, kRefreshMs);
  return true;
}

void CDlgServerInfo::OnTimer(uint32_t id) {
  if (id == kRefreshTimer) Refresh();
}

// Both parameters are control identifiers, not an icon number and a quantity. The icon takes its
// top from the row of its count and a fixed size of 16 by 16.
void CDlgServerInfo::PlaceIcon(int32_t icon, int32_t count) {
  const platform::Rect row = GetControlRect(count);
  MoveControl(icon, {10, row.top, 26, row.top + 16});
}

void CDlgServerInfo::Refresh() {
  const int32_t detections = Count(m_source.detectionClientCount);
  const int32_t results = Count(m_source.resultMonitorCount);
  m_nDetectionIcon = ServerIconOf(detections, ServerInfoFlag(m_source.isDetectionServerSuspended));
  m_nResultIcon = ServerIconOf(results, ServerInfoFlag(m_source.isResultServerSuspended));
  SetItemInt(IDC_DETECTION_COUNT, detections);
  SetItemInt(IDC_RESULT_COUNT, results);
  for (const auto& [id, icon] : {std::pair{IDC_RESULT_ICON, m_nResultIcon},
                                 std::pair{IDC_DETECTION_ICON, m_nDetectionIcon}}) {
    // The current look is fetched and changed rather than built anew, so attributes not set here
    // keep their values.
    ui::ControlLook look = GetControlLook(id);
    look.picture = ServerIconPicture(icon);
    look.clickable = true;
    look.handCursor = true;
    look.tooltip = OnToolTipText(id);
    SetControlLook(id, look);
  }
  PlaceIcon(IDC_RESULT_ICON, IDC_RESULT_COUNT);
  PlaceIcon(IDC_DETECTION_ICON, IDC_DETECTION_COUNT);
}

// The servers are asked again instead of reusing the stored icons. Identifiers other than the two
// icons get an empty tip.
std::string CDlgServerInfo::OnToolTipText(int32_t id) const {
  if (id == IDC_RESULT_ICON)
    return ServerIconTip(true, Count(m_source.resultMonitorCount),
                         ServerInfoFlag(m_source.isResultServerSuspended));
  if (id == IDC_DETECTION_ICON)
    return ServerIconTip(false, Count(m_source.detectionClientCount),
                         ServerInfoFlag(m_source.isDetectionServerSuspended));
  return {};
}

void CDlgServerInfo::OnResultMonitorsIcon() {
  // The count is read afresh because the one on screen may be up to a refresh period old. Without
  // clients the server is left alone, yet the window is still updated.
  if (Count(m_source.resultMonitorCount) > 0 && m_source.setResultServerSuspended)
    m_source.setResultServerSuspended(!ServerInfoFlag(m_source.isResultServerSuspended));
  Refresh();
}

void CDlgServerInfo::OnDetectionClientsIcon() {
  // Same rule as for the monitors: the flag is inverted from its present state in the server, not
  // from the icon shown.
  if (Count(m_source.detectionClientCount) > 0 && m_source.setDetectionServerSuspended)
    m_source.setDetectionServerSuspended(!ServerInfoFlag(m_source.isDetectionServerSuspended));
  Refresh();
}

#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/geometry.h"
#include "ui/dialog.h"
#include "ui/picture.h"

/// What the server window reads and switches of the two servers.
struct ServerStatusSource {
  std::function<int32_t()> resultMonitorCount;
  std::function<bool()> isResultServerSuspended;
  std::function<void(bool)> setResultServerSuspended;
  std::function<int32_t()> detectionClientCount;
  std::function<bool()> isDetectionServerSuspended;
  std::function<void(bool)> setDetectionServerSuspended;
};

/// Both servers of the program as the window reads and switches them: the result server's
/// monitors and the detection server's timing clients.
ServerStatusSource MakeServerStatusSource();

/// Icons of a server: clients connected, none connected, connected but suspended.
inline constexpr int32_t kIconClientsConnected = 279;
inline constexpr int32_t kIconNoClient = 280;
inline constexpr int32_t kIconClientsSuspended = 298;

/// The icon of a server with `count` clients.
int32_t ServerIconOf(int32_t count, bool suspended);
/// The tip of a server's icon, in the program's language: `results` for the result monitors,
/// else the detection clients.
std::string ServerIconTip(bool results, int32_t count, bool suspended);
/// The picture drawn for one of the three icons (16 x 16).
ui::Picture ServerIconPicture(int32_t icon);
/// Where the window goes: its right edge 20 pixels left of the main window's right edge, its
/// top 20 pixels below the main window's client top, its size kept.
platform::Rect PlaceServerInfoWindow(const platform::Rect& mainWindow, int32_t clientTop,
                                     const platform::Rect& window);

/// "Serveur Résultats / Détections": how many result monitors and detection clients are
/// connected, an icon for each that also tells whether its server is suspended, and a click on
/// the icon suspends or resumes that server. Modeless; lives until the program ends.
class CDlgServerInfo : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 275;
  static constexpr int32_t IDC_RESULT_COUNT = 1488;
  static constexpr int32_t IDC_DETECTION_COUNT = 1489;
  static constexpr int32_t IDC_RESULT_ICON = 1490;
  static constexpr int32_t IDC_DETECTION_ICON = 1491;
  static constexpr uint32_t kRefreshTimer = 6523;
  static constexpr uint32_t kRefreshMs = 5000;

  explicit CDlgServerInfo(ServerStatusSource source);

  /// Creates the modeless window near the main window (its rectangle given).
  bool CreateNear(ui::Window* mainWindow, const platform::Rect& mainRect, int32_t clientTop = 0);
  /// Counts, icons and tips from the servers.
  void Refresh();
  /// The icon each server shows now.
  int32_t GetResultIcon() const { return m_nResultIcon; }
  int32_t GetDetectionIcon() const { return m_nDetectionIcon; }
  std::string OnToolTipText(int32_t id) const;

 protected:
  bool OnInitDialog() override;
  void OnTimer(uint32_t id) override;

 private:
  void OnResultMonitorsIcon();
  void OnDetectionClientsIcon();
  void PlaceIcon(int32_t icon, int32_t count);

  ServerStatusSource m_source;
  platform::Rect m_mainRect{};
  int32_t m_nClientTop = 0;
  int32_t m_nResultIcon = kIconNoClient;
  int32_t m_nDetectionIcon = kIconNoClient;
};

#include "detections/desktop_alerts.h"

// Notifications go through the window system's facade, which needs no preparation; the alert
// settings are read with the alerts themselves.
void InitDesktopAlerts() {}
void LoadAlertSettings() {}

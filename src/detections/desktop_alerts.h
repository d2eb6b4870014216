#pragma once

// Desktop notifications of detection alerts.

/// Prepares the desktop notifications.
void InitDesktopAlerts();
/// Loads the alert settings of section "Alerts".
void LoadAlertSettings();

#pragma once

// The background threads of the program: the update check, the background export and the two
// background imports (detections, registrations).

/// Starts the one pass of the update check.
void StartUpdateCheckThread();
/// Checks for a new version; `interactive` tells the user the result even when there is none.
void CheckForUpdates(bool interactive);
void StartBackgroundExportThread();
void StartBackgroundImportDetThread();
void StartBackgroundImportRegThread();
/// Stops every background thread and waits for its end.
void StopBackgroundThreads();

/// What was started (for the second-instance rule and the tests).
struct CBackgroundThreadState {
  bool updateCheck = false;
  bool exportThread = false;
  bool importDet = false;
  bool importReg = false;
};
CBackgroundThreadState GetBackgroundThreadState();

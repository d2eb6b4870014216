#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/log_window.h"
#include "mainwindow/main_frame.h"

/// "<name>.recovered.zel" in `folder` for the competition file `documentPath` ("Sans titre" for
/// an untitled one); "-2", "-3" ... before ".zel" while that name is taken.
std::string MakeRecoveryPath(const std::string& documentPath, const std::string& folder);
/// The menu text of the recent file at `index` (from 0): "&1 path", a long path shortened.
std::string MakeRecentFileMenuText(int32_t index, const std::string& path);

/// The main window's way back to the application: the commands no row runs, the log window and
/// the close path.
class CAppFrameHost : public IMainFrameHost {
 public:
  bool OnCommand(int32_t id) override;
  void ShowLogWindow(bool show) override { ::ShowLogWindow(show); }
  void DestroyLogWindow() override { ::DestroyLogWindow(); }
  bool CanCloseFrame() override;
};

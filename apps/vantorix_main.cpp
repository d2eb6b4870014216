#include <cstdio>

#include "platform/process.h"
#include "services/paths.h"
#include "timer/timer_services.h"
#include "timer/winkestrum_app.h"
#ifdef RIMBO_GUI
#include "ui/wx/wx_backend.h"
#endif

// The timing program: a dialog program that ends with its main window. The session's end
// signals close the window without its question, and the program ends with 0.
int main(int argc, char** argv) {
  // A file-size limit makes a write fail and be told, never kills the program mid-write.
  platform::IgnoreFileSizeSignal();
#ifdef RIMBO_GUI
  if (!ui::wx::Initialize(argc, argv)) {
    std::fputs("Vantorix: cannot open the display (is DISPLAY set?)\n", stderr);
    return 1;
  }
#else
  (void)argc;
  (void)argv;
  std::fputs("Vantorix: built without a window system\n", stderr);
  return 1;
#endif
  vantorix::SetProgramFolder(GetProgramFolder());
  vantorix::CWinKestrumApp& app = vantorix::TheApp();
  static_cast<void>(app.InitInstance());
  const int code = app.ExitInstance();
#ifdef RIMBO_GUI
  ui::wx::Shutdown();
#endif
  return code;
}

#include <cstdio>
#include <string>
#include <vector>

#include "designer/editor_view_settings.h"
#include "designer/lumadrex_frame.h"
#include "designer/lumadrex_start.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/system_text.h"
#include "services/globals.h"
#include "services/log_output.h"
#include "ui/services.h"
#ifdef RIMBO_GUI
#include "ui/wx/wx_backend.h"
#endif

// The template designer: a frame with a tab per template. A file named on the command line
// opens in its tab; a second start hands its request to the first.
int main(int argc, char** argv) {
  // A file-size limit makes a write fail and be told, never kills the program mid-save.
  platform::IgnoreFileSizeSignal();
  // The designer shares rimbo32's data folder but not its Logfiles; the boxes of the shared
  // services carry the designer's name.
  SendLogToStandardError("Lumadrex");
  g_strAppTitle = "Lumadrex";
  // A template's name is kept as the file system gives it, whatever its characters.
  const std::vector<std::string> args = platform::SystemArguments(argc, argv);
  const CLumadrexCommandLine line = ParseLumadrexCommandLine(args);
  if (!line.strUnknown.empty()) {
    std::fprintf(stderr, "Lumadrex: unknown switch %s\n%s",
                 platform::Cp1252ToUtf8(line.strUnknown).c_str(), GetLumadrexUsage().c_str());
    return 2;
  }
  if (line.bRegister && !line.bPing) {
    // No window: the file type alone, with or without a display.
    static_cast<void>(RegisterLumadrexFileTypes(platform::GetExecutablePath()));
    return 0;
  }
#ifdef RIMBO_GUI
  if (!ui::wx::Initialize(argc, argv)) {
    std::fputs("Lumadrex: cannot open the display (is DISPLAY set?)\n", stderr);
    return 1;
  }
#else
  std::fputs("Lumadrex: built without a window system\n", stderr);
  return 1;
#endif
  int code = 1;
#ifdef RIMBO_GUI
  SetTemplatePreviewPresenter([](ui::PreviewWindow& preview) { ui::wx::ShowPreviewWindow(preview); });
#endif
  {
    CLumadrexApp app;
    if (app.InitInstance(line)) {
#ifdef RIMBO_GUI
      code = ui::wx::RunMainLoop();
#endif
    } else if (app.WasHandedOver() || line.bRegister || ui::IsClosingForQuestions()) {
      // Asked to end during the start (a signal while its box was up): a clean end.
      code = 0;
    }
  }
#ifdef RIMBO_GUI
  ui::wx::Shutdown();
#endif
  return code;
}

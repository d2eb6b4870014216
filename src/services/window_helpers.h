#pragma once

#include <cstdint>
#include <string>

#include "platform/geometry.h"
#include "ui/ui_types.h"

namespace ui {
class Window;
}

// Small services of the windows: key states, the file choosers of the import and export
// commands, and fonts sized in points.

/// Options of the file choosers (extra flags of the callers).
enum : uint32_t {
  OFN_OVERWRITEPROMPT = 0x0002,
  OFN_HIDEREADONLY = 0x0004,
  OFN_FILEMUSTEXIST = 0x1000,
};

/// True while a Ctrl key is held.
bool IsCtrlDown();
/// True while a Shift key is held.
bool IsShiftDown();
/// True while Shift, Ctrl and the S key are all held.
bool IsShiftCtrlSDown();
/// Screen position of the last input event, each coordinate a signed 16-bit value.
void GetMessagePoint(platform::Point& point);

/// File chooser of one filter (description and pattern). On confirmation `path` receives the
/// file and `folder` the text before its last separator; cancelled, both stay as they were.
[[nodiscard]] bool PromptForFile(std::string& path, std::string& folder, bool bOpen,
                                 const std::string& title, const std::string& filterDescription,
                                 const std::string& filterPattern, uint32_t extraFlags);
/// File chooser of a TAB-separated list of description and pattern pairs; the filter index
/// (from 1) the user ended with, -1 when cancelled. Initial filter 0 stands for the first.
[[nodiscard]] int PromptForFileEx(std::string& path, std::string& folder, bool bOpen,
                                  const std::string& title, const std::string& filterList,
                                  int filterCount, int initialFilter, uint32_t extraFlags);
/// The same, the chooser owned by `parent`.
[[nodiscard]] int PromptForFileExOwned(ui::Window* parent, std::string& path, std::string& folder,
                                       bool bOpen, const std::string& title,
                                       const std::string& filterList, int filterCount,
                                       int initialFilter, uint32_t extraFlags);
/// File chooser whose initial filter is the one matching the extension of `path`.
[[nodiscard]] bool PromptForFileByExtension(std::string& path, std::string& folder, bool bOpen,
                                            const std::string& title, const std::string& filterList,
                                            uint32_t extraFlags);

/// Fills `font` for a device of `pixelsPerInchY`: height minus points x pixels per inch / 72,
/// rounded; bold 700 else 400; escapement and orientation as given; ANSI roman variable pitch.
void CreatePointSizeFont(ui::LogFont& font, int pixelsPerInchY, const std::string& face, int points,
                         bool bUnderline, bool bBold, bool bItalic, int escapement);

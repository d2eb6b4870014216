#pragma once

#include <cstdint>
#include <string>

namespace ui {
class Window;
}

/// A message box owned by the main window and titled with g_strAppTitle; the button pressed.
int AppMessageBox(const std::string& text, uint32_t style);
/// The same with an explicit owner window.
int AppMessageBoxOwned(ui::Window* owner, const std::string& text, uint32_t style);

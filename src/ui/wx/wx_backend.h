#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/geometry.h"

// The wxWidgets window system. This header names no wxWidgets type: programs and tests
// start it here and then use the ui:: facade only.

namespace ui {
class Dialog;
class PreviewWindow;
class Surface;
class Window;
}  // namespace ui

namespace ui::wx {

/// Starts wxWidgets for this process (GTK, logging to stderr, asserts logged instead of
/// shown) and installs it as the window system; false when no display can be opened. From then
/// on SIGTERM asks every main window to close, as its close box does.
bool Initialize(int& argc, char** argv);
/// Puts the built-in window system back and ends wxWidgets.
void Shutdown();
/// Runs the main loop until the last top-level window closes; returns the exit code.
int RunMainLoop();
/// Handles events until `done` answers true or `deadline` passes; false on the deadline.
bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline);
/// The next modal dialog to open is handed to `play` from inside its modal loop, once its
/// window is built and initialised: tests play dialogs, nested ones included, this way.
void QueueDialogPlayer(std::function<void(Dialog&)> play);
/// What a test sees of a popup menu the program lays out itself (one in columns, or centred
/// on its point): the window and each command's entry, on screen, and the number of columns.
struct MenuView {
  platform::Rect window{};
  int columns = 0;
  std::vector<std::pair<int32_t, platform::Rect>> entries;
};
/// The next such menu is handed to `play` once it is on screen; the left button clicks at the
/// screen point it returns (outside the menu dismisses it).
void QueueMenuPlayer(std::function<platform::Point(const MenuView&)> play);
/// The next popup menu the toolkit lays out itself (a plain one) is handed to `play` once it is
/// on screen; the menu then closes and gives the command `play` returns (0: dismissed; an id
/// that is no enabled entry of the menu counts as 0).
void QueueNativeMenuPlayer(std::function<int32_t()> play);
/// Writes a PNG picture of the whole screen, popup menus included; false when it cannot.
bool SaveScreenPicture(const std::string& path);
/// Handles events until the window is on screen and painted; false on the deadline.
bool WaitUntilShown(const Window& window, std::chrono::milliseconds deadline);
/// Turns the toolkit's animations off (check boxes and radios then show a new state at once,
/// so that a picture taken right away shows it); false when the toolkit has no such setting.
bool DisableAnimations();
/// Turns them on or off (a test shows the window as a desktop that has them).
bool SetAnimations(bool on);
/// Writes a PNG picture of the client area of a window on screen; false when it cannot.
bool SaveWindowPicture(const Window& window, const std::string& path);
/// A bitmap in memory of this size (24 bits, white) with a surface to draw on it; its pixels
/// can be read back (Surface::GetPixel).
std::unique_ptr<Surface> CreateMemorySurface(int32_t width, int32_t height);
/// Shows a print preview in a window of its own, until the preview closes.
void ShowPreviewWindow(PreviewWindow& preview);
/// Writes a PNG picture of a memory surface; false for another surface or on failure.
bool SaveSurfacePicture(Surface& surface, const std::string& path);

}  // namespace ui::wx

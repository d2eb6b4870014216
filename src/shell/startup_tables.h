#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "controls/masked_bitmap.h"
#include "model/chrono.h"
#include "ui/ui_types.h"

// Values the program sets up before its application object starts: the registered window
// messages, the start time stamp, the first-names path and the list colours.

/// Fixed message of a log line for the log window.
constexpr uint32_t WM_TK_LOG_LINE = 0x43B;

/// The number of a window message registered by name: the same name always gives the same
/// number (0xC000 and up) for the life of the process.
uint32_t RegisterWindowMessage(std::string_view name);

/// Registered "WM_TK_POPFRONT": brings the timing program's window to the front.
extern uint32_t WM_TK_POPFRONT;
/// Registered "WM_SUBCLASS_HEADER_LISTCTRL": the list control's own header set-up.
extern uint32_t WM_SUBCLASS_HEADER_LISTCTRL;
/// Registered "WM_ZEL_LOG_WINDOW_TEXT": a log line, as WM_TK_LOG_LINE.
extern uint32_t WM_ZEL_LOG_WINDOW_TEXT;

/// When the program started: seconds since 1970 and the milliseconds.
extern CChrono g_timeProgramStart;

/// Colours of the program's lists, read once from the system's colours at start: a change of
/// the colour scheme while the program runs waits for the next start.
struct CListColors {
  ui::Color back = 0;        ///< list, its text background and even rows
  ui::Color backOdd = 0;     ///< odd rows
  ui::Color text = 0;        ///< list text and unselected rows
  ui::Color selBack = 0;     ///< selected rows
  ui::Color selText = 0;     ///< text of selected rows
  ui::Color disabled = 0;    ///< text of a disabled list or item; header text when disabled
  ui::Color headerBack = 0;  ///< the header's default background
  ui::Color headerText = 0;  ///< the header's default text
};
extern CListColors g_listColors;

/// Sets the values above: installs the window system's monitors as the program's, registers the
/// messages, stamps the start time, computes the
/// first-names path from the data folder and reads the list colours. main() calls it before
/// start-up; later calls only stamp and read again.
void InitStartupTables();
/// The thirteen pictures of the lists, loaded at start-up (LoadListImages), in this order of
/// bitmap resource: 291, 293, 294, 324, 295, 300, 309, 337, 310, 309 again, 325, 326, 338.
extern std::array<MaskedBitmap, 13> g_listImages;
/// Loads the list images from the built-in bitmaps with their transparent colours.
void LoadListImages();
/// The list image of a bitmap resource (the first copy of 309); null for another number or
/// before the images are loaded.
const MaskedBitmap* GetListImage(int32_t bitmapId);

/// Sets g_timeProgramStart to now.
void InitStartChrono();

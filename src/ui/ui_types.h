#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"

// Values shared by the window-system facade and its backends: button and answer ids,
// message-box style bits, colours, fonts and chooser options.

namespace ui {

// Answers of message boxes and end codes of dialogs.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8;
inline constexpr int IDHELP = 9;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;
// Answers of the program's own button sets.
inline constexpr int IDMBX_YESALL = 14;
inline constexpr int IDMBX_NOALL = 15;
inline constexpr int IDMBX_PASS = 16;
inline constexpr int IDMBX_PASSALL = 17;
inline constexpr int IDMBX_IGNOREALL = 18;

// Message-box style word: button set in the low 4 bits, icon in the next 4, default button next.
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_RETRYCANCEL = 0x5;
inline constexpr uint32_t MB_CANCELTRYCONTINUE = 0x6;
inline constexpr uint32_t MB_TYPEMASK = 0xF;
inline constexpr uint32_t MB_ICONHAND = 0x10;
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONWARNING = 0x30;
inline constexpr uint32_t MB_ICONASTERISK = 0x40;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;
inline constexpr uint32_t MB_ICONMASK = 0xF0;
inline constexpr uint32_t MB_DEFBUTTON1 = 0x000;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x200;
inline constexpr uint32_t MB_DEFMASK = 0xF00;
inline constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
inline constexpr uint32_t MB_HELP = 0x4000;
inline constexpr uint32_t MB_SETFOREGROUND = 0x10000;
inline constexpr uint32_t MB_TOPMOST = 0x40000;
inline constexpr uint32_t MB_RIGHT = 0x80000;
inline constexpr uint32_t MB_RTLREADING = 0x100000;
// The program's own sets and bits on top of the standard ones.
inline constexpr uint32_t MBX_SET_CONTINUEABORT = 0x7;
inline constexpr uint32_t MBX_SET_PASSPASSALLCANCEL = 0x8;
inline constexpr uint32_t MBX_SET_IGNOREIGNOREALLCANCEL = 0x9;
inline constexpr uint32_t MBX_REMEMBER_MESSAGE = 0x01000000;
inline constexpr uint32_t MBX_REMEMBER_QUESTION = 0x02000000;
inline constexpr uint32_t MBX_YES_ALL = 0x04000000;
inline constexpr uint32_t MBX_NO_ALL = 0x08000000;
inline constexpr uint32_t MBX_BUTTONS_RIGHT = 0x10000000;
inline constexpr uint32_t MBX_SILENT = 0x20000000;
inline constexpr uint32_t MBX_BOLD_TEXT = 0x40000000;
inline constexpr uint32_t MBX_PRETICKED = 0x80000000;

enum class MessageIcon { None, Error, Question, Warning, Information };

/// Icon of a style word (any unknown icon value shows none).
MessageIcon IconOfStyle(uint32_t style);
/// The buttons a style word asks for, in display order, with the answer of Enter and the one
/// of Escape and the close box (-1: none, and then Escape does nothing).
struct MessageBoxButtons {
  std::vector<int> buttons;
  int defaultId = -1;
  int cancelId = -1;
};
/// Button set 0 to 9 (10 to 15 act as 0), yes-to-all and no-to-all in sets 3 and 4, the help
/// button last; default bits 0x100 to 0x500 name the 2nd to 6th button when the box has that
/// many, larger values the first one.
MessageBoxButtons MessageBoxButtonsOfStyle(uint32_t style);
/// Buttons of a style word's button set, in display order.
std::vector<int> ButtonsOfStyle(uint32_t style);
/// The answer that Enter gives: the set's first button, or the one the default bits name.
int DefaultButtonOfStyle(uint32_t style);

/// A colour as the original stored it: 0x00BBGGRR.
using Color = uint32_t;
constexpr Color Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<Color>(r) | (static_cast<Color>(g) << 8) | (static_cast<Color>(b) << 16);
}
constexpr uint8_t RedOf(Color c) { return static_cast<uint8_t>(c & 0xFF); }
constexpr uint8_t GreenOf(Color c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
constexpr uint8_t BlueOf(Color c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }

// Input events as the program's input observers see them, numbered as the window messages
// they were.
inline constexpr uint32_t WM_MOVE = 0x3;  // a window moved
inline constexpr uint32_t WM_KEYDOWN = 0x100;
inline constexpr uint32_t WM_KEYUP = 0x101;
inline constexpr uint32_t WM_SYSKEYDOWN = 0x104;  // with Alt held
inline constexpr uint32_t WM_SYSKEYUP = 0x105;
inline constexpr uint32_t WM_MOUSEMOVE = 0x200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x201;
inline constexpr uint32_t WM_LBUTTONUP = 0x202;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x204;
inline constexpr uint32_t WM_RBUTTONUP = 0x205;
inline constexpr uint32_t WM_MBUTTONDOWN = 0x207;
inline constexpr uint32_t WM_MBUTTONUP = 0x208;

class Window;

/// What the program's input observers see: a key, button or pointer event with the pointer's
/// screen position, or a window that moved (WM_MOVE, `window` set). `sequence` numbers the
/// events in the order they reached the program (Backend::TakeInputSequence); 0 until the
/// backend numbers it.
struct InputEvent {
  uint32_t message = 0;
  platform::Point screen{};
  const Window* window = nullptr;
  uint64_t sequence = 0;
};

/// Roles of the system's colour scheme that the program reads.
enum class SysColor {
  Window,
  WindowText,
  Highlight,
  HighlightText,
  GrayText,
  BtnFace,
  BtnText,
  InfoBk,   // tips and balloons
  InfoText
};

/// A font as the program chooses and stores it.
struct FontDesc {
  std::string face{};  // "Arial"
  int32_t pointSize = 10;
  int32_t weight = 400;  // 400 normal, 700 bold
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  Color color = 0;
  friend bool operator==(const FontDesc&, const FontDesc&) = default;
};

/// Options of the file open and save choosers.
struct FileDialogOptions {
  bool save = false;            // false: open an existing file
  std::string title{};          // caption; empty: the toolkit's own
  std::string folder{};         // starting folder
  std::string fileName{};       // proposed name
  std::string defaultExt{};     // appended to a chosen name without extension ("txt")
  std::string filter{};         // "Text files (*.txt)|*.txt|All files (*.*)|*.*||"
  bool overwritePrompt = true;  // save: ask before replacing a file
  bool mustExist = true;        // open: the file must exist
  int filterIndex = 0;          // filter shown first, from 1; 0: the first one
};

/// What the file chooser gave: the path and the filter the user ended with (from 1).
struct FileChoice {
  std::string path;
  int filterIndex = 1;
};

/// A font as the drawing surfaces create it: height in device units (negative: character
/// height), escapement in tenths of a degree, weight 400 normal and 700 bold.
struct LogFont {
  int32_t height = 0;
  int32_t width = 0;
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  uint8_t charSet = 0;
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 0;
  uint8_t pitchAndFamily = 0;
  std::string face{};
  friend bool operator==(const LogFont&, const LogFont&) = default;
};

// Key codes for key states: letters and digits are their upper-case characters.
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;

/// What a control tells its dialog about.
enum class Notify {
  Clicked,         // button, check box, radio, picture with notify
  DoubleClicked,   // list box item, button
  TextChanged,     // edit or editable combo box text changed by the user
  SelChanged,      // combo box, list box, list control selection
  KillFocus,       // the control lost the focus
  SetFocus,        // the control got the focus
  PosChanged,      // spin, slider position moved by the user
  DateTimeChanged,  // date or time picker changed by the user
  LabelClicked,     // a link label that tells its dialog (notification code 0x8200)
  IconClicked       // the picture button at the right end of an edit (notification code 0x8201)
};

// Keys that controls handle themselves (window-system key codes).
inline constexpr int32_t VK_BACK = 0x08;
inline constexpr int32_t VK_TAB = 0x09;
inline constexpr int32_t VK_RETURN = 0x0D;
inline constexpr int32_t VK_UP = 0x26;
inline constexpr int32_t VK_DOWN = 0x28;
inline constexpr int32_t VK_DELETE = 0x2E;

}  // namespace ui

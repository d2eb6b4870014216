#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "app/mailslot.h"
#include "controls/resize_dialog.h"
#include "platform/geometry.h"
#include "services/logging.h"
#include "ui/dialog.h"
#include "ui/list_control.h"

/// Name of the mailslot whose lines the log window shows.
constexpr const char* kLogMailslotName = "ZelConsole";

/// The log window: the run's log lines as they are written, coloured by level, and the lines
/// other processes send to the mailslot "ZelConsole". Lives on the user-interface thread.
class CLogWindow : public CResizeDialog, private ui::ListRowSource {
 public:
  static constexpr int32_t IDD = 472;
  static constexpr int32_t IDC_CLEAR = 1401;
  static constexpr int32_t IDC_FILES = 1517;
  static constexpr int32_t IDC_OPACITY_LABEL = 1538;
  static constexpr int32_t IDC_OPACITY = 1539;
  static constexpr int32_t IDC_TOPMOST = 1029;
  static constexpr int32_t IDC_PLACEHOLDER = 1514;
  static constexpr int32_t IDC_LEVEL_LABEL = 1534;
  static constexpr int32_t IDC_LEVEL = 1533;
  static constexpr int32_t IDC_LINES = 31253;
  static constexpr uint32_t kMailslotTimer = 45141;
  static constexpr uint32_t kScrollTimer = 45142;
  static constexpr int32_t kMinOpacity = 70;

  CLogWindow();
  ~CLogWindow() override;

  /// Appends one line: LF and CR removed, TAB made a blank, the list trimmed to 7,999 lines
  /// once it holds more than 10,000.
  void AddLine(uint16_t flags, const std::string& text);
  /// Appends the lines of a burst as AddLine does, the list told its new length once.
  void AddLines(const std::vector<std::pair<uint16_t, std::string>>& lines);
  /// Opens the mailslot and polls it every 500 ms; false when another process owns it.
  bool StartMailslot();
  /// Stops polling and closes the mailslot; false when it was not open.
  bool StopMailslot();
  /// Writes the remembered rectangle as [LogWindow] "Position".
  void SavePosition();

  int32_t GetLineCount() const { return static_cast<int32_t>(m_lines.size()); }
  /// The stored entry: "%04X" of the flags, "-", the text.
  const std::string& GetEntry(int32_t index) const { return m_lines.at(index); }
  /// Text and background colours of a line.
  static void GetLineColors(const std::string& entry, ui::Color& text, ui::Color& back);
  int32_t GetOpacityValue() const { return m_nOpacity; }
  bool IsMailslotOpen() const { return m_mailslot.IsOpen(); }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnTimer(uint32_t id) override;
  /// The line list stretches with the window; the other controls keep their place.
  bool GetChildAnchoring(int32_t id, const platform::Rect& rect, float& left, float& top,
                         float& right, float& bottom) override;

 private:
  std::string GetCellText(int32_t row, int32_t subItem) const override;
  bool GetCellColors(int32_t row, int32_t subItem, bool selected, ui::Color& text,
                     ui::Color& back) const override;
  void OnClear();
  void OnTopmost();
  void OnOpacity();
  void HideAndRemember();
  void PollMailslot();
  void AppendEntry(uint16_t flags, const std::string& text);
  void ShowAddedLines();

  std::deque<std::string> m_lines;
  int32_t m_nOpacity = 255;
  CMailslotServer m_mailslot;
};

/// Creates the log window, hidden, when none exists, and starts its mailslot.
void CreateLogWindow();
/// Creates the log window when needed, then shows (true) or hides (false) it.
void ShowLogWindow(bool show);
/// Stops the mailslot and destroys the window.
void DestroyLogWindow();
/// The log window, or null.
CLogWindow* GetLogWindow();
/// Appends a line with flags 0 when the window exists.
void AppendLogWindowLine(const std::string& text);
/// The logging's way to the window: lines posted to the user-interface thread.
ILogWindowOutput& GetLogWindowOutput();
/// The remembered rectangle of the log window (screen coordinates; empty before it showed).
platform::Rect GetLogWindowRect();

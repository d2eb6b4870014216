#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/runner_list.h"
#include "platform/geometry.h"
#include "ui/dialog.h"
#include "ui/picture.h"

class CCourse;
struct PrinterPageMetrics;
namespace ui {
class Surface;
}

/// One runner the arrivals chart counts: whole minutes from the race start to the official
/// time (0 when that lies before the start) and the sex code (1: a woman).
struct RepTimesRunner {
  int32_t minutes = 0;
  int32_t sex = 0;
};

/// What the arrivals chart shows, copied from the competition while it is locked: the chart,
/// its width changes and its print work from the copy, with the competition free.
struct RepTimesInput {
  std::string raceName;
  bool raceStarted = false;
  /// The classified runners of the race, in list order.
  std::vector<RepTimesRunner> runners;
  /// The subtitle of a race with detectors (official or computed times, timed section,
  /// distance); empty for a race without detectors.
  std::string subtitle;
};

/// The copy of the race's classified runners and texts the chart needs. Called with the
/// competition locked.
RepTimesInput MakeRepTimesInput(const CCourse& race, const CRunnerList& runners);
/// The subtitle of a race with detectors; empty without.
std::string RepTimesSubtitle(const CCourse& race);

/// The arrivals per band of W minutes since the start: all runners, and the women.
struct RepTimesHistogram {
  int32_t width = 0;       ///< W, minutes per band
  int32_t maxMinutes = 0;  ///< Mmax
  int32_t bands = 0;       ///< N = Mmax / W + 1
  std::vector<int32_t> all;
  std::vector<int32_t> women;
  int32_t maxCount = 0;  ///< Cmax, 0: nothing to draw
};

/// Builds the histogram of a width of 1 to 10 minutes; false (an empty histogram) for a race
/// not started, no runner, or the latest arrived within the first minute.
bool BuildRepTimesHistogram(const RepTimesInput& input, int32_t width, RepTimesHistogram& out);
/// Step of the vertical scale (10 divisions) for the highest count.
int32_t RepTimesCountStep(int32_t maxCount);
/// Step of the time scale (16 divisions) for T minutes.
int32_t RepTimesMinuteStep(int32_t totalMinutes);
/// The text about the band under a point of the chart area.
std::string RepTimesHoverText(const RepTimesHistogram& histogram, const platform::Rect& plot,
                              platform::Point at);
/// The chart's rectangle on the printed page, for a plot of that size on screen: half the
/// printable height lying, four fifths of the printable width upright, centred.
platform::Rect RepTimesPrintRect(platform::Size plot, const PrinterPageMetrics& metrics);

/// The pictures the screen's bars are filled with (all runners, women); empty: solid colours.
struct RepTimesPatterns {
  ui::Picture all;
  ui::Picture women;
};
/// Draws the axes, scales and bars in the plot rectangle; `printing` takes solid colours, the
/// axis title and the unit on the last time label.
void DrawRepTimesChart(ui::Surface& surface, const platform::Rect& plot,
                       const RepTimesHistogram& histogram, bool printing,
                       const RepTimesPatterns& patterns);

/// "Répartition des Arrivées": the arrivals of one started race per band of minutes, as a bar
/// chart with the women over all runners; the band width is kept in the settings.
class CDRepTimes : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 131;
  static constexpr int32_t IDC_WIDTH = 1100;
  static constexpr int32_t IDC_CHART = 1102;
  static constexpr int32_t IDC_HOVER = 1099;
  static constexpr int32_t IDC_SUBTITLE = 1197;
  static constexpr int32_t IDC_PRINT = 1103;

  CDRepTimes();
  ~CDRepTimes() override;

  /// The next opening is centred again, as the first of the run.
  static void ForgetPlace();

  /// The copy the chart works from.
  void SetInput(RepTimesInput input) { m_input = std::move(input); }
  bool BuildHistogram();
  const RepTimesHistogram& GetHistogram() const { return m_histogram; }
  int32_t GetWidth() const { return m_nWidth; }
  const std::string& GetHoverText() const { return m_strHover; }
  /// The plot rectangle in the chart area's coordinates.
  platform::Rect GetPlotRect() const;
  /// Draws the chart on a surface (screen or printed page).
  void DrawChart(ui::Surface& surface, bool printing);
  /// "Imprimer": the chart on one page of the program's printer.
  void OnPrint();
  /// The printed page: the chart centred with its heading, on a printer's surface.
  void DrawPrintedPage(ui::Surface& surface, const PrinterPageMetrics& metrics);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnPaintArea(int32_t id, ui::Surface& surface) override;
  void OnAreaMouse(int32_t id, ui::AreaMouse what, platform::Point at) override;

 private:
  void OnSelChangeWidth();
  void StepWidth(int32_t delta, platform::Point at);
  void UpdateHoverText(platform::Point at);
  void RememberPlace();

  RepTimesInput m_input;
  RepTimesHistogram m_histogram;
  RepTimesPatterns m_patterns;
  int32_t m_nWidth = 5;
  std::string m_strHover;
};

/// Shows the arrivals chart of the copied race modally.
void RunArrivalsChart(const RepTimesInput& input);

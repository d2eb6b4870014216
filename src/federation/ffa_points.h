#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/chrono.h"
#include "model/runner_list.h"
#include "ui/dialog.h"
#include "ui/list_control.h"

class CCourse;

// The federation's points of a race, estimated from "Data/FFAPoints.txt" that the timekeeper
// keeps: participation points by the number of finishers, sport points by the finishers' times.

/// One participation row: the points of a race with lowest..highest finishers.
class CPartItem {
 public:
  int32_t m_nLowest = 0;
  int32_t m_nHighest = 0;
  int32_t m_nPoints = 0;
};

/// One sport row: the points of a time at most the limit over a distance, for one sex and
/// (when ranges are given) some categories.
class CSportItem {
 public:
  static constexpr int32_t kMaxRanges = 25;
  /// A category number above this one makes the list invalid.
  static constexpr int32_t kMaxCategoryNumber = 9999;

  /// Reads a category list ("5-9, 12"); false after the message on a malformed list, the
  /// ranges read so far kept but none counted past the fault. Entries past the 25th are ignored.
  [[nodiscard]] bool ParseCategories(std::string_view text);
  /// True when the row has no ranges or the category number lies in one of them.
  bool AppliesToCategory(int32_t category) const;

  /// 0 men, 1 women.
  int16_t m_nSex = 0;
  /// Kilometres; 0 matches any distance.
  double m_dDistance = 0.0;
  CChrono m_timeLimit;
  std::string m_strLabel;
  int32_t m_nPoints = 0;
  std::array<std::pair<int32_t, int32_t>, kMaxRanges> m_ranges{};
  int32_t m_nRangeCount = 0;
};

/// One line of a race's breakdown: the label, the points summed, the runners counted.
class CSportPointItem {
 public:
  std::string m_strLabel;
  int32_t m_nPoints = 0;
  int32_t m_nCount = 0;
};

using CSportPointList = std::vector<std::unique_ptr<CSportPointItem>>;

/// Reads "FFAPoints.txt" of the data folder's "Data" into the two tables (emptied first); each
/// faulty line is told in a box of its own and gives no row. A missing file leaves them empty.
void LoadPointsTables();
/// The same from another file (tests).
void LoadPointsTables(const std::string& path);
/// Empties both tables; the next use reads the file again.
void FreePointsTables();
const std::vector<std::unique_ptr<CPartItem>>& GetPartItems();
const std::vector<std::unique_ptr<CSportItem>>& GetSportItems();

/// The points of the last participation row that encloses the number of finishers; 0 for none.
int32_t GetParticipationPoints(int32_t finishers);
/// The best points of the sport rows that apply (the first row on equal points), its label out;
/// 0 when none applies or for a sex above 1.
int32_t GetSportPoints(uint16_t sex, double distance, const CChrono& time, int32_t category,
                       std::string& label);
/// The points of one race from its runners (counted in list order): 0 computed, 1 no race,
/// 2 the race has no start time (both results 0). The breakdown gets one line per label.
int ComputeFfaPoints(const CCourse* race, const CRunnerList& runners, int32_t& participation,
                     int32_t& sport, CSportPointList& breakdown, bool licensedOnly);

/// "Points FFA": the estimate of one race, broken down by points label, and its export to a
/// text file. It works on copies of the race and its runners taken by the command.
class CDlgFfaPoints : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 221;
  static constexpr int32_t IDC_PARTICIPATION = 1376;
  static constexpr int32_t IDC_SPORT = 1377;
  static constexpr int32_t IDC_TOTAL = 1378;
  static constexpr int32_t IDC_RACE = 1379;
  static constexpr int32_t IDC_LIST = 1384;
  static constexpr int32_t IDC_EXPORT = 1385;
  static constexpr int32_t IDC_LICENSED_ONLY = 1394;

  CDlgFfaPoints();

  /// The race and its runners (not owned; they outlive the dialog).
  void SetRace(const CCourse* race) { m_pRace = race; }
  void SetRunners(const CRunnerList* runners) { m_pRunners = runners; }

  /// The rows shown: label, count, points, in label order.
  struct Row {
    std::string label;
    int32_t count = 0;
    int32_t points = 0;
  };
  const std::vector<Row>& GetRows() const { return m_rows; }
  /// Writes the rows shown to `path`: a header line and one line a row; false when the file
  /// cannot be written.
  [[nodiscard]] bool ExportRows(const std::string& path) const;

  /// The text of a cell of the list: label, count, points.
  std::string GetRowText(int32_t row, int32_t subItem) const;

  /// The folder the export chooser opens in, remembered for the run (the program folder first).
  static void ForgetExportFolder();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void Compute();
  void OnExport();

  // The list reads its cells from the rows.
  class RowSource : public ui::ListRowSource {
   public:
    explicit RowSource(const CDlgFfaPoints& dlg) : m_dlg(dlg) {}
    std::string GetCellText(int32_t row, int32_t subItem) const override {
      return m_dlg.GetRowText(row, subItem);
    }

   private:
    const CDlgFfaPoints& m_dlg;
  };

  const CCourse* m_pRace = nullptr;
  const CRunnerList* m_pRunners = nullptr;
  CSportPointList m_breakdown;
  std::vector<Row> m_rows;
  RowSource m_rowSource{*this};
};

#pragma once

#include <cstdint>
#include <string>

#include "controls/run_position.h"
#include "model/runner_list.h"
#include "ui/dialog.h"

class CCourse;
class CRimboDoc;
class CRunner;
class CTeam;

/// Which runners of a race the participation counts keep: a category (index 0: every one, else
/// the category index + 1) or a club (null: the runners without club), and a sex filter
/// (0 every sex, 1 sex 0, 2 sex 1, 3 sex 2).
struct ParticipationFilter {
  bool byClub = false;
  int32_t category = 0;
  const CTeam* club = nullptr;
  int32_t sexFilter = 0;
};

/// The runners counted: registered, arrived (classified), and the best performer, the earliest
/// official time, the first in list order on equal times (null: none arrived).
struct ParticipationCount {
  int32_t registered = 0;
  int32_t arrived = 0;
  const CRunner* best = nullptr;
};

/// Counts the runners of `race` that the filter keeps, in list order.
ParticipationCount CountParticipation(const CRunnerList& runners, const CCourse* race,
                                      const ParticipationFilter& filter);
/// The share of arrivals as shown: "%4.1f%%", empty without a registered runner.
std::string ParticipationShareText(int32_t arrived, int32_t registered);

/// "Statistiques": registrations, arrivals, their share and the best performance of one race,
/// by category or by club and for one sex, computed again on every change. It changes nothing;
/// each computation reads the runners under the competition lock, so detections go on while it
/// is open. The mode, sex filter, category and place are kept for the run of the program.
class CDlgStats : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 129;
  static constexpr int32_t IDC_BY_CATEGORY = 1093;
  static constexpr int32_t IDC_BY_CLUB = 1094;
  static constexpr int32_t IDC_CHOICE = 1096;
  static constexpr int32_t IDC_SEX = 1013;
  static constexpr int32_t IDC_REGISTERED = 1097;
  static constexpr int32_t IDC_ARRIVED = 1098;
  static constexpr int32_t IDC_SHARE = 1099;
  static constexpr int32_t IDC_BEST_NAME = 1082;
  static constexpr int32_t IDC_BEST_LABEL = 1100;
  static constexpr int32_t IDC_BEST_GROUP = 1083;
  static constexpr int32_t IDC_BEST_TIME = 1004;
  static constexpr int32_t IDC_BEST_AVERAGE = 1102;
  static constexpr int32_t IDC_BEST_RANK = 1101;
  static constexpr int32_t IDC_TIME_KIND = 1197;

  CDlgStats();

  void SetDoc(CRimboDoc* doc) { m_pDoc = doc; }
  void SetRace(CCourse* race) { m_pRace = race; }

  /// A fresh run of the program: by category, every sex, every category, centred.
  static void ForgetState();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnByCategory();
  void OnByClub();
  /// The category names of the sex the filter shows.
  void FillCategories();
  void Compute();

  CRimboDoc* m_pDoc = nullptr;
  CCourse* m_pRace = nullptr;
};

#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "operations/settings_commands.h"
#include "ui/dialog.h"

class CRimboDoc;

/// The print column layouts dialog that "Contenu..." opens, installed by the layer that owns
/// it; without it the button is greyed.
void SetPrintColumnsDialog(std::function<void(CRimboDoc&)> dialog);

/// "Paramétrage des Classements": which runners enter the rankings, how the general, category
/// and team rankings are split and limited, how teams are formed and ranked, and a few
/// printing options. Edits the command's copy of the values.
class CDlgClassements : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 110;
  static constexpr int32_t IDC_ROUND_UP = 1124;
  static constexpr int32_t IDC_COLOR_PRINTING = 1125;
  static constexpr int32_t IDC_OFFER_ORGANISATION = 1126;
  static constexpr int32_t IDC_PRINT_ORGANISATION = 1127;
  static constexpr int32_t IDC_UNDERLINED = 1128;
  static constexpr int32_t IDC_PRINT_ORIGIN = 1129;
  static constexpr int32_t IDC_PRINT_LICENCE = 1130;
  static constexpr int32_t IDC_HIGHLIGHTED = 1131;
  static constexpr int32_t IDC_PRINT_AVERAGE = 1132;
  static constexpr int32_t IDC_AVERAGE_AS_PACE = 1256;
  static constexpr int32_t IDC_INCLUDE_STOPPED = 1504;
  static constexpr int32_t IDC_INCLUDE_DISQUALIFIED = 1505;
  static constexpr int32_t IDC_INCLUDE_NON_STARTERS = 1506;
  static constexpr int32_t IDC_HIDE_REFUSED_NAMES = 1667;
  static constexpr int32_t IDC_SEPARATE_SEXES = 1022;
  static constexpr int32_t IDC_LIMIT_CATEGORIES = 1027;
  static constexpr int32_t IDC_CATEGORY_LIMIT = 1165;
  static constexpr int32_t IDC_PAGE_BREAK = 1398;
  static constexpr int32_t IDC_TEAM_KIND = 1636;
  static constexpr int32_t IDC_TEAM_LABEL = 1024;
  static constexpr int32_t IDC_MEN_LABEL = 1025;
  static constexpr int32_t IDC_WOMEN_LABEL = 1026;
  static constexpr int32_t IDC_MIXED_LABEL = 1028;
  static constexpr int32_t IDC_TEAM_COUNT = 146;
  static constexpr int32_t IDC_MEN_COUNT = 147;
  static constexpr int32_t IDC_WOMEN_COUNT = 148;
  static constexpr int32_t IDC_REPLACEMENTS = 149;
  static constexpr int32_t IDC_MIXED_COUNT = 150;
  static constexpr int32_t IDC_GROUP_EXTRA = 1455;
  static constexpr int32_t IDC_EXTRA_AS_REPLACEMENTS = 1456;
  static constexpr int32_t IDC_REPLACEMENTS_LABEL = 1457;
  static constexpr int32_t IDC_RANK_BY = 1663;
  static constexpr int32_t IDC_TIE_BREAK = 1664;
  static constexpr int32_t IDC_TIE_BREAK_LABEL = 1665;
  static constexpr int32_t IDC_POINTS_SOURCE_LABEL = 1666;
  static constexpr int32_t IDC_POINTS_SOURCE = 1668;
  static constexpr int32_t IDC_LIMIT_TEAMS = 1029;
  static constexpr int32_t IDC_TEAM_LIMIT = 1166;
  static constexpr int32_t IDC_COLUMNS_CONTENT = 1549;

  CDlgClassements();

  void SetDoc(CRimboDoc* doc) { m_pDoc = doc; }
  /// The values shown; after IDOK, the values chosen.
  RankingSettings m_values;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnTeamKindChange();
  void OnRankByChange();
  void OnLimitCategories();
  void OnLimitTeams();
  void OnExtraRunners();
  void OnColumnsContent();
  /// Shows the refusal at a control: enabled, focused, its text selected.
  void Refuse(int32_t id, const std::string& text, bool balloon);
  /// A whole number of an edit within its bounds; false after the refusal.
  bool ReadCount(int32_t id, int32_t low, int32_t high, int32_t& value);

  CRimboDoc* m_pDoc = nullptr;
  std::string m_strTeamLabel;
  std::string m_strMenLabel;
  std::string m_strWomenLabel;
  std::string m_strMixedLabel;
};

/// The ranking dialog over the command's copy: true on OK, the copy changed.
bool EditRankingSettingsInDialog(CRimboDoc& doc, RankingSettings& settings);

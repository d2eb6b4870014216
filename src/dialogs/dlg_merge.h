#pragma once

#include <optional>
#include <string>
#include <vector>

#include "controls/run_position.h"
#include "document/merge_file.h"
#include "ui/dialog.h"

/// "Information sur la fusion": the rules of a merge, shown before the file is chosen.
class CDlgMergeInformation : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 107;
  CDlgMergeInformation();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
};

/// "Fusion de Courses" and "Fusion de Clubs": a race or club of the merged file that the
/// competition lacks is merged into one chosen in the list ("Fusionner") or inserted
/// ("Insérer"; for clubs also "Insérer tous").
class CDlgMergeChoice : public ui::Dialog {
 public:
  static constexpr int32_t IDC_NAME = 109;
  static constexpr int32_t IDC_CLUBS = 167;
  static constexpr int32_t IDC_RACES = 168;
  static constexpr int32_t IDC_INSERT_ALL = 1042;

  /// The names the missing one may be merged into (the list shows them sorted).
  void SetList(const std::vector<std::string>* names) { m_pNames = names; }
  void SetTeamName(const std::string& name) { m_strName = name; }
  /// After IDOK: the index in the given list of the chosen line.
  std::optional<size_t> GetChosen() const { return m_chosen; }

 protected:
  CDlgMergeChoice(bool clubs, CRunPosition& position);
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void RememberRect();

 private:
  const bool m_bClubs;
  CRunPosition& m_position;
  const std::vector<std::string>* m_pNames = nullptr;
  std::string m_strName;
  std::optional<size_t> m_chosen;
};

class CDlgMergeCourses : public CDlgMergeChoice {
 public:
  static constexpr int32_t IDD = 158;
  CDlgMergeCourses();
  void SetRaceList(const std::vector<std::string>* races) { SetList(races); }
};

class CDlgMergeTeams : public CDlgMergeChoice {
 public:
  static constexpr int32_t IDD = 157;
  CDlgMergeTeams();
  void SetClubList(const std::vector<std::string>* clubs) { SetList(clubs); }
  /// After IDCANCEL: "Insérer tous" was pressed.
  bool m_bInsertAll = false;

 private:
  void OnInsertAll();
};

/// The merge's questions asked with the dialogs above.
class CMergeDialogs : public IMergeDialogs {
 public:
  bool ShowMergeInformation() override;
  std::optional<size_t> ChooseMergeRace(const std::vector<std::string>& races,
                                        const std::string& name) override;
  MergeClubChoice ChooseMergeClub(const std::vector<std::string>& clubs,
                                  const std::string& name) override;
};

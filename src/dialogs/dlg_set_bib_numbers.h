#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "operations/object_commands.h"
#include "ui/dialog.h"

/// Bibs are given below this number (the detectors' chips carry no higher one).
constexpr int32_t kBibAssignmentLimit = 64000;

/// Excluded-bib ranges sorted by their low end, overlapping or touching ranges merged.
std::vector<std::pair<int32_t, int32_t>> SortExcludedRanges(
    std::vector<std::pair<int32_t, int32_t>> ranges);

/// Gives each runner of race `race` without a bib, in the snapshot's order, the next free number
/// from `first`: in no excluded range (`sorted`, as SortExcludedRanges gives them), worn by no
/// runner, below 64000. `bibs` starts as the snapshot's bibs. Returns the runners left without a
/// number (none below 64000 was free any more); `given` counts the others.
int32_t AssignFreeBibs(const BibAssignmentSnapshot& snapshot, int32_t race, int32_t first,
                       const std::vector<std::pair<int32_t, int32_t>>& sorted,
                       std::vector<int32_t>& bibs, int32_t& given);

/// "Attribution des dossards des pré-inscrits": consecutive bibs for the runners of one race that
/// have none, from a first number, skipping the race's excluded bibs and the bibs worn. Works
/// on the command's snapshot and gives back the bibs and the excluded text.
class CDlgSetBibNumbers : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 117;
  static constexpr int32_t IDC_FIRST = 114;
  static constexpr int32_t IDC_RACE = 1028;
  static constexpr int32_t IDC_EXCLUDED = 1166;
  static constexpr int32_t IDC_COUNT = 141;

  CDlgSetBibNumbers();

  void SetSnapshot(const BibAssignmentSnapshot* snapshot) { m_pSnapshot = snapshot; }
  /// Out, after IDOK.
  BibAssignmentResult m_result;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnSelchangeRace();
  int32_t SelectedRace() const;
  void RememberPlace();

  const BibAssignmentSnapshot* m_pSnapshot = nullptr;
};

/// The dialog over the snapshot; true on OK with the result filled.
bool RunBibAssignmentDialog(const BibAssignmentSnapshot& snapshot, BibAssignmentResult& result);

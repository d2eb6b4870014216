#pragma once

#include <string>

#include "model/runner_list.h"
#include "ui/dialog.h"

/// "Sélection de détecteur": which of the competition's detectors an unknown detector of a
/// detection file stands for, each candidate shown with its roles in the races.
class CDlgSelectDetector : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 293;
  static constexpr int32_t IDC_ROLES = 1522;
  static constexpr int32_t IDC_DETECTORS = 1523;
  static constexpr int32_t IDC_MESSAGE = 1524;

  CDlgSelectDetector();
  void SetRaceList(const CCourseList* races) { m_pRaces = races; }

  /// Shown above the list; set before DoModal.
  std::string m_strMessage;
  /// The identifier of the selected line, read after OK (empty: none).
  std::string m_strDetector;

 protected:
  bool OnInitDialog() override;

 private:
  void OnSelchangeDetector();

  const CCourseList* m_pRaces = nullptr;
};

/// Where `detector` serves in the races: a "Détecteur : <id>" line, then per race using it its
/// name and the role ("Ligne de départ", "Détecteur intermédiaire", "Ligne d'arrivée" or
/// "Grille de départ"), lines ended by CR LF.
std::string BuildDetectorRoleText(const CCourseList& races, const std::string& detector);

/// The chooser the detection-file import calls for an unknown detector.
bool ChooseDetector(const std::string& text, const CCourseList& races, std::string& chosen);

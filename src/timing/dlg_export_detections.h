#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialog.h"

/// Which item of a detector list a stored name selects: a lone item always; else the first
/// item, searching from the second one on and then the first, whose text begins with the name
/// without regard to case; item 0 when none does; -1 for an empty list.
int32_t FindStoredDetectorItem(const std::vector<std::string>& items, const std::string& name);

/// A target detector the export can write: not empty, no blank, no control character.
bool IsValidTargetDetector(const std::string& target);

/// "Exporter les détections de tronçons": the two detectors between which the times are
/// collected and the detector the chunks become detections on. The caller gives the candidate
/// detectors and the names stored last, and reads the names back after OK.
class CDlgExportDetections : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 311;
  static constexpr int32_t IDC_TARGET = 1578;
  static constexpr int32_t IDC_USE_DETECTED = 1579;
  static constexpr int32_t IDC_FROM = 1582;
  static constexpr int32_t IDC_TO = 1583;

  CDlgExportDetections();

  std::vector<std::string> m_candidates;  ///< consumed at opening
  std::string m_strFrom;
  std::string m_strTo;
  std::string m_strAs;
  int32_t m_bUseDetected = 1;
  bool m_bUseDetectedEnabled = true;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

/// "Exporter les détections de  relais": the relay detector whose detections are collected
/// and the detector they become individual detections on.
class CDlgExportRelayDetections : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 30726;
  static constexpr int32_t IDC_TARGET = 1578;
  static constexpr int32_t IDC_FROM = 1582;

  CDlgExportRelayDetections();

  std::vector<std::string> m_candidates;  ///< consumed at opening
  std::string m_strFrom;
  std::string m_strAs;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

/// The two exports' dialogs as their hooks call them; false on Cancel.
bool RunChunkDetectionsDialog(const std::vector<std::string>& detectors, std::string& from,
                              std::string& to, std::string& as, bool& useDetected);
bool RunRelayDetectionsDialog(const std::vector<std::string>& detectors, std::string& from,
                              std::string& as);

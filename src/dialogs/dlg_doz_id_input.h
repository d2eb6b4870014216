#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/dialog.h"

class CRimboDoc;

/// "Export en fichier de détections": the detector under which a race's times are written as
/// detections. The list offers the classic detector and the usual numbered ones; an id may also
/// be typed. The choice is kept in setting "LastExportAsDetectionsDetector".
class CDlgDozIdInput : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 270;
  static constexpr int32_t IDC_DETECTOR = 1504;

  CDlgDozIdInput();

  /// After OK: the detector id, one word ("31" for "31     CLASSIC").
  std::string m_strDetector;

  /// The entries of the list, in their order.
  static const char* const kEntries[11];

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

/// The detector-id prompt of the detections-file export: the id chosen, nothing on Cancel.
std::optional<std::string> AskDetectorId(CRimboDoc& doc);

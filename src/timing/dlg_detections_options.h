#pragma once

#include "operations/program_settings.h"
#include "ui/dialog.h"

/// How an incoming detection is treated in awkward cases: the workstation's detection options.
class CDlgDetectionsOptions : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 30733;
  static constexpr int32_t IDC_NOT_STARTED_START = 1696;
  static constexpr int32_t IDC_NOT_STARTED_IGNORE = 1697;
  static constexpr int32_t IDC_UNKNOWN_CREATE = 1698;
  static constexpr int32_t IDC_UNKNOWN_IGNORE = 1699;
  static constexpr int32_t IDC_DETECTOR_OTHER_RACE = 1700;
  static constexpr int32_t IDC_DETECTOR_IGNORE = 1701;
  static constexpr int32_t IDC_REFUSE_ARRIVED = 1634;
  static constexpr int32_t IDC_REFUSE_DNS = 1635;
  CDlgDetectionsOptions();
  DetectionOptions m_values;

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int32_t id, ui::Notify code) override;

 private:
  void SetPair(int32_t on, int32_t off);
};

/// Runs the dialog over `values`; true on OK, `values` then holding the choices.
bool RunDetectionsOptionsDialog(DetectionOptions& values);

#pragma once

#include <cstdint>

#include "ui/dialog.h"

/// "Configuration du service d'impression de diplômes": the files the certificate station uses
/// (banners, model, competition file) and its administrator password.
class CDlgRunnerDiplomaConfig : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 314;
  static constexpr int32_t IDC_TOP = 1595;
  static constexpr int32_t IDC_TOP_BROWSE = 1594;
  static constexpr int32_t IDC_BOTTOM = 1597;
  static constexpr int32_t IDC_BOTTOM_BROWSE = 1596;
  static constexpr int32_t IDC_MODEL = 1590;
  static constexpr int32_t IDC_MODEL_BROWSE = 1591;
  static constexpr int32_t IDC_ZEL = 1593;
  static constexpr int32_t IDC_ZEL_BROWSE = 1592;
  /// The new administrator password, masked; empty keeps the one set.
  static constexpr int32_t IDC_PASSWORD = 1598;

  CDlgRunnerDiplomaConfig();

  /// The browse folder of the run is chosen anew (tests start a fresh run).
  static void ForgetFolder();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void Browse(int32_t edit, const char* titleFr, const char* titleEn, const char* filter);
};

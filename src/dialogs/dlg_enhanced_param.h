#pragma once

#include <functional>
#include <string>

#include "operations/program_settings.h"
#include "ui/dialog.h"

/// "Paramétrage avancé": the program-wide settings that change how runners are named, numbered,
/// imported and exported, how times are shown and what the result server sends. The dialog
/// only exchanges the values with `m_values`; the command stores them. Three tools of its own:
/// reloading the chip table, exporting the localisable texts and choosing the background
/// export's copy file.
class CDlgEnhancedParam : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 269;
  static constexpr int32_t IDC_CATEGORY_CHANGE_DATE = 1467;
  static constexpr int32_t IDC_CLASSIC_DETECTOR = 1468;
  static constexpr int32_t IDC_MAX_BIB = 1574;
  static constexpr int32_t IDC_MIN_AVG_KMH = 1576;
  static constexpr int32_t IDC_USE_CHIP_TABLES = 1492;
  static constexpr int32_t IDC_USE_TWO_NAMES = 1466;
  static constexpr int32_t IDC_GENERATE_IDS = 1519;
  static constexpr int32_t IDC_UPDATE_IDENTIFIED = 1522;
  static constexpr int32_t IDC_SPLITS_AS_SECONDS = 1571;
  static constexpr int32_t IDC_DOB_FORMAT = 1615;
  static constexpr int32_t IDC_MILLI_IO = 1572;
  static constexpr int32_t IDC_BROADCAST_PHONE_MAIL = 1575;
  static constexpr int32_t IDC_DETECTOR_POINTS = 1595;
  static constexpr int32_t IDC_ROUNDING_LOWER = 1596;
  static constexpr int32_t IDC_EXPORT_ZEL = 1592;
  static constexpr int32_t IDC_ZEL_FILE = 1593;
  static constexpr int32_t IDC_BROWSE_ZEL = 1594;
  static constexpr int32_t IDC_UR_TIME = 1661;
  static constexpr int32_t IDC_RELOAD_CHIP_TABLE = 1623;
  static constexpr int32_t IDC_EXPORT_STRINGS = 1520;

  CDlgEnhancedParam();

  EnhancedParameters m_values;

 protected:
  bool OnInitDialog() override;
  /// Ctrl held: shows the temporary folder and stays open. Otherwise refuses a largest bib that
  /// is not a number from 0 to 65535 (a balloon on its field), before anything is taken.
  void OnOK() override;

 private:
  void OnBrowseExportFile();
  void OnReloadChipTable();
  void OnExportStrings();
  void ToValues();
};

/// The localisable texts as the string export writes them: one "id<tab>text" line for every id
/// from 0 to 64999 whose text is not empty, a line feed in a text written "\n" and a tab "\t".
std::string MakeStringExport(const std::function<std::string(int)>& textOf);

/// The program settings dialogs the command hook opens.
class CProgramSettingsDialogs : public IProgramSettingsDialogs {
 public:
  bool EditEnhancedParameters(EnhancedParameters& values) override;
};

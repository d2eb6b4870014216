#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/dialog.h"

/// "Répertoires d'import / export": the five folders through which the stations of a race
/// exchange files, typed as they are. The order of the texts is the one of the settings' keys:
/// exit-lane export and import, pushed-times export and import, copy of the competition file.
class CDlgDirectories : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 220;
  static constexpr int32_t IDC_EXP_COUL = 1378;
  static constexpr int32_t IDC_IMP_COUL = 1380;
  static constexpr int32_t IDC_EXP_TIMES = 1374;
  static constexpr int32_t IDC_IMP_TIMES = 1376;
  static constexpr int32_t IDC_EXP_DISK = 1398;
  static constexpr int32_t IDC_BROWSE_EXP_COUL = 1379;
  static constexpr int32_t IDC_BROWSE_IMP_COUL = 1381;
  static constexpr int32_t IDC_BROWSE_EXP_TIMES = 1375;
  static constexpr int32_t IDC_BROWSE_IMP_TIMES = 1377;
  static constexpr int32_t IDC_BROWSE_EXP_DISK = 1382;
  /// The pictures of the three frames: external disk, times, exit lanes.
  static constexpr int32_t IDC_PICTURE_DISK = 1383;
  static constexpr int32_t IDC_PICTURE_TIMES = 1384;
  static constexpr int32_t IDC_PICTURE_LANES = 1385;
  /// The edits in the order of the texts.
  static constexpr std::array<int32_t, 5> kEdits = {IDC_EXP_COUL, IDC_IMP_COUL, IDC_EXP_TIMES,
                                                    IDC_IMP_TIMES, IDC_EXP_DISK};
  /// The "..." button of each edit, in the same order: the folder chooser opens at the edit's
  /// folder and puts the chosen one in its place.
  static constexpr std::array<int32_t, 5> kBrowseButtons = {
      IDC_BROWSE_EXP_COUL, IDC_BROWSE_IMP_COUL, IDC_BROWSE_EXP_TIMES, IDC_BROWSE_IMP_TIMES,
      IDC_BROWSE_EXP_DISK};

  CDlgDirectories();

  /// In: the folders shown; out after OK: the folders as typed.
  std::array<std::string, 5> m_folders;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void OnBrowse(size_t index);
};

/// The command of the shared folders: the five settings shown ("A:" for those never set), and
/// all five written back on OK; nothing changes on Cancel.
void OnSharedDirectories();

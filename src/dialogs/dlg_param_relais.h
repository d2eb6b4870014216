#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ui/dialog.h"

class CCourse;

/// "Paramétrage Relais (Ekiden)": where a relay race's runners are, how a runner's bib gives
/// its team and leg, and whether the runners share the team's chip. Works on three values that
/// the caller reads back after OK.
class CDlgParamRelais : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 257;
  static constexpr int32_t IDC_SAME_FILE = 1431;
  static constexpr int32_t IDC_OTHER_FILE = 1432;
  static constexpr int32_t IDC_PATH = 1433;
  static constexpr int32_t IDC_BROWSE = 1434;
  static constexpr int32_t IDC_EDIT_RELAYS = 1623;
  static constexpr int32_t IDC_OWN_CHIP = 1512;
  static constexpr int32_t IDC_SHARED_CHIP = 1511;

  /// The radio of each numbering mode, in the order OK reads them.
  struct ModeRadio {
    int32_t id;
    int32_t mode;
  };
  static constexpr ModeRadio kModeRadios[] = {{1442, 99}, {1436, 0}, {1438, 1}, {1435, 2}, {1437, 3},
                                              {1439, 4},  {1440, 5}, {1441, 6}, {1443, 10}};

  CDlgParamRelais();

  std::string m_strMembersFile;
  int32_t m_nNumbering = 2;
  int32_t m_bSharedChip = 0;
  /// Opens "relays.txt" in the user's editor.
  std::function<bool(std::string_view)> m_openFile;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void SelectMode(int32_t radioId);
  void OnSameFile(bool same);
  void OnBrowseFile();
  void OnEditRelaysFile();
};

/// The path of "relays.txt" in the data folder.
std::string RelaysFilePath();
/// Writes the three explaining lines into "relays.txt" when it does not exist yet; false when
/// it could not be written.
bool CreateRelaysFileIfMissing(const std::string& path);

/// The relay values of a race in the dialog; they replace the race's after OK only. True on OK.
bool EditRelayParameters(CCourse& race);

#pragma once

#include <cstdint>
#include <string>

#include "dialogs/dlg_background_export.h"
#include "operations/watched_folders.h"
#include "ui/dialog.h"

/// "Paramètrage de l'import de détections en tâche de fond" (detection files, "*.doz") and
/// "Paramètrage de l'import d'inscriptions en tâche de fond" (runner files, "*.txt"): the folder
/// watched, its period, activations and sounds, and the FTP servers the files are fetched from.
/// The two differ only in their template and their setting keys. The caller fills and reads back
/// the members; the sound, FTP and server-list values are written by the dialog itself.
class CDlgBackgroundImportParam : public ui::Dialog {
 public:
  static constexpr int32_t IDD_DETECTIONS = 30727;
  static constexpr int32_t IDD_REGISTRATIONS = 30734;
  static constexpr int32_t IDC_TITLE = 1715;
  static constexpr int32_t IDC_FOLDER = 1617;
  static constexpr int32_t IDC_BROWSE = 1618;
  static constexpr int32_t IDC_FTP = 1110;
  static constexpr int32_t IDC_FTP_SUMMARY = 1237;
  static constexpr int32_t IDC_FTP_SERVERS = 1109;
  static constexpr int32_t IDC_PERIOD = 1616;
  static constexpr int32_t IDC_PERIOD_SPIN = 1619;
  static constexpr int32_t IDC_ACTIVE_COMPUTER = 1620;
  static constexpr int32_t IDC_ACTIVE_COMPETITION = 1621;
  static constexpr int32_t IDC_SOUND = 1622;

  explicit CDlgBackgroundImportParam(WatchedFolderKind kind);

  int32_t m_bActive = 0;
  bool m_bActiveOnComputer = false;
  int32_t m_nPeriod = 180;
  std::string m_strFolder;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  static constexpr BackgroundDialogIds kIds{IDC_ACTIVE_COMPETITION, IDC_ACTIVE_COMPUTER, IDC_SOUND,
                                            IDC_PERIOD, IDC_PERIOD_SPIN};
  /// The setting of this kind: "ImportBgDet." or "ImportBgReg." and `name`.
  std::string Key(const char* name) const;
  void OnBrowse();
  void OnFtpBox();
  void OnChooseServers();
  void ShowSummary();

  WatchedFolderKind m_kind;
};

/// The background detection import's settings: "*.doz" files, keys "ImportBgDet.".
class CDlgBackgroundImportDetParam : public CDlgBackgroundImportParam {
 public:
  CDlgBackgroundImportDetParam() : CDlgBackgroundImportParam(WatchedFolderKind::Detections) {}
};

/// The background registration import's settings: runner files "*.txt", keys "ImportBgReg.".
class CDlgBackgroundImportRegParam : public CDlgBackgroundImportParam {
 public:
  CDlgBackgroundImportRegParam() : CDlgBackgroundImportParam(WatchedFolderKind::Runners) {}
};

enum class BackgroundTask;
struct BackgroundSettings;

/// The settings dialog of a background task on copies of its values; true on OK with `settings`
/// filled.
bool RunBackgroundSettingsDialog(BackgroundTask task, BackgroundSettings& settings);

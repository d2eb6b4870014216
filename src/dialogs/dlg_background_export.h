#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dialogs/export_content_boxes.h"
#include "ui/dialog.h"

/// The ids of what the background settings dialogs share: the two activations, the sound box,
/// the period's edit and its up-down.
struct BackgroundDialogIds {
  int32_t competition;
  int32_t computer;
  int32_t sound;
  int32_t period;
  int32_t periodSpin;
};
/// "Paramètrage de l'export en tâche de fond": the periodic export of the competition to a text
/// file (zipped or gzipped by its extension), its activations, sounds, content and FTP servers.
/// The caller fills and reads back the members; the relay-laps, sound, FTP and server-list
/// values are the computer's, written by the dialog itself.
class CDlgBackgroundExportParam : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 272;
  static constexpr int32_t IDC_ACTIVE_COMPETITION = 1478;
  static constexpr int32_t IDC_ACTIVE_COMPUTER = 1485;
  static constexpr int32_t IDC_SOUND = 1507;
  static constexpr int32_t IDC_PATH = 1484;
  static constexpr int32_t IDC_BROWSE = 1486;
  /// Read-only: the file the export writes on this computer, as the path resolves.
  static constexpr int32_t IDC_PATH_TARGET = 1238;
  static constexpr int32_t IDC_FTP = 1110;
  static constexpr int32_t IDC_FTP_SUMMARY = 1237;
  static constexpr int32_t IDC_FTP_SERVERS = 1109;
  static constexpr int32_t IDC_PERIOD = 1476;
  static constexpr int32_t IDC_PERIOD_SPIN = 1477;
  static constexpr int32_t IDC_RELAY_LAPS = 1574;

  /// The period's bounds: a shorter one would run exports back to back.
  static constexpr int32_t kMinPeriod = 20;
  static constexpr int32_t kMaxPeriod = 900;

  CDlgBackgroundExportParam();

  int32_t m_bActive = 0;
  bool m_bActiveOnComputer = false;
  int32_t m_nPeriod = 180;
  uint32_t m_dwContent = 24;
  std::string m_strPath;

  /// The file chooser opens in no folder of its own again (tests).
  static void ForgetLastFolder();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  static constexpr BackgroundDialogIds kIds{IDC_ACTIVE_COMPETITION, IDC_ACTIVE_COMPUTER, IDC_SOUND,
                                            IDC_PERIOD, IDC_PERIOD_SPIN};
  void ApplyRelayRule();
  /// The file the path resolves to is shown beside it; the path's tooltip tells where a path of
  /// another system (a drive letter) is written here.
  void ShowExportTarget();
  void OnBrowse();
  void OnFtpBox();
  void OnChooseServers();
};

/// The chosen servers as the settings dialogs show them: "Transfert vers " (`toServers`) or
/// "Transfert depuis " and the labels parted by ", ", or "<Aucun serveur FTP>" for none.
std::string FtpServersSummary(const std::string& list, bool toServers);
/// The server list dialog with the labels of setting `key` (section "Settings") checked; on OK
/// the labels checked there are written to that setting at once. True on OK.
bool ChooseFtpServersOfSetting(const char* key);
/// The period typed in an edit: its leading number, kept within 20 to 900; nothing when the
/// text starts with no number.
std::optional<int32_t> ReadBackgroundPeriod(const std::string& text);

/// Opening: the boxes ticked, the sound box enabled only while both activations are, the period
/// shown and its up-down set to 20 to 900.
void ShowBackgroundValues(ui::Dialog& dlg, const BackgroundDialogIds& ids, bool active,
                          bool onComputer, bool sound, int32_t period);
/// The sound cues play only where the task runs: enabled while both activations are ticked.
void ApplyBackgroundSoundRule(ui::Dialog& dlg, const BackgroundDialogIds& ids);
/// A period typed in the edit moves the up-down there (kept within its range): its arrows step
/// from what the edit shows. An unreadable text leaves it.
void FollowTypedPeriod(ui::Dialog& dlg, const BackgroundDialogIds& ids);
/// OK: the period read and kept within its range, shown as kept; nothing when unreadable.
std::optional<int32_t> TakeBackgroundPeriod(ui::Dialog& dlg, const BackgroundDialogIds& ids);

/// What OK takes from either settings dialog: the period, the two activations, and the target
/// (the export's file, the import's folder) without blanks at either end.
struct BackgroundChoice {
  int32_t period = 0;
  bool active = false;
  bool onComputer = false;
  std::string target;
};
/// OK: the period (TakeBackgroundPeriod), the activations and the target typed in edit
/// `targetId`. Nothing when the period does not read, or when the task is on for the competition
/// and on this computer with no target: then `emptyText` is told and the edit focused.
std::optional<BackgroundChoice> TakeBackgroundChoice(ui::Dialog& dlg,
                                                     const BackgroundDialogIds& ids,
                                                     int32_t targetId, const char* emptyText);

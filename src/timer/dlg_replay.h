#pragma once

#include <cstdint>
#include <string>

#include "timer/replay_list.h"
#include "ui/dialog.h"

namespace vantorix {

class CWinKestrumDlg;

/// The replay window (dialog 186): the detections of a detection file, each once in time order,
/// sent again to rimbo32's detection server at a chosen rate, line by line or paused. Created
/// once by the main window, modeless, then only shown; Close hides it and a replay goes on.
class CDlgReplay : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 186;
  static constexpr int32_t IDC_BROWSE = 1041;
  static constexpr int32_t IDC_PATH = 1042;
  static constexpr int32_t IDC_FREQUENCY = 1044;
  static constexpr int32_t IDC_DETECTIONS = 1045;
  static constexpr int32_t IDC_PLAY = 1046;
  static constexpr int32_t IDC_PAUSE = 1047;
  static constexpr int32_t IDC_REWIND = 1048;
  static constexpr int32_t IDC_INFO = 1049;
  static constexpr int32_t IDC_SEND_NEXT = 1050;
  static constexpr int32_t IDC_TURBO = 1051;
  /// The first load, once, 50 ms after the window opens.
  static constexpr uint32_t IDT_LOAD = 8283;
  static constexpr uint32_t IDT_PLAY = 7931;

  explicit CDlgReplay(CWinKestrumDlg& main);
  ~CDlgReplay() override;

  /// The list of the file read, item by item as listed.
  const CDetectionList& GetDetections() const { return m_records; }
  bool IsPlaying() const { return m_bPlaying; }
  int32_t GetFrequencyMs() const { return m_nFrequencyMs; }
  const std::string& GetPath() const { return m_strPath; }

  /// Reads the file into the list (see LoadDetectionFile); "Jouer" is enabled when it opened.
  void LoadReplayFile(const std::string& path);
  /// Sends the selected detection and selects the next (none after the last); only while
  /// playing. False when nothing was sent.
  bool SendCurrent();
  /// The information text and the buttons (GetReplayStatus).
  void UpdateReplayStatus();

 protected:
  bool OnInitDialog() override;
  /// Enter sends nothing and keeps the window.
  void OnOK() override {}
  /// Close and Escape hide the window; a replay in progress goes on.
  void OnCancel() override;
  void OnTimer(uint32_t id) override;

 private:
  void OnPlay();
  void OnSendNext();
  void OnPause();
  void OnRewind();
  void OnFrequencyChanged();
  void OnBrowse();
  void OnPlayTimer();
  /// Offers to connect when the link is down.
  void AskDirectConnection();

  CWinKestrumDlg& m_main;
  std::string m_strPath;
  int32_t m_nFrequencyMs = 1000;
  bool m_bPlaying = false;
  CDetectionList m_records;
};

}  // namespace vantorix

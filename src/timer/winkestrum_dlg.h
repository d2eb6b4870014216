#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "controls/command_table.h"
#include "controls/resize_dialog.h"
#include "controls/rich_tooltip.h"
#include "services/joystick_poller.h"
#include "timer/capture.h"
#include "timer/chrono.h"
#include "timer/reply_decoder.h"
#include "timer/timing_link.h"
#include "timer/trace_log.h"

namespace vantorix {

class CWinKestrumApp;
class CDlgReplay;
class CDlgLinkBar;

/// The main window of the timing program (dialog 102, "Vantorix"), run modally until the
/// timekeeper leaves: the capture commands, the link, the summary and the traces.
class CWinKestrumDlg : public CResizeDialog,
                       public ITraceWindow,
                       public ITimingLinkWindow,
                       public ISummaryList {
 public:
  static constexpr int32_t IDD = 102;
  static constexpr int32_t IDC_BIB = 1002;
  static constexpr int32_t IDC_TIMES = 1003;
  static constexpr int32_t IDC_PUSH_TIME = 1001;
  static constexpr int32_t IDC_DELETE_TIME = 1008;
  static constexpr int32_t IDC_LAST_DETECTION = 1009;
  static constexpr int32_t IDC_SUMMARY = 1013;
  static constexpr int32_t IDC_CONFIGURATION = 1014;
  static constexpr int32_t IDC_FORGET_ALL = 1011;
  static constexpr int32_t IDC_EXPORT = 1016;
  static constexpr int32_t IDC_COUNTER = 1017;
  static constexpr int32_t IDC_CLEAR_SUMMARY = 1015;
  static constexpr int32_t IDC_TRACES = 1007;
  static constexpr int32_t IDC_REPLAY = 1018;
  static constexpr int32_t IDC_DIRECT_CONNECTION = 1006;
  static constexpr int32_t IDC_CLEAR_TRACES = 1012;
  static constexpr int32_t IDC_VERSION = 1023;
  static constexpr int32_t IDC_LEVEL_LABEL = 1021;
  static constexpr int32_t IDC_LEVEL = 1020;
  static constexpr int32_t IDC_HELP = 1010;
  static constexpr int32_t IDC_ROLLOVER_LABEL = 1037;
  static constexpr int32_t IDC_ROLLOVER_ICON = 1036;
  static constexpr int32_t IDC_CLOCK_OFFSET = 1040;
  static constexpr uint32_t IDT_ROLLOVER = 33861;
  static constexpr uint32_t IDT_REQUESTS = 34146;
  static constexpr uint32_t IDT_RESEND_QUESTION = 34144;
  static constexpr uint32_t IDT_RESEND = 34137;
  /// Looks every kAnswerWatchMs at the oldest line waiting for its answer.
  static constexpr uint32_t IDT_ANSWER_WATCH = 34151;
  static constexpr int32_t kAnswerWatchMs = 500;
  /// Once shown as not answering, the link shows answering again when no line waits, or when
  /// the oldest waiting is younger than the limit by this much: an answer that comes as late as
  /// the limit, each time, never makes the light flip.
  static constexpr int32_t kAnsweringAgainMarginMs = 5000;
  /// While detections refused for now wait (detections suspended, or the competition without
  /// a race yet), the oldest is sent again every kRefusedResendMs.
  static constexpr uint32_t IDT_REFUSED_RESEND = 34152;
  static constexpr int32_t kRefusedResendMs = 5000;
  /// The looks of the direct connection's button: connecting, connected, off, and connected
  /// with a line unanswered for kLinkAnswerLimitMs.
  static constexpr int32_t kLinkConnectingBitmap = 145;
  static constexpr int32_t kLinkConnectedBitmap = 134;
  static constexpr int32_t kLinkOffBitmap = 135;
  static constexpr int32_t kLinkNotAnsweringBitmap = 146;
  /// The window menu's "A propos de Vantorix...", and its text in the program's string table.
  static constexpr int32_t IDM_ABOUTBOX = 16;
  static constexpr int32_t IDS_ABOUTBOX = 101;
  /// The items of the detector menu: 1024 for the first detector of the list, and on.
  static constexpr int32_t IDM_DETECTOR_FIRST = 1024;

  explicit CWinKestrumDlg(CWinKestrumApp& app);
  ~CWinKestrumDlg() override;

  // ITraceWindow: the trace list 1007.
  int32_t AppendTraceLine(const std::string& line) override;
  void DeleteOldestTraceLines(int32_t count) override;

  // ITimingLinkWindow: what the connection thread reports.
  void OnLinkLine(std::string line) override;
  void OnLinkState(int32_t state, bool retrying) override;
  void OnLinkUnanswered(std::vector<std::string> lines) override;
  void OnLinkDetectionTaken() override;
  void OnLinkRefusedForNow() override { m_bRefusedForNow = true; }
  void OnLinkStoppedOutOfOrder() override { m_bStoppingOutOfOrder = true; }
  /// The picture the direct connection's button shows (one of the k...Bitmap).
  int32_t GetLinkImage() const { return m_nLinkImage; }

  // ISummaryList: the summary list 1013.
  void AddSummaryRow(std::unique_ptr<CSummaryItem> item) override;
  const CSummaryRows& GetSummaryRows() const { return m_summary; }
  /// The rich tips shown over the window's controls.
  const CRichToolTipCtrl& GetToolTips() const { return m_tips; }
  /// The first tooltip control: wide tips shown 15 s; it holds no tool.
  const CRichToolTipCtrl& GetWideToolTips() const { return m_wideTips; }
  /// The window's commands: "A propos de Vantorix..." of its context menu.
  CommandTable GetCommands();
  /// The detector menu's rows, made from the detector list at each opening: 1024 and on, the
  /// current detector checked.
  CommandTable GetDetectorCommands();
  /// Added to every time taken; not set: nothing added.
  const CChrono& GetClockOffset() const { return m_clockOffset; }
  /// The joystick button that takes times (1 to 32).
  int32_t GetJoystickButton() const { return m_nJoystickButton; }
  /// Whether the window receives the joystick's presses.
  bool IsJoystickWatched() const { return m_bJoystickWatched; }
  /// A joystick message as the poller posts it, on the user-interface thread.
  void OnJoystickMessage(uint32_t message, uint32_t pressed, uint32_t down);

  /// Checks the direct connection's box and connects, as a click that checks it does.
  void ActivateDirectConnection();
  /// The replay window was closed: the bib edit has the keyboard again.
  void OnReplayClosed() { RefreshCaptureControls(); }
  /// The replay window once 1018 opened it; null before.
  CDlgReplay* GetReplayWindow() const { return m_pReplay.get(); }
  /// The link's bar beside the direct connection's button once it had something to tell;
  /// null before.
  CDlgLinkBar* GetLinkBar() const { return m_pLinkBar.get(); }

  /// The times list and the detections behind list 1003.
  const CCapture& GetCapture() const { return m_capture; }
  CCapture& GetCapture() { return m_capture; }

 protected:
  bool OnInitDialog() override;
  /// The default button and Enter record the detection typed in (the window never closes on
  /// Enter).
  void OnOK() override;
  /// Quitter, Escape and the close box: asked first.
  void OnCancel() override;
  bool GetChildAnchoring(int32_t id, const platform::Rect& rect, float& left, float& top,
                         float& right, float& bottom) override;
  /// The window's menu (right button, menu key): "A propos de Vantorix...".
  void OnContextMenu(platform::Point at) override;

 private:
  void OnLevelChanged();
  void OnClearTraces();
  void SelectLevelItem();
  void OnDirectConnection();
  void OnReplay();
  void SetLinkImage(int32_t bitmap);
  void SendRequests();
  void OnClearSummary();
  void UpdateRolloverIndicator();

  // Configuration, detector, help, clock offset, joystick and keyboard hook.
  void OnConfiguration();
  void ChooseDetectorFromMenu();
  /// The detector id chosen from the menu, stored; an empty id keeps the current one.
  void SetDetectorFromMenu(const std::string& id);
  void OnHelp();
  void OnClockOffsetClick();
  void ShowClockOffset();
  void StartJoystick();
  void StopJoystick();
  void OnJoyButtonDown(uint32_t pressed, uint32_t down);
  void InstallKeyboardHook();
  void RemoveKeyboardHook();

  // The capture.
  void PushTime();
  void RecordDetection(bool ctrl);
  void RemoveTimeEntry();
  void ForgetAllDetections();
  void ExportAllDetections();
  void RefreshCaptureControls();
  void OnBibChanged();
  /// The refusal of the bib typed in: a balloon on the edit, the text selected for retyping.
  void RefuseBib(const char* french, const char* english);
  /// A warning balloon on a control (two thirds across, half down), then its sound.
  void ShowControlBalloon(const std::string& title, const std::string& text, int32_t id);
  /// The entry at `index` appended or relabelled in list 1003 from the capture.
  void ShowTimeEntry(int32_t index, bool inserted);
  /// List 1003 made again from the capture, `select` selected (-1: none).
  void ShowTimeEntries(int32_t select);
  /// The question to send the stored detections, on the link's bar.
  void AskResend();
  /// A click on a button of the link's bar.
  void OnLinkBarClick(int32_t id);
  /// The link's bar as the detections stored, the question and the notice of a stopped link
  /// say: shown beside the direct connection's button, or hidden when it has nothing to tell.
  void UpdateLinkBar();
  /// The text of the notice of a link stopped for answers out of order.
  std::string OutOfOrderNoticeText() const;
  /// What the bar tells when "Oui" came after the link dropped.
  static std::string ResendRefusedText();
  /// The lines of the detections stored and not sent, oldest first.
  std::vector<std::string> PendingDetectionCommands() const;
  void ResendNext();
  void ResendOldestRefused();
  /// Every kAnswerWatchMs while connected.
  void LookAtAnswers();
  void WatchAnswers();
  /// How long ago, on the looks' time, the oldest line waiting for its answer was written;
  /// -1 when none waits.
  int64_t OldestUnansweredAge();
  void ShowLinkAnswering();
  /// The counter 1017: the detections recorded (`recorded`), and while any wait, those written
  /// to rimbo32 and not yet answered on a second line.
  std::string CounterText(const std::string& recorded) const;
  void ShowWaitingAnswers(int32_t waiting);

  CWinKestrumApp& m_app;
  std::string m_strLastDetectionTemplate;
  std::string m_strDirectConnectionTemplate;
  std::string m_strRecordTemplate;
  CCapture m_capture;
  CSummaryRows m_summary;
  class SummaryView;
  std::unique_ptr<SummaryView> m_pSummaryView;
  CRichToolTipCtrl m_tips;
  std::unique_ptr<CDlgReplay> m_pReplay;
  CRichToolTipCtrl m_wideTips;
  CChrono m_clockOffset;
  int32_t m_nJoystickButton = 1;
  bool m_bJoystickWatched = false;
  bool m_bKeyboardHook = false;
  int32_t m_nLinkImage = kLinkOffBitmap;
  // The detections written and not yet answered, as the counter 1017 shows them.
  int32_t m_nShownWaiting = 0;
  // The time of the looks at the answers (kAnswerWatchMs each), and, oldest first, the last
  // line written as each look saw it: the lines after the mark before were written by then.
  uint64_t m_nWatchMs = 0;
  struct WrittenMark {
    uint64_t line = 0;
    uint64_t watchMs = 0;
  };
  std::deque<WrittenMark> m_writtenMarks;
  bool m_bNotAnswering = false;
  bool m_bRefusedForNow = false;  // the lines told next were refused for now (301, 102)
  bool m_bResendAsked = false;  // the question to send the stored detections is on the bar
  // "Oui" came once the link had dropped: told on the bar until the next connection.
  bool m_bResendRefused = false;
  bool m_bStoppingOutOfOrder = false;  // the link told it stops, its end comes next
  // The link stopped for answers out of order: told on the bar until the timekeeper saw it.
  bool m_bOutOfOrderNotice = false;
  std::unique_ptr<CDlgLinkBar> m_pLinkBar;
  class JoystickSink;
  std::unique_ptr<JoystickSink> m_pJoystickSink;
  std::unique_ptr<CJoystickPoller> m_pJoystick;  // last of the joystick: stopped first
};

}  // namespace vantorix

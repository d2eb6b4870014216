#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui/dialog.h"
#include "ui/services.h"

/// The progress window of a long operation run on the user-interface thread: a bar, its
/// percentage, a status line of three lines and a Cancel button that the operation polls.
/// While it is open its owner is disabled, and the calls that change the competition (posted
/// re-rankings, row updates, the main view's timers) wait until it is gone: each position call
/// lets the thread handle what waits, in the middle of an operation that holds the competition.
class CDlgProgress : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 106;
  static constexpr int32_t IDC_PROGRESS = 1003;
  static constexpr int32_t IDC_PERCENT = 1004;
  static constexpr int32_t IDC_STATUS = 1005;
  /// The caption when none is given: "Parcours du fichier des licenciés FFA".
  static constexpr int kDefaultCaptionId = 125;

  /// The caption from the string table; 0: string 125.
  explicit CDlgProgress(int captionId = 0);
  /// Destroys the window when it is still open: the owner is enabled again on every path.
  ~CDlgProgress() override;

  /// Opens the window over `owner` (null: the main window), disabling the owner when it was
  /// enabled. False when the window cannot be made (the owner as it was).
  bool Create(ui::Window* owner = nullptr);
  /// Closes the window and enables the owner again when Create disabled it.
  void DestroyWindow();
  /// Lets Cancel be pressed, or not.
  void EnableCancel(bool enable);
  void SetRange(int32_t lower, int32_t upper);
  void SetStep(int32_t step);
  /// Moves the bar; returns the previous position. A position call brings the window up to date
  /// the first time and when the percentage changed (else at most every 20 ms), and lets the user-interface thread
  /// handle what waits (paints, a click on Cancel) at the first call, then at most every 50 ms.
  int32_t SetPos(int32_t pos);
  int32_t OffsetPos(int32_t delta);
  int32_t StepIt();
  int32_t GetPos() const { return m_nPos; }
  /// Writes the status line; it is painted at the next position call that lets the thread
  /// handle what waits.
  void SetStatus(const std::string& text);
  bool IsCancelled() const { return m_bCancelled; }
  bool IsCancelEnabled() const { return m_bCancelEnabled; }

  /// The percentage shown for a position: 100 at the upper bound, else the share of the range
  /// modulo 100 (the bar wraps past its end); 0 for a range without extent.
  static int32_t Percent(int32_t lower, int32_t upper, int32_t pos);
  /// "42%".
  static std::string FormatPercent(int32_t percent);

  /// Tests see every position call of an open window (to press Cancel); empty: none.
  static void SetUpdateObserver(std::function<void(CDlgProgress&)> observer);

 protected:
  bool OnInitDialog() override;
  /// Enter never closes the window.
  void OnOK() override {}
  /// Cancel is a request: the flag is set, the window stays until the operation closes it.
  void OnCancel() override;

 private:
  void Moved(int32_t pos);
  /// Whether this position call brings the window up to date: the first time, when the
  /// percentage changed, else once 20 ms have passed.
  bool TimeToShow(bool percentChanged);
  /// Whether it lets the thread handle what waits: the first time, then every 50 ms.
  bool TimeToPump();

  int m_nCaptionId;
  int32_t m_nLower = 0;
  int32_t m_nUpper = 100;
  int32_t m_nStep = 10;
  int32_t m_nPos = 0;
  int32_t m_nPercent = 0;
  std::string m_strStatus;
  bool m_bCancelEnabled = false;
  bool m_bCancelled = false;
  bool m_bOwnerDisabled = false;
  // Open from Create to DestroyWindow.
  std::optional<ui::ProgressPumpScope> m_pumping;
  ui::Window* m_pOwner = nullptr;
  uint32_t m_lastShow = 0;
  uint32_t m_lastPump = 0;
  bool m_bShownOnce = false;
  bool m_bPumpedOnce = false;
};

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/chrono.h"
#include "services/joystick_poller.h"
#include "ui/key_filter.h"

/// A timing window that takes captured times while it is open (the manual timing window, the
/// arrivals repair).
class ITimeReceiver {
 public:
  virtual ~ITimeReceiver() = default;
  /// Appends `count` copies of the time to the window's captured times.
  virtual void AddTimes(int32_t count, const CChrono& time) = 0;
};

/// The manual timing window while it is open; null otherwise.
extern std::atomic<ITimeReceiver*> g_pOpenTimesWindow;
/// The arrivals-repair window while it is open; null otherwise.
extern std::atomic<ITimeReceiver*> g_pOpenRepairWindow;

/// Asks the control bib of a pushed time ("Dossard de contrôle"): the bib entered, nothing on
/// Cancel. The dialog layer installs it; without it pushed times keep no bib.
using PushedTimeBibPrompt = std::function<std::optional<int32_t>()>;
void SetPushedTimeBibPrompt(PushedTimeBibPrompt prompt);
/// The installed prompt; empty when none is.
const PushedTimeBibPrompt& GetPushedTimeBibPrompt();

/// The resource text of the refusal when no started race takes manual times.
inline constexpr int kNoStartedRaceString = 33237;

/// Moves a time one millisecond on, carrying into the seconds.
void AdvanceOneMillisecond(CChrono& time);

/// Ctrl and a keypad digit N record N times at the moment of the press. Release and repeats of
/// the key are swallowed and record nothing (a held key would flood the finish with times). A
/// press while the competition file is being read or written is kept with its own time and
/// recorded once that is over, in the order of the presses.
class CKeypadCapture {
 public:
  /// `push` records N copies of a time; `isBusy` tells whether the file is in use.
  CKeypadCapture(std::function<void(int32_t, CChrono)> push, std::function<bool()> isBusy);

  /// One key; true when it is swallowed.
  bool OnKey(const ui::KeyStroke& stroke);
  /// Records `count` copies of a time taken elsewhere (a push-button), or keeps them while busy.
  void Record(int32_t count, const CChrono& time);
  /// Records the presses kept while busy, when no longer busy; true when some are still kept.
  bool Flush();
  size_t GetPendingCount() const { return m_pending.size(); }

 private:
  std::function<void(int32_t, CChrono)> m_push;
  std::function<bool()> m_isBusy;
  std::vector<std::pair<int32_t, CChrono>> m_pending;
};

/// Installs the keypad capture as the program's key filter, recording into the current
/// document; presses kept while the file is busy are recorded by a short timer.
void InstallKeypadCapture();
void RemoveKeypadCapture();
bool IsKeypadCaptureInstalled();

/// Records one time for each press of the chosen push-button of the box on the joystick port;
/// the other buttons record nothing. The poller calls it on its thread: the time is taken
/// there, at the press, and recorded on the user-interface thread through the keypad capture
/// (kept like a key while the file is busy). While a press receiver is set (the joystick
/// set-up dialog is open), the presses go to it instead and record nothing.
class CJoystickTimes : public CJoystickSink {
 public:
  /// The button that records a time: 1 to 32, 0 for none. Any thread.
  void SetChronoButton(int32_t button) { m_chronoButton.store(button); }
  int32_t GetChronoButton() const { return m_chronoButton.load(); }
  void PostJoystickMessage(uint32_t message, uint32_t wParam, uint32_t lParam) override;

 private:
  std::atomic<int32_t> m_chronoButton{1};
};

/// Receives the buttons newly pressed (bit n - 1 for button n) on the user-interface thread.
using JoystickPressReceiver = std::function<void(uint32_t pressed)>;
/// Hands the presses of the push-button box to a receiver instead of recording times; an empty
/// one records times again. User-interface thread.
void SetJoystickPressReceiver(JoystickPressReceiver receiver);
bool HasJoystickPressReceiver();

/// Records push-button times on the user-interface thread: through the installed keypad capture,
/// else straight into the current document.
void RecordButtonTimes(int32_t count, const CChrono& time);

#include "operations/keypad_capture.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "controls/app_message_box.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/pushed_time.h"
#include "platform/files.h"
#include "services/doc_locker.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "ui/services.h"
#include "ui/sound_output.h"

std::atomic<ITimeReceiver*> g_pOpenTimesWindow{nullptr};
std::atomic<ITimeReceiver*> g_pOpenRepairWindow{nullptr};

namespace {

// Installed and called on the user-interface thread only.
PushedTimeBibPrompt& BibPrompt() {
  static PushedTimeBibPrompt prompt;
  return prompt;
}

// The time sound: "beeptime.wav" of the program folder, else the plain beep. A new sound cuts
// the one that plays short.
void SoundTime() {
  const std::string file = GetProgramFolder() + "/beeptime.wav";
  ISoundOutput* output = GetSoundOutput();
  if (output != nullptr && platform::FileExists(file) && output->PlayWaveFile(file)) return;
  ui::MessageBeep(0xFFFFFFFF);
}

// A started race that takes times by hand: no detector, or only the classic one.
bool HasRaceForManualTimes(const CCourseList& races) {
  return std::any_of(races.begin(), races.end(), [](const auto& race) {
    return race->HasStartTime() && (!race->HasDetectors() || race->IsClassicDetectorRace());
  });
}

bool KeypadCaptureContains(const CPushedTimeList& list, const CPushedTime* time) {
  return std::any_of(list.begin(), list.end(),
                     [time](const auto& item) { return item.get() == time; });
}

constexpr uint32_t kFlushTimer = 1;
constexpr uint32_t kFlushMs = 100;

struct InstalledCapture {
  std::unique_ptr<CKeypadCapture> capture;
};

InstalledCapture& KeypadCaptureInstalled() {
  static InstalledCapture installed;
  return installed;
}

void ArmFlushTimer();

void FlushPending() {
  CKeypadCapture* capture = KeypadCaptureInstalled().capture.get();
  if (capture == nullptr) return;
  if (!capture->Flush()) ui::KillTimer(&KeypadCaptureInstalled(), kFlushTimer);
}

void ArmFlushTimer() {
  ui::SetTimer(&KeypadCaptureInstalled(), kFlushTimer, kFlushMs, FlushPending);
}

}  // namespace

void SetPushedTimeBibPrompt(PushedTimeBibPrompt prompt) { BibPrompt() = std::move(prompt); }

const PushedTimeBibPrompt& GetPushedTimeBibPrompt() { return BibPrompt(); }

void AdvanceOneMillisecond(CChrono& time) {
  const int32_t days = time.GetDayCount();
  time.SetTime(0, 0, time.GetSecondsField(), time.GetMilliseconds() + 1);
  time.SetDayCount(days);
}

CKeypadCapture::CKeypadCapture(std::function<void(int32_t, CChrono)> push,
                               std::function<bool()> isBusy)
    : m_push(std::move(push)), m_isBusy(std::move(isBusy)) {}

bool CKeypadCapture::OnKey(const ui::KeyStroke& stroke) {
  // Every other key goes on at once: typing must not wait on the capture.
  if (!stroke.ctrl || stroke.key <= ui::VK_NUMPAD0 || stroke.key > ui::VK_NUMPAD9) return false;
  if (!stroke.down || stroke.repeat) return true;
  CChrono now;
  now.SetToCurrentTimestamp();
  const int32_t count = stroke.key - ui::VK_NUMPAD0;
  if ((m_isBusy && m_isBusy()) || !m_pending.empty()) {
    // Later presses wait behind the kept ones, so that the times stay in order.
    m_pending.emplace_back(count, now);
    static_cast<void>(Flush());
    return true;
  }
  if (m_push) m_push(count, now);
  return true;
}

void CKeypadCapture::Record(int32_t count, const CChrono& time) {
  m_pending.emplace_back(count, time);
  static_cast<void>(Flush());
}

bool CKeypadCapture::Flush() {
  while (!m_pending.empty()) {
    if (m_isBusy && m_isBusy()) return true;
    const auto [count, time] = m_pending.front();
    m_pending.erase(m_pending.begin());
    if (m_push) m_push(count, time);
  }
  return false;
}

void InstallKeypadCapture() {
  auto capture = std::make_unique<CKeypadCapture>(
      [](int32_t count, CChrono time) {
        if (g_pCurrentDoc != nullptr) static_cast<void>(g_pCurrentDoc->PushTimes(count, time, true));
      },
      // While a progress window pumps in the middle of an operation, the press is kept with
      // its own instant too: the operation holds the competition, and a bib prompt must not
      // open in the middle of it.
      [] { return g_bDocumentBusy.load() || ui::IsProgressPumping(); });
  CKeypadCapture* raw = capture.get();
  KeypadCaptureInstalled().capture = std::move(capture);
  ui::SetKeyFilter([raw](const ui::KeyStroke& stroke) {
    const bool swallowed = raw->OnKey(stroke);
    if (raw->GetPendingCount() != 0) ArmFlushTimer();
    return swallowed;
  });
}

void RemoveKeypadCapture() {
  ui::SetKeyFilter({});
  ui::KillTimer(&KeypadCaptureInstalled(), kFlushTimer);
  KeypadCaptureInstalled().capture.reset();
}

bool IsKeypadCaptureInstalled() { return KeypadCaptureInstalled().capture != nullptr; }

void RecordButtonTimes(int32_t count, const CChrono& time) {
  if (CKeypadCapture* capture = KeypadCaptureInstalled().capture.get()) {
    capture->Record(count, time);
    if (capture->GetPendingCount() != 0) ArmFlushTimer();
    return;
  }
  if (g_pCurrentDoc != nullptr && !g_bDocumentBusy) {
    CChrono copy = time;
    static_cast<void>(g_pCurrentDoc->PushTimes(count, copy, true));
  }
}

namespace {

JoystickPressReceiver& PressReceiver() {
  static JoystickPressReceiver receiver;
  return receiver;
}

}  // namespace

void SetJoystickPressReceiver(JoystickPressReceiver receiver) {
  PressReceiver() = std::move(receiver);
}

bool HasJoystickPressReceiver() { return PressReceiver() != nullptr; }

void CJoystickTimes::PostJoystickMessage(uint32_t message, uint32_t wParam, uint32_t lParam) {
  if (message != WM_TK_JOYBUTTONDOWN && message != WM_TK_JOY2BUTTONDOWN) return;
  const uint32_t pressed = wParam & lParam;
  if (pressed == 0) return;
  // Only the chosen button records a time: a box with several buttons (or a joystick's other
  // buttons) would otherwise record one for each, and a press of two buttons two times.
  const int32_t chrono = m_chronoButton.load();
  const bool records = chrono >= 1 && chrono <= 32 && (pressed & (1u << (chrono - 1))) != 0;
  CChrono now;
  now.SetToCurrentTimestamp();
  // The time keeps the instant of the press; it joins the competition once no operation
  // holds it behind a progress window. The set-up dialog, when open, takes the press instead.
  ui::PostDocumentCall([pressed, records, now] {
    if (const JoystickPressReceiver receiver = PressReceiver()) {
      receiver(pressed);
      return;
    }
    if (records) RecordButtonTimes(1, now);
  });
}

int32_t CRimboDoc::PushTimes(int32_t count, CChrono& time, bool beep) {
  std::vector<CPushedTime*> added;
  bool refused = false;
  {
    CDocLocker lock("PushTimes");
    ITimeReceiver* window = g_pOpenTimesWindow.load();
    if (window == nullptr) window = g_pOpenRepairWindow.load();
    if (!HasRaceForManualTimes(GetRaceList())) {
      refused = true;  // told once the lock is free: detections go on meanwhile
    } else if (window != nullptr) {
      window->AddTimes(count, time);
      if (beep)
        for (int32_t i = 0; i < count; ++i) SoundTime();
    } else {
      for (int32_t i = 0; i < count; ++i) {
        auto pushed = std::make_unique<CPushedTime>(time, uint16_t{0});
        AdvanceOneMillisecond(time);
        added.push_back(pushed.get());
        GetPushedTimes().push_back(std::move(pushed));
      }
    }
    if (!refused) SetModifiedFlag(true);
  }
  if (refused) {
    static_cast<void>(AppMessageBox(
        LoadResString(kNoStartedRaceString,
                      "Aucune course (non gérée par DER OROZUV) n'est partie !\nTemps non "
                      "enregistré."),
        ui::MB_ICONWARNING));
    return -1;
  }
  // Each time is recorded before its bib is asked: a prompt left open loses no time, and the
  // competition stays unlocked while the timekeeper types.
  for (CPushedTime* pushed : added) {
    if (m_bLanesCarryBibs != 0 && BibPrompt()) {
      const std::optional<int32_t> bib = BibPrompt()();
      if (bib && *bib > 0 && *bib <= 0xFFFF) {
        CDocLocker lock("PushTimes");
        if (KeypadCaptureContains(GetPushedTimes(), pushed))
          pushed->m_wControlBib = static_cast<uint16_t>(*bib);
      }
    }
    if (beep) SoundTime();
  }
  return 0;
}

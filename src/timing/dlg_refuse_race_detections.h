#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "model/chrono.h"
#include "ui/dialog.h"

/// The refusal of a race's detections: at once, or from a time of day on.
class CDlgRefuseRaceDetections : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 336;
  static constexpr int32_t IDC_RACE = 1518;
  static constexpr int32_t IDC_NOW = 1711;
  static constexpr int32_t IDC_LATER = 1712;
  static constexpr int32_t IDC_TIME = 1713;
  static constexpr int32_t IDC_HINT = 1714;
  CDlgRefuseRaceDetections();
  /// Given before the window opens: the race's name and its stored refusal time.
  std::string m_strRace;
  std::string m_strRefusalTime;
  /// The result: nothing for "Maintenant", else the time of day typed (midnight included).
  std::optional<CChrono> m_later;
  /// The moment of OK, which a scheduled refusal counts from.
  std::chrono::system_clock::time_point m_okAt{};

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int32_t id, ui::Notify code) override;
  void OnOK() override;

 private:
  void Choose(bool later);
};

/// Runs the window for a race; true on OK with `later` and `okAt` set.
bool RunRefuseRaceDetectionsDialog(const std::string& race, const std::string& refusalTime,
                                   std::optional<CChrono>& later,
                                   std::chrono::system_clock::time_point& okAt);

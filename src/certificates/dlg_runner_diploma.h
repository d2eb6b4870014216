#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "ui/dialog.h"

class CRimboDoc;

/// The certificate print station: a bib is typed and that runner's certificate prints at once,
/// from the competition file of the station's settings ("RunnerDiploma": "ZelFile", model
/// "RtfFile"), read afresh for every bib. Leaving it or changing its set-up asks for the
/// administrator password.
class CDlgRunnerDiploma : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 313;
  static constexpr int32_t IDC_TITLE = 1595;
  static constexpr int32_t IDC_BIB_LABEL = 1596;
  static constexpr int32_t IDC_BIB = 114;
  static constexpr int32_t IDC_CONFIG = 1585;
  static constexpr int32_t IDC_STATUS = 1587;
  static constexpr uint32_t kStatusTimer = 8559;
  static constexpr uint32_t kStatusMs = 15000;
  /// The error sound of every failed bib.
  static constexpr int kErrorSound = 228;

  /// Asks the administrator password under the title; nothing on Cancel.
  using PasswordPrompt = std::function<std::optional<std::string>(const std::string& title)>;
  /// Installed by the program (the masked one-line prompt); without it nobody may leave.
  static void SetPasswordPrompt(PasswordPrompt prompt);

  /// `doc` serves to read the station's competition file; its own runners are never used.
  explicit CDlgRunnerDiploma(CRimboDoc* doc);

  /// Shows the text in the status line for 15 seconds and puts the focus in the bib.
  void SetStatus(const std::string& text);
  /// Whether the user may leave the station or change its set-up.
  bool CheckAdministrator();
  /// Called after the set-up changed (the backdrop draws the new banners).
  void SetOnConfigured(std::function<void()> call) { m_onConfigured = std::move(call); }
  /// Prints the certificate of the bib typed (OK, Enter).
  void PrintTypedBib();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnTimer(uint32_t id) override;

 private:
  void OnConfigure();
  /// The status of a bib: the runner looked up in a fresh read of the file.
  std::string PrintBib(int32_t bib, bool& failed);

  CRimboDoc* m_pDoc;
  std::function<void()> m_onConfigured;
};

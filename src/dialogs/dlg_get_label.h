#pragma once

#include <cstdint>
#include <string>

#include "ui/dialog.h"

/// A one-line text prompt under a caption the caller chooses, in clear or masked.
class CDlgGetLabel : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 317;
  static constexpr int32_t IDC_VALUE = 1528;
  static constexpr int32_t IDC_LABEL = 1588;

  CDlgGetLabel();

  /// The text the edit starts with.
  void SetValue(const std::string& value) { m_strValue = value; }
  /// The caption; empty keeps "<Get Label>".
  void SetTitle(const std::string& title) { m_strTitle = title; }
  /// Masks the typed characters.
  void SetPasswordMode() { m_bPasswordMode = true; }
  /// The text typed, without white space at either end (the stored value is trimmed too).
  std::string GetValue();

  /// The point where every prompt of the run opens is chosen anew (tests start a fresh run).
  static void ForgetPosition();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  std::string m_strValue;
  std::string m_strTitle;
  bool m_bPasswordMode = false;
};

/// "Dossard de contrôle": the bib given to a time; 0 means none.
class CDlgGetBibNumber : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 167;
  static constexpr int32_t IDC_BIB = 114;
  /// A control bib is kept in 16 bits.
  static constexpr int32_t kMaxBib = 65535;

  CDlgGetBibNumber();

  /// In: the bib shown; out after OK: the bib entered, 0 for none.
  int32_t m_nBib = 0;

  static void ForgetPosition();

 protected:
  bool OnInitDialog() override;
  /// An empty field is 0; a field that is no whole number from 0 to 65535 is refused at the
  /// field, never cut to fit.
  void OnOK() override;
  void OnCancel() override;
};

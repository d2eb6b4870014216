#pragma once

#include <cstdint>
#include <string>

#include "model/chrono.h"
#include "ui/dialog.h"

/// "Décalage de temps": adds an offset to, or removes it from, a run of consecutive times of the
/// caller's array, given by the order numbers (from 1) of its first and last time. The array is
/// changed in place on OK only; every refusal leaves it as it was.
class CDlgOffsetChronos : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 200;
  static constexpr int32_t IDC_FIRST_INDEX = 1395;
  static constexpr int32_t IDC_LAST_INDEX = 1396;
  static constexpr int32_t IDC_OFFSET = 1397;
  static constexpr int32_t IDC_ADD = 1398;
  static constexpr int32_t IDC_REMOVE = 1399;

  CDlgOffsetChronos();

  /// The caller's working array of `count` times; entries first to last are shifted on OK.
  void SetTimes(CChrono* times, int32_t count) {
    m_pTimes = times;
    m_nCount = count;
  }

  /// In: the order numbers offered (0: the first is asked); out after OK: those shifted.
  int32_t m_nFirstIndex = 0;
  int32_t m_nLastIndex = 0;
  /// The offset as typed.
  std::string m_strOffset;

  /// The place of the run is chosen anew (tests start a fresh run).
  static void ForgetPosition();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  /// The balloon of a refusal on a control, which is enabled, focused and selected.
  void Refuse(int stringId, const char* text, int32_t controlId);
  /// An index edit as a whole number; false after telling so.
  bool ReadIndex(int32_t controlId, int32_t& value);

  CChrono* m_pTimes = nullptr;
  int32_t m_nCount = 0;
};

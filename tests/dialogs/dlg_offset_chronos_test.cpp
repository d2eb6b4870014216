/*
 * Plays whole sessions of the time shift dialog on a headless user interface and checks what
 * becomes of the caller's times. The dialog is lent the array itself: an accepted run is shifted
 * in place, while a refusal or a Cancel must leave every entry as it was. A script has to be
 * queued before DoModal, which plays it; Shift wraps that order and reports how the session ended.
 * The language flag and the remembered position outlive a dialog, so the fixture resets both for
 * each test.
 */
#include "dialogs/dlg_offset_chronos.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

// Gives a time that counts as set, unlike a default CChrono(), which the tests use for a time not
// taken.
CChrono Time(int h, int m, int s, int ms = 0) {
  CChrono t;
  t.SetTime(h, m, s, ms);
  return t;
}

class OffsetChronosTest : public ::testing::Test {
 protected:
  OffsetChronosTest() {
    CDlgOffsetChronos::ForgetPosition();
    g_bLangFR = true;
  }
  // The body runs before the members are destroyed, so m_ui can still be asked. A queued script
  // that no dialog played makes the test fail here.
  ~OffsetChronosTest() override {
    g_bLangFR = m_bWasFrench;
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  struct Outcome {
    int code = 0;
    int32_t refusedAt = 0;  // the control focused after a refusal; 0 when accepted
    std::string balloon;
  };
  /// The dialog on `times`, offered `offered`..`offered`, then the typed fields and OK; a
  /// refused attempt is followed by Cancel.
  Outcome Shift(std::vector<CChrono>& times, int32_t offered, const std::string& first,
                const std::string& last, const std::string& offset, bool add) {
    using T = CDlgOffsetChronos;
    CDlgOffsetChronos dlg;
    dlg.m_nFirstIndex = offered;
    dlg.m_nLastIndex = offered;
    dlg.SetTimes(times.data(), static_cast<int32_t>(times.size()));
    Outcome outcome;
    // The script captures locals by reference, which holds because it is played inside the DoModal
    // call below.
    m_ui.QueueDialog(T::IDD, [&](ui::Dialog& d) {
      EXPECT_EQ(d.GetCheckedRadioButton(T::IDC_ADD, T::IDC_REMOVE), T::IDC_ADD);
      // An offered index other than 0 counts as already filled in, so the focus moves on to the
      // last index.
      EXPECT_EQ(d.GetFocusItem(), offered != 0 ? T::IDC_LAST_INDEX : T::IDC_FIRST_INDEX);
      d.UserType(T::IDC_FIRST_INDEX, first);
      d.UserType(T::IDC_LAST_INDEX, last);
      d.UserType(T::IDC_OFFSET, offset);
      if (!add) d.UserClick(T::IDC_REMOVE);
      // Counted before Enter, so that only a balloon raised by this attempt is reported.
      const size_t popups = m_ui.Popups().size();
      d.PressEnter();
      // Enter ends the dialog only when the input is accepted. After a refusal Escape must end it,
      // and the code becomes IDCANCEL.
      if (!d.HasEnded()) {
        outcome.refusedAt = d.GetFocusItem();
        if (m_ui.Popups().size() > popups) outcome.balloon = m_ui.Popups().back().text;
        d.PressEscape();
      }
    });
    outcome.code = dlg.DoModal();
    return outcome;
  }

  // Initialised before the constructor body sets the flag to true, so it keeps the value that the
  // destructor puts back.
  const bool m_bWasFrench = g_bLangFR;
  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
};

TEST_F(OffsetChronosTest, ShiftsTheGivenRunOrRefusesWithoutTouchingAnything) {
  using T = CDlgOffsetChronos;
  const std::vector<CChrono> kTimes = {Time(0, 10, 0), Time(0, 20, 0), Time(0, 30, 0),
                                       Time(0, 40, 0), Time(0, 50, 0)};
  struct Case {
    const char* first;
    const char* last;
    const char* offset;
    bool add;
    int32_t refusedAt;
    const char* balloon;
    std::vector<CChrono> expected;
    const char* why;
  };
  // In the last row, times 3 to 5 less 30 minutes would give 0, 10 and 20 minutes. The zero alone
  // refuses the run, and the two valid times stay unshifted too.
  const Case kCases[] = {
      {"3", "3", "00:00:05", true, 0, "", {Time(0, 10, 0), Time(0, 20, 0), Time(0, 30, 5),
                                           Time(0, 40, 0), Time(0, 50, 0)},
       "3 to 3 of 5 shifts the third time only"},
      {"4", "5", "00:01:00", false, 0, "", {Time(0, 10, 0), Time(0, 20, 0), Time(0, 30, 0),
                                             Time(0, 39, 0), Time(0, 49, 0)},
       "the last index may be the count; removing"},
      {"1", "6", "00:00:05", true, T::IDC_LAST_INDEX, "Index invalide", kTimes,
       "one past the count"},
      {"0", "2", "00:00:05", true, T::IDC_FIRST_INDEX, "Index invalide", kTimes,
       "the first index starts at 1"},
      {"3", "2", "00:00:05", true, T::IDC_LAST_INDEX, "Index invalide", kTimes,
       "the last before the first"},
      {"", "2", "00:00:05", true, T::IDC_FIRST_INDEX, "nombre entier", kTimes,
       "an empty index is no number (the fields take digits only)"},
      {"1", "2", "5 minutes", true, T::IDC_OFFSET, "Temps invalide", kTimes,
       "an offset that is no time"},
      {"3", "5", "00:30:00", false, T::IDC_ADD, "deviendrait négatif", kTimes,
       "a time equal to the offset removed would not stay above zero: nothing shifts"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::vector<CChrono> times = kTimes;
    const Outcome outcome = Shift(times, 3, c.first, c.last, c.offset, c.add);
    EXPECT_EQ(outcome.code, c.refusedAt == 0 ? ui::IDOK : ui::IDCANCEL);
    EXPECT_EQ(outcome.refusedAt, c.refusedAt);
    // The expected text is only a fragment of the balloon; the empty one of the accepted rows
    // matches whatever it holds.
    EXPECT_NE(outcome.balloon.find(c.balloon), std::string::npos) << outcome.balloon;
    EXPECT_EQ(times, c.expected);
  }
}

TEST_F(OffsetChronosTest, ReadsTheOffsetAtItsPrecisionAndLeavesUnsetTimesAlone) {
  std::vector<CChrono> times = {Time(23, 59, 50), CChrono(), Time(0, 0, 1)};
  // The fraction .5 is half a second: 23:59:50 plus 20.5 s is 24:00:10.500.
  ASSERT_EQ(Shift(times, 0, "1", "3", "00:00:20.5", true).code, ui::IDOK);
  // Past midnight as the sum gives it; a time not taken stays not taken.
  EXPECT_EQ(times[0], Time(24, 0, 10, 500));
  EXPECT_FALSE(times[1].IsSet());
  EXPECT_EQ(times[2], Time(0, 0, 21, 500));
  // Three decimals are milliseconds: 21.500 less 0.005 is 21.495. The vector carries over from
  // call to call, so each result builds on the one before.
  ASSERT_EQ(Shift(times, 3, "3", "3", "00:00:00.005", false).code, ui::IDOK);
  EXPECT_EQ(times[2], Time(0, 0, 21, 495));
  // Removing over a time not taken: it neither refuses the shift nor turns negative.
  ASSERT_EQ(Shift(times, 1, "1", "3", "00:00:10", false).code, ui::IDOK);
  EXPECT_EQ(times[0], Time(24, 0, 0, 500));
  EXPECT_FALSE(times[1].IsSet());
  EXPECT_FALSE(times[1].IsNegative());
  EXPECT_EQ(times[2], Time(0, 0, 11, 495));
}

TEST_F(OffsetChronosTest, CancelChangesNothing) {
  std::vector<CChrono> times = {Time(0, 10, 0)};
  CDlgOffsetChronos dlg;
  dlg.m_nFirstIndex = 1;
  dlg.m_nLastIndex = 1;
  dlg.SetTimes(times.data(), 1);
  m_ui.QueueDialog(CDlgOffsetChronos::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Décalage de temps");
    // A valid offset is typed, so the time would shift if Escape were taken for OK.
    d.UserType(CDlgOffsetChronos::IDC_OFFSET, "00:05:00");
    d.PressEscape();
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  EXPECT_EQ(times[0], Time(0, 10, 0));
}

}  // namespace

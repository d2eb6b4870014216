/*
 * Checks the date and time builtins, the special variables that follow the clock, and Sleep's
 * answer. The fixture pins the time zone to UTC and puts a fixed clock under the interpreter, so
 * expected dates can be written as plain constants; both are process-wide and have to be put back
 * after each test. Single expressions are evaluated through a helper that returns their text and
 * status, while the clock test runs whole scripts and reads the globals they set.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "quib_capture.h"
#include "quib_run.h"
#include "script/quib.h"
#include "script/quib_errors.h"

namespace {

// Local time in a fixed zone for the test's life, and a clock standing at a given instant.
class QuibDateBuiltins : public testing::Test {
 protected:
  void SetUp() override {
    // The old value is copied before setenv, which may invalidate the pointer getenv gave; an
    // empty optional records that TZ was not set at all.
    if (const char* tz = std::getenv("TZ")) m_savedTz = tz;
    setenv("TZ", "UTC", 1);
    // The C library takes up a changed TZ for certain only after tzset.
    tzset();
    platform::SetClock(&m_clock);
    QuibRegisterBuiltins();
  }
  void TearDown() override {
    // The clock is a member of the fixture, so the platform must let go of its address before the
    // fixture is destroyed.
    platform::SetClock(nullptr);
    if (m_savedTz) {
      setenv("TZ", m_savedTz->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // 31 December 2016, 23:59:58 UTC.
  platform::FixedClock m_clock{std::chrono::system_clock::time_point(std::chrono::seconds(1483228798))};
  std::optional<std::string> m_savedTz;
  QuibCapture m_capture;
};

std::string QuibDateBuiltinsText(const std::string& expression, int* status = nullptr) {
  const QuibValue value = QuibStatementValue("string", expression, status);
  // The marker keeps a result that is no string apart from an empty string, which several cases
  // expect.
  return value.kind == QuibValueKind::kString ? value.text : "<none>";
}

TEST_F(QuibDateBuiltins, PiecesAndNamesOfDates) {
  struct Case {
    const char* expression;
    const char* want;
  };
  const Case kCases[] = {
      {"DayofDate(\"20161208\")", "08"},
      {"MonthofDate(\"20161208\")", "12"},
      {"YearofDate(\"20161208\")", "2016"},
      {"HoursofTime(\"235907\")", "23"},
      {"MinutesofTime(\"235907\")", "59"},
      {"SecondsofTime(\"235907\")", "07"},
      // Short texts give the characters that exist.
      {"DayofDate(\"2016120\")", "0"},
      {"DayofDate(\"2016\")", ""},
      {"SecondsofTime(\"23\")", ""},
      {"DayofWeek(\"20161208\")", "Thursday"},
      {"DayofWeek(\"19000101\")", "Monday"},
      {"MonthofYear(\"20160315\")", "March"},
      // The C library's normalisation: 31 February 2016 is 2 March.
      {"MonthofYear(\"20160231\")", "March"},
      {"DayofWeek(\"20160231\")", "Wednesday"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expression);
    // Starts at a value that success cannot match, so a status that was never written fails the
    // check.
    int status = -1;
    EXPECT_EQ(QuibDateBuiltinsText(c.expression, &status), c.want);
    EXPECT_EQ(status, 0);
  }
  // Unlike 31 February, these are not normalised: a year before 1900, month 13, day 0, and texts
  // too short to hold a date. The answer is empty and the run reports an error.
  for (const char* refused : {"DayofWeek(\"18991231\")", "DayofWeek(\"20161308\")",
                              "MonthofYear(\"20160100\")", "DayofWeek(\"2016\")",
                              "MonthofYear(\"\")"}) {
    SCOPED_TRACE(refused);
    int status = 0;
    EXPECT_EQ(QuibDateBuiltinsText(refused, &status), "");
    EXPECT_EQ(status, QuibExecStatus(65));
  }
}

TEST_F(QuibDateBuiltins, SpecialVariablesFollowTheClockAcrossMidnight) {
  ASSERT_EQ(QuibExecute("string a; string y; string t; string n; a = _Today; y = _Yesterday; "
                        "t = _Tomorrow; n = _Now"),
            0);
  EXPECT_EQ(QuibGlobal("a").text, "20161231");
  EXPECT_EQ(QuibGlobal("y").text, "20161230");
  EXPECT_EQ(QuibGlobal("t").text, "20170101");
  EXPECT_EQ(QuibGlobal("n").text, "235958");

  // 23:59:58 plus 3 seconds is 00:00:01 on 1 January 2017, so all three dates move on by one day.
  m_clock.Advance(std::chrono::seconds(3));
  ASSERT_EQ(QuibExecute("a = _Today; y = _Yesterday; t = _Tomorrow; n = _Now"), 0);
  EXPECT_EQ(QuibGlobal("a").text, "20170101");
  EXPECT_EQ(QuibGlobal("y").text, "20161231");
  EXPECT_EQ(QuibGlobal("t").text, "20170102");
  EXPECT_EQ(QuibGlobal("n").text, "000001");

  // Their names begin with "_": the variable listing leaves them out.
  QuibCapture::TakeOutput();
  ASSERT_EQ(QuibExecute("listvar \"_*\""), 0);
  EXPECT_EQ(QuibCapture::TakeOutput().find("_Today"), std::string::npos);
}

TEST_F(QuibDateBuiltins, SleepGivesOneEvenForANegativeWait) {
  EXPECT_EQ(QuibStatementValue("double", "Sleep(1)").dNumber, 1);
  EXPECT_EQ(QuibStatementValue("double", "Sleep(-5)").dNumber, 1);
}

}  // namespace

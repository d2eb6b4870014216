// The date and time builtins of the script library, and the variables `_Today`, `_Yesterday`,
// `_Tomorrow` and `_Now` that refresh themselves each time they are read. Dates are "YYYYMMDD"
// texts and times "HHMMSS", in local time; the time is the program's clock, so a test can fix
// it. Weekday and month names are those of the "C" locale.
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "script/quib.h"
#include "script/quib_builtins.h"
#include "services/text_utils.h"

namespace {

constexpr const char* kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"January", "February", "March",     "April",
                                   "May",     "June",     "July",      "August",
                                   "September", "October", "November", "December"};

// The characters of a text from `first` (0-based), `count` of them where they exist.
std::string Piece(const std::string& text, size_t first, size_t count) {
  return first < text.size() ? text.substr(first, count) : std::string();
}

// Leading decimal digits of a piece as a number; none gives 0.
int PieceNumber(const std::string& text, size_t first, size_t count) {
  int value = 0;
  for (const char c : Piece(text, first, count)) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Local midnight of a date text, as the C library normalises it (31 February is 2 or 3 March).
// A year before 1900, a month outside 1 to 12 or a day outside 1 to 31 is refused.
platform::LocalTime DateOf(const std::string& text) {
  platform::LocalTime t;
  t.year = PieceNumber(text, 0, 4);
  t.month = PieceNumber(text, 4, 2);
  t.day = PieceNumber(text, 6, 2);
  if (t.year < 1900 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31) {
    throw std::invalid_argument("date");
  }
  const int64_t seconds = platform::FromLocalTime(t);
  return platform::ToLocalTime(std::chrono::system_clock::time_point(std::chrono::seconds(seconds)));
}

QuibValue DayofDate(QuibBuiltinCall& call) {
  return QuibValue::String(Piece(call.args[0].text, 6, 2));
}
QuibValue MonthofDate(QuibBuiltinCall& call) {
  return QuibValue::String(Piece(call.args[0].text, 4, 2));
}
QuibValue YearofDate(QuibBuiltinCall& call) {
  return QuibValue::String(Piece(call.args[0].text, 0, 4));
}
QuibValue HoursofTime(QuibBuiltinCall& call) {
  return QuibValue::String(Piece(call.args[0].text, 0, 2));
}
QuibValue MinutesofTime(QuibBuiltinCall& call) {
  return QuibValue::String(Piece(call.args[0].text, 2, 2));
}
QuibValue SecondsofTime(QuibBuiltinCall& call) {
  return QuibValue::String(Piece(call.args[0].text, 4, 2));
}

QuibValue DayofWeek(QuibBuiltinCall& call) {
  return QuibValue::String(kWeekdays[DateOf(call.args[0].text).dayOfWeek % 7]);
}

QuibValue MonthofYear(QuibBuiltinCall& call) {
  return QuibValue::String(kMonths[(DateOf(call.args[0].text).month + 11) % 12]);
}

QuibValue Sleep(QuibBuiltinCall& call) {
  const int64_t ms = QuibNumberToInt64(call.args[0].dNumber);
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return QuibValue::Number(1);
}

// The local date of the clock moved by `days` days of 86400 seconds, or the time when `time`.
std::string ClockText(int days, bool time) {
  const auto at = platform::GetClock().Now() + std::chrono::seconds(86400 * days);
  const platform::LocalTime t = platform::ToLocalTime(at);
  std::string text;
  if (time) {
    AppendZeroPadded(text, t.hour, 2);
    AppendZeroPadded(text, t.minute, 2);
    AppendZeroPadded(text, t.second, 2);
  } else {
    AppendZeroPadded(text, t.year, 4);
    AppendZeroPadded(text, t.month, 2);
    AppendZeroPadded(text, t.day, 2);
  }
  return text;
}

template <int Days, bool Time>
QuibValue Update(QuibBuiltinCall&) {
  (void)QuibSetArgString(0, ClockText(Days, Time));
  return QuibValue::Number(1);
}

}  // namespace

void QuibRegisterDateBuiltins() {
  using K = QuibValueKind;
  (void)QuibRegisterFunction("DayofDate", DayofDate, "C", K::kString);
  (void)QuibRegisterFunction("MonthofDate", MonthofDate, "C", K::kString);
  (void)QuibRegisterFunction("YearofDate", YearofDate, "C", K::kString);
  (void)QuibRegisterFunction("DayofWeek", DayofWeek, "C", K::kString);
  (void)QuibRegisterFunction("MonthofYear", MonthofYear, "C", K::kString);
  (void)QuibRegisterFunction("Sleep", Sleep, "N", K::kNumber);
  (void)QuibRegisterFunction("HoursofTime", HoursofTime, "C", K::kString);
  (void)QuibRegisterFunction("MinutesofTime", MinutesofTime, "C", K::kString);
  (void)QuibRegisterFunction("SecondsofTime", SecondsofTime, "C", K::kString);
  (void)QuibRegisterFunction("_UpdateToday", Update<0, false>, "c", K::kNumber);
  (void)QuibRegisterFunction("_UpdateYesterday", Update<-1, false>, "c", K::kNumber);
  (void)QuibRegisterFunction("_UpdateTomorrow", Update<1, false>, "c", K::kNumber);
  (void)QuibRegisterFunction("_UpdateNow", Update<0, true>, "c", K::kNumber);
  for (const char* day : {"Today", "Yesterday", "Tomorrow", "Now"}) {
    const std::string name = std::string("_") + day;
    (void)QuibExecute("char " + name + " [10];");
    (void)QuibExecute("onRead " + name + " \n _Update" + day + "(" + name + ");\n end;");
  }
}

/*
 * Turns one line of a licensee file into the fields of a runner record, for three line layouts.
 * ParseLine cuts the line end and hands the rest to the parser of the layout; the small helpers
 * above the parsers cut columns, read numbers and clean text for them. Each parser does the checks
 * that can refuse a line before it assigns a member, so a refused line leaves the record as it
 * was. GetBirthDateText later relies on the month being 0 when a layout gives only the year.
 */
#include "model/fede_runner.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "services/text_utils.h"

namespace {

// Licensee files come from other computers: a line may still carry its CR or LF.
std::string_view CutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// Upper case without accents and without outer blanks, so that names from different files compare
// alike.
std::string Normalised(std::string_view text) {
  std::string result(text);
  MakeUpperNoAccent(result);
  TrimBlanks(result);
  return result;
}

std::string Trimmed(std::string_view text) {
  std::string result(text);
  TrimBlanks(result);
  return result;
}

// Leading spaces stay, only the padding on the right goes; a column range of nothing but spaces
// gives an empty string.
std::string TrimmedRight(std::string_view text) {
  const size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

// Columns counted from 1, as the file's description gives them.
std::string_view Columns(std::string_view line, size_t first, size_t last) {
  // substr throws when its start lies beyond the end, hence the early return. A range that merely
  // runs over the end is cut short. Column numbers must start at 1, as 0 would wrap around.
  if (first > line.size()) return {};
  return line.substr(first - 1, last - first + 1);
}

// A number as "%d" reads it: blanks first, a sign, at least one digit; the rest is ignored.
bool ReadNumber(std::string_view text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t number = 0;
  const size_t firstDigit = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) {
    number = number * 10 + (text[i] - '0');
    // Tested after each digit, so the 64-bit sum cannot overflow however long the digits run. The
    // bound applies before the sign, so -2147483647 is the lowest number read.
    if (number > INT32_MAX) return false;
    ++i;
  }
  // No digit at all, as in an empty or blank text, is a failure; value is written on success only.
  if (i == firstDigit) return false;
  value = static_cast<int32_t>(negative ? -number : number);
  return true;
}

// Two-digit years of the licensee files fall into the window that dates use: licensees born
// this century are not a hundred years old.
uint16_t FourDigitYear(int32_t year) { return static_cast<uint16_t>(ApplyYearWindow(year)); }

// The department of a club number or postcode: the text without its last three characters.
bool ReadDepartment(std::string_view text, int32_t& department) {
  // "075012" leaves "075" and gives 75, as the postcode "75012" does through "75". A text of three
  // characters or fewer is read whole: "12" gives 12.
  if (text.size() > 3) text.remove_suffix(3);
  return ReadNumber(text, department);
}

// "1234" becomes "001234" and an empty number "000000"; six characters or more stay as they are.
std::string PadClubNumber(std::string number) {
  if (number.size() < 6) number.insert(0, 6 - number.size(), '0');
  return number;
}

// Anything but an M, a blank included, counts as 1, female.
uint16_t SexFromLetter(char letter) { return (letter == 'M' || letter == 'm') ? 0 : 1; }

}  // namespace

bool CFedeRunner::ParseLine(std::string_view line, int32_t kind, std::string_view nameFilter) {
  line = CutLineEnd(line);
  // This layout takes no name filter: a well-formed line is accepted whatever the name.
  if (kind == kTabSeparated) return ParseTabSeparatedLine(line);
  if (kind == kNumberedFields) return ParseNumberedFieldLine(line, nameFilter);
  return ParseFixedWidthLine(line, nameFilter);
}

bool CFedeRunner::ParseTabSeparatedLine(std::string_view line) {
  // Seven fields of at least one character: an empty field ends the line's fields.
  std::array<std::string_view, 7> fields;
  size_t count = 0, at = 0;
  while (count < fields.size()) {
    const size_t end = line.find('\t', at);
    // After a trailing tab, at equals the line's length; substr accepts that and gives an empty
    // field, which ends the loop.
    const std::string_view field =
        line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (field.empty()) break;
    fields[count++] = field;
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  // Fewer than seven filled fields refuse the line, while anything after the seventh is ignored.
  // From here on each field has at least one character, which the front() call on the sex field
  // needs.
  if (count < fields.size()) return false;

  int32_t year = 0, department = 0;
  if (!ReadNumber(fields[4], year)) return false;
  if (!ReadDepartment(fields[5], department)) return false;

  m_strLicense = std::string(fields[0]);
  m_strLastName = Normalised(fields[1]);
  m_strFirstName = Normalised(fields[2]);
  m_wSex = SexFromLetter(fields[3].front());
  m_wBirthYear = FourDigitYear(year);
  // The layout gives a year only; month 0 makes GetBirthDateText show the year alone.
  m_wBirthMonth = 0;
  m_wBirthDay = 0;
  m_strClubNumber = PadClubNumber(std::string(fields[5]));
  m_wDepartment = static_cast<uint16_t>(department);
  m_strClubName = Normalised(fields[6]);
  m_strLicenseType.clear();
  m_strAddress1.clear();
  m_strAddress2.clear();
  m_strZipCode.clear();
  m_strTown.clear();
  m_strState.clear();
  m_strCountry.clear();
  m_strEmail.clear();
  m_strPhone.clear();
  return true;
}

bool CFedeRunner::ParseFixedWidthLine(std::string_view line, std::string_view nameFilter) {
  // Repeated here because this method is public and can be called without ParseLine; a second cut
  // changes nothing.
  line = CutLineEnd(line);
  // Guarantees that each column read below exists, up to 173, as well as the direct accesses to
  // line[0], line[1] and line[51]. The line end is cut first so that it does not count towards the
  // length.
  if (line.size() < kFixedWidthLength) return false;
  const bool accepted = line.starts_with("ZZ") || line.starts_with("  ") ||
                        std::isdigit(static_cast<unsigned char>(line[0])) != 0 ||
                        std::isdigit(static_cast<unsigned char>(line[1])) != 0;
  if (!accepted) return false;
  const std::string_view lastName = Columns(line, 15, 34);
  // Offset 14 is column 15, where the last name starts. The raw text is compared, so case and
  // accents must match the file, unlike in the numbered-field form.
  if (!nameFilter.empty() && line.substr(14, nameFilter.size()) != nameFilter) return false;

  int32_t year = 0, department = 0;
  if (!ReadNumber(Columns(line, 162, 163), year)) return false;
  const std::string_view clubNumber = Columns(line, 9, 14);
  if (!ReadDepartment(clubNumber, department)) return false;

  m_strLicense = std::string(Columns(line, 3, 8));
  m_strClubNumber = std::string(clubNumber);
  m_strLastName = Normalised(lastName);
  m_strFirstName = TrimmedRight(Columns(line, 35, 49));
  m_strCode2 = std::string(Columns(line, 50, 51));
  // Index 51 is column 52, since Columns counts from 1 and the index from 0.
  m_wSex = SexFromLetter(line[51]);
  m_strAddress1 = TrimmedRight(Columns(line, 53, 87));
  m_strAddress2 = TrimmedRight(Columns(line, 88, 122));
  m_strZipCode = TrimmedRight(Columns(line, 123, 127));
  m_strTown = TrimmedRight(Columns(line, 128, 157));
  m_wBirthYear = FourDigitYear(year);
  m_wBirthMonth = 0;
  m_wBirthDay = 0;
  m_strNation = std::string(Columns(line, 171, 173));
  m_wDepartment = static_cast<uint16_t>(department);
  m_strClubName.clear();
  m_strState.clear();
  m_strEmail.clear();
  m_strPhone.clear();
  m_strCountry = "FRANCE";
  return true;
}

bool CFedeRunner::ParseNumberedFieldLine(std::string_view line, std::string_view nameFilter) {
  // Runs of tabs are one separator; fields beyond the thirtieth are ignored.
  // A national list is read 150,000 lines at a time: the fields stay on the stack.
  constexpr size_t kMaxFields = 30;
  std::array<std::string_view, kMaxFields> fields;
  size_t count = 0;
  size_t at = 0;
  while (count < kMaxFields) {
    // Skipping the whole run of tabs means an empty field does not keep its place: in A, two tabs,
    // B, the text B is field 2.
    at = line.find_first_not_of('\t', at);
    if (at == std::string_view::npos) break;
    const size_t end = line.find('\t', at);
    fields[count++] =
        line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (end == std::string_view::npos) break;
    at = end;
  }
  // Field numbers count from 1. A field the line does not reach reads as empty, so a short line
  // passes as long as its birth year can be read.
  const auto field = [&fields, count](size_t number) {
    return number <= count ? fields[number - 1] : std::string_view();
  };

  const std::string lastName = Normalised(field(2));
  if (!nameFilter.empty() && !StartsWithNoCase(lastName, nameFilter)) return false;

  const std::string birthDate = Normalised(field(4));
  int32_t year = 0;
  // The year is the one part of the date that must be readable; an absent date refuses the line.
  if (!ReadNumber(std::string_view(birthDate).substr(0, 4), year)) return false;
  int32_t monthDay = 0;
  // "19680523" leaves "0523", read as 523: month 523 / 100 = 5, day 523 % 100 = 23. A date of
  // another length, or an unreadable rest, keeps month and day at 0.
  if (birthDate.size() == 8 && !ReadNumber(std::string_view(birthDate).substr(4), monthDay))
    monthDay = 0;

  m_strLicense = Normalised(field(1));
  m_strLastName = lastName;
  m_strFirstName = Normalised(field(3));
  // Stored without the year window, as up to four characters of the year were read.
  m_wBirthYear = static_cast<uint16_t>(year);
  m_wBirthMonth = static_cast<uint16_t>(monthDay / 100);
  m_wBirthDay = static_cast<uint16_t>(monthDay % 100);
  const std::string sex = Normalised(field(6));
  m_wSex = (!sex.empty() && sex.front() == 'M') ? 0 : 1;
  m_strClubNumber = PadClubNumber(Normalised(field(7)));
  m_strClubName.clear();
  m_strNation = Normalised(field(13));
  m_strAddress1 = Trimmed(field(20));
  m_strAddress2 = Trimmed(field(21));
  m_strZipCode = Normalised(field(22));
  m_strTown = Normalised(field(23));
  m_strLicenseType = Normalised(field(25));
  m_strState.clear();
  m_strEmail.clear();
  m_strPhone.clear();
  m_strCountry = "FRANCE";
  int32_t department = 0;
  // Only the first five characters count, so "75012 CEDEX" still gives 75. The record is already
  // filled here, so an unreadable postcode sets department 0 and does not refuse the line.
  if (!ReadDepartment(std::string_view(m_strZipCode).substr(0, 5), department)) department = 0;
  m_wDepartment = static_cast<uint16_t>(department);
  return true;
}

std::string CFedeRunner::GetBirthDateText(bool french, char separator) const {
  char buffer[64];
  if (m_wBirthYear == 0) return {};
  if (m_wBirthMonth == 0) {
    std::snprintf(buffer, sizeof buffer, "%04d", m_wBirthYear);
    return buffer;
  }
  // 23 May 1968 with '/' gives "23/05/1968" in French order and "05/23/1968" otherwise. The year
  // prints in full, because %02d sets a minimum width and not a maximum.
  std::snprintf(buffer, sizeof buffer, "%02d%c%02d%c%02d", french ? m_wBirthDay : m_wBirthMonth,
                separator, french ? m_wBirthMonth : m_wBirthDay, separator, m_wBirthYear);
  return buffer;
}

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/item.h"

/// One licensee of an athletics federation, read from one line of a licensee file, from which
/// the runner dialog fills a runner. Never stored in the competition file.
class CFedeRunner : public CItem {
 public:
  /// Line forms of the licensee files.
  static constexpr int32_t kTabSeparated = 0;
  static constexpr int32_t kFixedWidth = 1;
  static constexpr int32_t kNumberedFields = 2;
  /// Shortest line of the fixed-width form.
  static constexpr size_t kFixedWidthLength = 180;

  CFedeRunner() = default;
  ~CFedeRunner() override = default;

  /// Fills the record from one line: kind 0 the tab-separated form, kind 2 the numbered-field
  /// form, any other kind the fixed-width form. True when the line is accepted and, where the
  /// form applies it, the last name begins with the name filter.
  [[nodiscard]] bool ParseLine(std::string_view line, int32_t kind, std::string_view nameFilter);
  /// The fixed-width form of the national licensee file.
  [[nodiscard]] bool ParseFixedWidthLine(std::string_view line, std::string_view nameFilter);
  /// Empty without a birth year; the year alone without a month; else day, month and year
  /// (month first unless french) joined by the separator.
  std::string GetBirthDateText(bool french, char separator) const;

  std::string m_strLastName;
  std::string m_strFirstName;
  std::string m_strAddress1;
  std::string m_strAddress2;
  std::string m_strZipCode;
  std::string m_strTown;
  std::string m_strState;
  std::string m_strCountry;
  std::string m_strEmail;
  std::string m_strPhone;
  /// 0 male, 1 female (2 mixed from other readers).
  uint16_t m_wSex = 0;
  std::string m_strClubName;
  /// Federation club number, at least 6 characters (zero-padded on the left).
  std::string m_strClubNumber;
  std::string m_strLicense;
  std::string m_strCompetitionPass;
  int32_t m_bPublicationAllowed = 1;
  std::string m_strNation;
  /// Four-digit year; 0 when absent.
  uint16_t m_wBirthYear = 0;
  uint16_t m_wBirthMonth = 0;
  uint16_t m_wBirthDay = 0;
  /// Administrative department of the club or of the postcode.
  uint16_t m_wDepartment = 0;
  /// Filled only by the calendar-file reader.
  std::string m_strExtraText;
  /// Columns 50-51 of the fixed-width form.
  std::string m_strCode2;
  /// Licence-type code of the licence-types list.
  std::string m_strLicenseType;

 private:
  bool ParseTabSeparatedLine(std::string_view line);
  bool ParseNumberedFieldLine(std::string_view line, std::string_view nameFilter);
};

/// An ordered list of licensees that owns them.
using CFedeRunnerList = std::vector<std::unique_ptr<CFedeRunner>>;

// The federation's column-header licensee files (".cal"): the runner text files' header and
// columns, one licensee a line.
#include <memory>
#include <string>
#include <string_view>

#include "controls/app_message_box.h"
#include "document/rimbo_doc.h"
#include "document/runner_import.h"
#include "federation/federation_files.h"
#include "model/fede_runner.h"
#include "services/doc_locker.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "ui/ui_types.h"

namespace {

constexpr size_t kCalLineChars = 1023;

std::string Column(std::string_view line, int entry) {
  std::string text;
  GetImportColumnText(text, line, entry);
  return text;
}

// Two characters of a club code or postcode as a department number; 0 when they are none.
uint16_t DepartmentOf(std::string_view text, size_t from) {
  // Must come before the substr, which throws when the start lies past the end of the text. One
  // character left after the start is enough: substr then gives just that one.
  if (text.size() <= from) return 0;
  int32_t department = 0;
  if (!ReadImportNumber(text.substr(from, 2), department) || department < 0) return 0;
  return static_cast<uint16_t>(department);
}

// Cuts quotes and blanks in any mix from both ends and keeps those inside, so a quoted field with
// a blank before its closing quote comes out bare. A text of nothing else gives an empty string.
std::string WithoutQuotesAndBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of("\" ");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of("\" ");
  return std::string(text.substr(first, last - first + 1));
}

// A birth year column: a whole number, two digits in the window of the dates. False for a text
// that is no year.
bool ReadBirthYear(std::string_view text, uint16_t& year) {
  int32_t value = 0;
  if (!ParseWholeNumber(text, value) || value < 0 || value > 9999) return false;
  year = static_cast<uint16_t>(value < 100 ? ApplyYearWindow(value) : value);
  return true;
}

}  // namespace

// Appends one record per licensee, in file order, after whatever the list already holds. On false
// from a bad birth year, the licensees of the lines above stay in the list.
bool CRimboDoc::ReadCalFile(const std::string& path, CFedeRunnerList& list) {
  std::string defaultNation;
  {
    // Held just for copying the nation, so neither the reading nor the message boxes below run
    // under it.
    CDocLocker lock("ReadCalFile");
    defaultNation = m_strNation;
  }

  CFederationTextFile file(path);
  if (!file.IsOpen()) {
    AppMessageBox(FormatResString(33132, "Erreur ouverture fichier\n%s", path.c_str()),
                  ui::MB_OK | ui::MB_ICONWARNING);
    return false;
  }

  std::string line, tabLine;
  int32_t lineNumber = 0;
  bool headerRead = false;
  int32_t delimiterKind = ID_NONE;
  // The federation encodes its files line by line; a header always holds a separator, so a
  // plain file is never taken for an encoded one.
  CFederationLineDecoder decoder;
  while (file.ReadLine(line, kCalLineChars)) {
    ++lineNumber;
    decoder.Decode(line);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (line.empty()) continue;
    if (!headerRead) {
      // The first line that is not blank is taken as the header, and a result of 0 ends the read.
      // The call also sets delimiterKind for the lines below.
      if (ParseImportHeader(line, delimiterKind, false, nullptr) == 0) return false;
      headerRead = true;
      continue;
    }
    // Lines with semicolons or commas are turned into tabbed ones, the rest are taken as they are.
    // The view points into line or tabLine, so it holds only until the next line is read.
    std::string_view fields = line;
    if (delimiterKind == ID_SEMICOLON || delimiterKind == ID_COMMA) {
      DelimitedLineToTabs(tabLine, line, ImportDelimiterChar(delimiterKind));
      fields = tabLine;
    }
    std::string lastName = Column(fields, IC_LASTNAME);
    if (lastName.empty()) continue;

    auto record = std::make_unique<CFedeRunner>();
    MakeUpperAnsi(lastName);
    record->m_strLastName = std::move(lastName);
    record->m_strFirstName = Column(fields, IC_FIRSTNAME);
    record->m_strAddress1 = Column(fields, IC_ADDRESS1);
    record->m_strAddress2 = Column(fields, IC_ADDRESS2);
    record->m_strZipCode = Column(fields, IC_ZIPCODE);
    record->m_strTown = Column(fields, IC_TOWN);
    record->m_strState = Column(fields, IC_STATE);
    record->m_strCountry = Column(fields, IC_COUNTRY);
    record->m_strPhone = Column(fields, IC_PHONE);
    record->m_strEmail = Column(fields, IC_EMAIL);
    record->m_strLicenseType = Column(fields, IC_LICENSETYPE);
    record->m_strNation = Column(fields, IC_NATION);
    if (record->m_strNation.empty()) record->m_strNation = defaultNation;

    const std::string sex = Column(fields, IC_SEX);
    record->m_wSex = sex.empty() ? 0 : SexFromImportLetter(sex.front());

    std::string license = Column(fields, IC_LICENSE);
    // A licence that begins with a question mark becomes the same six marks, so "?" and "?123" end
    // up alike.
    if (!license.empty() && license.front() == '?') license = "??????";
    if (license.empty()) record->m_strLicenseType.clear();
    record->m_strLicense = std::move(license);

    std::string value;
    GetImportColumnValue(value, fields, IC_PASS);
    SetIfProvided(record->m_strCompetitionPass, value);
    // The record's own default stays when the column is missing or its cell is empty; a text that
    // is not a "no" counts as permission.
    if (IsImportColumnPresent(IC_ALLOWPUBLICATION)) {
      value = Column(fields, IC_ALLOWPUBLICATION);
      if (!value.empty()) record->m_bPublicationAllowed = IsNoText(value) ? 0 : 1;
    }

    // The year alone first: a full date of birth, when there is one, wins.
    value = Column(fields, IC_BIRTHYEAR);
    if (!value.empty()) {
      if (!ReadBirthYear(value, record->m_wBirthYear)) {
        AppMessageBox(FormatResString(33134, "Erreur année de naissance\nCoureur %s Ligne %d",
                                      record->m_strLastName.c_str(), lineNumber),
                      ui::MB_OK | ui::MB_ICONWARNING);
        return false;
      }
      record->m_wBirthMonth = 0;
      record->m_wBirthDay = 0;
    }
    value = Column(fields, IC_DATEOFBIRTH);
    int day = 0, month = 0, year = 0;
    // Unlike a bad birth year, an unreadable date does not stop the import: the values set above
    // stay.
    if (!value.empty() && ParseDate(value, day, month, year) && year >= 0 && year <= 9999) {
      record->m_wBirthYear = static_cast<uint16_t>(year);
      record->m_wBirthMonth = static_cast<uint16_t>(month);
      record->m_wBirthDay = static_cast<uint16_t>(day);
    }

    std::string club = WithoutQuotesAndBlanks(Column(fields, IC_TEAM));
    if (EqualsNoCase(club, "INDIVIDUEL") || EqualsNoCase(club, "INDIVIDUAL")) club.clear();
    record->m_strClubName = std::move(club);
    std::string clubCode = Column(fields, IC_TEAMCODE);
    // Pads a numeric code to six digits: 75012 becomes 075012, from which the department is read
    // below as 75. Codes with other characters are left alone.
    if (!clubCode.empty() && IsAllDigits(clubCode) && clubCode.size() < 6)
      clubCode.insert(0, 6 - clubCode.size(), '0');
    record->m_strClubNumber = std::move(clubCode);
    record->m_strExtraText = Column(fields, IC_RUNNERID);

    // The club code goes before the postcode. In the six-digit code the department is the second
    // and third digits; in a postcode it is the first two, so 69003 gives 69.
    if (!record->m_strClubNumber.empty())
      record->m_wDepartment = DepartmentOf(record->m_strClubNumber, 1);
    else if (!record->m_strZipCode.empty())
      record->m_wDepartment = DepartmentOf(record->m_strZipCode, 0);
    list.push_back(std::move(record));
  }
  return true;
}

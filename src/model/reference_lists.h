#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The program-wide reference lists read from small text files next to the data: the nations
// list ("Nations.txt") and the licence types ("LicenseTypes.dat"), and the record of one
// first name. The lists are filled and read on the user-interface thread only.

/// One nation of the nations file: the label shown to the user and the code stored on runners.
class CNationItem {
 public:
  CNationItem() = default;
  virtual ~CNationItem() = default;

  /// Reads "label<tab>code": the label up to the first tab, then the next word.
  [[nodiscard]] bool ParseLine(std::string_view line);

  std::string m_strLabel;
  std::string m_strCode;
};

/// Reads the nations file into the nations list (emptied first) and its "#list" and "#default"
/// texts (emptied first; the short and long labels keep their values unless the file names
/// them). Returns the number of nations read; 0 with a warning box when the file cannot be
/// opened, unless quiet.
int LoadNationsFile(std::string_view path, bool quiet);
/// Deletes every nation of the list; the four texts stay.
void ClearNationList();
/// The nations read by the last LoadNationsFile, in file order.
const std::vector<std::unique_ptr<CNationItem>>& GetNationList();
/// Length of the longest label of the list; 0 when it is empty.
int GetMaxNationLabelLength();
/// The "#list" text: the nation chooser's caption when not empty.
std::string GetNationsListText();
/// The "#default" text: the default nation code that replaces the built-in one at start-up.
std::string GetDefaultNation();
/// The "#shortLabel" text: short title of the nation column.
std::string GetNationsShortLabel();
/// The "#longLabel" text: long title of the nation column.
std::string GetNationsLongLabel();

/// One athlete licence type: the label shown and the code exchanged with federation files.
class CLicenseType {
 public:
  /// One row of the built-in table; a null text reads "<>".
  struct BuiltIn {
    const char* label;
    const char* code;
  };

  CLicenseType() = default;
  CLicenseType(std::string_view label, std::string_view code)
      : m_strLabel(label), m_strCode(code) {}
  explicit CLicenseType(const BuiltIn& entry);
  virtual ~CLicenseType() = default;

  /// Reads "label<tab>code", both trimmed of blanks; true only when both are non-empty.
  [[nodiscard]] bool ParseLine(std::string_view line);

  std::string m_strLabel;
  std::string m_strCode;
};

/// Empties the licence-type list, adds the no-licence-type entry and reads the file; falls back
/// to the built-in list when no valid line was read (also when the file cannot be opened).
void LoadLicenseTypes(std::string_view path);
/// The no-licence-type entry followed by the built-in types.
void SetDefaultLicenseTypes();
/// Deletes every entry, the no-licence-type entry too.
void ClearLicenseTypes();
/// The licence types in list order; the first is the no-licence-type entry once filled.
const std::vector<std::unique_ptr<CLicenseType>>& GetLicenseTypes();
/// Label of the first entry with exactly that code; the code itself when none has it.
std::string GetLicenseTypeLabel(std::string_view code);

/// One entry of the first-names list, which checks and guesses a runner's sex.
class CFirstnameItem {
 public:
  CFirstnameItem() = default;
  CFirstnameItem(std::string_view name, char sex) : m_strName(name), m_cSex(sex) {}
  virtual ~CFirstnameItem() = default;

  /// Reads "name<tab>sex": the first name up to the tab, then the sex code as a number.
  [[nodiscard]] bool ParseLine(std::string_view line);

  std::string m_strName;
  char m_cSex = 0;
};

/// Reads a text file into lines without their line ends (LF or CRLF); false when it cannot be
/// opened. The path is a Windows-1252 text.
[[nodiscard]] bool ReadReferenceFileLines(std::string_view path, std::vector<std::string>& lines);

#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/doc_records.h"
#include "model/lazy_text.h"
#include "model/runner_list.h"

class CRunner;
struct CRunnerDetails;

// The vocabulary of runner text files: the column titles a file may use, the header line that
// names its columns, and the cells of one line. The runner import, the stage-result import and
// the federation file reader share it.

/// One column the runner import knows: its titles (upper case, no accents, alternatives
/// separated by "\"), the 1-based position of its column in the last header read (0: absent)
/// and whether a file must have it.
struct ImportColumnEntry {
  const char* keyword;
  int32_t column;
  bool mandatory;
};

/// The entries of the vocabulary, 0-based, in table order.
enum ImportColumn : int {
  IC_LASTNAME = 0,
  IC_FIRSTNAME = 1,
  IC_ADDRESS1 = 2,
  IC_ADDRESS2 = 3,
  IC_ZIPCODE = 4,
  IC_TOWN = 5,
  IC_SEX = 6,
  IC_NUMBER = 7,
  IC_LICENSE = 8,
  IC_BIRTHYEAR = 9,
  IC_CATEGORY = 10,
  IC_TEAM = 11,
  IC_TEAMCODE = 12,
  IC_PAID = 13,
  IC_INVITED = 14,
  IC_NATION = 15,
  IC_RACE = 16,
  IC_DISTANCE = 17,
  IC_TIME = 18,
  IC_ORGANIZATION = 19,
  IC_SENDRESULTS = 20,
  IC_MEDPROVIDED = 21,
  IC_CUMUL0 = 22,
  IC_CUMUL0_NB = 28,
  IC_RUNNERID = 34,
  IC_SPONSOR = 35,
  IC_PHONE = 36,
  IC_AWARDS = 37,
  IC_EMAIL = 38,
  IC_STOPPED = 39,
  IC_DISQUALIFIED = 40,
  IC_MARKED_STARTED = 41,
  IC_STATE = 42,
  IC_COUNTRY = 43,
  IC_LICENSETYPE = 44,
  IC_HANDICAP = 45,
  IC_NO_INTERM0 = 46,
  IC_USER1 = 47,  ///< "#U1"; "#U25" is IC_USER1 + 24
  IC_DATEOFBIRTH = 72,
  IC_PASS = 73,
  IC_ALLOWPUBLICATION = 74,
  IC_PENALTY = 75,
  IC_MANUAL_PENALTY = 76,
  IC_OFINTEREST = 77,
};

/// Delimiter kinds of a file, found on its header line.
enum ImportDelimiter : int32_t {
  ID_NONE = 0,
  ID_TAB = 1,
  ID_COMMA = 2,
  ID_SEMICOLON = 3,
};

/// A line longer than this many bytes (without its line end) is no line of a runner file.
inline constexpr size_t kImportLineLimit = 15999;
/// A column title or a cell holds at most this many characters; a longer cell is cut.
inline constexpr size_t kImportFieldLimit = 255;
/// The value of a column the header lacks.
inline constexpr std::string_view kNotProvidedText = "<not-provided>";
/// The cell text that clears a field.
inline constexpr std::string_view kEmptyMarkerText = "<empty>";

/// The process-wide vocabulary: its column numbers describe the last header parsed. Used on the
/// user-interface thread only.
std::span<ImportColumnEntry> ImportColumnTable();

/// Reads a header line: sets the column numbers of the vocabulary and the delimiter kind, and
/// rewrites the line as a tab-separated line. With a list, one item per header column is
/// appended. 1 when usable; 0 when the line names no columns or lacks a mandatory one (said
/// to the user unless silent, and logged).
int ParseImportHeader(std::string& line, int32_t& delimiterKind, bool silent,
                      std::vector<CImportColumnItem>* list);
/// Tab when the text holds one, else semicolon, else comma; else none.
int32_t DetectImportDelimiter(std::string_view text);
/// The character of a delimiter kind; 0 for none.
char ImportDelimiterChar(int32_t delimiterKind);
/// A semicolon- or comma-separated line as a tab-separated one: quoted fields keep their
/// delimiters and line ends, doubled quotes inside quotes stand for one.
void DelimitedLineToTabs(std::string& out, std::string_view line, char delimiter);
/// Field n (from 1) of a tab-separated line, leading and trailing blanks cut, at most 255
/// characters; empty for n = 0 or a line with fewer fields.
void GetTabField(std::string& out, std::string_view line, int32_t n);
/// The cell of a vocabulary entry; empty when the header lacks its column.
void GetImportColumnText(std::string& out, std::string_view line, int entry);
/// The same, but "<not-provided>" when the header lacks its column.
void GetImportColumnValue(std::string& out, std::string_view line, int entry);
bool IsImportColumnPresent(int entry);
/// "<not-provided>" and an empty value leave the field; "<empty>" clears it; any other value
/// replaces it. True when the field was assigned.
bool SetIfProvided(std::string& field, std::string_view value);
bool SetIfProvided(LazyText& field, std::string_view value);
/// The same for one of the runner's rarely used texts: a runner without them gets none for a
/// value that leaves the text empty.
bool SetIfProvided(CRunner& runner, LazyText CRunnerDetails::*field, std::string_view value);
/// First character (upper case) "1", "O" or "Y".
bool IsYesText(std::string_view text);
/// First character (upper case) "N" or "0".
bool IsNoText(std::string_view text);
/// The sex a file's letter stands for, whatever its case: "M" or "H" a man (0), "X" mixed (2),
/// any other letter a woman (1).
uint16_t SexFromImportLetter(char letter);
/// One more than the bib of the last runner of the list that has one; 1 when none has.
int32_t GetNextBib(const CRunnerList& runners);
/// True when the bib is not 0 and no runner of the list has it.
bool IsBibFree(const CRunnerList& runners, int32_t bib);
/// The first runner whose field named by the keyword is not empty and equals the value but
/// for case; null when none.
CRunner* FindRunnerByField(const CRunnerList& runners, std::string_view keyword,
                           std::string_view value);
/// The runner that detection handling made for an unknown bib: that bib, first name "#bib",
/// last name beginning with "?". Null for an empty, absent, unreadable or zero bib.
CRunner* FindPlaceholderRunner(const CRunnerList& runners, std::string_view bibText);
/// The vocabulary entry that has the name as one of its titles (case and accents aside); -1.
int FindImportColumn(std::string_view name);

/// Lets the user pick one header column; `text` tells the chooser what to propose.
using ImportColumnChooser = std::function<const CImportColumnItem*(
    const std::vector<CImportColumnItem>& columns, const std::string& text)>;
/// Installs the column chooser of the dialog layer (empty: nothing is ever chosen).
void SetImportColumnChooser(ImportColumnChooser chooser);
/// The column the user picks; null when the list is empty or the user cancels.
const CImportColumnItem* ChooseImportColumn(const std::vector<CImportColumnItem>& columns,
                                            const std::string& text);

/// A whole number as "%d" reads it: blanks, a sign, digits, anything after them ignored.
[[nodiscard]] bool ReadImportNumber(std::string_view text, int32_t& value);

// The vocabulary of runner text files: column titles, the header line and the cells of a line.
#include "document/runner_import.h"

#include <array>
#include <cctype>
#include <cstdint>

#include "controls/app_message_box.h"
#include "document/doc_format.h"
#include "model/runner.h"
#include "services/logging.h"
#include "services/text_utils.h"
#include "ui/ui_types.h"

namespace {

// The order is the vocabulary's: ImportColumn names these positions, and a title matches the
// first entry that has it.
std::array<ImportColumnEntry, 78> g_importColumns = {{
    {"NOM\\LASTNAME", 0, true},
    {"PRENOM\\FIRSTNAME", 0, true},
    {"ADRESSE1\\ADDRESS1", 0, false},
    {"ADRESSE2\\ADDRESS2", 0, false},
    {"CODE\\ZIPCODE", 0, false},
    {"VILLE\\TOWN", 0, false},
    {"SEXE\\SEX", 0, false},
    {"NUMERO\\NUMBER", 0, false},
    {"LICENCE\\LICENSE", 0, false},
    {"NAISSANCE\\BIRTHYEAR", 0, false},
    {"CATEGORIE\\CATEGORY", 0, false},
    {"CLUB\\TEAM", 0, false},
    {"CODE CLUB\\TEAMCODE", 0, false},
    {"PAYE\\PAID", 0, false},
    {"INVITE\\INVITED", 0, false},
    {"NATION", 0, false},
    {"COURSE\\EPREUVE\\RACE", 0, false},
    {"DISTANCE", 0, false},
    {"TEMPS\\TIME", 0, false},
    {"ORGANISME\\ORGANIZATION", 0, false},
    {"ENVOI CLASST\\SENDRESULTS", 0, false},
    {"CERTIF MEDICAL\\MEDPROVIDED", 0, false},
    {"CUMUL0", 0, false},
    {"CUMUL1", 0, false},
    {"CUMUL2", 0, false},
    {"CUMUL3", 0, false},
    {"CUMUL4", 0, false},
    {"CUMUL5", 0, false},
    {"CUMUL0 NB", 0, false},
    {"CUMUL1 NB", 0, false},
    {"CUMUL2 NB", 0, false},
    {"CUMUL3 NB", 0, false},
    {"CUMUL4 NB", 0, false},
    {"CUMUL5 NB", 0, false},
    {"ID\\RUNNERID", 0, false},
    {"SPONSOR", 0, false},
    {"TEL\\PHONE", 0, false},
    {"PALMARES\\AWARDS", 0, false},
    {"EMAIL", 0, false},
    {"ABANDON\\STOPPED\\DNF", 0, false},
    {"DISQUALIFIE\\DISQUALIFIED", 0, false},
    {"PRIS DEPART\\MARKED STARTED", 0, false},
    {"ETAT\\STATE", 0, false},
    {"PAYS\\COUNTRY", 0, false},
    {"TYPE LICENCE\\LICENSETYPE", 0, false},
    {"HANDICAP", 0, false},
    {"NO_INTERM0", 0, false},
    {"#U1", 0, false},
    {"#U2", 0, false},
    {"#U3", 0, false},
    {"#U4", 0, false},
    {"#U5", 0, false},
    {"#U6", 0, false},
    {"#U7", 0, false},
    {"#U8", 0, false},
    {"#U9", 0, false},
    {"#U10", 0, false},
    {"#U11", 0, false},
    {"#U12", 0, false},
    {"#U13", 0, false},
    {"#U14", 0, false},
    {"#U15", 0, false},
    {"#U16", 0, false},
    {"#U17", 0, false},
    {"#U18", 0, false},
    {"#U19", 0, false},
    {"#U20", 0, false},
    {"#U21", 0, false},
    {"#U22", 0, false},
    {"#U23", 0, false},
    {"#U24", 0, false},
    {"#U25", 0, false},
    {"DATENAISSANCE\\DATEOFBIRTH", 0, false},
    {"PASS COMPETITION", 0, false},
    {"RGPD\\ALLOWPUBLICATION", 0, false},
    {"PENALITE\\PENALTY", 0, false},
    {"PENALITE-MANUELLE\\MANUAL-PENALTY", 0, false},
    {"INTERET\\OFINTEREST", 0, false},
}};

// The chooser lives in a function-local static, so it is built on first use and is ready even if
// SetImportColumnChooser runs during static initialization.
ImportColumnChooser& Chooser() {
  static ImportColumnChooser chooser;
  return chooser;
}

// Only the space counts as blank. A tab parts the cells and must not be trimmed away with them.
bool RunnerImportIsBlank(char c) { return c == ' '; }

void CutTrailingBlanks(std::string& text) {
  while (!text.empty() && RunnerImportIsBlank(text.back())) text.pop_back();
}

// True when one of the "\"-separated alternatives of the keyword equals the title.
bool KeywordHasTitle(std::string_view keyword, std::string_view title) {
  // Whole alternatives are compared, so "CODE" finds the "CODE\ZIPCODE" entry and not "CODE
  // CLUB\TEAMCODE". An empty title matches nothing, since no keyword in the table has an empty
  // alternative.
  size_t start = 0;
  while (start <= keyword.size()) {
    const size_t end = keyword.find('\\', start);
    const std::string_view alternative =
        keyword.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (alternative == title) return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

// The first entry that has the title (upper case, no accents) among its alternatives; -1.
int FindEntryOfTitle(std::string_view title) {
  for (size_t i = 0; i < g_importColumns.size(); ++i)
    if (KeywordHasTitle(g_importColumns[i].keyword, title)) return static_cast<int>(i);
  return -1;
}

// The alternatives of a keyword, parted by `between` ("NOM\\LASTNAME" -> "NOM or LASTNAME").
std::string Alternatives(std::string_view keyword, std::string_view between) {
  std::string text;
  size_t start = 0;
  for (;;) {
    const size_t end = keyword.find('\\', start);
    const std::string_view one =
        keyword.substr(start, end == std::string_view::npos ? end : end - start);
    // The last alternative is joined by `between` and the earlier ones by a comma:
    // "COURSE\EPREUVE\RACE" with " or " becomes "COURSE, EPREUVE or RACE".
    if (!text.empty()) text += end == std::string_view::npos ? between : std::string_view(", ");
    text += one;
    if (end == std::string_view::npos) return text;
    start = end + 1;
  }
}

// What a refused header is told: the titles the import reads, the needed ones first (a file
// whose first line says "Last name" must learn that "NOM" or "LASTNAME" is wanted).
std::string AcceptedTitlesText() {
  const char* const orWord = LangText(" or ", " ou ");
  std::string needed;
  for (const ImportColumnEntry& entry : g_importColumns) {
    if (!entry.mandatory) continue;
    if (!needed.empty()) needed += ", ";
    needed += Alternatives(entry.keyword, orWord);
  }
  std::string optional;
  // A short selection only, as the whole table would not fit a message. Alternatives already uses
  // commas inside an entry, so the entries are parted by semicolons.
  for (const int entry : {IC_RACE, IC_NUMBER, IC_SEX, IC_BIRTHYEAR, IC_TEAM, IC_TOWN}) {
    if (!optional.empty()) optional += "; ";
    optional += Alternatives(g_importColumns[static_cast<size_t>(entry)].keyword, orWord);
  }
  return FormatString(
      LangText("The first line names the columns, parted by tabs, \";\" or \",\" (titles in any "
               "case, accents ignored).\nNeeded: %s.\nAmong the others: %s.",
               "La première ligne nomme les colonnes, séparées par des tabulations, \";\" ou "
               "\",\" (titres en majuscules ou minuscules, accents ignorés).\nObligatoires : %s."
               "\nParmi les autres : %s."),
      needed.c_str(), optional.c_str());
}

// Shows (unless silent) and logs a refused header.
void RefuseHeader(const std::string& text, bool silent) {
  // The log gets the message on one line, with its breaks turned into spaces, while the box below
  // shows the original text. The log entry is written even when the import is silent.
  std::string logged = text;
  for (char& c : logged)
    if (c == '\n') c = ' ';
  LogMessage(LOG_WINDOW | LOG_ERROR, "%s", "%s", logged.c_str());
  if (!silent) AppMessageBox(text, ui::MB_OK);
}

}  // namespace

// The span looks straight into the shared table, so a caller sees the columns set by the last
// ParseImportHeader, and the next call rewrites them in place.
std::span<ImportColumnEntry> ImportColumnTable() { return g_importColumns; }

// The order of the tests is the priority, whatever the number of occurrences: "NOM;PRENOM;CLUB,
// VILLE" is parted by semicolons, because the comma is only tried when neither a tab nor a
// semicolon is there.
int32_t DetectImportDelimiter(std::string_view text) {
  if (text.find('\t') != std::string_view::npos) return ID_TAB;
  if (text.find(';') != std::string_view::npos) return ID_SEMICOLON;
  if (text.find(',') != std::string_view::npos) return ID_COMMA;
  return ID_NONE;
}

char ImportDelimiterChar(int32_t delimiterKind) {
  switch (delimiterKind) {
    case ID_TAB:
      return '\t';
    case ID_COMMA:
      return ',';
    case ID_SEMICOLON:
      return ';';
    default:
      return '\0';
  }
}

// Rewrites one delimited line with tabs between its cells, so that GetTabField can read it
// whatever the file's delimiter was. With ';' the line a;"b;c";d gives the three cells a, b;c and
// d. `out` is cleared before `line` is read, so `line` must not view the storage of `out`.
void DelimitedLineToTabs(std::string& out, std::string_view line, char delimiter) {
  out.clear();
  out.reserve(line.size());
  bool inQuotes = false;
  bool fieldEmpty = true;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // A quote opens a quoted cell only as the cell's very first character. Anywhere later, even
    // after a leading space, it is kept as ordinary text.
    if (c == '"' && !inQuotes && fieldEmpty) {
      inQuotes = true;
      continue;
    }
    if (c == '"' && inQuotes) {
      // Inside quotes a doubled quote stands for one: "a ""b""" with its outer quotes gives a "b".
      // Both characters are consumed here, otherwise the second would close the cell.
      if (i + 1 < line.size() && line[i + 1] == '"') {
        out += '"';
        fieldEmpty = false;
        ++i;
      } else {
        inQuotes = false;
      }
      continue;
    }
    if (!inQuotes && c == delimiter) {
      out += '\t';
      fieldEmpty = true;
      continue;
    }
    // An unquoted line end finishes the line; inside quotes it belongs to the cell and is copied.
    if (!inQuotes && (c == '\r' || c == '\n')) break;
    // A tab inside a cell would split it into two columns and shift every later one: the
    // runner's data would land in the wrong fields.
    out += c == '\t' ? ' ' : c;
    fieldEmpty = false;
  }
}

// Reads the nth cell, counted from 1. A number of 0 or less, or one past the last cell, gives an
// empty text: for "a<tab>b" and n = 3 the second search finds no tab and returns. `line` must not
// view the storage of `out`, which is cleared first.
void GetTabField(std::string& out, std::string_view line, int32_t n) {
  out.clear();
  if (n <= 0) return;
  size_t pos = 0;
  for (int32_t skipped = 1; skipped < n; ++skipped) {
    const size_t tab = line.find('\t', pos);
    if (tab == std::string_view::npos) return;
    pos = tab + 1;
  }
  while (pos < line.size() && RunnerImportIsBlank(line[pos])) ++pos;
  size_t end = line.find('\t', pos);
  if (end == std::string_view::npos) end = line.size();
  // The length limit is applied before the trailing blanks go, so a cell cut just after a space
  // ends up shorter than the limit.
  out.assign(line.substr(pos, std::min(end - pos, kImportFieldLimit)));
  CutTrailingBlanks(out);
}

// The table's column is 0 for a title the header did not have, which GetTabField answers with an
// empty text. An entry outside the table, such as the -1 of a failed title search, makes at()
// throw std::out_of_range.
void GetImportColumnText(std::string& out, std::string_view line, int entry) {
  GetTabField(out, line, g_importColumns.at(static_cast<size_t>(entry)).column);
}

// Keeps two cases apart that GetImportColumnText merges: a column missing from the file gives
// kNotProvidedText, while a present column with an empty cell gives an empty text.
void GetImportColumnValue(std::string& out, std::string_view line, int entry) {
  if (!IsImportColumnPresent(entry)) {
    out.assign(kNotProvidedText);
    return;
  }
  GetImportColumnText(out, line, entry);
}

bool IsImportColumnPresent(int entry) {
  return g_importColumns.at(static_cast<size_t>(entry)).column != 0;
}

// Returns 1 once both mandatory columns are found, else 0. On the way `line` is rewritten with
// tabs and the table receives the column numbers: "NOM;PRENOM;SEXE (M/F)" sets columns 1, 2 and 3,
// with "M/F" as the detail of the third. After a missing mandatory column, the line, the
// delimiter, the list and the columns already found keep their new values.
int ParseImportHeader(std::string& line, int32_t& delimiterKind, bool silent,
                      std::vector<CImportColumnItem>* list) {
  // The table outlives each import, so the columns of the previous file must be forgotten before
  // this header is matched.
  for (ImportColumnEntry& entry : g_importColumns) entry.column = 0;
  delimiterKind = ID_NONE;
  // An empty first line is refused without any message or log entry, unlike the refusals further
  // down.
  if (line.empty() || line.front() == '\n') return 0;
  // Leading tabs stay: an empty first title still counts as a column, so that the header and
  // the data lines number their columns alike.
  std::string_view copy = line;
  while (!copy.empty() && (copy.front() == ' ' || copy.front() == '\r' || copy.front() == '\n'))
    copy.remove_prefix(1);
  // Trailing tabs are dropped, so empty titles at the end of a tabbed header are not counted.
  // Trailing semicolons or commas stay and each still makes a column.
  while (!copy.empty() && (copy.back() == ' ' || copy.back() == '\t' || copy.back() == '\r' ||
                           copy.back() == '\n'))
    copy.remove_suffix(1);
  delimiterKind = DetectImportDelimiter(copy);
  if (delimiterKind == ID_NONE) {
    // A refusal the user waited for: said, with what the line should hold.
    RefuseHeader(std::string(LangText("Error importing text file: the first line names no columns",
                                      "Erreur d'import fichier texte : la première ligne ne nomme "
                                      "aucune colonne")) +
                     "\n" + AcceptedTitlesText(),
                 silent);
    return 0;
  }
  // A separate string is needed because `copy` views `line`: the conversion must be finished
  // before `line` is overwritten.
  std::string header;
  if (delimiterKind == ID_TAB)
    header.assign(copy);
  else
    DelimitedLineToTabs(header, copy, ImportDelimiterChar(delimiterKind));
  line = header;

  int32_t n = 0;
  size_t pos = 0;
  // The "<=" lets an empty title after the last separator count: "NOM;PRENOM;" has three columns.
  // The final step sets pos to size + 1, which ends the loop.
  while (pos <= header.size()) {
    ++n;
    size_t end = header.find('\t', pos);
    if (end == std::string::npos) end = header.size();
    std::string_view field = std::string_view(header).substr(pos, end - pos);
    while (!field.empty() && RunnerImportIsBlank(field.front())) field.remove_prefix(1);
    std::string text(field.substr(0, kImportFieldLimit));
    CutTrailingBlanks(text);
    std::string title = text;
    std::string detail;
    // Text from the first parenthesis on is a detail for the list and takes no part in matching,
    // so "SEXE (M/F)" is looked up as "SEXE".
    const size_t open = text.find('(');
    if (open != std::string::npos) {
      detail = text.substr(open + 1);
      while (!detail.empty() && detail.back() == ')') detail.pop_back();
      while (!detail.empty() && (detail.back() == ' ' || detail.back() == '\t' ||
                                 detail.back() == '\r' || detail.back() == '\n'))
        detail.pop_back();
      title = text.substr(0, open);
      CutTrailingBlanks(title);
    }
    // Added before the title is changed to upper case, so the list keeps the file's own spelling.
    // Unknown titles are listed too, and items already in the list are kept.
    if (list != nullptr) list->emplace_back(title, detail, n);
    MakeUpperNoAccent(title);
    const int entry = FindEntryOfTitle(title);
    // The first of two equal titles wins: in "NOM;PRENOM;NOM" the last name stays in column 1. An
    // unknown title sets nothing but has still used up its number.
    if (entry >= 0 && g_importColumns[static_cast<size_t>(entry)].column == 0)
      g_importColumns[static_cast<size_t>(entry)].column = n;
    pos = end + 1;
  }

  for (const ImportColumnEntry& entry : g_importColumns) {
    // The first mandatory entry without a column ends the import, so only one is named even if
    // both are missing.
    if (!entry.mandatory || entry.column != 0) continue;
    // The box carries the message; the log keeps its dated line.
    const std::string text =
        FormatString(
            LangText("Error importing text file: Mandatory column not found in imported file: %s",
                     "Erreur d'import fichier texte : Colonne obligatoire non trouvée dans le "
                     "fichier d'import : %s"),
            entry.keyword) +
        "\n" +
        FormatString(LangText("Accepted titles for this column: %s.",
                              "Titres acceptés pour cette colonne : %s."),
                     Alternatives(entry.keyword, ", ").c_str()) +
        "\n" + AcceptedTitlesText();
    RefuseHeader(text, silent);
    return 0;
  }
  return 1;
}

// Returns true when the field was written. A missing column or an empty cell leaves the old value
// alone; to erase it, the file has to hold kEmptyMarkerText.
bool SetIfProvided(std::string& field, std::string_view value) {
  if (value == kNotProvidedText || value.empty()) return false;
  if (value == kEmptyMarkerText) {
    field.clear();
    return true;
  }
  field.assign(value);
  return true;
}

bool SetIfProvided(LazyText& field, std::string_view value) {
  if (value == kNotProvidedText || value.empty()) return false;
  field = value == kEmptyMarkerText ? std::string_view() : value;
  return true;
}

// Same rules as the other overloads, but the member is written through SetDetail of the runner
// instead of directly.
bool SetIfProvided(CRunner& runner, LazyText CRunnerDetails::*field, std::string_view value) {
  if (value == kNotProvidedText || value.empty()) return false;
  runner.SetDetail(field, value == kEmptyMarkerText ? std::string() : std::string(value));
  return true;
}

// Only the first character decides, in either case: "Oui", "yes" and "1" are all yes. A text can
// be neither yes nor no, so a false here does not mean that IsNoText is true.
bool IsYesText(std::string_view text) {
  if (text.empty()) return false;
  // The cast matters: std::toupper is undefined for the negative values that accented bytes can
  // have in a plain char.
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
  return c == '1' || c == 'O' || c == 'Y';
}

bool IsNoText(std::string_view text) {
  if (text.empty()) return false;
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
  return c == 'N' || c == '0';
}

// 'M' and 'H' give 0 and 'X' gives 2, in either case. Every other character gives 1, not just 'F'.
uint16_t SexFromImportLetter(char letter) {
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (c == 'M' || c == 'H') return 0;
  return c == 'X' ? 2 : 1;
}

// Goes by list order, not by the highest bib: for bibs 5, 12, 7, 0 the last one set is 7 and the
// result is 8. IsBibFree tells whether that number is already taken.
int32_t GetNextBib(const CRunnerList& runners) {
  for (auto it = runners.rbegin(); it != runners.rend(); ++it)
    if ((*it)->m_nBib != 0) return (*it)->m_nBib + 1;
  return 1;
}

bool IsBibFree(const CRunnerList& runners, int32_t bib) {
  // Zero stands for a runner without a bib, so it is never offered as free.
  if (bib == 0) return false;
  for (const auto& runner : runners)
    if (runner->m_nBib == bib) return false;
  return true;
}

// Returns the first match in list order, compared without regard to case. Empty fields are
// skipped, so an empty value finds nobody. The list keeps ownership of the runner returned.
CRunner* FindRunnerByField(const CRunnerList& runners, std::string_view keyword,
                           std::string_view value) {
  for (const auto& runner : runners) {
    const std::string field = runner->GetFieldByKeyword(keyword);
    if (!field.empty() && EqualsNoCase(field, value)) return runner.get();
  }
  return nullptr;
}

// "12abc" reads as 12, while "abc", "- 5" and an empty text are refused. `value` is written only
// on success.
bool ReadImportNumber(std::string_view text, int32_t& value) {
  // As "%d": blanks, a sign, digits; what follows them is not looked at.
  size_t pos = 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
  int64_t number = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    number = number * 10 + (text[pos++] - '0');
    // Checked after each digit, so the 64-bit number cannot overflow however long the text is. The
    // test precedes the sign, which means -2147483648 is refused as well.
    if (number > INT32_MAX) return false;
  }
  value = static_cast<int32_t>(negative ? -number : number);
  return true;
}

// A placeholder must match in three ways: for bib 42 the first name is "#42" and the last name
// starts with '?'. The name is rebuilt from the parsed number, so the text "042" finds it too.
CRunner* FindPlaceholderRunner(const CRunnerList& runners, std::string_view bibText) {
  if (bibText.empty() || bibText == kNotProvidedText) return nullptr;
  int32_t bib = 0;
  if (!ReadImportNumber(bibText, bib) || bib == 0) return nullptr;
  const std::string firstName = "#" + std::to_string(bib);
  for (const auto& runner : runners) {
    if (runner->m_nBib == bib && runner->m_strFirstName == firstName &&
        runner->m_strLastName.starts_with('?'))
      return runner.get();
  }
  return nullptr;
}

// The name is prepared like a header title, so case and accents do not matter. The result is a
// table position, not a column of the file, and -1 must be caught before it goes to the functions
// that index the table.
int FindImportColumn(std::string_view name) {
  std::string title(name);
  MakeUpperNoAccent(title);
  return FindEntryOfTitle(title);
}

void SetImportColumnChooser(ImportColumnChooser chooser) { Chooser() = std::move(chooser); }

const CImportColumnItem* ChooseImportColumn(const std::vector<CImportColumnItem>& columns,
                                            const std::string& text) {
  // Without columns, or while no chooser is set, nothing is asked and the result is nullptr, which
  // the caller has to expect.
  if (columns.empty() || !Chooser()) return nullptr;
  return Chooser()(columns, text);
}

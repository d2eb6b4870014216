/*
 * Holds the editing state behind a column-layout window: the rows, the one selected row, and the
 * rules for commands, cell texts and typed edits. Changes to the rows pass through
 * CPrintColumnsModel, which keeps m_selected at -1 or at an existing row; the methods that index
 * m_rows with it rely on that. Free functions beside it supply what the window offers and shows:
 * alignment texts, keyword choices from the document, and the export path. Layouts come in through
 * SetRows and go out through GetRows, so reading and writing files is left to the caller.
 */
#include "printing/print_columns_model.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "document/rimbo_doc.h"
#include "services/res_strings.h"
#include "services/text_utils.h"

namespace {

// The column vocabulary in the order the chooser offers it.
constexpr const char* kKeywords[] = {
    "NAME",         "LNAME",           "FNAME",           "SEX",
    "CAT-ABRV",     "CAT-FULL",        "CAT-ABRV-AND-SEX", "INDEX",
    "INDEX-OR-STATUS", "RG-GAL",       "RG-GAL-OR-STATUS", "RG-SEX",
    "RG-SEX-OR-STATUS", "RG-CAT",      "RG-CAT-OR-STATUS", "CH-TO-FIRST",
    "CH-TO-FIRST-SEX", "CH-TO-FIRST-CAT", "NATION",        "NATION-OR-EMPTY",
    "FLAG",         "FLAG-OR-EMPTY",   "LICENSE",         "NUMBER",
    "BIRTHDATE",    "YEAR",            "TEAM",            "TEAM-CODE",
    "TEAM-SUBSTITUTE-MARK", "RACE",    "STATUS",          "QUALIFIED",
    "STOPPED",      "DISQUALIFIED",    "STARTED",         "CHRONO",
    "AVG",          "ORG",             "DET-POINTS",      "TOTAL-DET-POINTS",
    "SPONSOR",      "TOWN",            "DISTANCE",        "PASS",
    "PASS-1",       "PASS+1",          "HANDICAP",        "PENALTY",
    "MANUAL-PENALTY", "AUTO-PENALTY",  "PAID",            "INVITED",
    "PAID-OR-INVITED", "MEDICAL",      "AWARDS",
};
// Pins the size of the vocabulary: an entry added or lost stops the build until the count is
// changed too.
static_assert(std::size(kKeywords) == 55);

// What a separator row shows in its cells instead of values.
constexpr const char* kSeparatorCells[] = {"________", "________", "__", "_"};

// A tab, comma or line end splits a layout line: inside a label it becomes a blank.
std::string WithoutLineSplitters(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == ',' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

// PrintColumnAlignmentText and PrintColumnAlignmentFromText use these positions (0 left, 1 right,
// 2 centred), so a new order here has to be carried into both.
std::vector<std::string> PrintColumnAlignmentChoices() {
  return {LoadResString(33534, "Gauche"), LoadResString(33535, "Droite"),
          LoadResString(33536, "Centré")};
}

std::string PrintColumnAlignmentText(int32_t alignment) {
  const std::vector<std::string> texts = PrintColumnAlignmentChoices();
  return alignment < 0 ? texts[0] : alignment > 0 ? texts[1] : texts[2];
}

int32_t PrintColumnAlignmentFromText(std::string_view text) {
  // The text is compared with the strings loaded now, so it has to come from the same string
  // table; an unrecognised one counts as centred.
  const std::vector<std::string> texts = PrintColumnAlignmentChoices();
  if (text == texts[0]) return -1;
  if (text == texts[1]) return 1;
  return 0;
}

std::vector<std::string> CollectRankedSplitLabels(const CCourseList& races) {
  std::vector<std::string> labels;
  for (const auto& race : races) {
    if (race == nullptr || race->GetDetectorCount() < 1) continue;
    for (const CTriClassement& split : race->m_splits) {
      if (split.m_bIncludeInRanking == 0 || split.m_strLabel.empty()) continue;
      // Searching the list keeps the order of first appearance, which sorting would lose: races
      // with "5K", "10K" and "10K", "15K" give "5K", "10K", "15K".
      if (std::find(labels.begin(), labels.end(), split.m_strLabel) != labels.end()) continue;
      labels.push_back(split.m_strLabel);
    }
  }
  return labels;
}

std::vector<std::string> GetPrintColumnKeywordChoices(const CRimboDoc& doc) {
  std::vector<std::string> choices;
  choices.emplace_back();
  choices.insert(choices.end(), std::begin(kKeywords), std::end(kKeywords));
  std::vector<std::string> labels = CollectRankedSplitLabels(doc.GetRaceList());
  doc.GetCumulationLabels(labels);
  for (const std::string& label : labels) {
    choices.push_back("CHRONO_<" + label + ">");
    choices.push_back("RG_<" + label + ">");
  }
  // The number is the field's place among all fields, unlabelled ones included, so it stays tied
  // to the field: labels "Club", "", "Size" give "#U1 (Club)" and "#U3 (Size)".
  // NormalizeColumnKeyword later strips the label again for the lookup.
  for (size_t i = 0; i < doc.m_userFieldDescs.size(); ++i) {
    const std::string& label = doc.m_userFieldDescs[i].m_strLabel;
    if (label.empty()) continue;
    choices.push_back("#U" + std::to_string(i + 1) + " (" + WithoutLineSplitters(label) + ")");
  }
  return choices;
}

bool IsStorablePrintColumnTitle(std::string_view title) {
  return title.find_first_of("\t,\r\n") == std::string_view::npos;
}

std::string PrintColumnsFilePath(std::string path) {
  // Only a copy of the last four characters is upper-cased, so the path keeps its case: "run.PRC"
  // stays as it is, "run.txt" becomes "run.txt.prc". A path under four characters is compared
  // whole.
  std::string end = path.size() >= 4 ? path.substr(path.size() - 4) : path;
  MakeUpper(end);
  if (end != ".PRC") path += ".prc";
  return path;
}

void CPrintColumnsModel::SetRows(CPrintColumnList rows) {
  m_rows = std::move(rows);
  // The old index could name another row or lie past the new end.
  m_selected = -1;
}

void CPrintColumnsModel::Select(int32_t row) {
  m_selected = row >= 0 && row < GetCount() ? row : -1;
}

void CPrintColumnsModel::Insert(size_t at, bool separator) {
  // Clamping allows one past the last row, which appends. The new row's index equals `at` once
  // inserted, so it can be selected directly.
  at = std::min(at, m_rows.size());
  // A new data column: no keyword nor title yet, five units wide, on the left.
  CPrintColumnInfo column =
      separator ? CPrintColumnInfo::Separator() : CPrintColumnInfo("", std::string(), 5, -1, 0);
  m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(column));
  m_selected = static_cast<int32_t>(at);
}

bool CPrintColumnsModel::IsCommandEnabled(int32_t command) const {
  switch (command) {
    case kInsertColumnAtEnd:
    case kInsertSeparatorAtEnd:
    case kResetToDefaultColumns:
      return true;
    case kInsertColumnBefore:
    case kInsertSeparatorBefore:
    case kInsertColumnAfter:
    case kInsertSeparatorAfter:
    case kRemoveColumn:
      return m_selected >= 0;
    default:
      return false;
  }
}

bool CPrintColumnsModel::RunCommand(int32_t command) {
  if (!IsCommandEnabled(command)) return false;
  // The max matters only for commands allowed without a selection, which ignore `selected`; it
  // keeps -1 from becoming a huge size_t. With row 2 selected, "before" inserts at 2 and pushes
  // the old row to 3, while "after" inserts at 3.
  const auto selected = static_cast<size_t>(std::max(m_selected, 0));
  switch (command) {
    case kInsertColumnAtEnd:
    case kInsertSeparatorAtEnd:
      Insert(m_rows.size(), command == kInsertSeparatorAtEnd);
      return true;
    case kInsertColumnBefore:
    case kInsertSeparatorBefore:
      Insert(selected, command == kInsertSeparatorBefore);
      return true;
    case kInsertColumnAfter:
    case kInsertSeparatorAfter:
      Insert(selected + 1, command == kInsertSeparatorAfter);
      return true;
    case kRemoveColumn:
      m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(selected));
      m_selected = -1;
      return true;
    default:
      return false;
  }
}

bool CPrintColumnsModel::MoveUp() {
  if (m_selected <= 0) return false;
  std::swap(m_rows[static_cast<size_t>(m_selected)], m_rows[static_cast<size_t>(m_selected - 1)]);
  --m_selected;
  return true;
}

bool CPrintColumnsModel::MoveDown() {
  if (m_selected < 0 || m_selected + 1 >= GetCount()) return false;
  std::swap(m_rows[static_cast<size_t>(m_selected)], m_rows[static_cast<size_t>(m_selected + 1)]);
  ++m_selected;
  return true;
}

// The pointer goes into m_rows and holds only until rows are inserted, removed or replaced. Null
// covers no selection and a separator alike, so Widen and Narrow need a single check.
CPrintColumnInfo* CPrintColumnsModel::SelectedData() {
  if (m_selected < 0) return nullptr;
  CPrintColumnInfo& column = m_rows[static_cast<size_t>(m_selected)];
  return column.m_bSeparator != 0 ? nullptr : &column;
}

bool CPrintColumnsModel::Widen() {
  CPrintColumnInfo* column = SelectedData();
  // The same upper limit ParseLine clamps to, so a width reached here reads back unchanged.
  if (column == nullptr || column->m_nWidth >= kMaxPrintColumnWidth) return false;
  ++column->m_nWidth;
  return true;
}

bool CPrintColumnsModel::Narrow() {
  CPrintColumnInfo* column = SelectedData();
  // A width of 0, which ApplyEdit and ParseLine accept, is left alone as well.
  if (column == nullptr || column->m_nWidth <= 1) return false;
  --column->m_nWidth;
  return true;
}

CPrintColumnsModel::Buttons CPrintColumnsModel::GetButtons(bool custom) const {
  Buttons b;
  if (!custom) return b;
  b.list = b.import = b.exportFile = true;
  if (m_selected < 0) return b;
  const CPrintColumnInfo& column = m_rows[static_cast<size_t>(m_selected)];
  b.up = m_selected > 0;
  b.down = m_selected + 1 < GetCount();
  b.widen = column.m_bSeparator == 0;
  b.narrow = b.widen && column.m_nWidth > 1;
  return b;
}

std::string CPrintColumnsModel::GetCellText(int32_t row, int32_t cell) const {
  if (row < 0 || row >= GetCount()) return {};
  // Answered before the separator test, so rules are numbered like data rows.
  if (cell == kCellNumber) return std::to_string(row + 1);
  if (cell < kCellKeyword || cell > kCellWidth) return {};
  const CPrintColumnInfo& column = m_rows[static_cast<size_t>(row)];
  // The table starts at the keyword cell: cell 1 reads entry 0 and cell 4 entry 3, so its order
  // must follow PrintColumnsCell.
  if (column.m_bSeparator != 0) return kSeparatorCells[cell - kCellKeyword];
  switch (cell) {
    case kCellKeyword:
      return column.m_strKeyword;
    case kCellTitle:
      return column.m_strTitle;
    case kCellAlignment:
      return PrintColumnAlignmentText(column.m_nAlignment);
    default:
      return std::to_string(column.m_nWidth);
  }
}

bool CPrintColumnsModel::IsCellEditable(int32_t row, int32_t cell) const {
  return row >= 0 && row < GetCount() && cell >= kCellKeyword && cell <= kCellWidth &&
         m_rows[static_cast<size_t>(row)].m_bSeparator == 0;
}

CPrintColumnsModel::EditResult CPrintColumnsModel::ApplyEdit(int32_t row, int32_t cell,
                                                             std::string_view text) {
  if (!IsCellEditable(row, cell)) return EditResult::Refused;
  CPrintColumnInfo& column = m_rows[static_cast<size_t>(row)];
  switch (cell) {
    case kCellKeyword:
      // Stored whole, label included: "#U3 (Club)" is cut to "#U3" only when a cell is built.
      column.m_strKeyword = std::string(text);
      return EditResult::Applied;
    case kCellTitle:
      if (!IsStorablePrintColumnTitle(text)) return EditResult::Refused;
      column.m_strTitle = std::string(text);
      return EditResult::Applied;
    case kCellAlignment:
      column.m_nAlignment = PrintColumnAlignmentFromText(text);
      return EditResult::Applied;
    default: {
      // "%d": blanks, a sign and digits; what follows the digits does not count.
      const std::string typed(text);
      char* end = nullptr;
      errno = 0;
      const long long value = std::strtoll(typed.c_str(), &end, 10);
      // Out-of-range widths are refused, where ParseLine clamps them: "1001" and "-1" leave the
      // old width, "0" and "12 cm" give 0 and 12.
      if (end == typed.c_str() || errno == ERANGE || value < 0 || value > kMaxPrintColumnWidth) {
        return EditResult::Refused;
      }
      column.m_nWidth = static_cast<int32_t>(value);
      return EditResult::Applied;
    }
  }
}

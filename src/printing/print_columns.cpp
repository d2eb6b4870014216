/*
 * Turns column layouts from text or files into CPrintColumnInfo rows, writes them back, and
 * combines them with one runner's texts into printable cells. Both readers cut their input into
 * lines and leave each to ParseLine, which appends to the caller's list and drops what it cannot
 * use. For printing, BuildColumnCells runs over the layout in order and MakeColumnCell picks each
 * text: the title for a heading row, a looked-up value otherwise. The cells end up in the given
 * CPrintLine or in the shared page model.
 */
#include "printing/print_columns.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/files.h"
#include "printing/print_items.h"
#include "services/res_strings.h"
#include "services/text_utils.h"

namespace {

constexpr std::string_view kSeparatorLine = "<SEP>";
// Pieces a file line is read in, as the layout files have always been read.
constexpr size_t kFileLinePiece = 1499;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string Trimmed(std::string_view text) { return std::string(TrimWhiteSpace(text)); }

// A decimal number as "%d" reads it: blanks before it, a sign, at least one digit; what
// follows the digits is ignored. Nothing when no digit comes.
std::optional<int32_t> ScanNumber(std::string_view field) {
  // strtoll needs a terminated string, which a view into a longer line does not give, hence the
  // copy.
  const std::string text(field);
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(begin, &end, 10);
  if (end == begin) return std::nullopt;
  // Out-of-range numbers saturate instead of failing: "99999999999" gives INT32_MAX. On ERANGE
  // strtoll returns its own largest or smallest value, so the sign still picks the right end.
  if (errno == ERANGE || value > INT32_MAX || value < INT32_MIN) {
    return value < 0 ? INT32_MIN : INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

// One layout line; the column it gives, if any.
void ParseLine(std::string_view line, CPrintColumnList& layout) {
  line = TrimRight(line);
  std::vector<std::string> fields;
  SplitString(line, "\t,", fields);
  if (fields.empty()) return;
  if (TrimWhiteSpace(fields[0]) == kSeparatorLine) {
    layout.push_back(CPrintColumnInfo::Separator());
    return;
  }
  if (fields.size() < 3) return;
  const std::optional<int32_t> width = ScanNumber(fields[2]);
  if (!width) return;
  // A line of three fields is left-aligned (-1), while a fourth field without a number drops the
  // whole line: "NAME,Nom,20" is kept, "NAME,Nom,20,x" is not.
  int32_t alignment = -1;
  if (fields.size() > 3) {
    const std::optional<int32_t> given = ScanNumber(fields[3]);
    if (!given) return;
    alignment = *given;
  }
  // Widths come from files other programs and people write.
  const int32_t clamped = std::clamp(*width, 0, kMaxPrintColumnWidth);
  layout.emplace_back(Trimmed(fields[0]), Trimmed(fields[1]), clamped, alignment, 0);
}

// A keyword or title as the format can hold it.
std::string Writable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\t' || c == ',' || c == '\n') c = ' ';
  }
  return out;
}

}  // namespace

CPrintColumnInfo::CPrintColumnInfo(std::string keyword, std::string title, int32_t width,
                                   int32_t alignment, int32_t separator)
    : m_strKeyword(std::move(keyword)),
      m_strTitle(std::move(title)),
      m_nWidth(width),
      m_nAlignment(alignment),
      m_bSeparator(separator) {}

CPrintColumnInfo::CPrintColumnInfo(std::string keyword, int titleId, int32_t width,
                                   int32_t alignment, int32_t separator)
    : CPrintColumnInfo(std::move(keyword), LoadResString(titleId, ""), width, alignment,
                       separator) {}

CPrintColumnInfo CPrintColumnInfo::Separator() { return {"|", std::string(), 1, 0, 1}; }

void AddPrintColumn(CPrintColumnList& layout, std::string keyword, std::string title,
                    int32_t width, int32_t alignment, int32_t separator) {
  layout.emplace_back(std::move(keyword), std::move(title), width, alignment, separator);
}

void AddPrintColumnById(CPrintColumnList& layout, std::string keyword, int titleId, int32_t width,
                        int32_t alignment, int32_t separator) {
  layout.emplace_back(std::move(keyword), titleId, width, alignment, separator);
}

void AddLineInfo(CLineInfoList& texts, std::string keyword, std::string text) {
  texts.push_back({std::move(keyword), std::move(text)});
}

// The result points into `texts` and is good only until that list changes.
const std::string* FindLineInfo(const CLineInfoList& texts, std::string_view keyword) {
  for (const CLineInfo& info : texts) {
    if (info.m_strKeyword == keyword) return &info.m_strText;
  }
  return nullptr;
}

bool ParsePrintColumns(std::string_view text, CPrintColumnList& layout) {
  if (text.empty()) return false;
  size_t pos = 0;
  // `<=` lets a text ending in a line feed yield one last empty line, which ParseLine ignores; the
  // break below ends the loop when no line feed is left.
  while (pos <= text.size()) {
    const size_t end = text.find('\n', pos);
    const size_t stop = end == std::string_view::npos ? text.size() : end;
    ParseLine(text.substr(pos, stop - pos), layout);
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return true;
}

bool LoadPrintColumnsFile(const std::string& path, CPrintColumnList& layout) {
  const std::optional<std::string> bytes = platform::ReadWholeFile(path);
  if (!bytes) return false;
  const std::string_view text = *bytes;
  size_t pos = 0;
  while (pos < text.size()) {
    // A line longer than a piece is cut; its rest is read as a line of its own.
    const size_t newline = text.find('\n', pos);
    const size_t lineEnd = newline == std::string_view::npos ? text.size() : newline + 1;
    // A line of 3,000 characters without a line feed comes as pieces of 1,499, 1,499 and 2. A line
    // feed counts towards its piece and stays in it until ParseLine trims the end.
    const size_t pieceEnd = std::min(lineEnd, pos + kFileLinePiece);
    const std::string_view piece = text.substr(pos, pieceEnd - pos);
    pos = pieceEnd;
    // The ';' must be the very first character; a blank before it makes the piece an ordinary
    // layout line.
    if (!piece.empty() && piece.front() == ';') continue;
    ParseLine(piece, layout);
  }
  return true;
}

std::string FormatPrintColumns(const CPrintColumnList& layout) {
  std::string text;
  for (const CPrintColumnInfo& column : layout) {
    // A rule is written as its mark alone, so its own keyword, title, width and alignment are not
    // kept; reading gives back the fixed values of Separator().
    if (column.m_bSeparator != 0) {
      text += kSeparatorLine;
      text += '\n';
      continue;
    }
    text += Writable(column.m_strKeyword);
    text += '\t';
    text += Writable(column.m_strTitle);
    text += '\t';
    text += std::to_string(column.m_nWidth);
    text += '\t';
    text += std::to_string(column.m_nAlignment);
    text += '\n';
  }
  return text;
}

bool SavePrintColumnsFile(const std::string& path, const CPrintColumnList& layout) {
  return platform::ReplaceFileAtomically(path, FormatPrintColumns(layout));
}

std::string NormalizeColumnKeyword(std::string_view keyword) {
  // The digit test keeps out what strtoll would also take, such as a sign or a blank after "#U".
  // "#U03 (Club)" scans "03 (Club)" to 3 and returns "#U3"; "#U-3" comes back unchanged.
  if (keyword.size() > 2 && keyword.starts_with("#U") &&
      std::isdigit(static_cast<unsigned char>(keyword[2])) != 0) {
    const std::optional<int32_t> field = ScanNumber(keyword.substr(2));
    if (field) return "#U" + std::to_string(*field);
  }
  return std::string(keyword);
}

uint32_t ColumnAlignmentFlags(int32_t alignment) {
  if (alignment < 0) return ui::DT_SINGLELINE;
  if (alignment == 0) return ui::DT_SINGLELINE | ui::DT_CENTER;
  return ui::DT_SINGLELINE | ui::DT_RIGHT;
}

// A keyword without an entry leaves the text empty but keeps the width, so the columns after it do
// not shift. Only the column's keyword is normalised, so entries in `texts` must already use the
// short form, "#U3" and not "#U03".
PrintCell MakeColumnCell(const CPrintColumnInfo& column, const CLineInfoList* texts) {
  PrintCell cell;
  if (column.m_bSeparator != 0) {
    cell.text = "|";
    cell.width = 1;
    cell.flags = ui::DT_SINGLELINE | ui::DT_CENTER;
    return cell;
  }
  cell.width = column.m_nWidth;
  cell.flags = ColumnAlignmentFlags(column.m_nAlignment);
  if (texts == nullptr) {
    cell.text = column.m_strTitle;
  } else if (const std::string* text =
                 FindLineInfo(*texts, NormalizeColumnKeyword(column.m_strKeyword))) {
    cell.text = *text;
  }
  return cell;
}

void AddColumnItem(const CPrintColumnInfo& column, const CLineInfoList* texts, CPrintLine& line) {
  PrintCell cell = MakeColumnCell(column, texts);
  line.AddItem(std::move(cell.text), cell.width, cell.flags);
}

void BuildColumnCells(const CPrintColumnList& layout, const CLineInfoList* texts,
                      CPrintLine* line) {
  CPageModel& model = GetPageModel();
  // Only the shared table is emptied first, or the cells would follow those of the previous line.
  // A given `line` keeps what it holds and the columns are appended.
  if (line == nullptr) model.ClearPrintCells();
  for (const CPrintColumnInfo& column : layout) {
    if (line != nullptr) {
      AddColumnItem(column, texts, *line);
    } else {
      const PrintCell cell = MakeColumnCell(column, texts);
      model.AddPrintCell(cell.text, cell.width, cell.flags);
    }
  }
}

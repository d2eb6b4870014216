#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "printing/page_model.h"

class CPrintLine;

// The columns of a printed runner list: which keyword each column shows, its heading, its width
// in character units and its alignment, with vertical rules between groups of columns. A layout
// travels as text, one column a line: "keyword<tab>title<tab>width<tab>alignment", or "<SEP>"
// for a rule; a comma separates as well as a tab.

/// Width of a column in character units, as files may give it: outside input is kept in range.
inline constexpr int32_t kMaxPrintColumnWidth = 1000;

/// One column of a layout.
class CPrintColumnInfo {
 public:
  CPrintColumnInfo() = default;
  CPrintColumnInfo(std::string keyword, std::string title, int32_t width, int32_t alignment,
                   int32_t separator);
  /// The title taken from the string table (empty when the number has none).
  CPrintColumnInfo(std::string keyword, int titleId, int32_t width, int32_t alignment,
                   int32_t separator);
  /// The vertical rule the readers make of "<SEP>".
  static CPrintColumnInfo Separator();

  friend bool operator==(const CPrintColumnInfo&, const CPrintColumnInfo&) = default;

  std::string m_strKeyword;  ///< "|" for a rule
  std::string m_strTitle;
  int32_t m_nWidth = 0;       ///< character units
  int32_t m_nAlignment = -1;  ///< negative left, 0 centred, positive right
  int32_t m_bSeparator = 0;
};

/// A column layout, in print order.
using CPrintColumnList = std::vector<CPrintColumnInfo>;

/// The text a keyword prints for one runner.
class CLineInfo {
 public:
  std::string m_strKeyword;
  std::string m_strText;
};
/// The texts of one runner line; a lookup takes the first entry of a keyword.
using CLineInfoList = std::vector<CLineInfo>;

void AddPrintColumn(CPrintColumnList& layout, std::string keyword, std::string title,
                    int32_t width, int32_t alignment, int32_t separator);
void AddPrintColumnById(CPrintColumnList& layout, std::string keyword, int titleId, int32_t width,
                        int32_t alignment, int32_t separator);
void AddLineInfo(CLineInfoList& texts, std::string keyword, std::string text);
/// The text of the first entry of exactly that keyword; null when none has it.
const std::string* FindLineInfo(const CLineInfoList& texts, std::string_view keyword);

/// Appends the columns of a layout text; false (the layout unchanged) for an empty text.
/// Malformed lines are left out, the others still count.
bool ParsePrintColumns(std::string_view text, CPrintColumnList& layout);
/// Appends the columns of a layout file (";" begins a comment line there; a line is read in
/// pieces of at most 1,499 characters); false when the file cannot be read.
bool LoadPrintColumnsFile(const std::string& path, CPrintColumnList& layout);
/// The layout as text. A tab, comma or line feed in a keyword or title would split it when read
/// back: each is written as a blank.
std::string FormatPrintColumns(const CPrintColumnList& layout);
/// Writes the layout file through a replacement file; false (the old file kept) on failure.
[[nodiscard]] bool SavePrintColumnsFile(const std::string& path, const CPrintColumnList& layout);

/// "#U" and a number, written with leading zeros or followed by the field's label, becomes
/// "#U" and the number; any other keyword is returned as it is.
std::string NormalizeColumnKeyword(std::string_view keyword);
/// Drawing flags of an alignment: single line, centred for 0, right for a positive value.
uint32_t ColumnAlignmentFlags(int32_t alignment);
/// One cell of a column: the text of its keyword in `texts`, or its title without texts (the
/// heading row); a rule shows "|", one unit wide and centred.
PrintCell MakeColumnCell(const CPrintColumnInfo& column, const CLineInfoList* texts);
/// The same cell appended to a printed line in the line's colour.
void AddColumnItem(const CPrintColumnInfo& column, const CLineInfoList* texts, CPrintLine& line);
/// The cells of a whole line: into `line` when given, else into the page model's line table
/// (its count restarts at 0, its colour stays the one ResetPrintCells set).
void BuildColumnCells(const CPrintColumnList& layout, const CLineInfoList* texts,
                      CPrintLine* line);

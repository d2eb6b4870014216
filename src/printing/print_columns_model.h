#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/course.h"
#include "printing/print_columns.h"

class CRimboDoc;

// What the print-columns window edits, without a window: the rows of a column layout, the row
// selected, the commands of its menu and buttons, the texts its cells show and the edits typed
// into them. The window only shows the rows and passes the user's actions here.

/// The cells of a row: its place, keyword, title, alignment and width.
enum PrintColumnsCell : int32_t {
  kCellNumber = 0,
  kCellKeyword = 1,
  kCellTitle = 2,
  kCellAlignment = 3,
  kCellWidth = 4,
};

/// The commands of the rows' context menu.
enum PrintColumnsCommand : int32_t {
  kInsertColumnAtEnd = 1,
  kInsertSeparatorAtEnd = 2,
  kInsertColumnBefore = 11,
  kInsertSeparatorBefore = 12,
  kInsertColumnAfter = 21,
  kInsertSeparatorAfter = 22,
  kRemoveColumn = 30,
  kResetToDefaultColumns = 40,
};

/// The alignment texts, in the order the alignment chooser offers them: left, right, centred.
std::vector<std::string> PrintColumnAlignmentChoices();
/// The text of an alignment: left for a negative one, right for a positive one, else centred.
std::string PrintColumnAlignmentText(int32_t alignment);
/// The alignment of a chosen text: -1 for the left text, 1 for the right text, else 0.
int32_t PrintColumnAlignmentFromText(std::string_view text);

/// The split labels a column can print: over the races that have a detector, in their order,
/// the labels of the split definitions counted in the ranking, each once, in order of first
/// appearance.
std::vector<std::string> CollectRankedSplitLabels(const CCourseList& races);
/// The keywords the "Contenu" chooser offers, in order: an empty choice, the keywords of the
/// column vocabulary, "CHRONO_<label>" and "RG_<label>" for each ranked split label and each
/// stage label, then "#U%d (label)" for each user field that has a label. A tab or comma of a
/// label would split the layout line when read back: it becomes a blank.
std::vector<std::string> GetPrintColumnKeywordChoices(const CRimboDoc& doc);

/// Whether a title reads back as typed: a tab, comma or line end would split the layout line.
bool IsStorablePrintColumnTitle(std::string_view title);
/// The path a layout is exported to: ".prc" added unless the name already ends with it, in
/// any mix of cases.
std::string PrintColumnsFilePath(std::string path);

/// The rows of one layout and the row selected.
class CPrintColumnsModel {
 public:
  /// Enabled state of the controls that depend on the rows.
  struct Buttons {
    bool list = false;
    bool up = false;
    bool down = false;
    bool widen = false;
    bool narrow = false;
    bool import = false;
    bool exportFile = false;
    friend bool operator==(const Buttons&, const Buttons&) = default;
  };

  /// What an edit of a cell did.
  enum class EditResult {
    Applied,
    /// The text was refused; the cell shows the old value again.
    Refused,
  };

  const CPrintColumnList& GetRows() const { return m_rows; }
  /// Replaces the rows; nothing is selected.
  void SetRows(CPrintColumnList rows);
  void Clear() { SetRows({}); }
  int32_t GetCount() const { return static_cast<int32_t>(m_rows.size()); }

  /// The selected row, -1 for none.
  int32_t GetSelected() const { return m_selected; }
  /// Selects a row; -1 or a row that does not exist selects none.
  void Select(int32_t row);

  /// A menu command (1 to 30); false when it did nothing (one that needs a selection without
  /// one). An insertion selects the new row; a removal selects none.
  bool RunCommand(int32_t command);
  /// Whether a menu command can be chosen: 11 to 30 need a selected row.
  bool IsCommandEnabled(int32_t command) const;

  /// The selected row exchanges its column with the one above (below); it stays selected.
  bool MoveUp();
  bool MoveDown();
  /// The selected data column one unit wider, without bound.
  bool Widen();
  /// The selected data column one unit narrower while it is wider than 1.
  bool Narrow();

  /// The buttons with the default (`custom` false) or the custom columns chosen.
  Buttons GetButtons(bool custom) const;

  /// The text a cell shows: the row's place from 1; a separator shows rules instead of values.
  std::string GetCellText(int32_t row, int32_t cell) const;
  /// Whether a click on the cell opens an editor: data rows, keyword to width.
  bool IsCellEditable(int32_t row, int32_t cell) const;
  /// What an editor gives back for a cell: the keyword as chosen; a title without tab, comma
  /// or line end; an alignment text; a width that reads as a number ("%d"), 0 included.
  EditResult ApplyEdit(int32_t row, int32_t cell, std::string_view text);

 private:
  void Insert(size_t at, bool separator);
  CPrintColumnInfo* SelectedData();

  CPrintColumnList m_rows;
  int32_t m_selected = -1;
};

/// The notification an in-place editor gives: row x 100 + cell.
constexpr int32_t PrintColumnsEditCode(int32_t row, int32_t cell) { return row * 100 + cell; }

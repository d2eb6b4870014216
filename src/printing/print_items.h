#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/runner_list.h"
#include "printing/page_model.h"
#include "ui/print_loop.h"
#include "ui/surface.h"

class CRimboDoc;

// The printed row of a runner list and its cells. A cell is the page model's PrintCell: its
// text ("|" a rule, "@" and a nation code a flag), width in character units, drawing flags
// (always single line) and colour.

using CPrintItem = PrintCell;

/// A cell as the lists make it: `format` gets the single-line flag added.
CPrintItem MakePrintItem(std::string text, int32_t width, uint32_t format, ui::Color color);

/// One printed row: its cells, and the colour the cells added from now on take.
class CPrintLine {
 public:
  explicit CPrintLine(ui::Color color = 0) : m_color(color) {}
  /// Appends a cell in the line's colour.
  void AddItem(std::string text, int32_t width, uint32_t format);
  /// Drops every cell; the cells added next take `color`.
  void Reset(ui::Color color);
  ui::Color GetColor() const { return m_color; }
  const std::vector<CPrintItem>& GetItems() const { return m_items; }

 private:
  ui::Color m_color = 0;
  std::vector<CPrintItem> m_items;
};

class CPrintFrame;
class CRunner;

/// One run of a runner list, from its begin step to its end step: copies of the competition's
/// runners taken under the lock (the pages print from them alone, so detections that arrive
/// meanwhile change nothing on paper), the rows in print order, the row the page being drawn
/// has reached and where each page starts.
class CListPrintRun {
 public:
  /// Lays out one page (its number) on a measuring surface, nothing printed.
  using PageLayout = std::function<void(int32_t)>;

  /// Drops the copies, the rows and the page starts.
  void Reset();
  /// Appends a copy of every runner of the list.
  void CopyRunners(const CRunnerList& runners);
  /// The same for the competition's own list, the caller not holding its lock: the lock is
  /// taken for a slice of runners at a time, so detections wait for one slice only. The
  /// runners are those of the list when the copy starts, all of one moment
  /// (CopyRunnerListInShortHolds).
  void CopyRunnersInShortHolds(const CRimboDoc& doc);
  CRunnerList& GetCopies() { return m_copies; }
  /// The rows, pointers into the copies, in print order.
  std::vector<CRunner*>& GetItems() { return m_items; }
  int32_t GetCount() const { return static_cast<int32_t>(m_items.size()); }

  int32_t GetCursor() const { return m_cursor; }
  bool AtEnd() const { return m_cursor >= GetCount(); }
  /// The runner of the row at the cursor; null at the end.
  CRunner* GetCurrent() const { return AtEnd() ? nullptr : m_items[static_cast<size_t>(m_cursor)]; }
  void Advance() { ++m_cursor; }

  /// Puts the cursor on the first row of `page`, whatever order the pages are asked in: the
  /// pages before it whose start is not known yet are laid out first through `layOut`, so a
  /// page prints the same rows asked first, again or after a jump.
  void PositionPage(int32_t page, const PageLayout& layOut);
  /// Ends page `info.currentPage`: the next page starts at the cursor. Rows left after the
  /// last announced page raise the page count; no row left makes this the last page.
  void EndPage(ui::PrintInfo& info);
  /// The last page of a chosen page range: a page that ends with rows left does not raise the
  /// page count past it. 0: no range.
  void SetRangeEnd(int32_t page) { m_rangeEnd = page; }
  /// The first row of a page already laid out; -1 when not known yet.
  int32_t GetPageStart(int32_t page) const;

 private:
  CRunnerList m_copies;
  std::vector<CRunner*> m_items;
  int32_t m_cursor = 0;
  // Entry k: the first row of page k + 1. Grows with the pages laid out.
  std::vector<int32_t> m_pageStarts;
  int32_t m_rangeEnd = 0;
};

/// The start of a list's page: the cursor on the page's first row (the pages ahead of it laid
/// out first when not known) and the lists' margins, 2 character units left and 3 right.
void BeginListPage(CPrintFrame& frame, ui::Surface& dc, ui::PrintInfo& info, CListPrintRun& rows);

/// A rule of one pixel across a page body, at y.
void DrawPrintRule(ui::Surface& dc, int32_t left, int32_t right, int32_t y);

/// Lays out pages of the current print type on a sheet like the printer's that nobody prints,
/// for a page asked before the pages ahead of it; `info` is the page's as it began (its
/// drawing area whole), `dc` the surface the page is drawn on, whose fonts are taken back.
void LayOutPagesForMeasure(CPrintFrame& frame, ui::Surface& dc, const ui::PrintInfo& info,
                           int32_t firstPage, int32_t lastPage);

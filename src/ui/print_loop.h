#pragma once

#include <cstdint>
#include <limits>

#include "platform/geometry.h"
#include "ui/surface.h"

namespace ui {

/// What a print job or a preview tells the pages it prints, and what they tell it back.
struct PrintInfo {
  /// The area the page may draw in, in logical units; the page may narrow it as it goes.
  platform::Rect drawRect{};
  /// The page being drawn, from 1.
  int32_t currentPage = 1;
  /// The last page; the loop reads it again after each page, so that a page may lower it.
  int32_t maxPage = std::numeric_limits<uint16_t>::max();
  /// The first page a job prints (a chosen page range).
  int32_t minPage = 1;
  /// True while the pages are shown in a preview, not printed.
  bool preview = false;
  /// False stops the job after the page being drawn.
  bool continuePrinting = true;

  void SetMaxPage(int32_t pages) { maxPage = pages; }
  int32_t GetMaxPage() const { return maxPage; }
  void SetMinPage(int32_t page) { minPage = page; }
  int32_t GetMinPage() const { return minPage; }
};

/// A document that prints: the steps a print job or a preview calls, in this order:
/// OnPreparePrinting, WantsLandscape, OnBeginPrinting, then OnPrint for each page, and
/// OnEndPrinting.
class Printout {
 public:
  virtual ~Printout() = default;
  /// False ends the job before anything is printed.
  virtual bool OnPreparePrinting(PrintInfo& info) {
    (void)info;
    return true;
  }
  /// The orientation of the sheet for the job.
  virtual bool WantsLandscape() { return false; }
  virtual void OnBeginPrinting(Surface& surface, PrintInfo& info) = 0;
  /// Draws the page whose number `info` carries.
  virtual void OnPrint(Surface& surface, PrintInfo& info) = 0;
  virtual void OnEndPrinting(Surface& surface, PrintInfo& info) = 0;
};

}  // namespace ui

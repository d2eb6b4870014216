#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/runner_list.h"
#include "operations/keypad_capture.h"

class CCategoryTable;
class CCoulItem;
class CRimboDoc;

// Maintenance of the registrations and arrivals: categories by birth year, the first-name
// check, the pushed times, the arrivals repair and the lane items of the exit-lane posts.

constexpr int32_t ID_RECOMPUTE_CATEGORIES = 32793;
constexpr int32_t ID_DELETE_PUSHED_TIMES = 32822;
constexpr int32_t ID_REPAIR_ARRIVALS = 32824;

/// The category index (0 to 24) that a birth year selects for a sex in `table`: the first
/// entry whose years hold it, an open bound (0) reaching as far as it can; an entry without
/// any year never matches. A year under 100 is one of the 1900s. -1 when none matches.
int32_t FindBirthYearCategory(const CCategoryTable& table, uint16_t sex, uint16_t birthYear);
/// Gives every runner whose table follows birth years the category its year selects; the
/// runners changed, the first three listed in `changes` ("-  name first (bib)") and "-  etc..."
/// after them. The caller holds the competition lock.
int32_t ReassignCategories(const CRunnerList& runners, const CCategoryTable& competitionTable,
                           std::string& changes);

/// Sort order of the lane items: series, then lane, then place, as unsigned 16-bit values.
int CompareLaneItems(const CCoulItem& a, const CCoulItem& b);

/// The arrivals-repair window: it takes the times pushed while it is open.
class IArrivalsRepairWindow : public ITimeReceiver {
 public:
  /// Runs the window until it closes.
  virtual int DoModal() = 0;
};
/// Makes the repair window on a document; the dialog layer installs it (without it the repair
/// opens nothing).
using ArrivalsRepairWindowFactory =
    std::function<std::unique_ptr<IArrivalsRepairWindow>(CRimboDoc&)>;
void SetArrivalsRepairWindowFactory(ArrivalsRepairWindowFactory factory);

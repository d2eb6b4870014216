#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CRimboDoc;

// Print job names. A folder of prints holds a day's lists and sheets side by side: each job, and
// so its PDF, is named after the competition, what it prints and its race or runners, so that a
// list is found by its name.

/// The competition's name; without one, its file's name without the extension; without a file,
/// "Sans titre".
std::string CompetitionJobName(const CRimboDoc* doc);

/// "Dossard 7" for one runner, "12 coureurs" for more, nothing for none.
std::string RunnerSelectionJobName(size_t count, int32_t firstBib);

/// The parts joined by " - ", empty ones left out. When the whole would not fit a print file's
/// name, the first part (the competition) is shortened, so that what tells the prints apart is
/// kept.
std::string JoinJobName(const std::vector<std::string>& parts);

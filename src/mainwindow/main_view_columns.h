#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mainwindow/app_list_column_desc.h"

class COriDesc;

/// The three lists of the main view, by view type.
constexpr int32_t kViewRunners = 0;
constexpr int32_t kViewRaces = 1;
constexpr int32_t kViewClubs = 2;

/// Number of descriptors of each list (the length of its saved state and width lists).
constexpr int32_t kRunnerColumnCount = 64;
constexpr int32_t kRaceColumnCount = 10;
constexpr int32_t kClubColumnCount = 5;

/// The name a list's saved layout keys begin with: "DozRunner", "Course", "Team".
const char* GetMainListName(int32_t viewType);

/// The runner list's columns in descriptor order. `unit` is the width of one character unit
/// in pixels; the user fields take their titles from the competition's 25 definitions.
std::vector<CAppListColumnDesc> BuildRunnerColumns(int32_t unit,
                                                   const std::array<COriDesc, 25>& userFields);
std::vector<CAppListColumnDesc> BuildRaceColumns(int32_t unit);
std::vector<CAppListColumnDesc> BuildClubColumns(int32_t unit);

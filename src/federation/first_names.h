#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/reference_lists.h"

// The process-wide first-names list of g_strFirstNamesPath: learnt from the runners typed in,
// used to check and guess a runner's sex.

/// Reads the first-names file into the list; true, and the list marked loaded, with at least one
/// entry. Logs when it is missing or holds no valid line. The look-ups below read it at their
/// first use in a run, and not again after a failed read until FreeFirstNames.
bool LoadFirstNames();
/// Writes the list back, one "name<tab>sex" line per name; false when it was not loaded or
/// cannot be written.
bool SaveFirstNames();
/// Empties the list and marks it unloaded and unread.
void FreeFirstNames();
bool AreFirstNamesLoaded();
const std::vector<std::unique_ptr<CFirstnameItem>>& GetFirstNames();

/// The form the list keeps a first name in: accented letters plain, "-" a blank, upper case,
/// no blanks at either end ("Jean-Pierre" is "JEAN PIERRE", "Hélène" "HELENE").
std::string NormalizeFirstName(std::string_view name);
/// Teaches the list a first name for a sex code (0 male, 1 female): 1 already known for that
/// sex, 3 that sex added to a known name, 2 a new name appended (also 2, with nothing changed,
/// for another sex code). Reads the list first when this run has not read it.
int AddFirstName(std::string_view name, uint16_t sex);
/// 1 consistent (also an empty name, a name starting with "#", a sex code other than 0 and 1),
/// 2 name unknown, 3 name known only for the other sex, 4 no list. Reads the list first when
/// this run has not read it.
int CheckFirstNameSex(std::string_view name, uint16_t sex);
/// Largest value of the draw.
constexpr int kRandomMax = 32767;
/// Draws a first name of one sex (0 male, 1 female, another code any): 1 and the name, 4 when
/// none is found. The walk starts at the drawn share of the list (20 entries earlier past the
/// 20th) and takes the first plain name (no "-", blank, "." or "/") known for that sex alone.
/// `random` gives 0 to kRandomMax (empty: the C library's generator).
int PickRandomFirstName(uint16_t sex, std::string& name, const std::function<int()>& random = {});

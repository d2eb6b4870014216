#pragma once

#include <memory>
#include <vector>

#include "model/reference_lists.h"

// The process-wide first-names list of g_strFirstNamesPath: learnt from the runners typed in,
// used to check and guess a runner's sex.

/// Reads the first-names file into the list and marks it loaded; logs when it is missing or
/// holds no valid line.
void LoadFirstNames();
/// Writes the list back, one "name<tab>sex" line per name; false when it was not loaded or
/// cannot be written.
bool SaveFirstNames();
/// Empties the list and marks it unloaded.
void FreeFirstNames();
bool AreFirstNamesLoaded();
const std::vector<std::unique_ptr<CFirstnameItem>>& GetFirstNames();

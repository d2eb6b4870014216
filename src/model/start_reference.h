#pragma once

// The reference time a race's start gives its detectors: a passing's race time is its time of
// day less its detector's reference.

#include <cstdint>

#include "model/chrono.h"

class CCourse;

/// The start less the midnight of its own day (a race started before midnight and re-aligned
/// after it keeps a reference of the evening, not one of minus a few minutes).
CChrono GetStartReference(const CChrono& start);
/// In a started race, gives the start's reference to every detector in use whose reference is
/// unset (a detector added after the start); a reference that is set is kept. Returns how many
/// detectors got one.
int32_t FillUnsetReferences(CCourse& race);

#pragma once

// The reference time a race's start gives its detectors: a passing's race time is its time of
// day less its detector's reference.

#include <cstdint>

#include "model/chrono.h"

class CCourse;

/// The start's local time of day on its own day, as the clocks showed it also on the day summer
/// time begins or ends (a race started before midnight and re-aligned after it keeps a reference
/// of the evening, not one of minus a few minutes). A start without a date is a plain time
/// already: it is its own reference, in every time zone.
CChrono GetStartReference(const CChrono& start);
/// In a started race, gives the start's reference to every detector in use whose reference is
/// unset (a detector added after the start); a reference that is set is kept. Returns how many
/// detectors got one.
int32_t FillUnsetReferences(CCourse& race);

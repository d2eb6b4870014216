#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "printing/print_columns.h"

class CCourse;
class CPrintFrame;
class CRimboDoc;
class CRunner;
struct MeasuredWidths;

// The registrations list (print type 1): the runners with a bib of one race or of all races,
// in alphabetical order, in bib order or in a random order cut to a number of runners (a draw
// among the participants).

/// Installs the list's operations into the frame.
void InstallRegistrationsList(CPrintFrame& frame);

/// The default columns; the race column only when all races are printed (`printRace` null).
CPrintColumnList GetDefaultColumnsRegistrations(const CCourse* printRace,
                                                const MeasuredWidths& widths);
/// The competition's own layout when it is switched to custom and holds a column, else the
/// default columns.
CPrintColumnList GetPrintColumnsRegistrations(CRimboDoc& doc, const CCourse* printRace,
                                              const MeasuredWidths& widths);

/// Puts the rows in a random order: each row is swapped with one drawn uniformly among the rows
/// up to it, from the last row down.
void ShuffleRegistrationItems(std::vector<CRunner*>& items, std::mt19937& generator);
/// The draw's seed for the next prints (tests); nothing: a fresh seed from the system at every
/// print.
void SetRegistrationsDrawSeed(std::optional<uint32_t> seed);

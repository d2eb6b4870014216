#pragma once

#include <string>

class CPrintFrame;
class CCourse;
class CRimboDoc;

// The race list and the club list: two lists printed without a question.

/// Installs the two lists' operations into the frame.
void InstallRaceAndClubLists(CPrintFrame& frame);
/// The distance cell of a race: " %s km", three decimals, the decimal separator of the
/// string table.
std::string FormatRaceDistance(double distance);
/// The remarks of a race: how it is timed, its own categories, its start.
std::string MakeRaceRemarks(const CCourse& race);

#pragma once

#include <string>

#include "printing/print_columns.h"

class CCourse;
class CPrintFrame;
class CPrintLine;
class CRimboDoc;
class CRunner;
struct MeasuredWidths;
struct TeamRankingRules;

// The team ranking (print type 5), the triathlon team ranking (type 9) and the club result
// sheets (type 6) of one race. Each ranks copies of the competition's clubs and runners taken
// under the lock at the begin step: numbered teams, ranks and marks of a print never reach the
// competition, which a print never writes.

/// Installs the three lists' operations into the frame.
void InstallTeamRankingLists(CPrintFrame& frame);
/// The team ranking's preview question: when the competition ranks teams by passings and keeps
/// substitutes instead of grouping them into further teams, whether the substitutes' passings
/// count (asked with no lock held); otherwise they do not. The answer is kept in the frame.
void AskSubstituteDetections(CPrintFrame& frame);

/// The default columns of the team ranking; `separateSexes`: the general ranking ranks each
/// sex apart (no sex rank column then).
CPrintColumnList GetDefaultTeamRankingColumns(const CRimboDoc& doc, const CCourse* printRace,
                                              const MeasuredWidths& widths, bool separateSexes);
/// The competition's team ranking layout when it is switched to custom and holds a column,
/// else the default columns.
CPrintColumnList BuildTeamRankingColumns(CRimboDoc& doc, const CCourse* printRace,
                                         const MeasuredWidths& widths);

/// The default columns of the club result sheets.
CPrintColumnList GetDefaultClubSheetColumns(const CRimboDoc& doc, const CCourse* printRace,
                                            const MeasuredWidths& widths);
/// The competition's club sheet layout when custom and not empty, else the default columns.
CPrintColumnList BuildClubSheetColumns(CRimboDoc& doc, const CCourse* printRace,
                                       const MeasuredWidths& widths);

/// The header row of a team in the team ranking, from its first member `first`; `members` is
/// the number of members the average is taken over.
void BuildTeamHeaderLine(const CRimboDoc& doc, const TeamRankingRules& rules,
                         const CCourse* printRace, const CRunner& first, int32_t members,
                         int32_t timeWidth, CPrintLine& line);
/// The header row of a triathlon team, from its first member.
void BuildTriathlonTeamHeaderLine(const CRimboDoc& doc, const CCourse* printRace,
                                  const CRunner& first, int32_t timeWidth, CPrintLine& line);

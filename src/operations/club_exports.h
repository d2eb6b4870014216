#pragma once

#include <string>

#include <cstdint>

#include "model/runner_list.h"

class CRimboDoc;

// The competition's clubs carried elsewhere: a table for a spreadsheet, or a competition file
// that holds the clubs and the settings but no race, runner or time.

/// The clubs table: the header (English when the strings are, "US" in string 33251), then one
/// line per club, nine tab-separated fields, each "\n" a line end. Tabs and line ends inside a
/// field become blanks, counted in `replaced`.
std::string MakeClubsText(const CTeamList& clubs, int32_t& replaced);
/// The text command: the file asked, then the table written under the competition lock (a
/// team swap undone first) through a replacement file; the outcome told afterwards.
void ExportTextTeams(CRimboDoc& doc);
/// Under the competition lock: the team swap undone, the races, runners, pushed and reserved
/// times moved out of the document while the competition file is written to `path` through a
/// replacement file, then moved back in their order, whatever happens. False with the message
/// in `error` when the file could not be written (the previous file stays).
[[nodiscard]] bool WriteClubsCompetitionFile(CRimboDoc& doc, const std::string& path,
                                             std::string& error);
/// The competition-file command: the file asked, an existing one replaced only when the user
/// says so, then WriteClubsCompetitionFile; a failure told once the lock is free.
void ExportTeamsFile(CRimboDoc& doc);

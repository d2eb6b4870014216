#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/runner_list.h"

class CCourse;
class CRimboDoc;
class CRunner;

// The triathlon team ranking: teams of three of one club, men's, women's or mixed, timed on the
// arrival of their third member (a mixed team on its first member of the other sex when it comes
// later). The ranking works on copies of the clubs and runners (`CTeamRankingWork`); the results
// go into the clubs' `TriathlonSex`, `TriathlonTeamValid` and the block of that sex.

/// Ranks the triathlon teams of `race` among `runners` (all races; ranked and sorted in place)
/// whose clubs are in `teams`; `organisationFilter` keeps the runners whose organisation
/// matches (empty: all). `outRunners` receives the kept runners team after team: mixed teams,
/// then women's, then men's, each block by team time. The number of teams formed.
int32_t BuildTriathlonTeamRanking(const CRimboDoc& doc, CCourse* race, CRunnerList& runners,
                                  CTeamList& teams, std::vector<CRunner*>& outRunners,
                                  std::string_view organisationFilter);

/// The data lines of the ranked runners: name, sex letter, bib, race time, then team, team
/// rank, block ("MASC", "FEM", "MIXTE") and team time, TAB-separated; times in whole seconds
/// when the competition rounds them.
std::string FormatTriathlonTeamCsv(const CRimboDoc& doc, const std::vector<CRunner*>& runners);

/// Asks the file ("Export des données CSV", a name without extension gets ".txt"), writes the
/// lines there and tells the outcome. Call without the competition lock.
void SaveTriathlonTeamCsv(const std::string& lines);

/// The triathlon team ranking of `race` as a data file: ranked under the lock on copies, then
/// asked and written; "Aucune équipe (complète) n'est arrivée..." when no team is complete.
void ExportTriathlonTeamCsv(CRimboDoc& doc, CCourse* race, std::string_view organisationFilter);

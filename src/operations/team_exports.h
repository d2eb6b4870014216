#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CCourse;
class CRimboDoc;

// The exports that sum results up by club or team: the club results synthesis, the team
// ranking and the short team ranking.

/// A numbered team's name "Club A - 2" as club "Club A" and number 2; any other name is the
/// club itself with number 1.
void SplitTeamNumber(std::string_view name, std::string& club, int32_t& number);

/// The synthesis header, English when the resources are marked "US".
std::string ClubSynthesisHeader();
/// The synthesis of every club and race, written whole (false: the file could not be made or
/// written; the previous file stays).
[[nodiscard]] bool WriteClubSynthesis(const CRimboDoc& doc, const std::string& path);
/// "Synthèse des Résultats Clubs dans un fichier texte...".
void OnTeamResults(CRimboDoc& doc);
/// Whether the team exports can run: the competition has a race.
bool CanExportTeamResults(const CRimboDoc& doc);

/// The team ranking header, English when the resources are marked "US".
std::string TeamRankingHeader();
/// Writes the team ranking of `race` (45 fields a member) or, `shortForm`, one line a team;
/// under the competition lock, on copies of the clubs and runners, which leaves the competition
/// as it was. False when the file could not be made or written.
[[nodiscard]] bool WriteTeamRanking(CRimboDoc& doc, const std::string& path, CCourse* race,
                                    bool shortForm);
/// "Classement par Equipe dans un fichier texte...".
void OnExportTeamClt(CRimboDoc& doc);
/// "Export Short Team Rankings" of the specials.
void TumiExportTeamClt(CRimboDoc& doc);

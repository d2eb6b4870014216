#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

#pragma once

#include <cstdint>
#include <string>

// Relay bib arithmetic: how a relay member's bib tells its relay team.

/// Reads "relays.txt"-style lines ("team member") into the relay list, in file order; a file
/// that does not open leaves the list empty.
void LoadRelaysFile(const std::string& path);
/// Bib of the n-th member (from 1) of a relay team in "relays.txt" of the data folder; the last
/// member's bib when the team has fewer, the team bib when it has none.
int32_t GetRelayMemberBib(int32_t teamBib, int32_t member);
/// Member bib of member m of team t under a numbering mode: 0 t*10+m, 1 t*100+m, 2 and 3 t+m,
/// 4 t+m*100, 5 t+m*1000, 6 t+m*10000, 10 from "relays.txt", else t.
int32_t ComputeRelayMemberBib(int32_t teamBib, int32_t member, int32_t mode);
/// Team bib of a member bib under a numbering mode: 0 b/10, 1 b/100, 2 b-(b mod 10),
/// 3 b-(b mod 100), 4 b mod 100, 5 b mod 1000, 6 b mod 10000, 10 from "relays.txt", else b.
int32_t ComputeRelayTeamBib(int32_t memberBib, int32_t mode);
/// Team bib of a member bib in "relays.txt" of the data folder (read again once the file
/// changed); the member bib itself when no line names it.
int32_t GetRelayTeamBib(int32_t memberBib);

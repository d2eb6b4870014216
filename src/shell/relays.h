#pragma once

#include <cstdint>

// Relay bib arithmetic: how a relay member's bib tells its relay team.

/// Team bib of a member bib under a numbering mode: 0 b/10, 1 b/100, 2 b-(b mod 10),
/// 3 b-(b mod 100), 4 b mod 100, 5 b mod 1000, 6 b mod 10000, 10 from "relays.txt", else b.
int32_t ComputeRelayTeamBib(int32_t memberBib, int32_t mode);
/// Team bib of a member bib in "relays.txt" of the data folder (read again once the file
/// changed); the member bib itself when no line names it.
int32_t GetRelayTeamBib(int32_t memberBib);

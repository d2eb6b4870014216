#pragma once

#include <cstdint>

#include "model/runner_list.h"

class CRunner;

// Which runners of the competition's list carry each bib, so that a detection does not walk
// 60,000 runners to find its one. The index maps a bib to its runners, not to positions: a
// re-sort of the list leaves it valid. A runner removes itself when it is deleted; a runner
// added through NoteRunnerAdded joins it; any other change of the list (its length, or the
// list moved to other storage) makes the next lookup build it again. A listed runner's bib is
// changed through SetRunnerBib, which moves it in the index: a bib the index does not know is
// then carried by nobody, and a detection of an unknown bib costs no walk of the list.

/// The runner that receives bib `bib` in `runners`: the first of the list's order that carries
/// it, null for none or a bib under 1. Called under the competition lock.
CRunner* FindRunnerForBib(const CRunnerList& runners, int32_t bib);

/// Builds the index of `runners` now (after a file was read), so that the first detection does
/// not pay for it.
void IndexRunnerBibs(const CRunnerList& runners);

/// Gives `runner` bib `bib`; a runner of the indexed list moves in the index at once.
void SetRunnerBib(CRunner& runner, int32_t bib);

/// `runner` was just appended to `runners` (already in the list): it joins the index.
void NoteRunnerAdded(const CRunnerList& runners, CRunner& runner);

/// Called by a runner's destructor: it leaves the index.
void ForgetIndexedRunner(CRunner& runner);

/// How many times the index was built since the program started (the benches and tests watch
/// that a sort or a deletion does not cost a build).
uint32_t GetRunnerBibIndexBuilds();

#pragma once

#include <functional>

class CChrono;
class CRimboDoc;

// The document's side of a stage cumulation: each stage's results go into one stage record of
// every runner, and the overall time is the sum of the best stages.

/// The stage-cumulation dialog, installed by the dialog layer (empty: nothing is shown).
using CumulationDialog = std::function<void(CRimboDoc&)>;
void SetCumulationDialog(CumulationDialog dialog);

/// -1 when the first time is less, 1 when it is greater, else 0; a set time is less than an
/// unset one.
int CompareTimePointers(const CChrono* first, const CChrono* second);

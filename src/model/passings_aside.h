#pragma once

// Passings a runner keeps without counting them: detections refused by the runner's race (a
// race change) or by the runner's mark (stopped, disqualified, refusing detections). They count
// in no time, split, lap, passing count, export or result line; they are offered to the race
// again once the race or the mark that refused them changes, and counted when it takes them.
//
// They are held in the runner's block of details, not in its passing list, so that no reader of
// the passings can count them by mistake; a copy of the runner copies them. What refused them is
// noted by the race's detectors stamp, which moves whenever its detectors change and is no other
// race's. Callers hold the competition as for the runner's passings.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/interm_chrono.h"

class CRunner;

/// Stopped, disqualified or refusing detections: a new detection is kept aside.
bool IsMarkedAgainstDetections(const CRunner& runner);
/// Keeps a passing refused under the runner's present race and mark; the same passing
/// (detector and time) twice is kept once.
void SetPassingAside(CRunner& runner, std::unique_ptr<CIntermChrono> passing);
/// Copies of the runner's passings kept aside, in the order they were set aside.
std::vector<CIntermChrono> GetPassingsAside(const CRunner& runner);
/// After a race change: every passing is offered to the new race's detectors; those it refuses
/// are set aside and returned. A marked runner's counted passings are judged by the race alone,
/// and the passings its mark set aside stay aside.
std::vector<CIntermChrono> ReplayPassingsForRace(CRunner& runner);
/// Offers the passings set aside to the race again when the race or its detectors or the mark
/// that refused them has changed and the runner is not marked; returns how many count again.
int32_t ReconsiderPassingsAside(CRunner& runner);
/// Notes the runner's present race and mark as what refused its passings aside: a file read
/// gives them before the runner's race.
void NoteRaceOfPassingsAside(CRunner& runner);
/// The other runner's passings aside become this one's (a copy of the runner).
void CopyPassingsAside(CRunner& to, const CRunner& from);
/// The runner's passings aside are deleted (its times cleared).
void ForgetPassingsAside(CRunner& runner);

// Per-split results of the runners and automatic penalties.

#include "document/rimbo_doc.h"
#include "model/course.h"

void CRimboDoc::ComputeRaceSplitTimes(CCourse* race, CRunnerList* runners, bool withRanks) {
  static_cast<void>(race);
  static_cast<void>(runners);
  static_cast<void>(withRanks);
}

void CRimboDoc::ComputeRaceSplitTimesForRaces(CCourseList& races, CRunnerList* runners,
                                              bool withRanks) {
  for (const auto& race : races) ComputeRaceSplitTimes(race.get(), runners, withRanks);
}

CCourse* CRimboDoc::ChooseRaceWithDetectors() {
  for (const auto& race : m_courses)
    if (race->HasDetectors()) return race.get();
  return nullptr;
}

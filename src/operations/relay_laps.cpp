// The relay laps file: every passing of every relay team with the member who made it.

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "document/rimbo_doc.h"
#include "document/working_copy.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/ori_desc.h"
#include "model/runner.h"
#include "operations/export_support.h"

// Returns what WriteRelayLaps returns: the number of relay teams, -2 when the file cannot be
// created, -3 when it cannot be completed.
int32_t CRimboDoc::ExportRelayLaps(const std::string& path, bool keepEmpty) {
  // The laps are timed and ranked on a copy: detections keep arriving while it is written.
  const std::unique_ptr<CRimboDoc> copy = TakeWorkingCopy("ExportRelayLaps");
  const CWorkingCopyScope scope(*copy);
  return copy->WriteRelayLaps(path, keepEmpty);
}

// Ranks the runners and may have its categories replaced for a while, so it is meant to run on the
// working copy that ExportRelayLaps takes.
int32_t CRimboDoc::WriteRelayLaps(const std::string& path, bool keepEmpty) {
  CExportTextFile file;
  if (!file.Create(path)) return -2;
  file.Put("Race\tRanking\tTeamBib\tTeamLastname\tTeamFirstname\tDetectionIndex\tRunnerBib"
           "\tRunnerLastname\tRunnerFirstname\tLapTime\n");

  CExportWorkList work(*this, false);
  // Loading a members file replaces the categories and the additional-information definitions.
  const CCategoryTable savedCategories = m_categories;
  std::array<COriDesc, CRunner::kUserFieldCount> savedDescs;
  for (int i = 0; i < CRunner::kUserFieldCount; ++i) savedDescs[static_cast<size_t>(i)] = GetOriDesc(i);

  work.UseWholeRaces();
  // The ranking has to precede the loop, since each line gives the team's general rank.
  work.Rank(false);

  int32_t teams = 0;
  std::unique_ptr<CRimboDoc> membersDoc;
  std::string currentFile;
  CRimboDoc* relayDoc = this;
  for (const auto& race : m_courses) {
    if (race->m_nRaceType != CCourse::kRelay) continue;
    // Races that follow one another with the same members file share one loaded document. Files A,
    // A, B, A are loaded as A, B, A.
    if (race->m_strRelayMembersFile != currentFile) {
      if (membersDoc) {
        membersDoc->DeleteAllObjects();
        membersDoc.reset();
      }
      currentFile = race->m_strRelayMembersFile;
      relayDoc = this;
      if (!currentFile.empty()) {
        // If the load fails, members are looked up in this competition, and the cleared name makes
        // the next race that has this file try again.
        membersDoc = LoadDocument(currentFile);
        if (membersDoc)
          relayDoc = membersDoc.get();
        else
          currentFile.clear();
      }
    }
    for (const auto& team : work.Runners()) {
      if (team->m_pCourse != race.get()) continue;
      ++teams;
      int32_t index = 0;
      const CIntermChrono* previous = nullptr;
      for (const auto& passing : team->m_passings) {
        ++index;
        const CRunner* member = relayDoc->FindRunnerByNumber(passing->m_nNumber);
        // A number unknown to the members document puts the team's own bib and names in the member
        // columns.
        if (member == nullptr) member = team.get();
        CChrono lap;
        // The first lap runs from the team's own start: a race clock of 10:12:00, a start at
        // 10:00:00 and a handicap of 2 minutes give 10 minutes. Later laps are the gap between two
        // passings, where start and handicap play no part.
        if (previous == nullptr) {
          CChrono raceClock;
          team->GetPassingRaceTime(*passing, raceClock);
          lap = raceClock - race->m_startTime - team->GetHandicap();
        } else {
          lap = passing->m_time - previous->m_time;
        }
        previous = passing.get();
        char numbers[3][16];
        std::snprintf(numbers[0], sizeof numbers[0], "%d", team->m_wGeneralRank);
        std::snprintf(numbers[1], sizeof numbers[1], "%d", team->m_nBib);
        std::snprintf(numbers[2], sizeof numbers[2], "%d", index);
        char memberBib[16];
        std::snprintf(memberBib, sizeof memberBib, "%d", member->m_nBib);
        file.Put(race->m_strName + '\t' + numbers[0] + '\t' + numbers[1] + '\t' +
                 team->m_strLastName + '\t' + team->m_strFirstName + '\t' + numbers[2] + '\t' +
                 memberBib + '\t' + member->m_strLastName + '\t' + member->m_strFirstName + '\t' +
                 lap.Format() + '\n');
      }
    }
  }
  if (membersDoc) {
    membersDoc->DeleteAllObjects();
    membersDoc.reset();
  }
  // Put back only after the last load, as another load would replace them again.
  m_categories = savedCategories;
  for (int i = 0; i < CRunner::kUserFieldCount; ++i) GetOriDesc(i) = savedDescs[static_cast<size_t>(i)];
  work.RestoreSections();
  // Teams count even without a passing. A return of 0 leaves no new file unless `keepEmpty` is
  // set, which keeps one with just the heading.
  if (teams == 0 && !keepEmpty) {
    file.Discard();
    return 0;
  }
  // A file cut short (a full disk) never takes the place of the previous one.
  if (!file.Close()) return -3;
  return teams;
}

/*
 * Merges another competition file into the open one. The file is first read whole into a separate
 * contents object. Two passes over its runners follow: one asks the user about unknown races,
 * clubs and stage records, the other applies the answers under the competition lock. Runners are
 * matched by bib: a match updates the existing runner, the others are moved over with the races
 * and clubs they need. Both passes must keep the same order and matching rules, because the second
 * relies on the answers of the first. Counters and a tab-separated log record the outcome.
 */
#include "document/merge_file.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "controls/app_message_box.h"
#include "document/competition_contents.h"
#include "document/doc_format.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "document/zel_file.h"
#include "model/course.h"
#include "model/passings_aside.h"
#include "model/runner.h"
#include "model/sponsor.h"
#include "model/team.h"
#include "platform/files.h"
#include "services/doc_locker.h"
#include "services/file_operations.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/res_strings.h"
#include "services/temp_files.h"
#include "services/text_utils.h"
#include "services/window_helpers.h"
#include "ui/services.h"

namespace {

// Not owned. While it is null, GetMergeDialogs hands out the built-in dialogs instead.
IMergeDialogs* g_pMergeDialogs = nullptr;

// The folder of the previous merge of this run.
std::string& MergeFolder() {
  static std::string folder;
  return folder;
}

std::string FullName(const CRunner& runner) {
  return runner.m_strLastName + " " + runner.m_strFirstName;
}

// A stage counts as a record by its stage count alone: a time with a count of 0 triggers neither
// the stage question nor the stage merge.
bool HasStageRecords(const CRunner& runner) {
  for (const auto& [index, stage] : runner.m_stageResults.GetEntries())
    if (stage.m_nStages != 0) return true;
  return false;
}

// Key for comparing race names loosely: " 10 km " and "10 KM" both give "10 KM".
std::string UpperTrimmed(std::string_view text) {
  std::string key(TrimWhiteSpace(text));
  MakeUpperAnsi(key);
  return key;
}

// Moves the object out of the list but leaves its slot in place, now null. The list is not
// shortened, so a loop over it stays valid while objects are taken, and later walks must allow for
// null slots. Null comes back when the object is not in the list or was taken before.
template <typename T>
std::unique_ptr<T> TakeFrom(std::vector<std::unique_ptr<T>>& list, const T* object) {
  for (auto& element : list)
    if (element.get() == object) return std::move(element);
  return nullptr;
}

// What the user answered for one race or club of the other file.
struct Decision {
  // When this is false, mergeName holds the name of the race or club to merge into.
  bool insert = true;
  std::string mergeName;
};

// Stage records of the other file: replaced, cumulated or left out.
enum class StageChoice { Replace, Cumulate, Ignore };

// One merge: the questions are asked first, on names only and without the competition lock;
// the merge itself then runs under the lock with the answers given.
class MergeRun {
 public:
  // Keeps references to the three arguments, which must outlive the run. AskQuestions has to come
  // before Apply on the same object.
  MergeRun(CRimboDoc& doc, CCompetitionContents& other, IMergeDialogs& dialogs)
      : m_doc(doc), m_other(other), m_dialogs(dialogs) {}

  void AskQuestions();
  void Apply(MergeCounters& counters, std::string& log);

 private:
  // Asking: what the open competition looks like, by names.
  struct NamedRunner {
    std::string last;
    std::string first;
  };
  void TakeSnapshot();
  void AskClub(const CTeam* club);
  std::string PlannedRaceName(const CCourse* race) const;
  std::string PlannedClubName(const CTeam* club) const;

  // Applying.
  void InsertRunner(std::unique_ptr<CRunner>& slot, std::string& log);
  void UpdateRunner(CRunner& existing, CRunner& other, std::string& log);
  void LinkInsertedRace(CRunner& runner);
  CTeam* LinkClub(CTeam* club, bool& inserted);
  void PlaceInRace(CRunner& runner, CCourse& found, const CCourse& otherRace);
  void AssignMergedRunnerRace(CRunner& existing, const CRunner& other);
  int32_t AssignMergedRunnerTeam(CRunner& existing, const CRunner& other);
  void ReplaceIdentity(CRunner& existing, const CRunner& other);
  void MergeStageRecords(CRunner& existing, const CRunner& other);
  void MergeTime(CRunner& existing, const CRunner& other, bool wasClassified,
                 const CChrono& before, std::string& timeCell, std::string& identityCell);
  void MoveRace(CCourse* race);
  CTeam* MoveClub(CTeam* club);
  CCourse* FindRace(const std::string& name) const;
  CTeam* FindClub(const std::string& name) const;

  CRimboDoc& m_doc;
  CCompetitionContents& m_other;
  IMergeDialogs& m_dialogs;

  // Keyed by the other file's objects. Moving a race or club over changes its owner and not its
  // address, so the keys still match during Apply.
  std::map<const CCourse*, Decision> m_raceDecisions;
  std::map<const CTeam*, Decision> m_clubDecisions;
  // Empty until a matched runner with stage records is met; that one answer then serves for the
  // whole merge.
  std::optional<StageChoice> m_stageChoice;
  // Names known so far: those of the open competition, then those of the races to insert, so that
  // a second race of the same name raises no question. m_clubNames works the same way for clubs.
  std::vector<std::string> m_raceNames;
  std::vector<std::string> m_clubNames;
  // Set when the user answers that clubs are to be inserted without further questions.
  bool m_bInsertAllPlanned = false;

  // First runner found for a bib. Bib 0 stands for no bib and is never a key.
  std::unordered_map<int32_t, CRunner*> m_byBib;
  // Null until Apply sets it; the methods that count write through it without a check.
  MergeCounters* m_pCounters = nullptr;
  // Start of the current runner's log line, prepared by Apply before it inserts or updates the
  // runner.
  std::string m_importCell;
};

// The name the race goes by after the answers given so far: the chosen race's name when it is to
// be merged, else its own. A race without a decision keeps its own name too.
std::string MergeRun::PlannedRaceName(const CCourse* race) const {
  const auto it = m_raceDecisions.find(race);
  return it != m_raceDecisions.end() && !it->second.insert ? it->second.mergeName
                                                           : race->m_strName;
}

std::string MergeRun::PlannedClubName(const CTeam* club) const {
  const auto it = m_clubDecisions.find(club);
  return it != m_clubDecisions.end() && !it->second.insert ? it->second.mergeName
                                                           : club->m_strName;
}

// Once a club is answered, its planned name is in m_clubNames whether it is inserted or merged, so
// the club's next runner returns early here. A club "AC" merged into "Athletic" is looked up as
// "Athletic" and found.
void MergeRun::AskClub(const CTeam* club) {
  if (club == nullptr) return;
  const std::string name = PlannedClubName(club);
  if (std::find(m_clubNames.begin(), m_clubNames.end(), name) != m_clubNames.end()) return;
  Decision decision;
  if (!m_bInsertAllPlanned) {
    const MergeClubChoice choice = m_dialogs.ChooseMergeClub(m_clubNames, name);
    // An index outside the list does not count as a merge: the club is then inserted.
    if (choice.answer == MergeClubChoice::Answer::Merge && choice.index < m_clubNames.size()) {
      decision.insert = false;
      decision.mergeName = m_clubNames[choice.index];
    } else {
      m_bInsertAllPlanned = choice.answer == MergeClubChoice::Answer::InsertAll;
    }
  }
  if (decision.insert) m_clubNames.push_back(name);
  m_clubDecisions[club] = decision;
}

// Works on copied names, so that the lock is held just for the snapshot and not while a dialog
// waits for the user. The competition may therefore change before Apply, which has to cope with
// answers that are missing or no longer fit.
void MergeRun::AskQuestions() {
  std::unordered_map<int32_t, NamedRunner> byBib;
  {
    CDocLocker lock("OnFileMerge");
    m_doc.UndoTeamInversion();
    for (const auto& race : m_doc.GetRaceList()) m_raceNames.push_back(race->m_strName);
    for (const auto& club : m_doc.GetTeamList()) m_clubNames.push_back(club->m_strName);
    // try_emplace keeps the first runner when a bib occurs twice. Apply fills m_byBib the same
    // way, so both passes match the same runner.
    for (const auto& runner : m_doc.GetRunnerList())
      if (runner->m_nBib != 0)
        byBib.try_emplace(runner->m_nBib, NamedRunner{runner->m_strLastName,
                                                      runner->m_strFirstName});
  }
  // The same walk as the merge, on names: each question comes where the merge needs it.
  for (const auto& runner : m_other.m_runners) {
    const auto found = runner->m_nBib != 0 ? byBib.find(runner->m_nBib) : byBib.end();
    if (found == byBib.end()) {
      // A new bib enters the snapshot at once: a later runner of the other file with that bib is
      // then an update, as it will be in Apply, where InsertRunner adds the bib to m_byBib.
      if (runner->m_nBib != 0)
        byBib.emplace(runner->m_nBib, NamedRunner{runner->m_strLastName, runner->m_strFirstName});
      const CCourse* race = runner->m_pCourse;
      if (race != nullptr) {
        const std::string name = PlannedRaceName(race);
        if (std::find(m_raceNames.begin(), m_raceNames.end(), name) == m_raceNames.end()) {
          Decision decision;
          const std::optional<size_t> chosen = m_dialogs.ChooseMergeRace(m_raceNames, name);
          // No choice, or an index outside the list, means that the race is inserted.
          if (chosen && *chosen < m_raceNames.size()) {
            decision.insert = false;
            decision.mergeName = m_raceNames[*chosen];
          } else {
            m_raceNames.push_back(name);
          }
          m_raceDecisions[race] = decision;
        }
      }
      AskClub(runner->m_pTeam);
      continue;
    }
    NamedRunner& existing = found->second;
    // A last name starting with '?' marks a runner whose identity the merge replaces. The club is
    // replaced with it, hence the club question. The snapshot takes the new name, so that a second
    // runner with this bib is judged against that one.
    if (!existing.last.empty() && existing.last[0] == '?') {
      existing = NamedRunner{runner->m_strLastName, runner->m_strFirstName};
      AskClub(runner->m_pTeam);
    }
    // Asked for matched runners alone: an inserted runner simply brings its stage records along.
    if (!m_stageChoice && HasStageRecords(*runner)) {
      const std::string question = LoadResString(
          32310,
          "Cumulated times were found in the imported file.\nYou may\nreplace the cumulated "
          "times of the current file with the imported ones\ncumulate the times found with the "
          "imported times\nor ignore this information\n\nTo REPLACE them, click YES\nTo "
          "CUMULATE them, click NO\nTo IGNORE them, click CANCEL\n");
      const int answer = AppMessageBox(question, ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION);
      m_stageChoice = answer == ui::IDYES  ? StageChoice::Replace
                      : answer == ui::IDNO ? StageChoice::Cumulate
                                           : StageChoice::Ignore;
    }
  }
  // Clubs that no runner of the walk brought up come last, as they do in Apply.
  for (const auto& club : m_other.m_teams) AskClub(club.get());
}

CCourse* MergeRun::FindRace(const std::string& name) const {
  for (const auto& race : m_doc.GetRaceList())
    if (race->m_strName == name) return race.get();
  return nullptr;
}

CTeam* MergeRun::FindClub(const std::string& name) const {
  for (const auto& club : m_doc.GetTeamList())
    if (club->m_strName == name) return club.get();
  return nullptr;
}

// The race object only changes owner, so the pointer given here and the runners that point to it
// stay valid. A race already taken is left alone and not counted twice.
void MergeRun::MoveRace(CCourse* race) {
  std::unique_ptr<CCourse> moved = TakeFrom(m_other.m_courses, race);
  if (!moved) return;
  ++m_pCounters->racesAdded;
  m_doc.GetRaceList().push_back(std::move(moved));
  if (IDocumentWindows* windows = m_doc.GetWindows())
    windows->AddRaceToSelector(RaceSelectorItem{race->m_strName, race});
}

CTeam* MergeRun::MoveClub(CTeam* club) {
  std::unique_ptr<CTeam> moved = TakeFrom(m_other.m_teams, club);
  // Already moved for an earlier runner: the club now stands in the open competition under its
  // name.
  if (!moved) return FindClub(club->m_strName);
  std::string error;
  if (m_doc.AddClub(moved, m_doc.GetTeamList(), error) == nullptr) {
    // Given back: the other file's runners of that club still point at it.
    LogMessage(LOG_WINDOW | LOG_WARNING, "Merge: %s: its runners are merged without a club",
               "Fusion : %s : ses coureurs sont fusionnés sans club", error.c_str());
    // The first empty slot will do, since clubs are looked up by pointer or by name. After that
    // assignment moved is null, and the other empty slots stay empty.
    for (auto& slot : m_other.m_teams)
      if (!slot) slot = std::move(moved);
    return nullptr;
  }
  ++m_pCounters->clubsAdded;
  return club;
}

// Tries in order a club of the same name, the club the user chose, then the insertion of this one.
// The match by name comes first because it also finds a club that an earlier runner brought over.
CTeam* MergeRun::LinkClub(CTeam* club, bool& inserted) {
  inserted = false;
  if (club == nullptr) return nullptr;
  if (CTeam* same = FindClub(club->m_strName)) return same;
  Decision decision;
  const auto it = m_clubDecisions.find(club);
  if (it != m_clubDecisions.end()) {
    decision = it->second;
  } else if (!m_bInsertAllPlanned) {
    // The competition changed between the questions and the merge (a runner created by a
    // detection took a bib): what was not asked about is inserted, which loses nothing.
    LogMessage(LOG_WARNING, "Merge: club <%s> was not asked about, it is inserted",
               "Fusion : le club <%s> n'a pas été proposé, il est inséré", club->m_strName.c_str());
  }
  if (!decision.insert) {
    if (CTeam* chosen = FindClub(decision.mergeName)) {
      // Renamed so that the club's next runners match by name at the top of this method, and so
      // that Apply does not offer the club again at its end.
      club->m_strName = decision.mergeName;
      return chosen;
    }
  }
  inserted = true;
  return MoveClub(club);
}

// Keeps the runner's elapsed time when the two races started at different hours. With a start of
// 10:00:00 and an official time of 10:45:00, placing the runner in a race started at 09:30:00
// gives 10:15:00, still 45 minutes. A target race without a start takes the other race's, and the
// official time then stays the same. When the other race has no start, there is nothing to measure
// from and the time is left as it is.
void MergeRun::PlaceInRace(CRunner& runner, CCourse& found, const CCourse& otherRace) {
  if (otherRace.HasStartTime()) {
    const CChrono otherStart = otherRace.m_startTime;
    if (!found.HasStartTime()) found.m_startTime = otherStart;
    if (runner.IsClassified())
      runner.SetOfficialTime(found.m_startTime + (runner.GetOfficialTime() - otherStart));
  }
  runner.m_pCourse = &found;
}

void MergeRun::LinkInsertedRace(CRunner& runner) {
  CCourse* race = runner.m_pCourse;
  if (race == nullptr) return;
  if (CCourse* found = FindRace(race->m_strName)) {
    // Once MoveRace has run for an earlier runner, the name leads to this very object and nothing
    // needs changing.
    if (found != race) PlaceInRace(runner, *found, *race);
    return;
  }
  const auto it = m_raceDecisions.find(race);
  if (it == m_raceDecisions.end()) {
    LogMessage(LOG_WARNING, "Merge: race <%s> was not asked about, it is inserted",
               "Fusion : la course <%s> n'a pas été proposée, elle est insérée",
               race->m_strName.c_str());
  } else if (!it->second.insert) {
    if (CCourse* chosen = FindRace(it->second.mergeName)) {
      // The following runners of that race find the chosen one by name.
      race->m_strName = it->second.mergeName;
      PlaceInRace(runner, *chosen, *race);
      return;
    }
  }
  // Reached when insertion was chosen, when no question was asked, or when the chosen race no
  // longer exists.
  MoveRace(race);
}

// Moves the runner into the open competition, then replaces its pointers into the other contents,
// which are destroyed when MergeCompetitionFile returns. The slot is empty afterwards; the
// reference taken first stays good because the runner object keeps its address.
void MergeRun::InsertRunner(std::unique_ptr<CRunner>& slot, std::string& log) {
  CRunner& runner = *slot;
  ++m_pCounters->runnersAdded;
  m_doc.AddRunner(std::move(slot));
  // Lets a later runner of the other file with the same bib update this one instead of being
  // inserted beside it.
  if (runner.m_nBib != 0) m_byBib.try_emplace(runner.m_nBib, &runner);
  // Marker and sponsor are carried over by name, because the runner still points to the other
  // file's objects.
  runner.m_pMarker = m_doc.AddMarker(m_doc.GetMarkerList(), runner.GetMarkerName());
  runner.m_pSponsor = m_doc.AddSponsor(m_doc.GetSponsorList(), runner.GetSponsorName());
  // These two links are dropped and not translated to the open competition.
  runner.m_pNationTeam = nullptr;
  runner.m_pCopiedFrom = nullptr;
  LinkInsertedRace(runner);
  bool inserted = false;
  runner.m_pTeam = LinkClub(runner.m_pTeam, inserted);
  static_cast<void>(inserted);
  log += FormatString("%s\t%s\t- %s\t%s\n", m_importCell.c_str(),
                LangText("New bib", "Nouveau Dossard"),
                LangText("Runner inserted", "Coureur inséré"), "");
}

// Uses the user's decision first, then a loose match by name, then the first race of the list with
// errors in the log. It sets the race pointer and does not shift the official time as PlaceInRace
// does: MergeTime computes that time afterwards when the other runner has one.
void MergeRun::AssignMergedRunnerRace(CRunner& existing, const CRunner& other) {
  // The user's answer for the other runner's race holds even when a detection made the bib
  // meanwhile: an inserted race is moved over, a race merged into one of ours is that one.
  if (CCourse* otherRace = other.m_pCourse; otherRace != nullptr) {
    const auto it = m_raceDecisions.find(otherRace);
    if (it != m_raceDecisions.end()) {
      if (!it->second.insert) {
        if (CCourse* chosen = FindRace(it->second.mergeName)) {
          existing.m_pCourse = chosen;
          return;
        }
      } else if (CCourse* same = FindRace(otherRace->m_strName)) {
        existing.m_pCourse = same;
        return;
      } else {
        MoveRace(otherRace);
        existing.m_pCourse = otherRace;
        return;
      }
    }
  }
  const std::string name = other.m_pCourse != nullptr ? UpperTrimmed(other.m_pCourse->m_strName)
                                                      : std::string();
  for (const auto& race : m_doc.GetRaceList()) {
    if (UpperTrimmed(race->m_strName) == name) {
      existing.m_pCourse = race.get();
      return;
    }
  }
  LogMessage(LOG_WINDOW | LOG_ERROR, "Could not find any race named <%s> for runner #%d (%s %s)",
             "Course <%s> non trouvée pour le coureur %d (%s %s)", name.c_str(), other.m_nBib,
             other.m_strLastName.c_str(), other.m_strFirstName.c_str());
  if (m_doc.GetRaceList().empty()) return;  // no race to fall back on: the runner keeps its own
  CCourse* first = m_doc.GetRaceList().front().get();
  LogMessage(LOG_WINDOW | LOG_ERROR, "Set race <%s> for runner #%d (%s %s)",
             "Affectation de la course %s pour le coureur %d (%s %s)", first->m_strName.c_str(),
             other.m_nBib, other.m_strLastName.c_str(), other.m_strFirstName.c_str());
  existing.m_pCourse = first;
}

int32_t MergeRun::AssignMergedRunnerTeam(CRunner& existing, const CRunner& other) {
  bool inserted = false;
  existing.m_pTeam = LinkClub(other.m_pTeam, inserted);
  return inserted ? 1 : 0;
}

// Overwrites the identity whole, empty values included, unlike the same-name case of UpdateRunner,
// which just fills gaps. Stage records and time are merged afterwards by UpdateRunner.
void MergeRun::ReplaceIdentity(CRunner& existing, const CRunner& other) {
  existing.m_strLastName = other.m_strLastName;
  existing.m_strFirstName = other.m_strFirstName;
  existing.m_wSex = other.m_wSex;
  existing.m_wCategory = other.m_wCategory;
  existing.SetDetail(&CRunnerDetails::m_strLicense, other.Details().m_strLicense);
  existing.SetDetail(&CRunnerDetails::m_strAddress1, other.Details().m_strAddress1);
  existing.SetDetail(&CRunnerDetails::m_strAddress2, other.Details().m_strAddress2);
  existing.SetDetail(&CRunnerDetails::m_strZipCode, other.Details().m_strZipCode);
  existing.SetDetail(&CRunnerDetails::m_strTown, other.Details().m_strTown);
  existing.SetDetail(&CRunnerDetails::m_strState, other.Details().m_strState);
  existing.SetDetail(&CRunnerDetails::m_strCountry, other.Details().m_strCountry);
  existing.m_wBirthYear = other.m_wBirthYear;
  existing.m_wBirthMonth = other.m_wBirthMonth;
  existing.m_wBirthDay = other.m_wBirthDay;
  existing.m_strNation = other.m_strNation;
  existing.SetDetail(&CRunnerDetails::m_strEmail, other.Details().m_strEmail);
  existing.SetDetail(&CRunnerDetails::m_strPhone, other.Details().m_strPhone);
  existing.SetDetail(&CRunnerDetails::m_strCompetitionPass, other.Details().m_strCompetitionPass);
  existing.SetDetail(&CRunnerDetails::m_strAwards, other.Details().m_strAwards);
  if (existing.HasDetails())
    existing.EditDetails().m_strAwards.Update([](std::string& text) { std::erase(text, '"'); });
  existing.m_bPaid = other.m_bPaid;
  existing.m_bInvited = other.m_bInvited;
  existing.m_bQualifiedMark = other.m_bQualifiedMark;
  existing.m_bSendResults = other.m_bSendResults;
  existing.m_bPublicationAllowed = other.m_bPublicationAllowed;
  existing.m_bMedicalCertificate = other.m_bMedicalCertificate;
  existing.m_bStarted = other.m_bStarted;
  existing.m_bDisqualified = other.m_bDisqualified;
  existing.m_bStopped = other.m_bStopped;
  existing.m_nSpareFlag = other.m_nSpareFlag;
  // Tested on both sides: when the other runner has no details, its free texts still overwrite
  // those the existing runner had.
  if (existing.HasDetails() || other.HasDetails())
    existing.EditDetails().m_freeTexts = other.Details().m_freeTexts;
  existing.m_bRefusesDetections = other.m_bRefusesDetections;
  existing.m_pMarker = m_doc.AddMarker(m_doc.GetMarkerList(), other.GetMarkerName());
  existing.m_pSponsor = m_doc.AddSponsor(m_doc.GetSponsorList(), other.GetSponsorName());
  // A user field goes over only where both competitions define it under the same label.
  const bool current = g_pCurrentDoc == &m_doc;
  for (int i = 0; i < CRunner::kUserFieldCount; ++i) {
    // The open competition's field definitions apply process-wide and are read through GetOriDesc;
    // those of another document come from its own array.
    const std::string& label =
        current ? GetOriDesc(i).m_strLabel : m_doc.m_userFieldDescs[static_cast<size_t>(i)].m_strLabel;
    // Labels are compared at the same index: "Size" as field 3 here and as field 5 there is not
    // copied.
    if (!label.empty() && label == m_other.m_userFieldDescs[static_cast<size_t>(i)].m_strLabel)
      existing.SetUserField(i, other.GetUserField(i));
  }
  // Race and marks must have their new values before the passings kept aside are reconsidered.
  AssignMergedRunnerRace(existing, other);
  // A mark the other file ends (stopped, disqualified) gives back the passings it kept aside.
  static_cast<void>(ReconsiderPassingsAside(existing));
  // A club moved over is counted where it moves.
  static_cast<void>(AssignMergedRunnerTeam(existing, other));
}

// Applies the one stage answer to the runner's stages. Cumulating 2 stages in 1:10:00 with 1 stage
// in 0:35:00 gives 3 stages in 1:45:00; replacing gives 1 stage in 0:35:00. The existing rank is
// kept either way, because the working copy starts from the existing stage.
void MergeRun::MergeStageRecords(CRunner& existing, const CRunner& other) {
  if (!HasStageRecords(other)) return;
  StageChoice choice = StageChoice::Ignore;
  if (m_stageChoice) {
    choice = *m_stageChoice;
  } else {
    LogMessage(LOG_WARNING, "Merge: stage records of runner #%d were not asked about, ignored",
               "Fusion : les cumuls du coureur %d n'ont pas été proposés, ignorés", other.m_nBib);
  }
  if (choice == StageChoice::Ignore) return;
  for (size_t i = 0; i < static_cast<size_t>(CRunner::kStageCount); ++i) {
    const CFullChrono& from = other.m_stageResults[i];
    CFullChrono stage = existing.m_stageResults[i];
    // Compared before the choice is applied, so replacing and cumulating count alike.
    if (stage.m_time == from.m_time)
      ++m_pCounters->resultsUnchanged;
    else
      ++m_pCounters->resultsChanged;
    if (choice == StageChoice::Replace) {
      stage.m_nStages = from.m_nStages;
      stage.m_time = from.m_time;
    } else {
      stage.m_nStages += from.m_nStages;
      stage.m_time = stage.m_time + from.m_time;
    }
    // A stage left without time, count and rank is erased instead of being stored empty.
    if (stage.m_time.IsSet() || stage.m_nStages != 0 || stage.m_nRank != 0)
      existing.m_stageResults[i] = stage;
    else
      existing.m_stageResults.Erase(i);
  }
}

// Carries over the other runner's elapsed time, measured from its own race start. A start of
// 10:00:00 and an official time of 10:42:30 give 42:30, so in a race started at 09:00:00 the
// official time becomes 09:42:30. The comparison uses the elapsed time the runner had before the
// merge: a previous 42:30 is reported as unchanged even though the hours differ.
void MergeRun::MergeTime(CRunner& existing, const CRunner& other, bool wasClassified,
                         const CChrono& before, std::string& timeCell,
                         std::string& identityCell) {
  const CCourse* otherRace = other.m_pCourse;
  // Without a start or a result in the other file there is no elapsed time to carry over. The
  // runner counts as rejected and the identity cell is overwritten, while identity and stage
  // changes made before this call remain.
  if (otherRace == nullptr || !otherRace->HasStartTime() || !other.IsClassified()) {
    timeCell = LangText("No time", "Pas de temps");
    identityCell = LangText("Runner rejeted", "Coureur rejeté");
    ++m_pCounters->runnersRejected;
    return;
  }
  // A runner of the open competition without a race gets the other runner's race by name.
  if (existing.m_pCourse == nullptr) AssignMergedRunnerRace(existing, other);
  CCourse* race = existing.m_pCourse;
  if (race == nullptr) {
    timeCell = LangText("No time", "Pas de temps");
    identityCell = LangText("Runner rejeted", "Coureur rejeté");
    ++m_pCounters->runnersRejected;
    return;
  }
  const CChrono a = other.GetOfficialTime() - otherRace->m_startTime;
  const CChrono& b = before;
  // Must come before the addition: with the start taken from the other race, the official time
  // equals the other runner's.
  if (!race->HasStartTime()) race->m_startTime = otherRace->m_startTime;
  existing.SetOfficialTime(race->m_startTime + a);
  if (!wasClassified) {
    timeCell = LangText("Time added", "Temps ajouté");
    ++m_pCounters->resultsAdded;
  } else if (!(b < a) && !(b > a)) {
    timeCell = LangText("Time unchanged", "Temps inchangé");
    ++m_pCounters->resultsUnchanged;
  } else {
    timeCell = LangText("Time modified", "Temps modifié");
    ++m_pCounters->resultsChanged;
  }
}

// The order matters: the old result and name are read first, then identity, stage records and time
// are merged, and the log line is written last from the cells these steps filled.
void MergeRun::UpdateRunner(CRunner& existing, CRunner& other, std::string& log) {
  // The existing result as it was, before the identity or the race may change.
  const bool wasClassified = existing.IsClassified();
  const CChrono before = wasClassified && existing.m_pCourse != nullptr
                             ? existing.GetOfficialTime() - existing.m_pCourse->m_startTime
                             : CChrono();
  // Compared before ReplaceIdentity copies the name, which would make a '?' runner look like the
  // same person. The bib cell is built here too, so that it shows the former holder.
  const bool sameName = existing.m_strLastName == other.m_strLastName &&
                        existing.m_strFirstName == other.m_strFirstName;
  const std::string bibCell =
      sameName ? FormatString("%s   \t%-30s", LangText("(same name)", "(nom identique)"), "")
               : FormatString("%s \t%-30s", LangText("bib assigned to", "Dossard attribué à"),
                        FullName(existing).c_str());
  std::string identityCell;
  if (!existing.m_strLastName.empty() && existing.m_strLastName[0] == '?') {
    identityCell = LangText("Runner demographics modified", "Identité coureur modifiée");
    ReplaceIdentity(existing, other);
  } else if (sameName) {
    identityCell =
        LangText("Possible update address-mail-phone", "Mise à jour éventuelle adresse-tel-email");
    // Copies a text into an empty one and tells whether it did; a text already present is kept.
    auto fill = [](LazyText& to, const LazyText& from) {
      if (to.empty() && !from.empty()) {
        to = from;
        return true;
      }
      return false;
    };
    // Only what the other runner has can fill an empty text.
    if (other.HasDetails()) {
      CRunnerDetails& to = existing.EditDetails();
      const CRunnerDetails& from = other.Details();
      fill(to.m_strAddress1, from.m_strAddress1);
      fill(to.m_strAddress2, from.m_strAddress2);
      // The zip code follows the town: it is copied only when the town was empty, so that an
      // existing town keeps its own code.
      if (fill(to.m_strTown, from.m_strTown)) to.m_strZipCode = from.m_strZipCode;
      fill(to.m_strCountry, from.m_strCountry);
      fill(to.m_strState, from.m_strState);
      fill(to.m_strPhone, from.m_strPhone);
      fill(to.m_strEmail, from.m_strEmail);
    }
  } else {
    // A different name on the same bib is noted in the log, and the stage records and time below
    // are still merged into the existing runner.
    identityCell = LangText("Different runner, but demographics unchanged",
                        "Coureur différent, mais identité inchangée");
  }
  MergeStageRecords(existing, other);
  std::string timeCell;
  MergeTime(existing, other, wasClassified, before, timeCell, identityCell);
  log += FormatString("%s\t%s\t%s\t%s\n", m_importCell.c_str(), bibCell.c_str(), timeCell.c_str(),
                identityCell.c_str());
}

// The caller must hold the competition lock and have run AskQuestions. Runners go first, since
// they bring in the races and clubs they need; the remaining clubs and the stage entries follow.
void MergeRun::Apply(MergeCounters& counters, std::string& log) {
  m_pCounters = &counters;
  // Done again because the lock was released while the questions were asked.
  m_doc.UndoTeamInversion();
  for (const auto& runner : m_doc.GetRunnerList())
    if (runner->m_nBib != 0) m_byBib.try_emplace(runner->m_nBib, runner.get());
  for (auto& slot : m_other.m_runners) {
    CRunner& runner = *slot;
    // Bib 12 gives "Import bib #12   ", then the name right-aligned in 30 columns.
    m_importCell = FormatString("%s%-5d %30s", LangText("Import bib #", "Import dossard "), runner.m_nBib,
                          FullName(runner).c_str());
    // A runner without a bib cannot be matched, so it is always inserted.
    const auto found = runner.m_nBib != 0 ? m_byBib.find(runner.m_nBib) : m_byBib.end();
    if (found == m_byBib.end())
      InsertRunner(slot, log);
    else
      UpdateRunner(*found->second, runner, log);
  }
  // Clubs that no runner took over: offered too, unless the open competition has them.
  for (auto& club : m_other.m_teams) {
    // Empty slots are clubs already moved. A club merged into another one bears that club's name
    // by now and is found here.
    if (!club || FindClub(club->m_strName) != nullptr) continue;
    bool inserted = false;
    static_cast<void>(LinkClub(club.get(), inserted));
  }
  // The stages of the other file follow those of the open competition.
  for (auto& entry : m_other.m_cumulationEntries)
    if (entry) m_doc.GetCumulationEntries().push_back(std::move(entry));
  // Drops the empty slots that the moves left behind.
  m_other.m_cumulationEntries.clear();
  m_doc.m_lastExportedTime.Clear();
}

// The merge log is a text file: CR LF line ends.
[[nodiscard]] bool WriteMergeLog(const std::string& path, const std::string& text) {
  return platform::ReplaceFileAtomically(path, ToCrLf(text));
}

}  // namespace

bool IMergeDialogs::ShowMergeInformation() {
  const std::string text = LangText(
      "The runners of the chosen competition file are added to this competition.\n"
      "A runner whose bib already exists here updates that runner; races and clubs missing here "
      "are inserted or merged into one of yours, as you choose.\n"
      "Every decision is written to a log that you may open at the end.",
      "Les coureurs du fichier de compétition choisi sont ajoutés à cette compétition.\n"
      "Un coureur dont le dossard existe déjà ici met à jour ce coureur ; les courses et clubs "
      "absents ici sont insérés ou fusionnés avec l'un des vôtres, à votre choix.\n"
      "Chaque décision est écrite dans un journal que vous pourrez ouvrir à la fin.");
  return AppMessageBox(text, ui::MB_OKCANCEL | ui::MB_ICONINFORMATION) == ui::IDOK;
}

// Without installed dialogs no race is chosen, so a race of unknown name is inserted.
std::optional<size_t> IMergeDialogs::ChooseMergeRace(const std::vector<std::string>& /*races*/,
                                                     const std::string& /*name*/) {
  return std::nullopt;
}

MergeClubChoice IMergeDialogs::ChooseMergeClub(const std::vector<std::string>& /*clubs*/,
                                               const std::string& /*name*/) {
  return MergeClubChoice{};
}

// The dialogs are not owned: the caller keeps them alive while they are installed. Null brings
// back the built-in ones.
void SetMergeDialogs(IMergeDialogs* dialogs) { g_pMergeDialogs = dialogs; }

namespace {
IMergeDialogs& GetMergeDialogs() {
  static IMergeDialogs builtIn;
  return g_pMergeDialogs != nullptr ? *g_pMergeDialogs : builtIn;
}
}  // namespace

// Returns false when the file could not be read, with the user already told and the lists of this
// competition untouched. True means that the merge was applied; an empty logPath then tells that
// its log could not be written.
bool CRimboDoc::MergeCompetitionFile(const std::string& path, MergeCounters& counters,
                                     std::string& logPath) {
  counters = MergeCounters{};
  logPath.clear();
  std::optional<std::string> bytes = platform::ReadWholeFile(path);
  if (!bytes || platform::IsFolder(path)) {
    AppMessageBox(FormatResString(33132, "Error opening file\n%s", path.c_str()),
                  ui::MB_ICONEXCLAMATION);
    return false;
  }
  // The other file is read whole before anything of this competition changes: a file refused
  // half-way leaves the open competition as it was, and not modified.
  CCompetitionContents other;
  // These three start from this competition's values and not from the defaults of a new one, such
  // as 60 seconds between detections.
  other.m_dMinDetectionInterval = m_dMinDetectionInterval;
  other.m_bAverageAsPace = m_bAverageAsPace;
  other.m_wDefaultChipBib = m_wDefaultChipBib;
  std::string error;
  ZelReadNotes notes;
  // "races/day2.zel" gives the folder "races"; a bare "day2.zel" gives ".".
  const size_t cut = path.find_last_of('/');
  const std::string folder = cut == std::string::npos ? "." : path.substr(0, cut);
  {
    ui::WaitCursor wait;
    if (!LoadCompetitionContents(other, std::move(*bytes), folder, error, notes)) {
      LogMessage(LOG_WINDOW | LOG_ERROR, "Merge of %s refused: %s", "Fusion de %s refusée : %s",
                 path.c_str(), error.c_str());
      AppMessageBox(error, ui::MB_ICONEXCLAMATION);
      AppMessageBox("Error #050886\nError reading file...", ui::MB_OK);
      return false;
    }
  }
  // What the reader has to say about the other file goes to the log: no box interrupts the merge.
  for (const std::string& line : notes.m_logLines) LogMessage(LOG_WARNING, "%s", "%s", line.c_str());
  // Each line is passed as an argument, so that a percent sign in it stays plain text.
  for (const std::string& line : notes.m_messages)
    LogMessage(LOG_WINDOW | LOG_WARNING, "%s", "%s", line.c_str());

  MergeRun run(*this, other, GetMergeDialogs());
  // Called without the lock, since its dialogs wait for the user; it takes the lock itself for its
  // snapshot.
  run.AskQuestions();
  std::string log = FormatString("******** \n******** Import %s\n******** \n\n", path.c_str());
  {
    CDocLocker lock("OnFileMerge");
    // The runners the other file names are updated in place: a change of many runners.
    NoteManyRunnersChanged();
    run.Apply(counters, log);
    // Races moved over may bring detectors with them, so this is worked out again under the same
    // lock.
    RecomputeHasDetectors();
    SetModifiedFlag();
  }
  log += "---------------------\n";
  // The merge is complete by now: a failure from here on costs the log and not the result.
  logPath = MakeTempFileName("txt", "log-importZEL");
  if (!logPath.empty()) {
    AddTempFile(logPath);
    if (!WriteMergeLog(logPath, log)) {
      LogMessage(LOG_WINDOW | LOG_ERROR, "Cannot write the merge log %s",
                 "Impossible d'écrire le journal de la fusion %s", logPath.c_str());
      logPath.clear();
    }
  }
  return true;
}

void CRimboDoc::OnFileMerge() {
  if (!GetMergeDialogs().ShowMergeInformation()) return;
  std::string path;
  std::string& folder = MergeFolder();
  if (!PromptForFile(path, folder, true, LoadResString(33176, "Merge with..."), "Rimbo  *.zel",
                     "*.zel", OFN_FILEMUSTEXIST))
    return;
  MergeCounters c;
  std::string logPath;
  // On failure a message box has already told the user why.
  if (!MergeCompetitionFile(path, c, logPath)) return;
  std::string summary =
      FormatResString(33177,
                      "%d\t Runners added\n%d\t Runners rejected\n\n%d\t Results "
                      "added\n%d\t Results changed\n%d\t Results unchanged\n\n%d\t "
                      "Clubs added\n\n%d\t Races added",
                      c.runnersAdded, c.runnersRejected, c.resultsAdded, c.resultsChanged,
                      c.resultsUnchanged, c.clubsAdded, c.racesAdded);
  // Without its log (it could not be written), the merge offers no details to show.
  int answer = ui::IDNO;
  if (logPath.empty()) {
    AppMessageBox(summary + "\n\n" +
                      LangText("The merge log could not be written.",
                               "Le journal de la fusion n'a pas pu être écrit."),
                  ui::MB_ICONEXCLAMATION);
  } else {
    summary += "\n\n" + LoadResString(33298, "Show the details of the operations done?");
    answer = AppMessageBox(summary, ui::MB_ICONQUESTION | ui::MB_YESNO);
  }
  SetModifiedFlag();
  // False asks for a new ranking, since merged runners and times change the places.
  if (m_pWindows) m_pWindows->RefreshView(false);
  // Checked again because the file may have gone while the question was on screen.
  if (answer == ui::IDYES && !logPath.empty() && platform::FileExists(logPath))
    static_cast<void>(ShellOpen(logPath));
}

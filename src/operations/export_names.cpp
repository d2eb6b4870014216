// Default names of export files and rankings of a race at a split point.

#include "document/rimbo_doc.h"

#include <memory>

#include "model/course.h"
#include "model/interm_desc.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "services/paths.h"
#include "services/text_utils.h"

namespace {

std::string_view WithoutLeadingDots(std::string_view extension) {
  while (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  return extension;
}

// Characters that a file name cannot hold on the competition's computers. A folder separator or a
// drive colon in a race name would put the file outside the export folder: they go too.
std::string CleanFileName(std::string name) {
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '<') c = '[';
    else if (c == '>') c = ']';
    else if (c == '?' || c == '*' || c == '/' || c == '\\' || c == ':' || byte < 0x20 ||
             byte == 0x7F)
      c = '_';
  }
  return name;
}

}  // namespace

std::string CRimboDoc::MakeExportFileName(const CCourse* race, std::string_view prefix,
                                          std::string_view extension) const {
  const std::string title = RemoveFileExtension(GetFileNamePart(m_strPathName));
  std::string name(prefix);
  name += '-';
  name += title;
  name += '-';
  if (race) name += race->m_strName;
  name += '.';
  name += WithoutLeadingDots(extension);
  return CleanFileName(std::move(name));
}

std::string CRimboDoc::MakeRacesExportFileName(const std::vector<CCourse*>& races,
                                               std::string_view prefix,
                                               std::string_view extension) const {
  if (races.empty()) return {};
  if (races.size() == 1) return MakeExportFileName(races.front(), prefix, extension);
  std::string name(prefix);
  name += '-';
  name += RemoveFileExtension(GetFileNamePart(m_strPathName));
  name += '.';
  name += WithoutLeadingDots(extension);
  return CleanFileName(std::move(name));
}

std::string CRimboDoc::MakeProposedFileName(std::string_view extension) const {
  std::string title = RemoveFileExtension(GetFileNamePart(m_strPathName));
  if (title.empty()) title = std::string(TrimWhiteSpace(m_strCompetitionName));
  // A name of dots alone would hide the file, or name a folder.
  if (title.find_first_not_of('.') == std::string::npos) title = "Rimbo";
  return CleanFileName(title + '.' + std::string(WithoutLeadingDots(extension)));
}

int32_t CRimboDoc::RankAtSplit(const CCourse& race, int32_t mode, CRunnerList& runners,
                               CCourseList& races, const CIntermDesc& split) {
  auto raceCopy = std::make_unique<CCourse>();
  raceCopy->CopyFrom(race);
  CCourse* copiedRace = raceCopy.get();
  races.push_back(std::move(raceCopy));
  // The copies' official times become their times at the split. A race without detectors has
  // no split to time: its own section stays.
  if (copiedRace->HasDetectors()) {
    copiedRace->m_savedTimedSection = copiedRace->m_timedSection;
    copiedRace->m_timedSection = split;
  }
  CRunnerList copies;
  CopyRaceRunners(m_runners, &race, copies);
  for (auto& copy : copies) {
    if (copy->m_pCourse != &race) continue;
    copy->m_pCourse = copiedRace;
    copy->m_bRankingMark = 0;
    copy->ClearRanks();
    copy->RecomputeResults();
    const bool keep = mode == 0 || (mode == 1 && copy->HasOfficialTime()) ||
                      (mode == 2 && !copy->m_passings.empty());
    if (keep) runners.push_back(std::move(copy));
  }
  constexpr int32_t kKinds[] = {RunnerSortByCategory, RunnerSortBySex, RunnerSortByTime};
  static_cast<void>(ZelSortRunnersGeneral(races, runners, kKinds));
  return 1;
}

CCourse* CRimboDoc::FindRaceBySplitLabel(std::string_view label) const {
  if (label.empty() || label == "-") return nullptr;
  for (const auto& race : m_courses)
    for (const CTriClassement& definition : race->m_splits)
      if (EqualsNoCase(definition.m_strLabel, label)) return race.get();
  return nullptr;
}

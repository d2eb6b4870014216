/*
 * Gives a race its copying, its base record, its list cells, its detector lookups, its distances
 * and its counts over the runners. A section names each end by detector index and pass, with -1
 * for the race's own start or finish; the distance methods resolve the index through
 * GetDetectorInUse, which answers null beyond the detectors in use. The race keeps no list of its
 * runners: each count walks a runner list and takes those whose m_pCourse is this very object, so
 * the address links them and not the name.
 */
#include "model/course.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "model/color_shades.h"
#include "model/competition_options.h"
#include "model/relays.h"
#include "model/runner.h"
#include "model/serial_classes.h"
#include "platform/clock.h"
#include "services/globals.h"
#include "services/list_images.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "ui/services.h"

namespace {

std::unique_ptr<platform::SerialObject> CreateCourse() { return std::make_unique<CCourse>(); }

// Race names key the runners' races in files, where "\" separates fields.
void CourseCleanName(std::string& name) {
  // The replacement comes first, so that a blank it makes at either end is trimmed as well:
  // "Trail\" ends as "Trail".
  std::replace(name.begin(), name.end(), '\\', ' ');
  TrimBlanks(name);
}

void ShowMalformedExcludedBibs() {
  ui::MessageBox(LoadResString(32951,
                               "La liste des dossard à exclure est mal formulée !\n"
                               "Corrigez la et recommencez..."),
                 "", ui::MB_OK | ui::MB_ICONWARNING);
}

const std::string& DecimalSeparator() {
  // Read once for the life of the program.
  static const std::string separator = [] {
    std::string text = LoadResString(10000, ",");
    return text.empty() ? std::string(".") : text;
  }();
  return separator;
}

int32_t CourseSign(double value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

// Reads the number back from the cell's own text, so sorting follows what the list shows; strtol
// skips the blank in front. For columns 2 to 6 every call walks the whole runner list.
int32_t CellNumber(const CCourse& race, int32_t column) {
  std::string text;
  static_cast<void>(race.GetCellText(column, text));
  return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

const platform::SerialClass CCourse::classCCourse{"CCourse", 30, &CreateCourse, &CItem::classCItem};

CCourse::CCourse() : CItem(kRace), m_detectors(kMaxDetectors) {
  for (CTriClassement& split : m_splits) {
    // The label "-" stands for a split without a name; GetTimedSectionLabel passes over it.
    split.Reset("-");
    split.m_bIncludeInRanking = split.m_bShowRunnerRank = split.m_bSpare = 0;
  }
  static_cast<void>(m_loopInterval.ParseHundredths("01:15:00"));
  m_dwChangeStamp = platform::TickCount();
}

// Takes over the other race's values field by field, while the refusal time stays this race's own.
// A new field has to be added here by hand, or copies lose it without any error.
void CCourse::CopyFrom(const CCourse& other) {
  m_nItemKind = other.m_nItemKind;
  const std::string refusalTime = m_strRefusalTime;
  m_strName = other.m_strName;
  m_nSpare = other.m_nSpare;
  m_bOnlineRegistration = other.m_bOnlineRegistration;
  m_dDistance = other.m_dDistance;
  m_startTime = other.m_startTime;
  m_strPlannedDeparture = other.m_strPlannedDeparture;
  m_strExcludedBibs = other.m_strExcludedBibs;
  m_excludedRanges = other.m_excludedRanges;
  m_nBibOffset = other.m_nBibOffset;
  m_strSpare1 = other.m_strSpare1;
  m_strSpare2 = other.m_strSpare2;
  m_nRaceType = other.m_nRaceType;
  m_strRelayMembersFile = other.m_strRelayMembersFile;
  m_nRelayNumbering = other.m_nRelayNumbering;
  m_bRelaySharedChip = other.m_bRelaySharedChip;
  m_wDetectorCount = other.m_wDetectorCount;
  m_detectors = other.m_detectors;
  m_timedSection = other.m_timedSection;
  m_savedTimedSection = other.m_savedTimedSection;
  m_strTimeExpression = other.m_strTimeExpression;
  for (size_t i = 0; i < m_splits.size(); ++i) m_splits[i].Copy(other.m_splits[i]);
  m_nSpareCount = other.m_nSpareCount;
  m_bIgnoreAllDetections = other.m_bIgnoreAllDetections;
  m_bForbidRunnerCreation = other.m_bForbidRunnerCreation;
  m_loopInterval = other.m_loopInterval;
  m_strLastLoopLabel = other.m_strLastLoopLabel;
  m_strBackyardTimeLabel = other.m_strBackyardTimeLabel;
  m_qualifyingTimes = other.m_qualifyingTimes;
  // The table is owned, so it is copied in depth and later edits of one race do not reach the
  // other. Null stays null and keeps the meaning "use the default table".
  m_pCategories =
      other.m_pCategories ? std::make_unique<CCategoryTable>(*other.m_pCategories) : nullptr;
  m_dwChangeStamp = other.m_dwChangeStamp;
  m_nDetectorsStamp = other.m_nDetectorsStamp;
  m_strRefusalTime = refusalTime;
}

// The counter is shared by all races and atomic, so two threads never draw the same stamp until it
// wraps after 32 bits. The first stamp is 1, which leaves 0 free.
uint32_t CCourse::NextDetectorsStamp() {
  static std::atomic<uint32_t> stamps{0};
  return ++stamps;
}

// Both directions must keep the order name, distance, start time, as the record has no field
// marks. The file version matters for reading only; storing always writes the distance as a
// double.
void CCourse::SerializeBase(platform::Archive& ar, uint16_t fileVersion) {
  if (ar.IsStoring()) {
    CourseCleanName(m_strName);
    ar << m_strName << m_dDistance;
    m_startTime.Serialize(ar);
    return;
  }
  ar >> m_strName;
  CourseCleanName(m_strName);
  // Runs after the cleaning, so a "?" behind leading blanks is caught too: " ?A" becomes "?A" and
  // then "X?A".
  if (!m_strName.empty() && m_strName[0] == '?') m_strName.insert(0, "X");
  double distance = 0.0;
  // Older records hold a 4-byte float. Its bits are read as an integer and reinterpreted, not
  // converted; taking 8 bytes here would swallow the beginning of the start time.
  if (fileVersion < kVersionDoubleDistance) {
    uint32_t bits = 0;
    ar >> bits;
    distance = static_cast<double>(std::bit_cast<float>(bits));
  } else {
    ar >> distance;
  }
  // A distance that is no number or infinite is damage, not a race length.
  if (!std::isfinite(distance)) {
    throw platform::ArchiveError(platform::ArchiveError::Code::BadValue,
                                 "damaged race record: distance is not a finite number");
  }
  // Set only after the check, so a damaged record leaves the old distance in place; the name has
  // already been replaced by then.
  m_dDistance = distance;
  m_startTime.Serialize(ar);
  // A negative start time does not stop the reading: the user is warned and the race counts as not
  // started.
  if (m_startTime.IsNegative()) {
    ui::MessageBox("Invalid race start time detected (negative)...", "",
                   ui::MB_OK | ui::MB_ICONWARNING);
    m_startTime.Clear();
  }
}

bool CCourse::GetCellText(int32_t column, std::string& text) const {
  char buffer[64];
  switch (column) {
    case 0:
      text = " " + m_strName;
      return true;
    case 1:
      std::snprintf(buffer, sizeof buffer, " %.3f km", m_dDistance);
      text = buffer;
      return true;
    case 7:
      text = m_strPlannedDeparture;
      return true;
    case 8: {
      text.clear();
      if (HasDetectors()) text += "[" + LoadResString(33294, "Gestion Electronique") + "]  ";
      if (m_pCategories) text += "[" + LoadResString(32325, "Catégories spécifiques") + "]  ";
      if (HasStartTime()) {
        const std::string format = LoadResString(32977, "Démarrée à %s");
        const std::string start = m_startTime.FormatClockTimeFraction();
        // The time is put in by hand instead of using the resource text as a printf format, so
        // other percent signs in a translation do no harm. Without "%s" the text is shown as it
        // is, with no time.
        const size_t at = format.find("%s");
        text +=
            at == std::string::npos ? format : format.substr(0, at) + start + format.substr(at + 2);
      } else {
        text += LoadResString(32978, "Pas encore partie");
      }
      return true;
    }
    case 9:
      text = GetDetectorNamesText();
      return true;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6: {
      // Counted from the document's whole runner list each time.
      int32_t counts[5] = {};
      // Without an open competition the counts stay zero. They overlap on purpose of the columns:
      // a runner who started and then stopped is in counts 0, 2 and 3.
      if (const ICompetitionOptions* competition = GetCompetitionOptions()) {
        for (const auto& runner : competition->GetRunnerList()) {
          if (runner->m_pCourse != this) continue;
          ++counts[0];
          if (runner->IsClassified()) ++counts[1];
          if (runner->m_bStarted != 0) ++counts[2];
          if (runner->m_bStopped != 0) ++counts[3];
          if (runner->m_bDisqualified != 0) ++counts[4];
        }
      }
      // Columns 2 to 6 map to counts 0 to 4: all runners, classified, started, stopped,
      // disqualified. Adding a column in between means moving both the case labels and this
      // offset.
      std::snprintf(buffer, sizeof buffer, " %d", counts[column - 2]);
      text = buffer;
      return true;
    }
    default:
      text.clear();
      return false;
  }
}

// Zero means no image, and a race without detectors never has one. In column 0 the flag that
// ignores all detections hides the refusal-time image, as only one fits.
int32_t CCourse::GetCellBitmapId(int32_t column) const {
  if (!HasDetectors()) return 0;
  switch (column) {
    case 0:
      if (m_bIgnoreAllDetections) return 309;
      return m_strRefusalTime.empty() ? 0 : 337;
    case 2:
      return m_bForbidRunnerCreation ? 309 : 0;
    case 9: {
      for (int i = 0; i < GetDetectorCount(); ++i)
        if (m_detectors[static_cast<size_t>(i)].IsArrival()) return 0;
      int32_t index = -1, passings = 1;
      std::string id;
      CChrono time;
      // Reached only when no detector is an arrival. A lap detector can still end the race, so the
      // image appears only when that is missing too.
      return FindLapDetector(index, id, passings, time) ? 0 : 291;
    }
    default:
      return 0;
  }
}

bool CCourse::GetCellImage(int32_t column, const MaskedBitmap*& image, platform::Size& size) const {
  const int32_t bitmap = GetCellBitmapId(column);
  image = bitmap > 0 ? GetListImage(bitmap) : nullptr;
  size = image != nullptr ? image->GetSize() : platform::Size{16, 16};
  // The result depends on the column alone: these three keep room for an image, 16 by 16 when
  // there is none, so their texts stay aligned from row to row.
  return column == 0 || column == 2 || column == 9;
}

int32_t CCourse::Compare(const CAppListItemData& other, int32_t column, bool ascending) const {
  const auto* race = dynamic_cast<const CCourse*>(&other);
  if (race == nullptr) return 0;
  int32_t result = 0;
  const auto byName = [&] {
    const int c = m_strName.compare(race->m_strName);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  };
  if (column == 0) {
    result = byName();
  } else if (column == 1) {
    // The sign is taken from the double. Casting the difference to an integer would make 10.5 km
    // and 10.2 km equal.
    result = CourseSign(m_dDistance - race->m_dDistance);
  } else if (column >= 2 && column <= 6) {
    const int32_t mine = CellNumber(*this, column), theirs = CellNumber(*race, column);
    // Equal counts fall back to the name, which gives a steady order. The descending sort turns
    // this second key round as well.
    result = mine != theirs ? (mine < theirs ? -1 : 1) : byName();
  } else {
    std::string mine, theirs;
    static_cast<void>(GetCellText(column, mine));
    static_cast<void>(race->GetCellText(column, theirs));
    result = CompareNoCaseNoAccent(mine, theirs);
  }
  return ascending ? result : -result;
}

bool CCourse::GetCellColors(int32_t row, int32_t /*column*/, bool selected, uint32_t& textColor,
                            uint32_t& backColor) const {
  if (selected) {
    textColor = 0xFFFFFF;
    backColor = 0x000000;
  } else {
    textColor = 0x000000;
    backColor = g_clrListBackground;
    // Odd rows are 10 lower in each channel: 0xF0F0F0 becomes 0xE6E6E6.
    if (row % 2 == 1) backColor = DarkenColor(backColor, 10);
  }
  return true;
}

// The detector table has kMaxDetectors slots whatever the count, so the test is against the count:
// a slot beyond it may exist but is not in use. Callers must expect null.
const CDozDetector* CCourse::GetDetectorInUse(int32_t index) const {
  if (index < 0 || index >= GetDetectorCount()) return nullptr;
  return &m_detectors[static_cast<size_t>(index)];
}

bool CCourse::IsClassicDetectorRace() const {
  return m_wDetectorCount == 1 && m_detectors[0].m_strId == g_strClassicDetector;
}

bool CCourse::IsSingleClassicArrival() const {
  return IsClassicDetectorRace() && m_detectors[0].m_wRole == CDozDetector::kRoleArrival;
}

const CCategoryTable& CCourse::GetCategories(const CCategoryTable& defaultTable) const {
  return m_pCategories ? *m_pCategories : defaultTable;
}

// The section starts at the race start either by the index -1 or by naming a detector with the
// start role. An index outside the detectors in use gives false.
bool CCourse::IsFromStart() const {
  if (m_timedSection.m_nFromDetector == -1) return true;
  const CDozDetector* detector = GetDetectorInUse(m_timedSection.m_nFromDetector);
  return detector && detector->IsStart();
}

bool CCourse::IsToArrival() const {
  if (m_timedSection.m_nToDetector == -1) return true;
  const CDozDetector* detector = GetDetectorInUse(m_timedSection.m_nToDetector);
  return detector && detector->IsArrival();
}

int32_t CCourse::GetDetectorIndex(std::string_view id) const {
  for (int32_t i = 0; i < GetDetectorCount(); ++i)
    if (m_detectors[static_cast<size_t>(i)].m_strId == id) return i;
  return -1;
}

const CDozDetector* CCourse::FindDetector(std::string_view id) const {
  // An unknown id gives the index -1, which GetDetectorInUse turns into null, so no test is needed
  // in between.
  return GetDetectorInUse(GetDetectorIndex(id));
}

namespace {

// The first detector that passes the test wins, in table order. When none does, all three outputs
// are reset, so a caller may reuse its variables without reading an earlier result.
const CDozDetector* FindByRole(const CCourse& race, bool (CDozDetector::*test)() const,
                               int32_t& index, std::string& id, CChrono& time) {
  for (int32_t i = 0; i < race.GetDetectorCount(); ++i) {
    const CDozDetector& detector = race.GetDetector(i);
    if ((detector.*test)()) {
      index = i;
      id = detector.m_strId;
      time = detector.m_referenceTime;
      return &detector;
    }
  }
  index = -1;
  id.clear();
  time.Clear();
  return nullptr;
}

}  // namespace

const CDozDetector* CCourse::FindStartDetector(int32_t& index, std::string& id,
                                               CChrono& time) const {
  return FindByRole(*this, &CDozDetector::IsStart, index, id, time);
}

const CDozDetector* CCourse::FindArrivalDetector(int32_t& index, std::string& id,
                                                 CChrono& time) const {
  return FindByRole(*this, &CDozDetector::IsArrival, index, id, time);
}

const CDozDetector* CCourse::FindLapDetector(int32_t& index, std::string& id, int32_t& passings,
                                             CChrono& time) const {
  const CDozDetector* detector = FindByRole(*this, &CDozDetector::IsLapDetector, index, id, time);
  // One passing is the answer without a lap detector, so the caller always gets a defined number.
  passings = detector ? detector->m_nMaxPassings : 1;
  return detector;
}

// Applies only to races that have a lap detector and no arrival, where the finish is a matter of
// time and not of place. The result is digits in hours, minutes and seconds: "60000" is 6 h 00 min
// 00 s. An empty text goes with false.
bool CCourse::GuessDurationFromName(std::string& duration) const {
  duration.clear();
  if (!HasDetectors()) return false;
  CChrono time;
  std::string id;
  int32_t index = -1, passings = 1;
  if (FindArrivalDetector(index, id, time)) return false;
  if (!FindLapDetector(index, id, passings, time)) return false;
  const auto has = [this](const char* a, const char* b) {
    return m_strName.find(a) != std::string::npos || m_strName.find(b) != std::string::npos;
  };
  if (has("6h", "6H"))
    duration = "60000";
  else if (has("12h", "12H"))
    duration = "120000";
  else if (has("24h", "24H"))
    duration = "240000";
  return !duration.empty();
}

// Upper and lower case count as the same here. The first split with the label wins, and the
// section is left untouched when there is none.
bool CCourse::FindSplitDefinition(std::string_view label, CIntermDesc& section) const {
  for (const CTriClassement& split : m_splits) {
    if (EqualsNoCase(split.m_strLabel, label)) {
      section = split.m_section;
      return true;
    }
  }
  return false;
}

// Reads single bibs and ranges in one pass: "12,20-15;7" gives 12 to 12, 15 to 20 and 7 to 7, the
// ends being put in order. Characters that are neither digits nor separators are skipped, so "1 2"
// reads as 12. An empty text gives the single range 0 to 0, which excludes nobody because
// IsBibAllowed lets bib 0 through.
bool ParseExcludedBibText(std::string_view text, std::vector<std::pair<int32_t, int32_t>>& ranges) {
  std::vector<std::pair<int32_t, int32_t>> parsed;
  // Kept in 64 bits, since ten times the highest capped value plus a digit must fit before the cap
  // is applied again.
  int64_t number = 0;
  int32_t first = 0;
  bool inRange = false;
  const auto closeRange = [&]() -> bool {
    // A list longer than the table is refused like any malformed list.
    if (parsed.size() >= CCourse::kMaxExcludedRanges) return false;
    const int32_t last = static_cast<int32_t>(number);
    const int32_t from = inRange ? first : last;
    parsed.emplace_back(std::min(from, last), std::max(from, last));
    number = 0;
    inRange = false;
    return true;
  };
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      // A bib never runs to ten digits: stop growing rather than overflow.
      number = std::min<int64_t>(number * 10 + (c - '0'), std::numeric_limits<int32_t>::max());
    } else if (c == '-') {
      // A second dash before a separator makes the list malformed, as in "1-2-3".
      if (inRange) return false;
      first = static_cast<int32_t>(number);
      number = 0;
      inRange = true;
    } else if (c == ',' || c == ';' || c == '/') {
      if (!closeRange()) return false;
    }
  }
  // The last entry has no separator behind it and is closed here; the table limit applies to it
  // too.
  if (!closeRange()) return false;
  // Handed over only on success, so a refused text leaves the caller's ranges as they were.
  ranges = std::move(parsed);
  return true;
}

bool CCourse::ParseExcludedBibs() {
  std::vector<std::pair<int32_t, int32_t>> ranges;
  if (!ParseExcludedBibText(m_strExcludedBibs, ranges)) {
    ShowMalformedExcludedBibs();
    return false;
  }
  // A malformed text returns earlier, after the message, and the ranges of the last good text stay
  // in force.
  m_excludedRanges = std::move(ranges);
  return true;
}

bool CCourse::IsBibAllowed(int32_t bib) const {
  // Bib 0 is never excluded, even by a range such as 0 to 50.
  if (m_excludedRanges.empty() || bib == 0) return true;
  for (const auto& [first, last] : m_excludedRanges)
    if (first <= bib && bib <= last) return false;
  return true;
}

int32_t CCourse::GetRelayTeamBib(int32_t memberBib) const {
  if (m_nRaceType != kRelay) return 0;
  return ComputeRelayTeamBib(memberBib, m_nRelayNumbering);
}

// The distance for the "from" end of a section. The index -1 finds no detector and gives 0, the
// race start, whereas GetToSideDistance reads the same -1 as the finish.
double CCourse::GetPassDistance(int32_t index, int32_t pass) const {
  const CDozDetector* detector = GetDetectorInUse(index);
  if (detector == nullptr || detector->IsStart()) return 0.0;
  return detector->IsIntermediate() ? detector->GetPassageDistance(pass) : m_dDistance;
}

double CCourse::GetToSideDistance(int32_t index, int32_t pass) const {
  if (index == -1) return m_dDistance;
  const CDozDetector* detector = GetDetectorInUse(index);
  if (detector == nullptr || detector->IsStart()) return 0.0;
  return detector->IsIntermediate() ? detector->GetPassageDistance(pass) : m_dDistance;
}

double CCourse::GetDistanceBetween(int32_t fromDetector, int32_t fromPass, int32_t toDetector,
                                   int32_t toPass) const {
  // In a 10 km race with an intermediate detector at 4 km, from that detector to -1 is 10 - 4 = 6
  // km, and from -1 to it is 4 - 0 = 4 km. Ends given in reverse order make the result negative.
  return GetToSideDistance(toDetector, toPass) - GetPassDistance(fromDetector, fromPass);
}

double CCourse::GetSplitDistance(const CIntermDesc& section) const {
  return GetDistanceBetween(section.m_nFromDetector, section.m_nFromPass, section.m_nToDetector,
                            section.m_nToPass);
}

// Works like GetDistanceBetween on the timed section, but asks any detector that is neither start
// nor arrival for its passage distance, whereas the other gives the full race for one that is not
// intermediate. An end that names no detector in use counts as 0.
double CCourse::GetTimedDistance() const {
  double to = m_dDistance;
  if (!IsToArrival()) {
    const CDozDetector* detector = GetDetectorInUse(m_timedSection.m_nToDetector);
    to = detector ? detector->GetPassageDistance(m_timedSection.m_nToPass) : 0.0;
  }
  double from = 0.0;
  if (!IsFromStart()) {
    const CDozDetector* detector = GetDetectorInUse(m_timedSection.m_nFromDetector);
    from = detector ? detector->GetPassageDistance(m_timedSection.m_nFromPass) : 0.0;
  }
  return to - from;
}

double CCourse::GetDetectorDistance(std::string_view id, int32_t pass) const {
  const CDozDetector* detector = FindDetector(id);
  if (detector == nullptr) return 0.0;
  return detector->IsIntermediate() ? detector->GetPassageDistance(pass) : m_dDistance;
}

double CCourse::GetSplitExpressionDistance(std::string_view expression) const {
  if (expression.empty()) return 0.0;
  std::vector<std::string> terms;
  ParseSplitExpression(expression, terms);
  double distance = 0.0;
  for (const std::string& term : terms) {
    // The first character of a term is its sign and the rest is the label, so a term must not be
    // empty. The label has to match exactly, case included.
    const std::string_view name = std::string_view(term).substr(1);
    for (const CTriClassement& split : m_splits) {
      std::string label = split.m_strLabel;
      TrimBlanks(label);
      if (label != name) continue;
      const double d = GetSplitDistance(split.m_section);
      // Terms "+A" and "-B" of 5 and 2 km add up to 3 km. A term that matches no split adds
      // nothing.
      distance += term[0] == '-' ? -d : d;
      break;
    }
  }
  return distance;
}

RaceStatistics CCourse::ComputeStatistics(const CRunnerList& runners,
                                          std::string_view markerFilter) const {
  RaceStatistics stats;
  for (const auto& runner : runners) {
    if (runner->m_pCourse != this) continue;
    if (!markerFilter.empty() && !MatchWildcard(markerFilter, runner->GetMarkerName())) continue;
    ++stats.m_nRegistered;
    if (runner->IsClassified()) ++stats.m_nArrived;
    if (runner->m_bDisqualified != 0) ++stats.m_nDisqualified;
    if (runner->m_bStopped != 0) ++stats.m_nAbandoned;
    // With detectors, a detection at the start is enough even if the started flag was never set;
    // without them the flag alone decides.
    const bool started = HasDetectors() ? runner->HasStartDetection() || runner->m_bStarted != 0
                                        : runner->m_bStarted != 0;
    if (started) ++stats.m_nStarted;
  }
  return stats;
}

std::string CCourse::GetStatisticsText(const CRunnerList& runners,
                                       std::string_view markerFilter) const {
  const RaceStatistics s = ComputeStatistics(runners, markerFilter);
  char buffer[128];
  std::snprintf(buffer, sizeof buffer,
                g_bLangFR ? "I:%d D:%d A:%d DSQ:%d DNF:%d" : "R:%d S:%d A:%d DSQ:%d DNF:%d",
                s.m_nRegistered, s.m_nStarted, s.m_nArrived, s.m_nDisqualified, s.m_nAbandoned);
  return buffer;
}

const CRunner* CCourse::FindFirstAtDetector(const CRunnerList& runners, std::string_view id,
                                            int32_t pass, int32_t& number) const {
  const CRunner* candidate = nullptr;
  CChrono best;
  for (const auto& runner : runners) {
    if (runner->m_pCourse != this) continue;
    // A fresh copy for each runner, so that the pass asked for stays the same throughout the loop.
    int32_t ownPass = pass;
    int32_t ownNumber = 0;
    CChrono time;
    static_cast<void>(runner->GetDetectorPassTime(id, ownPass, time, ownNumber, true));
    // An unset time sorts after every set one, so it cannot displace a runner with a time. If
    // nobody has one, the race's first runner in the list is returned. Equal times keep the
    // earlier runner, and without any runner the number stays untouched.
    if (candidate == nullptr || time < best) {
      candidate = runner.get();
      best = time;
      number = ownNumber;
    }
  }
  return candidate;
}

int32_t CCourse::GetMaxPassingsAtDetector(const CRunnerList& runners, std::string_view id) const {
  int32_t most = 0;
  for (const auto& runner : runners) {
    if (runner->m_pCourse == this) most = std::max(most, runner->CountPassingsAtDetector(id));
  }
  return most;
}

bool CCourse::HasPassings(const CRunnerList& runners, std::string_view id) const {
  for (const auto& runner : runners) {
    if (runner->m_pCourse != this || runner->m_passings.empty()) continue;
    // An empty id asks for a passing at any detector, and the first runner with one settles it.
    if (id.empty()) return true;
    for (const auto& passing : runner->m_passings)
      if (passing->m_strDetector == id) return true;
  }
  return false;
}

void CCourse::RecomputeRunnerResults(const CRunnerList& runners) const {
  for (const auto& runner : runners) {
    if (runner->m_pCourse != this) continue;
    // The results are recomputed before the record flag is updated, so the flag is judged on the
    // new ones. The method is const for the race, yet it changes the runners.
    runner->RecomputeResults();
    static_cast<void>(runner->UpdatePersonalRecordFlag());
  }
}

std::string CCourse::GetDistanceText() const {
  int64_t km = static_cast<int64_t>(m_dDistance);
  // Adding 0.5 rounds to the nearest metre: 42.1956 km gives 195.6 + 0.5, cut to 196. The
  // three-digit padding in the text keeps 5.04 km from reading as 5,40.
  int64_t metres = static_cast<int64_t>((m_dDistance - static_cast<double>(km)) * 1000.0 + 0.5);
  // 9.9996 km is 10 km, not "9,1000 km".
  if (metres >= 1000) {
    ++km;
    metres -= 1000;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%lld%s%03lld km", static_cast<long long>(km),
                DecimalSeparator().c_str(), static_cast<long long>(metres));
  return buffer;
}

std::string CCourse::GetTimedSectionLabel() const {
  for (const CTriClassement& split : m_splits) {
    if (split.m_section != m_timedSection) continue;
    std::string label = split.m_strLabel;
    TrimBlanks(label);
    // A split that covers the section but has no real name does not end the search; a later one
    // may have a name.
    if (!label.empty() && label != "-") return label;
  }
  const auto point = [this](int32_t index, int32_t pass, const char* edge) -> std::string {
    if (index == -1) return edge;
    // Tested against the whole table and not the count in use, so a section can still show the id
    // kept in an unused slot. Outside the table it shows "?". Without a split name, -1 to -1 reads
    // "Dep-Arr", and detector K5 on pass 2 to the finish reads "K5:2-Arr".
    const CDozDetector* detector =
        index >= 0 && index < kMaxDetectors ? &m_detectors[static_cast<size_t>(index)] : nullptr;
    return (detector ? detector->m_strId : std::string("?")) + ":" + std::to_string(pass);
  };
  return point(m_timedSection.m_nFromDetector, m_timedSection.m_nFromPass, "Dep") + "-" +
         point(m_timedSection.m_nToDetector, m_timedSection.m_nToPass, "Arr");
}

std::string CCourse::GetDetectorNamesText() const {
  std::string text;
  for (int i = 0; i < GetDetectorCount(); ++i) {
    if (i > 0) text += '\\';
    text += m_detectors[static_cast<size_t>(i)].m_strId;
  }
  return text;
}

std::string CCourse::GetDetectorTimesText() const {
  std::string text;
  for (int i = 0; i < GetDetectorCount(); ++i) {
    if (i > 0) text += " \\ ";
    // The times are the detectors' reference times, in table order, written as plain times.
    const CDozDetector& detector = m_detectors[static_cast<size_t>(i)];
    text += detector.m_strId + ": " + detector.m_referenceTime.Format();
  }
  return text;
}

platform::Archive& operator>>(platform::Archive& ar, std::unique_ptr<CCourse>& course) {
  std::unique_ptr<CItem> item;
  ar >> item;
  // Ownership stays with the item until the class is known, so an object of another class is freed
  // when the exception leaves. A null reference is no error: it gives a null race.
  auto* record = dynamic_cast<CCourse*>(item.get());
  if (item && record == nullptr) {
    throw platform::ArchiveError(platform::ArchiveError::Code::BadClass, "object is not a race");
  }
  static_cast<void>(item.release());
  course.reset(record);
  return ar;
}

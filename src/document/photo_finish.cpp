#include "document/photo_finish.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "document/doc_format.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "document/zel_file.h"
#include "model/course.h"
#include "model/passings_aside.h"
#include "model/runner.h"
#include "model/runner_bib_index.h"
#include "model/start_reference.h"
#include "model/team.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "services/doc_locker.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/text_encoding.h"
#include "services/text_utils.h"
#include "services/window_helpers.h"

namespace {

bool PhotoFinishIsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view PhotoFinishTrimmed(std::string_view text) {
  while (!text.empty() && PhotoFinishIsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && PhotoFinishIsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// "ss" or "ss.fff" (any number of decimals, "." or ","): whole seconds and milliseconds.
bool PhotoFinishParseSeconds(std::string_view text, int64_t& seconds, int32_t& ms) {
  const size_t dot = text.find_first_of(".,");
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  if (!AllDigits(whole) || (dot != std::string_view::npos && !AllDigits(fraction))) return false;
  if (whole.size() > 9) return false;
  seconds = std::strtoll(std::string(whole).c_str(), nullptr, 10);
  // A fraction is a fraction: ".1234" is 123.4 ms, never 1234 ms carried into the seconds.
  double part = 0;
  double scale = 0.1;
  for (const char c : fraction.substr(0, 9)) {
    part += (c - '0') * scale;
    scale /= 10;
  }
  ms = static_cast<int32_t>(std::lround(part * 1000));
  if (ms == 1000) {
    ++seconds;
    ms = 0;
  }
  return true;
}

// Cuts "a:b:c" into its parts; false for more than three.
bool SplitColons(std::string_view text, std::vector<std::string_view>& parts) {
  parts.clear();
  size_t from = 0;
  while (true) {
    const size_t colon = text.find(':', from);
    parts.push_back(text.substr(from, colon - from));
    if (colon == std::string_view::npos) break;
    from = colon + 1;
  }
  return parts.size() <= 3;
}

bool ParseClock(std::vector<std::string_view>& parts, CChrono& time) {
  int64_t seconds = 0;
  int32_t ms = 0;
  if (!PhotoFinishParseSeconds(parts.back(), seconds, ms)) return false;
  int64_t minutes = 0;
  int64_t hours = 0;
  if (parts.size() >= 2) {
    if (!AllDigits(parts[parts.size() - 2]) || seconds >= 60) return false;
    minutes = std::strtoll(std::string(parts[parts.size() - 2]).c_str(), nullptr, 10);
  }
  if (parts.size() == 3) {
    if (!AllDigits(parts[0]) || minutes >= 60 || parts[0].size() > 6) return false;
    hours = std::strtoll(std::string(parts[0]).c_str(), nullptr, 10);
  }
  if (parts.size() == 2 && parts[0].size() > 6) return false;
  time.SetTime(static_cast<int32_t>(hours), static_cast<int32_t>(minutes),
               static_cast<int32_t>(seconds), ms);
  return true;
}

struct LynxLine {
  int32_t number = 0;
  std::vector<std::string> fields;
};

// Reads the lines that give fields: comments left out, overlong lines reported.
bool ReadLynxFile(const std::string& path, std::vector<LynxLine>& lines, LynxImportReport& report,
                  int64_t* modified = nullptr) {
  const std::optional<platform::DirEntry> status = platform::GetFileStatus(path);
  const std::optional<std::string> bytes = platform::ReadWholeFile(path);
  if (!bytes || platform::IsFolder(path)) return false;
  if (modified != nullptr && status) *modified = status->writeTime;
  // A file saved as UTF-8 with its byte-order mark: the mark is no part of the first field,
  // and the names are read in the program's code page.
  const bool utf8 = bytes->starts_with("\xEF\xBB\xBF");
  size_t pos = utf8 ? 3 : 0;
  int32_t number = 0;
  std::string_view line;
  std::string converted;
  while (NextTextLine(*bytes, pos, line)) {
    ++number;
    if (utf8 && line.size() <= kLynxMaxLine) {
      converted = platform::Utf8ToCp1252(line);
      line = converted;
    }
    if (line.size() > kLynxMaxLine) {
      report.problems.push_back(FormatString(
          LangText("Line %d is longer than %d characters: not read",
                   "Ligne %d plus longue que %d caractères : non lue"),
          number, static_cast<int>(kLynxMaxLine)));
      ++report.refused;
      continue;
    }
    if (!line.empty() && line[0] == ';') continue;
    while (!line.empty() && PhotoFinishIsBlank(line.back())) line.remove_suffix(1);
    if (line.empty()) continue;
    lines.push_back(LynxLine{number, SplitLynxLine(line)});
  }
  return true;
}

void PhotoFinishRefuse(LynxImportReport& report, int32_t line, const char* en, const char* fr) {
  report.problems.push_back(FormatString(LangText("Line %d: %s", "Ligne %d : %s"), line,
                                         LangText(en, fr)));
  ++report.refused;
}

// Applies a status word; true when the word was one.
bool ApplyStatus(CRunner& runner, std::string_view word) {
  switch (ParseLynxStatus(word)) {
    case LynxStatus::Disqualified:
      runner.m_bDisqualified = 1;
      return true;
    case LynxStatus::DidNotFinish:
      runner.m_bStopped = 1;
      return true;
    case LynxStatus::DidNotStart:
      runner.m_bStarted = 0;
      return true;
    case LynxStatus::NotPlaced:
      return true;
    case LynxStatus::None:
      break;
  }
  return false;
}

// The bibs worn in the competition and a runner wearing each, kept up to date by the import.
class WornBibs {
 public:
  explicit WornBibs(const CRunnerList& runners) {
    for (const auto& runner : runners)
      if (runner->m_nBib > 0) m_wearers.try_emplace(runner->m_nBib, runner.get());
  }
  /// The runner wearing `bib`; null for a bib nobody wears and for no bib.
  const CRunner* Wearer(int32_t bib) const {
    const auto found = m_wearers.find(bib);
    return found != m_wearers.end() ? found->second : nullptr;
  }
  void Add(const CRunner& runner) {
    if (runner.m_nBib > 0) m_wearers.try_emplace(runner.m_nBib, &runner);
  }

 private:
  std::unordered_map<int32_t, const CRunner*> m_wearers;
};

// Whether a runner made from a line would go without the line's bib: no positive number, or
// one a runner of the competition wears already.
bool BibNotGiven(const WornBibs& worn, int32_t bib) {
  return bib < 0 || worn.Wearer(bib) != nullptr;
}

// The photo-finish numbers its entrants by itself (often from 1 in every event file): a new
// runner takes the line's bib only when nobody wears it, else none, and the line is reported.
// Two runners with one bib would share each detection and each result of that bib.
int32_t BibForNewRunner(const WornBibs& worn, int32_t bib, int32_t line, const std::string& last,
                        const std::string& first, LynxImportReport& report) {
  if (bib < 0) {
    report.problems.push_back(FormatString(
        LangText("Line %d: bib %d is no bib: runner %s %s created without a bib",
                 "Ligne %d : %d n'est pas un dossard : coureur %s %s créé sans dossard"),
        line, bib, last.c_str(), first.c_str()));
    return 0;
  }
  const CRunner* wearer = worn.Wearer(bib);
  if (wearer == nullptr) return bib;
  report.problems.push_back(FormatString(
      LangText("Line %d: bib %d is worn by %s of race %s: runner %s %s created without a bib",
               "Ligne %d : le dossard %d est porté par %s de la course %s : coureur %s %s créé "
               "sans dossard"),
      line, bib, std::string(PhotoFinishTrimmed(wearer->GetFullName(false))).c_str(),
      wearer->m_pCourse != nullptr ? wearer->m_pCourse->m_strName.c_str() : "", last.c_str(),
      first.c_str()));
  return 0;
}

CRunner* AddLynxRunner(CRunnerList& runners, WornBibs& worn, const std::string& last,
                       const std::string& first, int32_t bib, int32_t line,
                       const std::string& licence, LynxImportReport& report) {
  const int32_t given = BibForNewRunner(worn, bib, line, last, first, report);
  runners.push_back(std::make_unique<CRunner>());
  CRunner* runner = runners.back().get();
  runner->m_strLastName = last;
  runner->m_strFirstName = first;
  SetRunnerBib(*runner, given);
  runner->SetDetail(&CRunnerDetails::m_strLicense, licence);
  worn.Add(*runner);
  ++report.created;
  return runner;
}

// Whether a quote that closes the quoted text opened just before `from` follows; a doubled
// quote inside stands for one and closes nothing.
bool ClosingQuoteFollows(std::string_view line, size_t from) {
  for (size_t i = from; i < line.size(); ++i) {
    if (line[i] != '"') continue;
    if (i + 1 < line.size() && line[i + 1] == '"') {
      ++i;
      continue;
    }
    return true;
  }
  return false;
}

// A time given by the file ends a "did not start" mark, as it ends the other statuses. The
// passings the ended mark kept aside count again now, not at the runner's next detection: the
// counts kept of the race's passings see them come back. The file's time stays the runner's.
void SetLynxTime(CRunner& runner, const CChrono& time) {
  runner.m_bStarted = 1;
  runner.m_bStopped = 0;
  runner.m_bDisqualified = 0;
  static_cast<void>(ReconsiderPassingsAside(runner));
  runner.SetOfficialTime(time);
}

}  // namespace

std::vector<std::string> SplitLynxLine(std::string_view line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      // A quote that no later quote closes is a character of the field: taking it as an
      // opening would swallow the rest of the line into this field.
      if (ClosingQuoteFollows(line, i + 1))
        quoted = true;
      else
        field += c;
    } else if (c == ',') {
      fields.push_back(std::move(field));
      field.clear();
    } else {
      field += c;
    }
  }
  if (!field.empty()) fields.push_back(std::move(field));
  return fields;
}

int32_t GetFieldInt(const std::vector<std::string>& fields, size_t index, int32_t fallback) {
  if (index >= fields.size()) return fallback;
  int value = 0;
  return std::sscanf(fields[index].c_str(), "%d", &value) == 1 ? value : fallback;
}

double GetFieldDouble(const std::vector<std::string>& fields, size_t index, double fallback) {
  if (index >= fields.size()) return fallback;
  const std::string_view text = PhotoFinishTrimmed(fields[index]);
  if (text.empty()) return fallback;
  const char first = text[0];
  const bool number = (first >= '0' && first <= '9') ||
                      ((first == '-' || first == '+' || first == '.' || first == ',') &&
                       text.size() > 1 && std::isdigit(static_cast<unsigned char>(text[1])));
  return number ? ParseDecimal(text) : fallback;
}

void GetFieldText(std::string& text, const std::vector<std::string>& fields, size_t index,
                  std::string_view fallback) {
  text = index < fields.size() ? std::string(PhotoFinishTrimmed(fields[index]))
                               : std::string(fallback);
}

bool ParseLynxResultTime(std::string_view text, CChrono& time) {
  time.Clear();
  text = PhotoFinishTrimmed(text);
  std::vector<std::string_view> parts;
  if (text.empty() || !SplitColons(text, parts)) return false;
  // Two parts are minutes and seconds: a photo-finish time is a race time.
  return ParseClock(parts, time) || (time.Clear(), false);
}

bool ParseLynxTimeOfDay(std::string_view text, CChrono& time) {
  time.Clear();
  text = PhotoFinishTrimmed(text);
  std::vector<std::string_view> parts;
  if (text.empty() || !SplitColons(text, parts) || parts.size() < 2) return false;
  if (parts.size() == 2) {
    // "hh:mm": the hours and minutes of the day.
    if (!AllDigits(parts[0]) || !AllDigits(parts[1]) || parts[0].size() > 2 ||
        parts[1].size() > 2)
      return false;
    const int32_t h = std::atoi(std::string(parts[0]).c_str());
    const int32_t m = std::atoi(std::string(parts[1]).c_str());
    if (h > 23 || m > 59) return false;
    time.SetTime(h, m, 0, 0);
    return true;
  }
  if (!ParseClock(parts, time) || time.GetSeconds() >= 24 * 3600) {
    time.Clear();
    return false;
  }
  return true;
}

LynxStatus ParseLynxStatus(std::string_view word) {
  std::string key(PhotoFinishTrimmed(word));
  MakeUpperAnsi(key);
  if (key == "DQ") return LynxStatus::Disqualified;
  if (key == "DNS") return LynxStatus::DidNotStart;
  if (key == "DNF" || key == "AB") return LynxStatus::DidNotFinish;
  if (key == "NP") return LynxStatus::NotPlaced;
  return LynxStatus::None;
}

CCourse* CRimboDoc::FindOrAddLynxRace(const std::string& name, double distance,
                                      const CChrono* start, LynxImportReport& report) {
  for (const auto& race : m_courses)
    if (race->m_strName == name) return race.get();
  auto race = std::make_unique<CCourse>();
  race->m_strName = name;
  race->m_dDistance = distance;
  if (start != nullptr) race->m_startTime = *start;
  CCourse* added = race.get();
  m_courses.push_back(std::move(race));
  ++report.racesCreated;
  if (m_pWindows) m_pWindows->AddRaceToSelector(RaceSelectorItem{name, added});
  return added;
}

CTeam* CRimboDoc::FindOrAddLynxClub(const std::string& name, int32_t line,
                                     LynxImportReport& report) {
  const std::string stored = StoredClubName(name);
  for (const auto& club : m_teams)
    if (club->m_strName == stored) return club.get();
  auto club = std::make_unique<CTeam>();
  club->m_strName = stored;
  std::string error;
  CTeam* added = AddClub(club, m_teams, error);
  if (added == nullptr) {
    report.problems.push_back(FormatString(
        LangText("Line %d: %s: runner without a club", "Ligne %d : %s : coureur sans club"), line,
        error.c_str()));
    return nullptr;
  }
  ++report.clubsCreated;
  return added;
}

bool CRimboDoc::ImportLynxEventFile(const std::string& path, LynxImportReport& report) {
  std::vector<LynxLine> lines;
  if (!ReadLynxFile(path, lines, report)) return false;
  CDocLocker lock("ImportLynxEventFile");
  // The entrants found are updated in place, the others added: a change of many runners.
  NoteManyRunnersChanged();
  CCourse* race = nullptr;
  std::unordered_set<const CRunner*> taken;
  WornBibs worn(m_runners);
  for (const LynxLine& line : lines) {
    const std::vector<std::string>& f = line.fields;
    std::string name;
    GetFieldText(name, f, 3);
    if (name.empty()) {
      PhotoFinishRefuse(report, line.number, "no name, not read", "sans nom, non lue");
      continue;
    }
    if (GetFieldInt(f, 0, -1) != -1) {
      race = FindOrAddLynxRace(name, GetFieldDouble(f, 9, 0), nullptr, report);
      continue;
    }
    if (race == nullptr) {
      PhotoFinishRefuse(report, line.number, "entrant before any event, not read",
             "concurrent avant toute épreuve, non lu");
      continue;
    }
    std::string first, licence, club, time;
    GetFieldText(first, f, 4);
    GetFieldText(club, f, 5);
    GetFieldText(time, f, 6);
    GetFieldText(licence, f, 7);
    const int32_t bib = GetFieldInt(f, 1, 0);
    // Every entrant line is a runner of its own: the teams of one school in a relay share the
    // bib 0 and the name. An event file read again finds the runners it created before this
    // reading: same race, bib, names and team code (the affiliation); a runner created without
    // the line's bib, which another runner wears, is found under no bib.
    const std::string clubKey = StoredClubName(club);
    const auto entrant = [&](int32_t wanted) -> CRunner* {
      for (const auto& r : m_runners) {
        if (r->m_pCourse == race && r->m_nBib == wanted && r->m_strLastName == name &&
            r->m_strFirstName == first &&
            (r->m_pTeam != nullptr ? r->m_pTeam->m_strName : std::string()) == clubKey &&
            !taken.contains(r.get()))
          return r.get();
      }
      return nullptr;
    };
    CRunner* runner = entrant(bib);
    if (runner == nullptr && bib != 0 && BibNotGiven(worn, bib)) runner = entrant(0);
    if (runner != nullptr) {
      ++report.matched;
      if (!licence.empty()) runner->SetDetail(&CRunnerDetails::m_strLicense, licence);
    } else {
      runner = AddLynxRunner(m_runners, worn, name, first, bib, line.number, licence, report);
      runner->m_pCourse = race;
    }
    taken.insert(runner);
    CChrono parsed;
    if (!time.empty() && !ApplyStatus(*runner, time) && ParseLynxResultTime(time, parsed))
      SetLynxTime(*runner, parsed);
    if (!club.empty()) runner->m_pTeam = FindOrAddLynxClub(club, line.number, report);
  }
  return true;
}

bool CRimboDoc::ImportLynxResultFile(const std::string& path, LynxImportReport& report) {
  std::vector<LynxLine> lines;
  int64_t modified = 0;
  if (!ReadLynxFile(path, lines, report, &modified)) return false;
  CDocLocker lock("ImportLynxResultFile");
  if (lines.empty()) return true;
  // The runners of the heat are timed in place, the others added: a change of many runners.
  NoteManyRunnersChanged();
  const LynxLine& header = lines.front();
  std::string raceName;
  GetFieldText(raceName, header.fields, 3);
  if (raceName.empty()) {
    PhotoFinishRefuse(report, header.number, "the event header has no event name: nothing imported",
           "l'en-tête n'a pas de nom d'épreuve : rien n'est importé");
    report.refused += static_cast<int32_t>(lines.size()) - 1;
    return true;
  }
  std::string startText;
  GetFieldText(startText, header.fields, 10);
  CChrono start;
  const bool hasStart = !startText.empty() && ParseLynxTimeOfDay(startText, start);
  // A result file names a heat already run: its start is the latest reading past the file's
  // last change, so that a heat of the evening read the next day keeps its evening.
  const CChrono fileStart =
      hasStart
          ? PastClockReading(FileClockReading(modified, CClockReading::Now()), CTimeOfDay(start))
                .Get()
          : CChrono();
  const double distance = GetFieldDouble(header.fields, 9, 0);
  // The race is found or made by the first line that imports something: a file without one
  // usable line leaves the competition as it was.
  CCourse* race = nullptr;
  const auto eventRace = [&]() {
    if (race != nullptr) return race;
    const size_t before = m_courses.size();
    race = FindOrAddLynxRace(raceName, distance, hasStart ? &fileStart : nullptr, report);
    if (!hasStart && !race->HasStartTime()) {
      report.problems.push_back(FormatString(
          LangText("Race %s has no start and the file gives none: its times count from midnight",
                   "La course %s n'a pas de départ et le fichier n'en donne pas : ses temps "
                   "comptent depuis minuit"),
          race->m_strName.c_str()));
    }
    if (m_courses.size() != before || !hasStart) return race;
    // A race made from the event file has no start yet: the heat's start is its start. A race
    // started otherwise keeps its own start, and the timekeeper is told.
    if (!race->HasStartTime()) {
      race->m_startTime = fileStart;
    } else if (race->m_startTime != fileStart) {
      report.problems.push_back(FormatString(
          LangText("Race %s keeps its start %s; the start %s of the file is not used",
                   "La course %s garde son départ %s ; le départ %s du fichier n'est pas utilisé"),
          race->m_strName.c_str(), race->m_startTime.FormatClockTime().c_str(),
          fileStart.FormatClockTime().c_str()));
    }
    return race;
  };
  const auto knownRace = [&]() -> CCourse* {
    if (race != nullptr) return race;
    for (const auto& r : m_courses)
      if (r->m_strName == raceName) return r.get();
    return nullptr;
  };
  WornBibs worn(m_runners);
  for (size_t i = 1; i < lines.size(); ++i) {
    const LynxLine& line = lines[i];
    const std::vector<std::string>& f = line.fields;
    std::string name, first, club, time, place;
    GetFieldText(name, f, 3);
    GetFieldText(first, f, 4);
    GetFieldText(club, f, 5);
    GetFieldText(time, f, 6);
    GetFieldText(place, f, 0);
    const int32_t bib = GetFieldInt(f, 1, 0);
    CRunner* runner = nullptr;
    if (!name.empty()) {
      for (const auto& r : m_runners) {
        if (r->m_strLastName == name && r->m_strFirstName == first && r->m_nBib == bib) {
          runner = r.get();
          break;
        }
      }
      // An entrant the event file created without its bib, which another runner wears: the
      // same names under no bib in the heat's race.
      const CCourse* heat = knownRace();
      if (runner == nullptr && bib != 0 && heat != nullptr && BibNotGiven(worn, bib)) {
        for (const auto& r : m_runners) {
          if (r->m_pCourse == heat && r->m_nBib == 0 && r->m_strLastName == name &&
              r->m_strFirstName == first) {
            runner = r.get();
            break;
          }
        }
      }
    } else if (bib != 0) {
      // A line of the lane and the bib only: the runner of that bib in this heat's race. A
      // runner of another race with that bib is no entrant of the heat: it stays where it is.
      const CCourse* heat = knownRace();
      const CRunner* elsewhere = nullptr;
      for (const auto& r : m_runners) {
        if (r->m_nBib != bib) continue;
        if (heat != nullptr && r->m_pCourse == heat) {
          runner = r.get();
          break;
        }
        if (elsewhere == nullptr) elsewhere = r.get();
      }
      if (runner == nullptr) {
        if (elsewhere != nullptr) {
          report.problems.push_back(FormatString(
              LangText("Line %d: bib %d belongs to %s of race %s, not to this heat: not read",
                       "Ligne %d : le dossard %d est celui de %s de la course %s, pas de cette "
                       "série : non lue"),
              line.number, bib, elsewhere->GetFullName(false).c_str(),
              elsewhere->m_pCourse != nullptr ? elsewhere->m_pCourse->m_strName.c_str() : ""));
          ++report.refused;
        } else {
          PhotoFinishRefuse(report, line.number, "no runner has this bib, not read",
                 "aucun coureur n'a ce dossard, non lue");
        }
        continue;
      }
    } else {
      PhotoFinishRefuse(report, line.number, "neither name nor bib: no runner found, not read",
             "ni nom ni dossard : aucun coureur trouvé, non lue");
      continue;
    }
    CCourse* const heat = eventRace();
    if (runner != nullptr) {
      ++report.matched;
    } else {
      std::string licence;
      GetFieldText(licence, f, 7);
      runner = AddLynxRunner(m_runners, worn, name, first, bib, line.number, licence, report);
    }
    runner->m_pCourse = heat;
    const bool placeStatus = ApplyStatus(*runner, place);
    CChrono parsed;
    if (!placeStatus && !time.empty() && !ApplyStatus(*runner, time)) {
      if (ParseLynxResultTime(time, parsed)) {
        // The result file is the latest word on the runner: a time ends an earlier status.
        SetLynxTime(*runner, heat->m_startTime + parsed);
      } else {
        report.problems.push_back(FormatString(
            LangText("Line %d: time \"%s\" not understood, runner %d kept without a new time",
                     "Ligne %d : temps \"%s\" non compris, coureur %d gardé sans nouveau temps"),
            line.number, time.c_str(), bib));
      }
    }
    if (!club.empty()) runner->m_pTeam = FindOrAddLynxClub(club, line.number, report);
  }
  return true;
}

void CRimboDoc::OnImportLynxFile() {
  static std::string folder;
  std::string path;
  const int filter = PromptForFileEx(path, folder, true, "Import de fichier Lynx",
                                     "Lynx Event *.evt\t*.evt\tLynx Results  *.lif\t*.lif\t", 2, 2,
                                     OFN_FILEMUSTEXIST);
  if (filter < 0 || path.empty()) return;
  std::string tail = path.size() >= 3 ? path.substr(path.size() - 3) : path;
  MakeUpperAnsi(tail);
  LynxImportReport report;
  const bool results = tail == "LIF";
  const bool read = results ? ImportLynxResultFile(path, report) : ImportLynxEventFile(path, report);
  if (!read) {
    LogMessage(LOG_WINDOW | LOG_ERROR, "Cannot open %s", "Impossible d'ouvrir %s", path.c_str());
    return;
  }
  LogMessage(LOG_WINDOW, "Photo-finish file %s: %d runners matched, %d created, %d lines refused",
             "Fichier photo-finish %s : %d coureurs retrouvés, %d créés, %d lignes refusées",
             path.c_str(), report.matched, report.created, report.refused);
  for (const std::string& problem : report.problems)
    LogMessage(LOG_WINDOW | LOG_WARNING, "%s", "%s", problem.c_str());
  if (report.TookNothing()) {
    // A lane-only result file names no runner: the timekeeper must see that nothing came in,
    // not a quiet "Ready" after a list that did not change.
    if (m_pWindows) {
      m_pWindows->SetStatusText(FormatString(
          LangText("Photo-finish file %s: nothing imported (%d lines refused)",
                   "Fichier photo-finish %s : rien n'est importé (%d lignes refusées)"),
          GetFileNamePart(path).c_str(), report.refused));
    }
    return;
  }
  SetModifiedFlag();
  if (m_pWindows) m_pWindows->RefreshView(false);
}

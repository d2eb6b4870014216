#include "federation/ffa_team.h"

#include <cctype>
#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "controls/app_message_box.h"
#include "document/doc_format.h"
#include "document/runner_import.h"
#include "services/logging.h"
#include "services/text_utils.h"
#include "services/zip_files.h"
#include "ui/ui_types.h"

namespace {

constexpr size_t kPlainLineChars = 511;
constexpr size_t kNumberedLineChars = 1023;

struct ClubList {
  CFFATeamList clubs;
  // Code -> first and last club with it: licensees look their club up by number, 150,000 times.
  std::unordered_map<int32_t, std::pair<CFFATeam*, CFFATeam*>> byCode;
};

ClubList& Clubs() {
  static ClubList list;
  return list;
}

bool FfaTeamIsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The plain file's lines are read field by field as scanf reads "%d\t%[^\t]\t%[^\t]\t%s": a tab of
// the layout stands for any run of white space, a name runs to the next tab, the league code is
// one word.
class LineScanner {
 public:
  explicit LineScanner(std::string_view line) : m_line(line) {}

  void SkipSpace() {
    while (m_pos < m_line.size() && FfaTeamIsSpace(m_line[m_pos])) ++m_pos;
  }
  bool Number(int32_t& value) {
    SkipSpace();
    const std::string_view rest = m_line.substr(m_pos);
    if (!ReadImportNumber(rest, value)) return false;
    size_t end = (rest.front() == '-' || rest.front() == '+') ? 1 : 0;
    while (end < rest.size() && std::isdigit(static_cast<unsigned char>(rest[end])) != 0) ++end;
    m_pos += end;
    return true;
  }
  bool UpToTab(std::string& text) {
    SkipSpace();
    const size_t end = std::min(m_line.find('\t', m_pos), m_line.size());
    if (end == m_pos) return false;
    text.assign(m_line.substr(m_pos, end - m_pos));
    m_pos = end;
    return true;
  }
  bool Word(std::string& text) {
    SkipSpace();
    size_t end = m_pos;
    while (end < m_line.size() && !FfaTeamIsSpace(m_line[end])) ++end;
    if (end == m_pos) return false;
    text.assign(m_line.substr(m_pos, end - m_pos));
    m_pos = end;
    return true;
  }

 private:
  std::string_view m_line;
  size_t m_pos = 0;
};

// A number as "%d" reads it; false when the text holds none.
bool FfaTeamReadNumber(std::string_view text, int32_t& value) {
  return ReadImportNumber(text, value);
}

// A club section's name carries "S/S " or "S/L " before the name of its own; stars and blanks
// after the name mark the file's own notes.
void CleanName(std::string& name, bool hasParent) {
  if (hasParent && (name.starts_with("S/S ") || name.starts_with("S/L "))) name.erase(0, 4);
  while (!name.empty() && (name.back() == '*' || name.back() == ' ')) name.pop_back();
}

void AppendClub(int32_t code, int32_t parent, std::string name, std::string league) {
  auto club = std::make_unique<CFFATeam>();
  club->m_nCode = code;
  club->m_nParentCode = parent;
  club->m_strName = std::move(name);
  club->m_strLeague = std::move(league);
  Clubs().clubs.push_back(std::move(club));
}

void ReadPlainClubFile(CFederationTextFile& file) {
  std::string line, name, parentText, league;
  while (file.ReadLine(line, kPlainLineChars)) {
    int32_t code = 0;
    LineScanner four(line);
    bool ok = four.Number(code) && four.UpToTab(name) && four.UpToTab(parentText) &&
              four.Word(league);
    if (!ok) {
      LineScanner three(line);
      parentText.clear();
      ok = three.Number(code) && three.UpToTab(name) && three.Word(league);
    }
    if (!ok) continue;
    int32_t parent = 0;
    if (!FfaTeamReadNumber(parentText, parent)) parent = 0;
    CleanName(name, parent != 0);
    AppendClub(code, parent, name, league);
  }
}

// Field n (from 1) of a numbered club line: every tab starts a field, an empty one too.
std::string NumberedField(std::string_view line, int n) {
  size_t pos = 0;
  for (int i = 1; i < n; ++i) {
    const size_t tab = line.find('\t', pos);
    if (tab == std::string_view::npos) return {};
    pos = tab + 1;
  }
  const size_t end = std::min(line.find('\t', pos), line.size());
  std::string field(TrimWhiteSpace(line.substr(pos, end - pos)));
  MakeUpperNoAccent(field);
  return std::string(TrimWhiteSpace(field));
}

void ReadNumberedClubFile(CFederationTextFile& file) {
  CFederationLineDecoder decoder;
  std::string line;
  while (file.ReadLine(line, kNumberedLineChars)) {
    if (line.size() < 2) continue;
    decoder.Decode(line);
    const std::string parentText = NumberedField(line, 7);
    std::string name = NumberedField(line, 3);
    CleanName(name, !parentText.empty());
    int32_t code = 0, parent = 0;
    if (!FfaTeamReadNumber(NumberedField(line, 1), code)) code = 0;
    if (parentText.empty() || !FfaTeamReadNumber(parentText, parent)) parent = 0;
    AppendClub(code, parent, std::move(name), NumberedField(line, 5));
  }
}

std::string FfaTeamCodeText(int32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "%06d", code);
  return text;
}

// Every club learns the club at the top of its masters, in one pass over the list. A damaged
// file may make the masters go round in a circle: each club of the circle is its own top (the
// first club met twice on the climb), the clubs below the circle climb to where they enter it,
// and the circle is logged once.
void FindTopmostClubs(CFFATeamList& clubs) {
  enum : uint8_t { kNotSeen, kOnPath, kDone };
  std::unordered_map<const CFFATeam*, uint8_t> state;
  state.reserve(clubs.size());
  std::vector<CFFATeam*> path;
  for (const auto& start : clubs) {
    if (state[start.get()] == kDone) continue;
    path.clear();
    CFFATeam* club = start.get();
    size_t circleStart = SIZE_MAX;
    for (;;) {
      uint8_t& seen = state[club];
      if (seen == kDone) break;
      if (seen == kOnPath) {
        circleStart = 0;
        while (path[circleStart] != club) ++circleStart;
        break;
      }
      seen = kOnPath;
      path.push_back(club);
      if (club->m_pParent == nullptr) break;
      club = club->m_pParent;
    }
    size_t below = path.size();
    if (circleStart != SIZE_MAX) {
      std::string circle;
      for (size_t i = circleStart; i < path.size(); ++i) {
        path[i]->m_pTopmost = path[i];
        state[path[i]] = kDone;
        circle += FfaTeamCodeText(path[i]->m_nCode) + " > ";
      }
      circle += FfaTeamCodeText(path[circleStart]->m_nCode);
      LogMessage(LOG_WINDOW | LOG_WARNING, "Federation clubs: the master clubs go round in a circle: %s",
                 "Clubs de la fédération : les clubs maîtres tournent en rond : %s",
                 circle.c_str());
      below = circleStart;
    }
    // Top down: each club's master already knows its top.
    for (size_t i = below; i-- > 0;) {
      CFFATeam* member = path[i];
      member->m_pTopmost = member->m_pParent ? member->m_pParent->m_pTopmost : member;
      state[member] = kDone;
    }
  }
}

void LinkClubs(ClubList& list) {
  list.byCode.clear();
  list.byCode.reserve(list.clubs.size());
  for (const auto& club : list.clubs) {
    auto [it, added] = list.byCode.try_emplace(club->m_nCode, club.get(), club.get());
    if (!added) it->second.second = club.get();
  }
  for (const auto& club : list.clubs) {
    if (club->m_nParentCode == 0 || club->m_pParent != nullptr) continue;
    const auto it = list.byCode.find(club->m_nParentCode);
    if (it == list.byCode.end() || it->second.first == club.get())
      club->m_nParentCode = 0;
    else
      club->m_pParent = it->second.first;
  }
  FindTopmostClubs(list.clubs);
}

}  // namespace

bool LoadFederationClubs() { return LoadFederationClubs(GetFederationFolders()); }

bool LoadFederationClubs(const FederationFolders& folders) {
  ClubList& list = Clubs();
  if (!list.clubs.empty()) return true;

  const std::string candidates[] = {folders.common + "/clublal.zip", folders.program + "/clublal.zip",
                                    folders.common + "/clublal.ljk", folders.program + "/clublal.ljk"};
  std::string chosen;
  for (const std::string& path : candidates) {
    if (platform::FileExists(path)) {
      chosen = path;
      break;
    }
  }
  if (chosen.empty()) {
    std::string plain = folders.common + "/clublal.txt";
    if (!platform::FileExists(plain)) plain = folders.program + "/clublal.txt";
    CFederationTextFile file(plain);
    if (!file.IsOpen()) return false;
    ReadPlainClubFile(file);
  } else {
    // The content decides: a ".ljk" may hold an archive, a ".zip" plain text.
    CFederationArchive archive;
    std::string path = chosen;
    if (IsZipFile(chosen)) {
      std::string error;
      if (!archive.Extract(chosen, error)) {
        LogMessage(LOG_ERROR, "Invalid zipped file: %s (%s)", "Invalid zipped file: %s (%s)",
                   chosen.c_str(), error.c_str());
        AppMessageBox(FormatString("Invalid zipped file: %s", chosen.c_str()),
                      ui::MB_OK | ui::MB_ICONWARNING);
        return false;
      }
      path = archive.GetFilePath();
    }
    CFederationTextFile file(path);
    if (file.IsOpen()) ReadNumberedClubFile(file);
  }
  LinkClubs(list);
  return true;
}

void FreeFederationClubs() {
  ClubList& list = Clubs();
  list.byCode.clear();
  list.clubs.clear();
}

const CFFATeamList& GetFederationClubs() { return Clubs().clubs; }

const CFFATeam* FindLastFederationClub(int32_t code) {
  const auto& index = Clubs().byCode;
  const auto it = index.find(code);
  return it == index.end() ? nullptr : it->second.second;
}

const CFFATeam* FindFirstFederationClub(int32_t code) {
  const auto& index = Clubs().byCode;
  const auto it = index.find(code);
  return it == index.end() ? nullptr : it->second.first;
}

const CFFATeam& GetTopmostClub(const CFFATeam& club) {
  return club.m_pTopmost ? *club.m_pTopmost : club;
}

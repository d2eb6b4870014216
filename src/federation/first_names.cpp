#include "federation/first_names.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "services/globals.h"
#include "services/logging.h"

namespace {

// Filled and written on the user-interface thread only.
std::vector<std::unique_ptr<CFirstnameItem>> g_firstNames;
bool g_bFirstNamesLoaded = false;
// The file is read once a run, found or not: the consistency test asks for every runner, and a
// missing file must be told once, not once per runner.
bool g_bFirstNamesRead = false;

// The list as the look-ups need it: read at the first use when start-up did not.
void ReadFirstNamesOnce() {
  if (!g_bFirstNamesLoaded && !g_bFirstNamesRead) LoadFirstNames();
}

}  // namespace

bool LoadFirstNames() {
  g_bFirstNamesRead = true;
  g_bFirstNamesLoaded = false;
  g_firstNames.clear();
  std::vector<std::string> lines;
  if (!ReadReferenceFileLines(g_strFirstNamesPath, lines)) {
    LogMessage(LOG_WINDOW | LOG_WARNING, "FirstName file not found: %s",
               "Fichier des prénoms non trouvé : %s", g_strFirstNamesPath.c_str());
    return false;
  }
  for (const std::string& line : lines) {
    auto item = std::make_unique<CFirstnameItem>();
    if (item->ParseLine(line)) g_firstNames.push_back(std::move(item));
  }
  // A file without one valid line stays unloaded: the exit must not write an empty list over
  // what the timekeeper may still mend by hand.
  if (g_firstNames.empty()) {
    LogMessage(LOG_WINDOW | LOG_WARNING, "FirstName file seems empty or invalid: %s",
               "Fichier des prénoms vide ou invalide : %s", g_strFirstNamesPath.c_str());
    return false;
  }
  g_bFirstNamesLoaded = true;
  return true;
}

bool SaveFirstNames() {
  if (!g_bFirstNamesLoaded) return false;
  std::string text;
  for (const auto& item : g_firstNames)
    text += item->m_strName + "\t" + std::to_string(static_cast<int>(item->m_cSex)) + "\n";
  return platform::ReplaceFileAtomically(g_strFirstNamesPath, text);
}

void FreeFirstNames() {
  g_firstNames.clear();
  g_bFirstNamesLoaded = false;
  g_bFirstNamesRead = false;
}

std::string NormalizeFirstName(std::string_view name) {
  // The capitals À, Á, É, È, Ù and Ÿ too: the first-name check upper-cases a name before it
  // asks, and "KÉVIN" learnt must be found again as "Kévin".
  static constexpr std::string_view kFrom = "âáàäÂÄéêèëÊËîïÎÏôöÔÖûùüÛÜÿçÇ-ÀÁÉÈÙŸ";
  static constexpr std::string_view kTo = "aaaaaaeeeeeeiiiioooouuuuuycc aaeeuy";
  static_assert(kFrom.size() == kTo.size());
  std::string text(name);
  for (char& c : text) {
    if (const size_t at = kFrom.find(c); at != std::string_view::npos) c = kTo[at];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

namespace {

// Sex code 0 is bit 1, code 1 bit 2; 0 for any other code.
uint8_t SexBit(uint16_t sex) { return sex == 0 ? 1 : sex == 1 ? 2 : 0; }

CFirstnameItem* FindFirstName(const std::string& normalized) {
  for (const auto& item : g_firstNames)
    if (item->m_strName == normalized) return item.get();
  return nullptr;
}

}  // namespace

int AddFirstName(std::string_view name, uint16_t sex) {
  const uint8_t bit = SexBit(sex);
  if (bit == 0) return 2;
  ReadFirstNamesOnce();
  const std::string normalized = NormalizeFirstName(name);
  if (CFirstnameItem* item = FindFirstName(normalized)) {
    if ((static_cast<uint8_t>(item->m_cSex) & bit) != 0) return 1;
    item->m_cSex = static_cast<char>(static_cast<uint8_t>(item->m_cSex) | bit);
    return 3;
  }
  g_firstNames.push_back(std::make_unique<CFirstnameItem>(normalized, static_cast<char>(bit)));
  // A list learnt from nothing is written back at exit like a loaded one, but never over a file
  // that is there and did not read.
  if (!g_bFirstNamesLoaded && !platform::FileExists(g_strFirstNamesPath)) g_bFirstNamesLoaded = true;
  return 2;
}

int CheckFirstNameSex(std::string_view name, uint16_t sex) {
  ReadFirstNamesOnce();
  if (g_firstNames.empty()) return 4;
  const uint8_t bit = SexBit(sex);
  if (name.empty() || name.front() == '#' || bit == 0) return 1;
  const CFirstnameItem* item = FindFirstName(NormalizeFirstName(name));
  if (item == nullptr) return 2;
  return (static_cast<uint8_t>(item->m_cSex) & bit) != 0 ? 1 : 3;
}

int PickRandomFirstName(uint16_t sex, std::string& name, const std::function<int()>& random) {
  ReadFirstNamesOnce();
  if (g_firstNames.empty()) return 4;
  const int wanted = sex == 0 ? 1 : sex == 1 ? 2 : 0;
  const int drawn = std::clamp(random ? random() : std::rand() % (kRandomMax + 1), 0, kRandomMax);
  const size_t count = g_firstNames.size();
  size_t start = static_cast<size_t>(static_cast<double>(drawn) / kRandomMax * static_cast<double>(count));
  if (start > 20) start -= 20;
  for (size_t i = start; i < count; ++i) {
    const CFirstnameItem& item = *g_firstNames[i];
    if (item.m_strName.find_first_of("- ./") != std::string::npos) continue;
    if (wanted != 0 && static_cast<uint8_t>(item.m_cSex) != wanted) continue;
    name = item.m_strName;
    return 1;
  }
  return 4;
}

bool AreFirstNamesLoaded() { return g_bFirstNamesLoaded; }

const std::vector<std::unique_ptr<CFirstnameItem>>& GetFirstNames() { return g_firstNames; }

#include "federation/first_names.h"

#include <string>

#include "platform/files.h"
#include "services/globals.h"
#include "services/logging.h"

namespace {

// Filled and written on the user-interface thread only.
std::vector<std::unique_ptr<CFirstnameItem>> g_firstNames;
bool g_bFirstNamesLoaded = false;

}  // namespace

void LoadFirstNames() {
  g_firstNames.clear();
  std::vector<std::string> lines;
  if (!ReadReferenceFileLines(g_strFirstNamesPath, lines)) {
    LogMessage(LOG_WARNING, "FirstName file not found: %s", "Fichier des prénoms non trouvé : %s",
               g_strFirstNamesPath.c_str());
    return;
  }
  for (const std::string& line : lines) {
    auto item = std::make_unique<CFirstnameItem>();
    if (item->ParseLine(line)) g_firstNames.push_back(std::move(item));
  }
  if (g_firstNames.empty())
    LogMessage(LOG_WARNING, "FirstName file seems empty or invalid: %s",
               "Fichier des prénoms vide ou invalide : %s", g_strFirstNamesPath.c_str());
  g_bFirstNamesLoaded = true;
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
}

bool AreFirstNamesLoaded() { return g_bFirstNamesLoaded; }

const std::vector<std::unique_ptr<CFirstnameItem>>& GetFirstNames() { return g_firstNames; }

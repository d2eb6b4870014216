#include "federation/spi_package.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "controls/app_message_box.h"
#include "document/doc_format.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "services/doc_locker.h"
#include "services/logging.h"
#include "services/shell_file_types.h"
#include "services/temp_files.h"
#include "services/zip_files.h"
#include "ui/ui_types.h"

namespace {

// A package describes one competition: a few kilobytes. Anything far larger is no package.
constexpr uint64_t kMaxPackageBytes = uint64_t{16} << 20;
// The service's readers take a value of at most this many characters.
constexpr size_t kMaxValue = 2047;

// A competition file holds at most this many races: a package announcing more is no package
// of a real competition, and its races must not be made one by one until memory runs out.
// The service sends a handful; each race also takes a line of the race box.
constexpr int64_t kMaxSpiRaces = 1000;

void TellInvalidArchive() {
  AppMessageBox("Err 658424.1\nArchive Invalide", ui::MB_OK);
}

// Every refusal of a package names the file, so that the timekeeper knows which one to ask for
// again; the competition stays as it was.
void TellRefusedPackage(const std::string& path, const std::string& why) {
  AppMessageBox("Paquet d'inscriptions refusé !\n" + path + "\n\n" + why,
                ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

// The race count as written, read whole: a count that a 32-bit reading would wrap round to a
// small number is the count the package gave all the same. -1 for a negative count.
int64_t ReadRaceCount(const platform::IniDocument& ini) {
  const std::optional<std::string> text = ini.Get("Competition", "Courses");
  if (!text) return 0;
  size_t i = 0;
  while (i < text->size() && ((*text)[i] == ' ' || (*text)[i] == '\t')) ++i;
  if (i < text->size() && (*text)[i] == '-') {
    return platform::ParseProfileInt(*text) < 0 ? -1 : 0;
  }
  if (i < text->size() && (*text)[i] == '+') ++i;
  if (i + 1 < text->size() && (*text)[i] == '0' && ((*text)[i + 1] == 'x' || (*text)[i + 1] == 'X'))
    return static_cast<uint32_t>(platform::ParseProfileInt(*text));
  int64_t count = 0;
  for (; i < text->size() && (*text)[i] >= '0' && (*text)[i] <= '9'; ++i) {
    count = count * 10 + ((*text)[i] - '0');
    if (count > kMaxSpiRaces) return kMaxSpiRaces + 1;
  }
  return count;
}

// The package's keys as the service's reader takes them: a missing key gives the default.
class SpiKeys {
 public:
  explicit SpiKeys(const platform::IniDocument& ini) : m_ini(ini) {}
  std::string Get(const std::string& section, const std::string& key,
                  const std::string& byDefault = {}) const {
    std::string value = m_ini.Get(section, key).value_or(byDefault);
    if (value.size() > kMaxValue) value.resize(kMaxValue);
    return value;
  }
  int32_t GetInt(const std::string& section, const std::string& key) const {
    const std::optional<std::string> value = m_ini.Get(section, key);
    return value ? platform::ParseProfileInt(*value) : 0;
  }

 private:
  const platform::IniDocument& m_ini;
};

// A value that would end a field of the post text ("|") or a line of the .ini it turns back into.
bool IsPostSafe(const std::string& value) {
  return value.find_first_of("|\r\n") == std::string::npos;
}

// The post text of one direction ("PostInsc" or "PostResult"): the address and the extra
// fields joined by "|". False with the offending key when a value would give a malformed or
// injected field, or the text would be longer than the service reads.
bool BuildPostText(const SpiKeys& keys, const std::string& section, const std::string& prefix,
                   std::string& text, std::string& badKey, bool& tooLong) {
  text.clear();
  const std::string urlKey = prefix + "URL";
  const std::string url = keys.Get(section, urlKey);
  if (url.empty()) return true;
  const auto add = [&](const std::string& key, const std::string& value) {
    if (!IsPostSafe(value)) {
      badKey = key;
      return false;
    }
    text += (text.empty() ? "" : "|") + key + "=" + value;
    if (text.size() > kMaxSpiPostText) {
      badKey = key;
      tooLong = true;
      return false;
    }
    return true;
  };
  if (!add(urlKey, url)) return false;
  const int32_t count = keys.GetInt(section, prefix + "ParamNB");
  if (!add(prefix + "ParamNB", std::to_string(count))) return false;
  for (int32_t i = 1; i <= count; ++i) {
    const std::string nameKey = prefix + "Param" + std::to_string(i) + "name";
    const std::string valueKey = prefix + "Param" + std::to_string(i) + "value";
    if (!add(nameKey, keys.Get(section, nameKey))) return false;
    if (!add(valueKey, keys.Get(section, valueKey))) return false;
  }
  return true;
}

std::string FirstNonEmpty(const SpiKeys& keys, const char* first, const char* second) {
  std::string value = keys.Get("Competition", first);
  return value.empty() ? keys.Get("Competition", second) : value;
}

// Whether the bytes begin as a zip archive does (a local entry or an empty archive's end): a
// file that does not open as one is cut short or damaged, never a plain package.
bool LooksLikeZip(std::string_view bytes) {
  return bytes.starts_with(std::string_view("PK\x03\x04", 4)) ||
         bytes.starts_with(std::string_view("PK\x05\x06", 4));
}

// The settings file's bytes by the package's form; nullopt (the user told) for an archive that
// does not unpack whole, or a file that cannot be read.
std::optional<std::string> ReadSettingsBytes(const std::string& path, const std::string& folder) {
  std::string bytes;
  if (IsZipFile(path)) {
    // Only through the safe extraction, and only the settings file: no entry lands outside the
    // work folder, and the other entries are never written.
    std::string settings;
    const int unzipped = UnzipFirstTopLevelFile(path, folder, settings);
    if (unzipped == UNZIP_TOO_MANY_ENTRIES) {
      TellRefusedPackage(path, FormatString("L'archive contient plus de %d fichiers.",
                                            static_cast<int>(kMaxArchiveEntries)));
      return std::nullopt;
    }
    if (unzipped != 0) settings.clear();
    if (settings.empty() ||
        platform::ReadRegularFile(settings, kMaxPackageBytes, bytes) != platform::RegularFileRead::kDone) {
      TellInvalidArchive();
      return std::nullopt;
    }
    return bytes;
  }
  if (IsGzipFile(path)) {
    const std::string unpacked = folder + "/gz.ini";
    // A file cut short does not decompress whole: half a package is no package.
    if (etzUnGzFile(path, unpacked) != 0 ||
        platform::ReadRegularFile(unpacked, kMaxPackageBytes, bytes) != platform::RegularFileRead::kDone) {
      TellInvalidArchive();
      return std::nullopt;
    }
    return bytes;
  }
  switch (platform::ReadRegularFile(path, kMaxPackageBytes, bytes)) {
    case platform::RegularFileRead::kDone:
      if (!LooksLikeZip(bytes)) return bytes;
      TellInvalidArchive();
      return std::nullopt;
    case platform::RegularFileRead::kTooLarge:
      TellRefusedPackage(path, FormatString("Le fichier dépasse %d Mo.",
                                            static_cast<int>(kMaxPackageBytes >> 20)));
      return std::nullopt;
    default:
      TellRefusedPackage(path, "Le fichier ne peut pas être lu.");
      return std::nullopt;
  }
}

}  // namespace

SpiWorkFolder::SpiWorkFolder() {
  const std::string base = GetTempBaseFolder();
  if (base == kNoTempFolder) return;
  std::string pattern = platform::ToFsPath(base + "/tktmpzip-XXXXXX").string();
  // mkdtemp makes it 0700: registrations are personal data.
  if (::mkdtemp(pattern.data()) == nullptr) return;
  m_path = platform::FromFsPath(pattern);
}

SpiWorkFolder::~SpiWorkFolder() {
  if (m_path.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(platform::ToFsPath(m_path), ignored);
}

bool RegisterSpiFileType() {
  return RegisterMimeType("application/x-rimbo-spi", "Rimbo registration package", "*.SPI");
}

std::string FindFirstFileInFolder(const std::string& folder) {
  for (const platform::DirEntry& entry : platform::ListFolderEntries(folder)) {
    if (entry.isFolder || entry.isLink || entry.name.empty() || entry.name[0] == '.') continue;
    return folder + "/" + entry.name;
  }
  return {};
}

std::string FindFirstArchiveFile(const std::string& zipPath, const std::string& folder) {
  for (const std::string& entry : ListZipEntryPaths(zipPath)) {
    if (entry.empty() || entry[0] == '.' || entry.find('/') != std::string::npos) continue;
    const std::string path = folder + "/" + entry;
    const std::optional<platform::DirEntry> status = platform::GetFileStatus(path);
    if (status && !status->isFolder && !platform::IsSymbolicLink(path)) return path;
  }
  return {};
}

std::string ConvertSpiDate(const std::string& value) {
  // Only a whole date is stored: "//" from an empty value would pass for a filled date.
  if (value.size() != 8 ||
      !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {};
  if (value.compare(4, 2, "20") == 0)
    return value.substr(0, 2) + "/" + value.substr(2, 2) + "/" + value.substr(4, 4);
  return value.substr(6, 2) + "/" + value.substr(4, 2) + "/" + value.substr(0, 4);
}

bool ReadSpiPackage(const std::string& path, SpiPackage& package) {
  package = SpiPackage();
  if (!platform::FileExists(path)) return false;
  const SpiWorkFolder work;
  if (work.Path().empty()) {
    LogMessage(LOG_WINDOW | LOG_ERROR, "No temporary folder for the registration package %s",
               "Pas de dossier temporaire pour le paquet d'inscriptions %s", path.c_str());
    return false;
  }
  const std::optional<std::string> bytes = ReadSettingsBytes(path, work.Path());
  if (!bytes) return false;
  const platform::IniDocument ini = platform::IniDocument::Parse(*bytes);
  // A package always describes its competition: any other file (a zip of notes, a picture, a
  // package cut before its competition) initialises nothing.
  if (bytes->find('\0') != std::string::npos || !ini.HasSection("Competition")) {
    TellRefusedPackage(path, "Ce fichier ne contient pas de paquet d'inscriptions (section "
                             "[Competition] absente).");
    return false;
  }
  const int64_t raceCount = ReadRaceCount(ini);
  if (raceCount < 0 || raceCount > kMaxSpiRaces) {
    TellRefusedPackage(path, raceCount < 0
                                 ? std::string("Le nombre de courses est négatif.")
                                 : FormatString("Le paquet annonce plus de %d courses : une "
                                                "compétition en contient au plus %d.",
                                                static_cast<int>(kMaxSpiRaces),
                                                static_cast<int>(kMaxSpiRaces)));
    return false;
  }
  const SpiKeys keys(ini);

  const std::string provider = keys.Get("Provider", "Name", "Sport-Info");
  auto& s = package.settings;
  s[kSpiProvider] = provider;
  s[kSpiFileVersion] = keys.Get(provider, "VersionFichier", "1.0");
  s[kSpiIdentifier] = keys.Get(provider, "Identifiant");
  s[kSpiDownloadUrl] = keys.Get(provider, "URL");
  s[kSpiEmail] = keys.Get(provider, "Email");
  s[kSpiMailSubject] = keys.Get(provider, "SujetMail");
  s[kSpiExportFileName] = keys.Get(provider, "NomFichierExport");
  for (const auto& [index, prefix] : {std::pair{kSpiRegistrationsPost, "PostInsc"},
                                      std::pair{kSpiResultsPost, "PostResult"}}) {
    std::string badKey;
    bool tooLong = false;
    if (!BuildPostText(keys, provider, prefix, s[index], badKey, tooLong)) {
      AppMessageBox(tooLong ? FormatString("Paquet d'inscriptions refusé !\nLe texte d'envoi dépasse "
                                           "%d caractères à la clé %s.",
                                           static_cast<int>(kMaxSpiPostText), badKey.c_str())
                            : FormatString("Paquet d'inscriptions refusé !\nLa valeur de la clé %s "
                                           "contient un \"|\" ou une fin de ligne.",
                                           badKey.c_str()),
                    ui::MB_OK | ui::MB_ICONEXCLAMATION);
      return false;
    }
  }

  package.name = FirstNonEmpty(keys, "Nom", "Name");
  package.fftriEventKey = keys.Get("Competition", "FFTRI.CleManifestation");
  package.date = ConvertSpiDate(keys.Get("Competition", "Date"));
  package.town = FirstNonEmpty(keys, "Ville", "Town");
  package.postalCode = FirstNonEmpty(keys, "CodePostal", "ZipCode");
  package.races.reserve(static_cast<size_t>(raceCount));
  for (int64_t i = 1; i <= raceCount; ++i) {
    const std::string section = "Course" + std::to_string(i);
    SpiRace race;
    race.name = keys.Get(section, "Label");
    race.name.erase(std::remove(race.name.begin(), race.name.end(), '"'), race.name.end());
    race.distance = std::strtod(keys.Get(section, "Distance", "0").c_str(), nullptr);
    race.bibOffset = keys.GetInt(section, "BibOffset");
    race.fftriRaceKey = keys.Get(section, "FFTRI.CleEpreuve");
    race.fftriDistanceCode = keys.Get(section, "FFTRI.CodeDistance");
    package.races.push_back(std::move(race));
  }
  return true;
}

bool ApplySpiPackage(CRimboDoc& doc, const SpiPackage& package) {
  doc.UndoTeamInversion();
  if (!doc.GetRaceList().empty()) return false;
  for (int i = 0; i < kSpiSettingCount; ++i) doc.m_platformSettings[i] = package.settings[i];
  doc.m_strFftriEventKey = package.fftriEventKey;
  doc.m_strCompetitionName = package.name;
  doc.m_strCompetitionDate = package.date;
  doc.m_strTown = package.town;
  doc.m_strPostalCode = package.postalCode;
  for (const SpiRace& from : package.races) {
    auto race = std::make_unique<CCourse>();
    race->m_strName = from.name;
    race->m_dDistance = from.distance;
    race->m_nBibOffset = from.bibOffset;
    race->m_strSpare1 = from.fftriRaceKey;
    race->m_strSpare2 = from.fftriDistanceCode;
    // The service knows the race by its name.
    race->m_bOnlineRegistration = 1;
    doc.GetRaceList().push_back(std::move(race));
  }
  // The race box is filled once, with every race: once a race, a package of many races held the
  // competition for a minute.
  doc.RebuildRaceSelector(nullptr, true);
  return true;
}

bool InitCompetitionFromSpiFile(CRimboDoc& doc, const std::string& path) {
  {
    CDocLocker lock("InitCompetitionFromSpiFile");
    doc.UndoTeamInversion();
    if (!doc.GetRaceList().empty()) return false;
  }
  SpiPackage package;
  // Read and unpacked with the competition free: detections go on meanwhile.
  if (!ReadSpiPackage(path, package)) return false;
  CDocLocker lock("InitCompetitionFromSpiFile");
  return ApplySpiPackage(doc, package);
}

void ClearSpiData(CRimboDoc& doc) {
  for (std::string& text : doc.m_platformSettings) text.clear();
  // The races are no longer the service's: their names may be edited again.
  for (const auto& race : doc.GetRaceList()) race->m_bOnlineRegistration = 0;
  doc.SetModifiedFlag(true);
}

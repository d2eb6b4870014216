#pragma once

#include <array>
#include <string>
#include <vector>

class CRimboDoc;

// Registration packages (".SPI": a zip archive, a gzip file or a plain .ini) of the online
// registration service: they describe the competition the service hosts and how to exchange
// registrations and results with it.

/// Indexes of the service's texts kept in the competition (CRimboDoc::m_platformSettings).
enum SpiSetting : int {
  kSpiProvider = 0,
  kSpiFileVersion,
  kSpiIdentifier,
  kSpiDownloadUrl,
  kSpiEmail,
  kSpiMailSubject,
  kSpiExportFileName,
  kSpiRegistrationsPost,
  kSpiResultsPost,
  kSpiSettingCount
};

/// Longest post text: the service's posts read it back as .ini lines of that length.
constexpr size_t kMaxSpiPostText = 2047;

/// One race of a package.
struct SpiRace {
  std::string name;
  double distance = 0.0;
  int32_t bibOffset = 0;
  std::string fftriRaceKey;
  std::string fftriDistanceCode;
};

/// What a package holds, read without touching the competition.
struct SpiPackage {
  std::array<std::string, kSpiSettingCount> settings;
  std::string fftriEventKey;
  std::string name;
  std::string date;
  std::string town;
  std::string postalCode;
  std::vector<SpiRace> races;
};

/// A folder of the program's own for files that hold registrations: made owner-only under the
/// owner-only temporary folder, removed with everything in it when the object goes.
class SpiWorkFolder {
 public:
  SpiWorkFolder();
  ~SpiWorkFolder();
  SpiWorkFolder(const SpiWorkFolder&) = delete;
  SpiWorkFolder& operator=(const SpiWorkFolder&) = delete;
  /// Empty when it could not be made.
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

/// Registers the shell association of ".SPI" files with the program; false when it could not
/// be written.
bool RegisterSpiFileType();
/// The first entry of a folder, in the file system's order, that is a regular file and whose
/// name does not begin with "." (folder + "/" + name); empty when there is none.
std::string FindFirstFileInFolder(const std::string& folder);
/// The settings file of an archive extracted in `folder`: its first top-level regular file, in
/// the archive's order, whose name does not begin with "."; empty when there is none.
std::string FindFirstArchiveFile(const std::string& zipPath, const std::string& folder);
/// The stored form of a package date: "DD/MM/YYYY" from DDMMYYYY (fifth and sixth digits "20")
/// or YYYYMMDD; empty unless the value is eight digits.
std::string ConvertSpiDate(const std::string& value);
/// Reads a package, telling the user why it is refused ("Err 658424.1\nArchive Invalide", a key
/// whose value would break the post texts). False when refused or missing.
[[nodiscard]] bool ReadSpiPackage(const std::string& path, SpiPackage& package);
/// Puts a package's competition into the document, races into the race selector; refused (false,
/// nothing changed) when the competition already has races. The caller holds the competition.
[[nodiscard]] bool ApplySpiPackage(CRimboDoc& doc, const SpiPackage& package);
/// Initialises the competition from a registration package: false when it already has races,
/// the file is missing or refused (the reason told to the user).
[[nodiscard]] bool InitCompetitionFromSpiFile(CRimboDoc& doc, const std::string& path);
/// Empties the online registration service's set-up kept in the competition (package keys and
/// post addresses); the competition is then modified.
void ClearSpiData(CRimboDoc& doc);

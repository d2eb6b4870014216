/*
 * Keeps the program-wide nations and licence types in two function-local statics and fills them
 * from tab-separated text files. Both loaders empty their list, split the file with
 * ReadReferenceFileLines, pass over comment lines and hand the others to a fresh item's ParseLine,
 * keeping the item only when that succeeds. The licence types fall back on a built-in table; the
 * nations have none, so a failed load leaves that list empty. GetNationList and GetLicenseTypes
 * return references to the live lists, so an item pointer taken from them dies with the next load
 * or clear.
 */
#include "model/reference_lists.h"

#include <optional>

#include "model/line_scanner.h"
#include "platform/files.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "ui/services.h"

namespace {

// Longest texts the files have ever held; longer ones are cut.
constexpr size_t kMaxNationLabel = 263;
constexpr size_t kMaxNationCode = 259;
constexpr size_t kMaxLicenseLabel = 255;
constexpr size_t kMaxLicenseCode = 259;
constexpr size_t kMaxFirstName = 259;

struct NationsData {
  std::vector<std::unique_ptr<CNationItem>> list;
  std::string listText;
  std::string defaultNation;
  std::string shortLabel;
  std::string longLabel;
};

// Built at the first call, so code that runs during static initialisation can use it whatever the
// link order.
NationsData& Nations() {
  static NationsData data;
  return data;
}

std::vector<std::unique_ptr<CLicenseType>>& LicenseTypes() {
  static std::vector<std::unique_ptr<CLicenseType>> list;
  return list;
}

const CLicenseType::BuiltIn kBuiltInLicenseTypes[] = {
    {"Découverte", "DECO"},     {"Compétition", "COMP"}, {"Santé", "LOISS"},
    {"Running", "LOISR"},       {"Encadrement", "ENCA"}, {"Entreprise", "ENTR"},
    {"J'aime courir", "TP365"}, {"PPS", "PPS"},          {"UFOLEP", "_UFOLEP"},
    {"FSGT", "_FSGT"},          {"FFTri", "_FFTRI"},     {"Autre", "_AUTRE"},
};

// The empty code makes this the entry GetLicenseTypeLabel finds for a runner without a licence
// type. The label's language is chosen when the list is filled; a later change of g_bLangFR shows
// only after the next fill.
void AddNoLicenseTypeEntry() {
  LicenseTypes().push_back(std::make_unique<CLicenseType>(g_bLangFR ? "<aucun>" : "<none>", ""));
}

void TrimBothEnds(std::string& text) { TrimBlanks(text); }

void ShowNationFileMissing(std::string_view path) {
  ui::MessageBox("Nation file [" + std::string(path) + "] not found", "",
                 ui::MB_OK | ui::MB_ICONWARNING);
}

}  // namespace

// Appends to `lines` without emptying it. Blank lines are kept, and a last line without a line end
// counts too: "a\r\nb" gives "a" and "b", while a final "\n" adds no empty line after it.
bool ReadReferenceFileLines(std::string_view path, std::vector<std::string>& lines) {
  const std::optional<std::string> bytes = platform::ReadWholeFile(path);
  if (!bytes) return false;
  size_t start = 0;
  while (start < bytes->size()) {
    size_t end = bytes->find('\n', start);
    if (end == std::string::npos) end = bytes->size();
    std::string line = bytes->substr(start, end - start);
    // Files edited on Windows end their lines with CRLF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

std::string GetNationsFilePath() {
  std::string name = LoadResString(33302, "Nations.txt");
  if (name.empty()) name = "Nations.txt";
  const std::string folder = GetDataFolder();
  // Without a data folder there is no nations file, rather than one at the root of the disk.
  return folder.empty() ? std::string() : folder + "/Data/" + name;
}

// Nations.

bool CNationItem::ParseLine(std::string_view line) {
  CLineScanner scan(line);
  // Both texts are read into locals first, so a line that fails halfway leaves the item as it was.
  std::string label, code;
  if (!scan.ReadUntil("\t", label, kMaxNationLabel)) return false;
  if (!scan.ReadWord(code, kMaxNationCode)) return false;
  m_strLabel = std::move(label);
  m_strCode = std::move(code);
  return true;
}

int LoadNationsFile(std::string_view path, bool quiet) {
  NationsData& data = Nations();
  // Done before the file is opened, so a failed load does not leave the former file's nations
  // behind.
  data.listText.clear();
  data.defaultNation.clear();
  ClearNationList();

  std::vector<std::string> lines;
  if (!ReadReferenceFileLines(path, lines)) {
    if (!quiet) ShowNationFileMissing(path);
    return 0;
  }

  int count = 0;
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] == ';') continue;
    CLineScanner scan(line);
    std::string word;
    // A line whose first word starts with "#" is a directive, never a nation. Passing the line's
    // own length as the limit means the word cannot be cut.
    if (scan.ReadWord(word, line.size()) && word[0] == '#') {
      std::string* target = nullptr;
      if (word == "#list")
        target = &data.listText;
      else if (word == "#default")
        target = &data.defaultNation;
      else if (word == "#shortLabel")
        target = &data.shortLabel;
      else if (word == "#longLabel")
        target = &data.longLabel;
      std::string rest;
      scan.SkipWhiteSpace();
      // The line no longer holds a line end, so this takes all that remains of it. An unknown
      // directive has no target and is passed over by the `continue` below.
      if (target && scan.ReadUntil("\n", rest, line.size())) {
        TrimBothEnds(rest);
        *target = std::move(rest);
      }
      continue;
    }
    auto item = std::make_unique<CNationItem>();
    if (item->ParseLine(line)) {
      data.list.push_back(std::move(item));
      ++count;
    }
  }
  return count;
}

void ClearNationList() { Nations().list.clear(); }

const std::vector<std::unique_ptr<CNationItem>>& GetNationList() { return Nations().list; }

// Counts bytes, not characters, which differ in a multi-byte encoding.
int GetMaxNationLabelLength() {
  size_t longest = 0;
  for (const auto& item : Nations().list) longest = std::max(longest, item->m_strLabel.size());
  return static_cast<int>(longest);
}

std::string GetNationsListText() { return Nations().listText; }
std::string GetDefaultNation() { return Nations().defaultNation; }
std::string GetNationsShortLabel() { return Nations().shortLabel; }
std::string GetNationsLongLabel() { return Nations().longLabel; }

// Licence types.

CLicenseType::CLicenseType(const BuiltIn& entry)
    : m_strLabel(entry.label ? entry.label : "<>"), m_strCode(entry.code ? entry.code : "<>") {}

bool CLicenseType::ParseLine(std::string_view line) {
  CLineScanner scan(line);
  std::string label, code;
  if (!scan.ReadUntil("\t", label, kMaxLicenseLabel)) return false;
  scan.SkipWhiteSpace();
  if (!scan.ReadUntil("\t\n", code, kMaxLicenseCode)) return false;
  TrimBothEnds(label);
  TrimBothEnds(code);
  // Tested after the trimming, so a label or code made only of blanks is refused as well.
  if (label.empty() || code.empty()) return false;
  m_strLabel = std::move(label);
  m_strCode = std::move(code);
  return true;
}

void LoadLicenseTypes(std::string_view path) {
  ClearLicenseTypes();
  AddNoLicenseTypeEntry();
  std::vector<std::string> lines;
  if (ReadReferenceFileLines(path, lines)) {
    for (const std::string& line : lines) {
      if (line.empty() || line[0] == ';' || line[0] == '#') continue;
      auto type = std::make_unique<CLicenseType>();
      if (type->ParseLine(line)) LicenseTypes().push_back(std::move(type));
    }
  }
  // The no-licence-type entry is already in the list, so a size of 1 means that the file gave
  // nothing. SetDefaultLicenseTypes empties the list first, which keeps that entry from appearing
  // twice.
  if (LicenseTypes().size() <= 1) SetDefaultLicenseTypes();
}

void LoadStartupLicenseTypes() {
  const std::string folder = GetCustomFolder();
  const std::string path = folder + "/LicenseTypes.dat";
  // An empty folder would turn the path into one at the root of the disk, so it is tested before
  // the file.
  if (!folder.empty() && platform::FileExists(path)) {
    LoadLicenseTypes(path);
    LogMessage(LOG_WINDOW, "Loading LicenseType file %s",
               "Chargement du fichier des types de licences %s", path.c_str());
  } else {
    SetDefaultLicenseTypes();
  }
}

void SetDefaultLicenseTypes() {
  ClearLicenseTypes();
  AddNoLicenseTypeEntry();
  for (const CLicenseType::BuiltIn& entry : kBuiltInLicenseTypes)
    LicenseTypes().push_back(std::make_unique<CLicenseType>(entry));
}

void ClearLicenseTypes() { LicenseTypes().clear(); }

const std::vector<std::unique_ptr<CLicenseType>>& GetLicenseTypes() { return LicenseTypes(); }

std::string GetLicenseTypeLabel(std::string_view code) {
  for (const auto& type : LicenseTypes())
    if (type->m_strCode == code) return type->m_strLabel;
  return std::string(code);
}

// First names.

bool CFirstnameItem::ParseLine(std::string_view line) {
  CLineScanner scan(line);
  std::string name;
  int32_t sex = 0;
  if (!scan.ReadUntil("\t", name, kMaxFirstName)) return false;
  // The sex is stored as the number's value, not as its digit: the text "1" gives a char of value
  // 1, not '1'.
  if (!scan.ReadInt(sex)) return false;
  m_strName = std::move(name);
  m_cSex = static_cast<char>(sex);
  return true;
}

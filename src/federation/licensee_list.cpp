/*
 * Gives the licensee list its data: it offers the federation files found on disk, loads one into a
 * process-wide list, sorts it and searches it by name. A load picks the format from the path's
 * ending, unpacks an archive if needed, appends the parsed records, then fills in missing club
 * names from the club list. Loading doesn't sort, so SortRunnerList must run before
 * FindFirstAtOrAfter is used. The name filter, the master-club option and the progress call are
 * state kept between calls, and they steer the next load.
 */
#include "federation/licensee_list.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "controls/app_message_box.h"
#include "document/doc_format.h"
#include "document/rimbo_doc.h"
#include "document/runner_import.h"
#include "federation/ffa_team.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "services/zip_files.h"
#include "ui/services.h"
#include "ui/ui_types.h"

namespace {

// The order here is the order in which found files are offered. Endings must stay lower case,
// because "ljk" and "fhs" are compared exactly when archive rows and league labels are made. The
// third column is no unique key: "ALS", for one, stands on both an ".fhs" and an ".ljk" row.
constexpr FederationFileRow kFederationFiles[] = {
    {"flist67.fhs", "Alsace", "ALS"},
    {"flist33.fhs", "Aquitaine", "AQU"},
    {"flist63.fhs", "Auvergne", "AUV"},
    {"flist21.fhs", "Bourgogne", "BOU"},
    {"flist35.fhs", "Bretagne", "BRE"},
    {"flist45.fhs", "Centre", "CEN"},
    {"flist51.fhs", "Champagne Ardennes", "CHA"},
    {"flist20.fhs", "Corse", "COR"},
    {"flist06.fhs", "Côte d'Azur", "C-A"},
    {"flist25.fhs", "Franche Comté", "F-C"},
    {"flist75.fhs", "Ile de France", "I-F"},
    {"flist34.fhs", "Languedoc Roussillon", "LAN"},
    {"flist87.fhs", "Limousin", "LIM"},
    {"flist57.fhs", "Lorraine", "LOR"},
    {"flist31.fhs", "Midi Pyrénées", "PYR"},
    {"flist59.fhs", "Nord Pas de Calais", "NPC"},
    {"flist14.fhs", "Basse Normandie", "B-N"},
    {"flist76.fhs", "Haute Normandie", "H-N"},
    {"flist44.fhs", "Pays de Loire", "P-L"},
    {"flist80.fhs", "Picardie", "PIC"},
    {"flist86.fhs", "Poitou Charentes", "POI"},
    {"flist13.fhs", "Provence", "PRO"},
    {"flist69.fhs", "Rhône Alpes", "R-A"},
    {"flist00.ljk", "LOGICA Pass'Running", "IHS"},
    {"flist67.ljk", "LOGICA Alsace", "ALS"},
    {"flist33.ljk", "LOGICA Aquitaine", "AQU"},
    {"flist63.ljk", "LOGICA Auvergne", "AUV"},
    {"flist21.ljk", "LOGICA Bourgogne", "BOU"},
    {"flist35.ljk", "LOGICA Bretagne", "BRE"},
    {"flist45.ljk", "LOGICA Centre", "CEN"},
    {"flist51.ljk", "LOGICA Champagne Ardennes", "CHA"},
    {"flist20.ljk", "LOGICA Corse", "COR"},
    {"flist06.ljk", "LOGICA Côte d'Azur", "C-A"},
    {"flist25.ljk", "LOGICA Franche Comté", "F-C"},
    {"flist75.ljk", "LOGICA Ile de France", "I-F"},
    {"flist34.ljk", "LOGICA Languedoc Roussillon", "LAN"},
    {"flist87.ljk", "LOGICA Limousin", "LIM"},
    {"flist57.ljk", "LOGICA Lorraine", "LOR"},
    {"flist31.ljk", "LOGICA Midi Pyrénées", "PYR"},
    {"flist59.ljk", "LOGICA Nord Pas de Calais", "NPC"},
    {"flist14.ljk", "LOGICA Basse Normandie", "B-N"},
    {"flist76.ljk", "LOGICA Haute Normandie", "H-N"},
    {"flist44.ljk", "LOGICA Pays de Loire", "P-L"},
    {"flist80.ljk", "LOGICA Picardie", "PIC"},
    {"flist86.ljk", "LOGICA Poitou Charentes", "POI"},
    {"flist13.ljk", "LOGICA Provence", "PRO"},
    {"flist69.ljk", "LOGICA Rhône Alpes", "R-A"},
    {"flistN.ljk", "LOGICA Nord", "N"},
    {"flistNO.ljk", "LOGICA Nord-Ouest", "N-O"},
    {"flistNE.ljk", "LOGICA Nord-Est", "N-E"},
    {"flistCO.ljk", "LOGICA Centre-Ouest", "C-O"},
    {"flistCE.ljk", "LOGICA Centre-Est", "C-E"},
    {"flistSO.ljk", "LOGICA Sud-Ouest", "S-O"},
    {"flistSE.ljk", "LOGICA Méditerranée", "S-E"},
    {"flistIF.ljk", "LOGICA Ile de France", "I-F"},
    {"flistDOM.ljk", "LOGICA DOM-TOM", "DOM"},
    {"flistIHS.ljk", "Pass'Running", "IHS"},
    {"flistARA.ljk", "Ligue Auvergne Rhône Alpes", "ARA"},
    {"flistBFC.ljk", "Ligue Bourgogne Franche-Comté", "BFC"},
    {"flistBRE.ljk", "Ligue Bretagne", "BRE"},
    {"flistCEN.ljk", "Ligue Centre Val de Loire", "CEN"},
    {"flistCOR.ljk", "Ligue Corse", "COR"},
    {"flistG-E.ljk", "Ligue Grand Est", "G-E"},
    {"flistH-F.ljk", "Ligue Hauts de France", "H-F"},
    {"flistI-F.ljk", "Ligue Ile de France", "I-F"},
    {"flistNOR.ljk", "Ligue Normandie", "NOR"},
    {"flistN-A.ljk", "Ligue Nouvelle Aquitaine", "N-A"},
    {"flistOCC.ljk", "Ligue Occitanie", "OCC"},
    {"flistP-L.ljk", "Ligue Pays de Loire", "P-L"},
    {"flistPCA.ljk", "Ligue Provence Alpes Côte d'Azur", "PCA"},
    {"flistGUA.ljk", "Ligue Guadeloupe", "GUA"},
    {"flistGUY.ljk", "Ligue Guyane", "GUY"},
    {"flistMAR.ljk", "Ligue Martinique", "MAR"},
    {"flistN-C.ljk", "Ligue Nouvelle Calédonie", "N-C"},
    {"flistP-F.ljk", "Ligue Polynésie Française", "P-F"},
    {"flistREU.ljk", "Ligue Réunion", "REU"},
    {"flistMAY.ljk", "Ligue Mayotte", "MAY"},
    {"flistCF.ljk", "Communauté des coureurs", "IHS"},
    {"licffa.ljk", "LOGICA FFA National", "FFA"},
    {"licffa.txt", "National FFA", "FFA"},
};

constexpr size_t kLineChars = 511;
// Counted in appended records without a name filter, in examined lines with one.
constexpr size_t kProgressEvery = 500;
constexpr size_t kClearProgressEvery = 100;

bool EndsWith(std::string_view text, std::string_view end) { return text.ends_with(end); }

// The last characters of a path, upper-cased: what picks a file's format.
std::string UpperTail(std::string_view path, size_t count) {
  // The size test keeps the subtraction from wrapping below zero: a path shorter than `count` is
  // taken whole. "flist67.fhs" with 3 gives "FHS".
  std::string tail(path.substr(path.size() > count ? path.size() - count : 0));
  MakeUpper(tail);
  return tail;
}

bool IsBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Pads with zeros to six digits, so 1234 becomes "001234". Sixteen bytes hold any 32-bit value
// with its sign.
std::string CodeText(int32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "%06d", code);
  return text;
}

}  // namespace

std::span<const FederationFileRow> GetFederationFileTable() { return kFederationFiles; }

const std::vector<OfferedFederationFile>& GetOfferedFederationFiles() {
  static const std::vector<OfferedFederationFile> offered = [] {
    std::vector<OfferedFederationFile> rows;
    for (const FederationFileRow& row : kFederationFiles) {
      rows.push_back({row.fileName, row.label, row.league});
      const std::string_view name = row.fileName;
      // Dropping three characters keeps the dot: "flist00.ljk" also yields "flist00.zip". The
      // archive row directly follows its ".ljk" row, so both stay together when offered.
      if (EndsWith(name, "ljk"))
        rows.push_back({std::string(name.substr(0, name.size() - 3)) + "zip",
                        std::string(row.label) + " - 2o19", row.league});
    }
    return rows;
  }();
  return offered;
}

std::vector<FoundFederationFile> FindOfferedFederationFiles() {
  return FindOfferedFederationFiles(GetFederationFolders());
}

std::vector<FoundFederationFile> FindOfferedFederationFiles(const FederationFolders& folders) {
  std::vector<FoundFederationFile> found;
  for (const OfferedFederationFile& row : GetOfferedFederationFiles()) {
    std::string path;
    // The common folder comes first and the first hit ends the search, so a file present in both
    // folders is offered once, from the common one.
    for (const std::string* folder : {&folders.common, &folders.program}) {
      // An empty folder would turn the candidate into a path at the root of the drive.
      if (folder->empty()) continue;
      const std::string candidate = *folder + "/" + row.fileName;
      if (platform::FileExists(candidate)) {
        path = candidate;
        break;
      }
    }
    if (path.empty()) continue;
    std::string text = EndsWith(row.fileName, "fhs")
                           ? LoadResString(33208, "Ligue") + " " + row.label
                           : row.label;
    found.push_back({std::move(text), std::move(path)});
  }
  std::vector<std::string> folderList;
  if (!folders.common.empty()) folderList.push_back(folders.common);
  // When both folders are the same, listing it twice would offer each ".cal" file twice.
  if (!folders.program.empty() && folders.program != folders.common)
    folderList.push_back(folders.program);
  for (const std::string& folder : folderList) {
    std::vector<std::string> files;
    ListFilesInFolder(folder, files, "*.cal");
    // Sorted within one folder only; the common folder's files all stay ahead of the program
    // folder's.
    std::sort(files.begin(), files.end());
    for (std::string& file : files) {
      std::string name = GetFileNamePart(file);
      // Cuts the extension, "club.cal" giving "club"; a name of four characters or fewer becomes
      // empty instead of wrapping the size.
      name.resize(name.size() > 4 ? name.size() - 4 : 0);
      found.push_back({std::move(name), std::move(file)});
    }
  }
  return found;
}

void CLicenseeList::ShowProgress(const std::string& text) const {
  if (m_progress) m_progress(text);
}

std::string CLicenseeList::CountText(size_t appended, size_t examined, bool filtered) const {
  // Without a progress call nobody sees the text, so the formatting and the resource lookup are
  // spared.
  if (!m_progress) return {};
  char text[64];
  // With a filter the text reads like "12/4500 Coureurs", kept out of examined; without one just
  // "4500 Coureurs".
  if (filtered)
    std::snprintf(text, sizeof text, "%d/%d ", static_cast<int>(appended), static_cast<int>(examined));
  else
    std::snprintf(text, sizeof text, "%d ", static_cast<int>(appended));
  return text + LoadResString(32962, "Coureurs");
}

void CLicenseeList::LoadRunnerFile(const std::string& path, CRimboDoc& doc) {
  const std::string extension = UpperTail(path, 3);
  // The document's reader fills the list itself, so this path ends before the count text and the
  // club name completion.
  if (extension == "CAL") {
    static_cast<void>(doc.ReadCalFile(path, m_runners));
    return;
  }
  // Chosen from the original path, not the unpacked one: a ZIP is read as numbered fields whatever
  // its content is called. Any other ending, ".txt" included, means fixed width.
  const int32_t kind = extension == "FHS"                        ? CFedeRunner::kTabSeparated
                       : (extension == "LJK" || extension == "ZIP") ? CFedeRunner::kNumberedFields
                                                                   : CFedeRunner::kFixedWidth;

  // The federation's archives hold personal data: unpacked into a private folder that goes with
  // the archive object, whatever way the reading ends.
  CFederationArchive archive;
  std::string readPath = path;
  if (IsZipFile(path)) {
    std::string error;
    if (!archive.Extract(path, error)) {
      const std::string text = g_bLangFR ? FormatString("Archive ZIP invalide [%s] : %s", path.c_str(), error.c_str())
                                         : FormatString("Invalid ZIP file [%s] : %s", path.c_str(), error.c_str());
      LogMessage(LOG_ERROR, "%s", "%s", text.c_str());
      AppMessageBox(text, ui::MB_OK | ui::MB_ICONWARNING);
      return;
    }
    readPath = archive.GetFilePath();
  }

  ui::WaitCursor wait;
  size_t examined = 0;
  bool atLimit = false;
  // False means the filter question was cancelled: nothing was appended, and the count text and
  // club names are left alone.
  if (!ReadRecords(readPath, path, kind, examined, atLimit)) return;
  // Removed before the message box below, so the unpacked copy doesn't stay on disk while the box
  // waits for an answer.
  archive.Remove();
  if (atLimit) {
    AppMessageBox(FormatString("Nombre maximum de coureurs par fichier atteint (%d)",
                               static_cast<int>(kMaxRecords)),
                  ui::MB_OK | ui::MB_ICONWARNING);
  }
  // Uses the size of the whole list, which includes records from before this call, while the texts
  // during reading count this file only.
  ShowProgress(CountText(m_runners.size(), examined, !m_strNameFilter.empty()));
  if (extension == "TXT" || extension == "LJK" || extension == "ZIP") CompleteClubNames();
}

bool CLicenseeList::ReadRecords(const std::string& readPath, const std::string& path, int32_t kind,
                                size_t& examined, bool& atLimit) {
  CFederationTextFile file(readPath);
  if (!file.IsOpen()) {
    AppMessageBox("Error #87111\nOpening file", ui::MB_OK | ui::MB_ICONWARNING);
    // True although nothing was read, since false is kept for a cancelled question; the caller
    // goes on with zero examined lines.
    return true;
  }
  // The national file holds far more licensees than the list can take: it is read only through
  // the first letters of the names.
  const std::string name = UpperTail(path, 10);
  if (name == "LICFFA.TXT" || name == "LICFFA.LJK") {
    // A filter already set is used without asking again. With no question installed, `filter`
    // stays empty and the load ends as if cancelled.
    if (m_strNameFilter.empty()) {
      std::optional<std::string> filter;
      if (m_filterQuestion) filter = m_filterQuestion(m_strNameFilter);
      if (!filter) return false;
      m_strNameFilter = std::move(*filter);
    }
  } else {
    // A filter left from the national file would otherwise hide records of this one.
    m_strNameFilter.clear();
  }
  const bool filtered = !m_strNameFilter.empty();

  size_t appended = 0;
  CFederationLineDecoder decoder;
  std::string line;
  while (file.ReadLine(line, kLineChars)) {
    if (line.size() < 2) continue;
    decoder.Decode(line);
    // Blankness is judged on the decoded text, and a blank line isn't counted as examined.
    if (IsBlankLine(line)) continue;
    ++examined;
    auto record = std::make_unique<CFedeRunner>();
    // A rejected line still counts as examined; its record is freed at the end of the turn.
    if (record->ParseLine(line, kind, m_strNameFilter)) {
      m_runners.push_back(std::move(record));
      ++appended;
      // Matches under a filter are few enough to show each one; unfiltered, the text changes once
      // per 500 records.
      if (filtered || appended % kProgressEvery == 0)
        ShowProgress(CountText(appended, examined, filtered));
      if (appended >= kMaxRecords) {
        atLimit = true;
        break;
      }
    }
    // Keeps the examined count moving through long stretches without a match.
    if (filtered && examined % kProgressEvery == 0) ShowProgress(CountText(appended, examined, filtered));
  }
  return true;
}

void CLicenseeList::CompleteClubNames() {
  // When the club list can't be loaded, every record keeps its club fields as read, those numbered
  // "999999" too.
  const bool loaded = m_folders ? LoadFederationClubs(*m_folders) : LoadFederationClubs();
  if (!loaded) return;
  const std::string codeWord = LoadResString(33204, "Code");
  for (const auto& record : m_runners) {
    if (record->m_strClubName.empty() && !record->m_strClubNumber.empty()) {
      int32_t number = 0;
      if (ReadImportNumber(record->m_strClubNumber, number)) {
        // The last club of the file with that number wins.
        if (const CFFATeam* club = FindLastFederationClub(number)) {
          // Number and name change together so that they keep describing the same club. Only
          // records that came without a club name get here; one that brought its own name keeps
          // its section's number.
          if (m_bUseMasterTeams) {
            club = &GetTopmostClub(*club);
            record->m_strClubNumber = CodeText(club->m_nCode);
          }
          record->m_strClubName = club->m_strName;
        }
      }
      // No readable number or no such club: the number itself is shown, as in "Code 012345".
      if (record->m_strClubName.empty())
        record->m_strClubName = codeWord + " " + record->m_strClubNumber;
    }
    // Applies to every record, replacing even a name read from the file or the fallback just set.
    if (record->m_strClubNumber == "999999") record->m_strClubName = "PASS'RUNNING";
  }
}

void CLicenseeList::SortRunnerList() {
  // 150,000 records: comparing the first sixteen bytes of the last names held beside each
  // record spares most comparisons a visit to the records themselves.
  struct Entry {
    uint64_t head = 0;
    uint64_t tail = 0;
    CFedeRunner* record = nullptr;
  };
  // Puts the first character in the highest byte, so comparing integers orders like comparing
  // bytes: "AB" gives 0x4142000000000000. Missing characters count as zero, which puts "MARTIN"
  // before "MARTINEZ". The unsigned cast keeps accented bytes above ASCII, as std::string's own
  // comparison does.
  const auto packed = [](std::string_view name, size_t from) {
    uint64_t value = 0;
    for (size_t i = from; i < from + 8; ++i)
      value = (value << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0U);
    return value;
  };
  std::vector<Entry> entries;
  entries.reserve(m_runners.size());
  // Ownership passes to the raw pointers here and returns only in the last loop; in between,
  // nothing frees the records. The reserve above keeps push_back from reallocating, and so from
  // throwing, during the handover.
  for (auto& record : m_runners)
    entries.push_back({packed(record->m_strLastName, 0), packed(record->m_strLastName, 8),
                       record.release()});
  // Stable, so records with equal last and first names keep their loading order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.tail != b.tail) return a.tail < b.tail;
    const int byLast = a.record->m_strLastName.compare(b.record->m_strLastName);
    if (byLast != 0) return byLast < 0;
    return a.record->m_strFirstName.compare(b.record->m_strFirstName) < 0;
  });
  // Each slot was emptied by release(), so reset() deletes no record here.
  for (size_t i = 0; i < entries.size(); ++i) m_runners[i].reset(entries[i].record);
}

void CLicenseeList::ClearRunnerList() {
  if (m_runners.empty()) return;
  const size_t total = m_runners.size();
  // Records are deleted one at a time so that progress can be shown: 250 records give "Clearing
  // 100/250" and "Clearing 200/250". Meanwhile the list keeps its size with null entries at the
  // front, so the progress call must not read the records.
  for (size_t i = 0; i < total; ++i) {
    m_runners[i].reset();
    if ((i + 1) % kClearProgressEvery == 0 && m_progress) {
      char text[64];
      std::snprintf(text, sizeof text, "Clearing %d/%d ", static_cast<int>(i + 1),
                    static_cast<int>(total));
      m_progress(text);
    }
  }
  m_runners.clear();
  m_runners.shrink_to_fit();
  // An empty text wipes the last "Clearing" message.
  ShowProgress(std::string());
}

size_t CLicenseeList::FindFirstAtOrAfter(std::string_view text) const {
  // A binary search, valid only after SortRunnerList, whose byte order it shares; letter case
  // therefore counts. With MARTIN, MOREL and PETIT, "MO" gives 1 and "Z" gives 3, the size, which
  // callers must check before indexing.
  const auto it = std::lower_bound(
      m_runners.begin(), m_runners.end(), text,
      [](const auto& record, std::string_view name) { return std::string_view(record->m_strLastName) < name; });
  return static_cast<size_t>(it - m_runners.begin());
}

CLicenseeList& GetLicenseeList() {
  // Built at the first call and kept until the process ends, so the records outlive any single
  // dialog.
  static CLicenseeList list;
  return list;
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "federation/federation_files.h"
#include "model/fede_runner.h"

class CRimboDoc;

// The federation files the program knows, those present on this computer, and the process-wide
// licensee list that holds the records of one of them for the licensee list dialog.

/// One federation file the program knows: its name, the label shown, the code of its league.
struct FederationFileRow {
  const char* fileName;
  const char* label;
  const char* league;
};

/// The built-in table, in its order.
std::span<const FederationFileRow> GetFederationFileTable();

/// One row of the offered table: the built-in rows, each ".ljk" row followed by its ".zip" twin
/// (label followed by " - 2o19").
struct OfferedFederationFile {
  std::string fileName;
  std::string label;
  std::string league;
};
/// Built once for the process, at the first call.
const std::vector<OfferedFederationFile>& GetOfferedFederationFiles();

/// A federation file present on this computer, as the licensee list dialog offers it.
struct FoundFederationFile {
  std::string text;
  std::string path;
};
/// The offered files found in the common data folder, else the program folder, in table order
/// (a league file's text is "Ligue" and its label), then the "*.cal" files of both folders (the
/// name without its last four characters).
std::vector<FoundFederationFile> FindOfferedFederationFiles();
std::vector<FoundFederationFile> FindOfferedFederationFiles(const FederationFolders& folders);

/// The licensees of one federation file, sorted by name for the licensee list dialog. It stays
/// filled between two openings of the dialog; the dialog empties it when another file, the
/// master-club option or the name filter is chosen, and the document's end empties it.
/// User-interface thread only; it touches no competition data.
class CLicenseeList {
 public:
  /// Most records one file may give: the national file holds far more.
  static constexpr size_t kMaxRecords = 150000;

  /// The dialog's count text (control 1071) while a file loads or the list empties.
  using ProgressCall = std::function<void(const std::string& text)>;
  /// The name filter question of the national file: the current filter in, the text entered
  /// out (at least two characters), nothing on Cancel.
  using FilterQuestion = std::function<std::optional<std::string>(const std::string& current)>;

  /// The dialog installs its count text while it is open; empty: no texts.
  void SetProgressCall(ProgressCall call) { m_progress = std::move(call); }
  /// The dialog layer installs the filter question; none: the national file is never read.
  void SetFilterQuestion(FilterQuestion question) { m_filterQuestion = std::move(question); }

  /// Appends the records of one file: a ".cal" file through the document's reader, any other in
  /// its federation format, unpacked first when it is an archive. The national file is read only
  /// through a name filter. Club names are completed from the club list for ".txt", ".ljk" and
  /// ".zip" files.
  void LoadRunnerFile(const std::string& path, CRimboDoc& doc);
  /// Sorts by last name, then first name, byte by byte.
  void SortRunnerList();
  /// Deletes every record; nothing when the list is empty.
  void ClearRunnerList();
  /// The first record (in the sorted list) whose last name is not before `text`, byte by byte:
  /// a name prefix finds the first name that begins with it. The size when there is none.
  size_t FindFirstAtOrAfter(std::string_view text) const;

  const CFedeRunnerList& GetRunners() const { return m_runners; }
  size_t GetCount() const { return m_runners.size(); }

  /// The name filter of the national file; it belongs to one opening of the dialog.
  const std::string& GetNameFilter() const { return m_strNameFilter; }
  void SetNameFilter(std::string filter) { m_strNameFilter = std::move(filter); }
  /// The master-club option: licensees of a club section take the topmost club's code and name.
  bool GetUseMasterTeams() const { return m_bUseMasterTeams; }
  void SetUseMasterTeams(bool use) { m_bUseMasterTeams = use; }
  /// Where the club files are looked for (the computer's folders unless told otherwise).
  void SetFolders(std::optional<FederationFolders> folders) { m_folders = std::move(folders); }

 private:
  /// Appends the records of the file at `readPath` (`path` unpacked, or itself); false when the
  /// national file's filter question was cancelled.
  bool ReadRecords(const std::string& readPath, const std::string& path, int32_t kind,
                   size_t& examined, bool& atLimit);
  void ShowProgress(const std::string& text) const;
  std::string CountText(size_t appended, size_t examined, bool filtered) const;
  void CompleteClubNames();

  CFedeRunnerList m_runners;
  std::string m_strNameFilter;
  bool m_bUseMasterTeams = true;
  std::optional<FederationFolders> m_folders;
  ProgressCall m_progress;
  FilterQuestion m_filterQuestion;
};

/// The process's licensee list.
CLicenseeList& GetLicenseeList();

// The clubs as a spreadsheet table or as a clubs-only competition file.

#include "operations/club_exports.h"

#include <exception>
#include <utility>

#include "controls/app_message_box.h"
#include "document/rimbo_doc.h"
#include "document/zel_file.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "operations/export_support.h"
#include "operations/export_text_options.h"
#include "platform/files.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/window_helpers.h"
#include "ui/services.h"

namespace {

// The folders chosen at the previous use of each command, for the run of the program.
std::string g_strClubsTextFolder;
std::string g_strClubsFileFolder;

std::string ClubExportsFillPath(const std::string& format, const std::string& path) {
  const size_t at = format.find("%s");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + path + format.substr(at + 2);
}

// The lists a clubs-only file leaves out, out of the document while it lives and back in their
// order when it ends, whatever ends it.
class ListsSetAside {
 public:
  explicit ListsSetAside(CRimboDoc& doc) : m_doc(doc) { Swap(); }
  ~ListsSetAside() { Swap(); }
  ListsSetAside(const ListsSetAside&) = delete;
  ListsSetAside& operator=(const ListsSetAside&) = delete;

 private:
  void Swap() {
    std::swap(m_races, m_doc.GetCourseList());
    m_doc.SwapRunnerList(m_runners);
    std::swap(m_pushed, m_doc.GetPushedTimes());
    std::swap(m_reserved, m_doc.GetReservedTimes());
  }
  CRimboDoc& m_doc;
  CCourseList m_races;
  CRunnerList m_runners;
  CPushedTimeList m_pushed;
  CReservedChronoList m_reserved;
};

}  // namespace

std::string MakeClubsText(const CTeamList& clubs, int32_t& replaced) {
  std::string out = LoadResString(33251, "FR") == "US"
                        ? "Team\tTeamCode\tTeamManager\tAddress\tZipCode\tTown\tPhone\tFax\tEMail\n"
                        : "Club\tCode Club\tResponsable\tAdresse\tCode\tVille\tTel\tFax\tEMail\n";
  for (const auto& club : clubs) {
    const std::string* fields[] = {&club->m_strName,    &club->m_strFedCode,    &club->m_strManager,
                                   &club->m_strAddress, &club->m_strZipCode, &club->m_strTown,
                                   &club->m_strPhone,   &club->m_strFax,     &club->m_strEmail};
    bool first = true;
    for (const std::string* field : fields) {
      if (!first) out += '\t';
      first = false;
      out += CleanExportField(*field, replaced);
    }
    out += '\n';
  }
  return out;
}

void ExportTextTeams(CRimboDoc& doc) {
  std::string path;
  if (!AskExportFile(path, g_strClubsTextFolder, LoadResString(32847, "Exporter sous..."), "txt"))
    return;
  RunnerExportOutcome outcome;
  {
    ui::WaitCursor wait;
    // The text of the clubs is made under the lock, and written with the lock free.
    std::string text;
    {
      CDocLocker lock("OnExportTextTeams");
      // The file holds the clubs, never the markers or nation teams a swap puts in their place.
      doc.UndoTeamInversion();
      text = MakeClubsText(doc.GetTeamList(), outcome.replaced);
      outcome.lines = static_cast<int32_t>(doc.GetTeamList().size());
      const ExportTextStages stages = GetExportTextStages();
      if (stages.copied) stages.copied();
    }
    CExportTextFile file;
    if (!file.Create(path)) {
      outcome.status = RunnerExportOutcome::kCreateFailed;
      outcome.lines = 0;
      outcome.replaced = 0;
    } else {
      if (const ExportTextStages stages = GetExportTextStages(); stages.writing) stages.writing();
      file.Put(text);
      if (!file.Close()) outcome.status = RunnerExportOutcome::kWriteFailed;
    }
  }
  static_cast<void>(
      TellExportOutcome(doc, path, outcome, LoadResString(33229, "Export terminé")));
}

bool WriteClubsCompetitionFile(CRimboDoc& doc, const std::string& path, std::string& error) {
  CDocLocker lock("OnExportTeams");
  // Swapped, the clubs list holds markers or nation teams: the file would keep them as clubs.
  doc.UndoTeamInversion();
  ListsSetAside aside(doc);
  try {
    return WriteCompetitionFile(doc, path, error);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

void ExportTeamsFile(CRimboDoc& doc) {
  std::string path;
  std::string folder = g_strClubsFileFolder;
  if (!PromptForFile(path, folder, false, LoadResString(32847, "Exporter sous..."), "Rimbo  *.zel",
                     "*.zel", OFN_HIDEREADONLY))
    return;
  g_strClubsFileFolder = folder;
  if (platform::FileExists(path) &&
      AppMessageBox(ClubExportsFillPath(
                        LoadResString(33239, "Le fichier %s\nexiste déjà. L'écraser ?"), path),
                    ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK)
    return;
  std::string error;
  bool written = false;
  {
    ui::WaitCursor wait;
    written = WriteClubsCompetitionFile(doc, path, error);
  }
  if (!written) {
    if (!error.empty()) AppMessageBox(error, ui::MB_ICONEXCLAMATION);
    AppMessageBox(MakeWriteFileError(path), ui::MB_ICONEXCLAMATION);
  }
}

/*
 * Finds out whether a detection program is already running, brings it forward if so, and starts it
 * if not. The menu command passes the program's own folder to StartTimingPrograms, which tries the
 * chip reader first and the timing program second, each through StartCompanionProgram. The
 * returned CompanionStart alone decides what follows: whether the second program is tried, and
 * whether the user sees a message.
 */
#include "operations/companion_programs.h"

#include <cstring>

#include "controls/app_message_box.h"
#include "document/doc_format.h"
#include "document/rimbo_doc.h"
#include "platform/files.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "platform/program_requests.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "ui/services.h"

CompanionStart StartCompanionProgram(const CompanionProgram& program,
                                     const std::string& programFolder) {
  {
    // The probe: a program that runs holds its lock. Taken here, it is freed at once, so that
    // the program started next finds it free.
    platform::ComputerLock probe(program.lockName);
    if (!probe.TryLock()) {
      // Nobody serving the request (a window being created, say) is no reason to start a
      // second copy.
      static_cast<void>(
          platform::SendProgramRequest(program.requestName, platform::kPopFrontRequest));
      return CompanionStart::AskedToFront;
    }
  }
  const std::string path = programFolder + "/" + program.fileName;
  if (!platform::FileExists(path)) return CompanionStart::Missing;
  // The result is an error number that strerror can word, 0 for success; the argument list holds
  // nothing but the path.
  const int error = platform::SpawnProcess({path}, false);
  if (error != 0) {
    LogMessage(LOG_WINDOW | LOG_ERROR, "%s could not be started (%s): %s",
               "%s n'a pas pu être démarré (%s) : %s", program.title, path.c_str(),
               std::strerror(error));
    return CompanionStart::StartFailed;
  }
  return CompanionStart::Started;
}

void StartTimingPrograms(const std::string& programFolder) {
  CompanionStart started = StartCompanionProgram(kChipReaderProgram, programFolder);
  const CompanionProgram* program = &kChipReaderProgram;
  // A chip reader that is present but fails to start does not lead to the timing program:
  // `program` still points to it, so the message below names the right one.
  if (started == CompanionStart::Missing) {
    program = &kTimingProgram;
    started = StartCompanionProgram(kTimingProgram, programFolder);
  }
  std::string text;
  if (started == CompanionStart::Missing)
    text = g_bLangFR ? FormatString("Le programme %s est introuvable dans le dossier\n%s",
                                    kTimingProgram.title, programFolder.c_str())
                     : FormatString("The program %s was not found in the folder\n%s",
                                    kTimingProgram.title, programFolder.c_str());
  else if (started == CompanionStart::StartFailed)
    text = g_bLangFR ? FormatString("Le programme %s n'a pas pu être démarré.", program->title)
                     : FormatString("The program %s could not be started.", program->title);
  // The text stays empty for Started and AskedToFront, so success is silent.
  if (!text.empty()) static_cast<void>(AppMessageBox(text, ui::MB_OK | ui::MB_ICONWARNING));
}

void CRimboDoc::OnStartTimingProgram() { StartTimingPrograms(GetProgramFolder()); }

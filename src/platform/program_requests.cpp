#include "platform/program_requests.h"

#include "platform/named_mutex.h"
#include "platform/sockets.h"

namespace platform {

std::string GetProgramRequestSocket(std::string_view programName) {
  const std::string folder = GetRuntimeFolder();
  if (folder.empty() || programName.empty()) return {};
  return folder + "/" + std::string(programName) + ".sock";
}

bool SendProgramRequest(std::string_view programName, std::string_view request) {
  const std::string path = GetProgramRequestSocket(programName);
  return !path.empty() && SendUnixDatagram(path, request);
}

}  // namespace platform

/*
 * Reaches another program's single copy by name, leaving the path and the exchange to
 * SingleInstance.
 */
#include "platform/program_requests.h"

#include "platform/single_instance.h"

namespace platform {

std::string GetProgramRequestSocket(std::string_view programName) {
  if (programName.empty()) return {};
  return SingleInstance::SocketPath(programName);
}

bool SendProgramRequest(std::string_view programName, std::string_view request) {
  // Refused and NoAnswer both give false.
  return !programName.empty() &&
         SingleInstance::SendRequest(programName, request) == InstanceAnswer::Taken;
}

}  // namespace platform

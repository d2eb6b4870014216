#pragma once

#include <string>
#include <string_view>

// Requests between the programs of the system on one computer. A program that serves them runs
// as its single copy (SingleInstance) and answers on that copy's socket: the one path a sender
// and the program both take from SingleInstance::SocketPath.

namespace platform {

/// Brings the program's main window to the front.
inline constexpr std::string_view kPopFrontRequest = "popfront";

/// The socket the program of that name ("Vantorix") serves its requests on; empty when there is
/// no runtime folder.
std::string GetProgramRequestSocket(std::string_view programName);
/// Sends one request to the program of that name; false when no copy of it took the request.
bool SendProgramRequest(std::string_view programName, std::string_view request);

}  // namespace platform

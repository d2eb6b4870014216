#pragma once

#include <string>
#include <string_view>

// Requests between the programs of the system on one computer. A program that serves them binds
// a Unix datagram socket named after it in the runtime folder (BindUnixDatagram) and reads one
// request a datagram.

namespace platform {

/// Brings the program's main window to the front.
inline constexpr std::string_view kPopFrontRequest = "popfront";

/// The socket the program of that name ("Vantorix") serves: the runtime folder followed by
/// "/<name>.sock"; empty when there is no runtime folder.
std::string GetProgramRequestSocket(std::string_view programName);
/// Sends one request to the program of that name; false when no program serves its socket.
bool SendProgramRequest(std::string_view programName, std::string_view request);

}  // namespace platform

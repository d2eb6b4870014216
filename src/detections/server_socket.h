#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

// The listening socket of the program's servers (result server, detection server).

/// A non-blocking socket listening on `port` of every address; -1 when it cannot be opened (or
/// when `canWait` is false: the server has no wake-up of its own), with `text` the message of
/// the step that failed ("Error calling socket() for <serverName>.\nErr code is …",
/// "Error calling bind()", "Error calling listen()") and `error` why.
int ListenForServer(uint16_t port, bool canWait, std::string_view serverName, std::string& text,
                    std::error_code& error);

/// Descriptors that every server leaves free for the rest of the program: the log, the saves
/// and their backups, exports, imports and watched folders.
constexpr int kDescriptorsKeptForFiles = 128;

/// True when `fd`, a descriptor just opened (the lowest free one), leaves at least `reserve`
/// descriptors free under the process's limit; a server closes a connection that does not.
bool LeavesDescriptorsInReserve(int fd, int reserve);

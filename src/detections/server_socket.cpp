/*
 * Opens a server's listening socket, turning the step that failed into a message for the caller,
 * and judges from a new descriptor's number whether enough others remain free. Neither function
 * keeps any state.
 */
#include "detections/server_socket.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>

#include "platform/files.h"
#include "platform/sockets.h"

int ListenForServer(uint16_t port, bool canWait, std::string_view serverName, std::string& text,
                    std::error_code& error) {
  platform::ListenStep failed = platform::ListenStep::None;
  int fd = platform::ListenTcp(port, error, &failed);
  if (fd >= 0 && (!canWait || !platform::SetNonBlocking(fd))) {
    // errno is read before `close` goes out of scope and closes the socket, which could overwrite
    // it.
    error = std::error_code(errno, std::generic_category());
    platform::UniqueFd close(fd);
    fd = -1;
  }
  if (fd >= 0) return fd;
  char message[256];
  const int code = error.value();
  switch (failed) {
    case platform::ListenStep::Socket:
    case platform::ListenStep::None:
      std::snprintf(message, sizeof message,
                    "Error calling socket() for %.*s.\nErr code is %d (0x%X)",
                    static_cast<int>(serverName.size()), serverName.data(), code,
                    static_cast<unsigned>(code));
      break;
    case platform::ListenStep::Bind:
      std::snprintf(message, sizeof message, "Error calling bind()");
      break;
    case platform::ListenStep::Listen:
      std::snprintf(message, sizeof message, "Error calling listen()");
      break;
  }
  text = message;
  return -1;
}

bool LeavesDescriptorsInReserve(int fd, int reserve) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  // Every descriptor below `fd` is open: at most this many remain once it is taken.
  const auto used = static_cast<rlim_t>(fd) + 1;
  // The first test keeps the unsigned subtraction from wrapping. With a limit of 1024 and a
  // reserve of 128, descriptor 895 leaves 128 and passes; 896 leaves 127 and does not.
  return used < limit.rlim_cur && limit.rlim_cur - used >= static_cast<rlim_t>(reserve);
}

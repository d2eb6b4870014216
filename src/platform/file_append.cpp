#include "platform/file_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace platform {

bool AppendToFile(std::string_view path, std::string_view bytes) {
  if (path.empty()) return false;
  UniqueFd fd(::open(ToFsPath(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
  if (fd.Get() < 0) return false;
  struct stat before {};
  if (::fstat(fd.Get(), &before) != 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A full disk took part of the bytes: they go again, so that the file holds whole
      // records only and the next append starts a line of its own. Only when nobody else
      // appended meanwhile: another writer's bytes are never cut.
      struct stat after {};
      if (done > 0 && ::fstat(fd.Get(), &after) == 0 &&
          after.st_size == before.st_size + static_cast<off_t>(done))
        static_cast<void>(::ftruncate(fd.Get(), before.st_size));
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace platform

#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

bool SetCurrentThreadPriority(ThreadPriority priority) {
  // On Linux the nice value belongs to each thread, addressed by its thread id.
  errno = 0;
  const int processNice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  if (processNice == -1 && errno != 0) {
    return false;
  }
  int step = 0;
  switch (priority) {
    case ThreadPriority::Lowest:
      step = 2;
      break;
    case ThreadPriority::Normal:
      step = 0;
      break;
    case ThreadPriority::Highest:
      step = -5;
      break;
  }
  const int nice = std::clamp(processNice + step, -20, 19);
  return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) == 0;
}

}  // namespace platform

#pragma once

#include <cstdint>
#include <functional>
#include <string>

// A filter over the lines one thread logs (services/logging.h writes them).

/// While it lives, the lines this thread logs pass through `filter` first: it gets the flags and
/// the message after the time stamp, may change the message, and returns false to leave the line
/// unwritten (LogMessage still returns it). One sender's repeated faults use it to reach the log
/// once a second.
class CScopedLogFilter {
 public:
  using Filter = std::function<bool(uint16_t flags, std::string& message)>;
  explicit CScopedLogFilter(Filter filter);
  ~CScopedLogFilter();
  CScopedLogFilter(const CScopedLogFilter&) = delete;
  CScopedLogFilter& operator=(const CScopedLogFilter&) = delete;

 private:
  Filter m_filter;
  Filter* m_pPrevious;
};

/// Writes a line a filter held back, stamped now: `message` is what the filter got (after the
/// time stamp, with its level's prefix), `flags` its flags. The filter of this thread's moment
/// applies to it.
void WriteHeldLogLine(uint16_t flags, const std::string& message);

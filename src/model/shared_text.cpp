#include "model/shared_text.h"

#include <array>
#include <mutex>
#include <ostream>
#include <set>

namespace {

// Each thread remembers the copies it met last: a run of passings on the same few detectors
// finds its text here without the lock.
constexpr size_t kRecentCount = 8;

struct SharedCopies {
  std::mutex mutex;
  std::set<std::string, std::less<>> texts;
};

// Never destroyed: a thread still running while the program ends keeps valid texts.
SharedCopies& Copies() {
  static SharedCopies* const copies = new SharedCopies;
  return *copies;
}

}  // namespace

const std::string& SharedText::Share(std::string_view text) {
  static const std::string* const kEmpty = new std::string;
  if (text.empty()) return *kEmpty;
  thread_local std::array<const std::string*, kRecentCount> recent{};
  thread_local size_t next = 0;
  for (const std::string* copy : recent) {
    if (copy != nullptr && *copy == text) return *copy;
  }
  SharedCopies& copies = Copies();
  const std::string* copy = nullptr;
  {
    const std::lock_guard<std::mutex> lock(copies.mutex);
    auto it = copies.texts.find(text);
    if (it == copies.texts.end()) it = copies.texts.emplace(text).first;
    copy = &*it;
  }
  recent[next] = copy;
  next = (next + 1) % kRecentCount;
  return *copy;
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

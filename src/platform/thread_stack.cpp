#include "platform/thread_stack.h"

#include <pthread.h>

#include <cstdint>

namespace platform {

namespace {

struct StackBounds {
  bool bKnown = false;
  uintptr_t nLow = 0;  // the stack grows down toward here
  size_t nSize = 0;
};

// Asked once per thread: for the main thread the system reads its memory map to answer.
const StackBounds& Bounds() {
  thread_local const StackBounds bounds = [] {
    StackBounds b;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return b;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0 && low != nullptr && size > 0) {
      b.bKnown = true;
      b.nLow = reinterpret_cast<uintptr_t>(low);
      b.nSize = size;
    }
    pthread_attr_destroy(&attr);
    return b;
  }();
  return bounds;
}

}  // namespace

std::optional<size_t> StackBytesLeft() {
  const StackBounds& bounds = Bounds();
  if (!bounds.bKnown) return std::nullopt;
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return here > bounds.nLow ? here - bounds.nLow : 0;
}

std::optional<size_t> StackSize() {
  const StackBounds& bounds = Bounds();
  if (!bounds.bKnown) return std::nullopt;
  return bounds.nSize;
}

}  // namespace platform

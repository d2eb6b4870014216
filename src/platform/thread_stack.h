#pragma once

#include <cstddef>
#include <optional>

// The machine stack of the calling thread, for work that recurses on input it does not
// control and must stop before the stack runs out.

namespace platform {

/// Bytes of stack left to the calling thread below its caller's frame, or nothing when the
/// system does not tell where the thread's stack ends.
std::optional<size_t> StackBytesLeft();

/// The size of the calling thread's stack, or nothing when the system does not tell.
std::optional<size_t> StackSize();

}  // namespace platform

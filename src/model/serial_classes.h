#pragma once

#include <string_view>

#include "platform/archive.h"

/// The competition's classes that archives write with their class information, found by
/// the name read from the stream; null for any other name.
const platform::SerialClass* FindSerialClass(std::string_view name);

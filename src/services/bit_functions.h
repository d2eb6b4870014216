#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Bit tests and format checks shared by the windows and the settings: a button word of the
// joystick, the flags of a log line, a string override that must take the arguments of the
// built-in text.

/// Nonzero when bit `n` of `value`, counted from 1, is set; n = 0 names bit 32.
uint32_t IsBitSet(uint32_t value, int32_t n);

/// Bytes FormatBits writes: 32 digits, 4 blanks and the terminating zero.
inline constexpr size_t kFormatBitsSize = 37;

/// Writes `value` as 32 digits "1" or "0" from the highest bit down, a blank after every 8
/// (the last group too), into `buffer` (kFormatBitsSize bytes); returns the buffer, or null
/// for a null buffer.
char* FormatBits(char* buffer, uint32_t value);
/// The same text as a string.
std::string FormatBits(uint32_t value);

/// The arguments a printf format takes, one entry per argument: the conversion with its
/// length modifier ("d", "ld", "s", "lf"), "*" for a width or precision given as an argument.
/// Flags, widths and precisions are skipped and "%%" is a plain "%". Returns the number of
/// entries (0 when none); `signature` receives them, each followed by ';'.
int32_t FormatSignature(std::string_view format, std::string& signature);
/// 1 when both formats take the same arguments in the same order, else 0.
int32_t FormatsMatch(std::string_view format1, std::string_view format2);

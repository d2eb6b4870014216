#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The resources compiled into the program from resources/ (see cmake/GenerateResources.cmake).

/// One built-in string: its number and its Windows-1252 text.
struct BuiltInString {
  int32_t nID;
  const char* text;
};

/// One embedded wave sound: its number and the bytes of its .wav file.
struct BuiltInWave {
  int32_t nID;
  const unsigned char* data;
  size_t size;
};

std::span<const BuiltInString> GetBuiltInStrings();
std::span<const BuiltInWave> GetBuiltInWaves();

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

/// One embedded file: its resource number and its bytes.
struct BuiltInData {
  int32_t nID;
  const unsigned char* data;
  size_t size;
};
/// A wave sound (.wav file).
using BuiltInWave = BuiltInData;
/// A bitmap of the lists (.bmp file).
using BuiltInBitmap = BuiltInData;
/// An icon of the windows (.ico file).
using BuiltInIcon = BuiltInData;

/// A default data file shipped with the program: its name in the data folder's "Data" folder
/// and its bytes as kept in resources/data (UTF-8 text, LF line ends).
struct BuiltInDataFile {
  const char* name;
  const unsigned char* data;
  size_t size;
};

std::span<const BuiltInString> GetBuiltInStrings();
std::span<const BuiltInWave> GetBuiltInWaves();
std::span<const BuiltInBitmap> GetBuiltInBitmaps();
std::span<const BuiltInIcon> GetBuiltInIcons();
std::span<const BuiltInDataFile> GetBuiltInDataFiles();

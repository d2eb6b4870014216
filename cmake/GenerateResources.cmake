# Writes the C++ source of the built-in resources of rimbo32 (run at build time):
#   cmake -DSTRINGS=<strings.txt> -DWAVES=<a.wav;b.wav> -DOUT=<file.cpp> -P GenerateResources.cmake
# The string table is copied into C++ literals (UTF-8 sources, Windows-1252 at run time);
# each wave file "wave-<number>.wav" becomes a byte array.

file(READ "${STRINGS}" content)
string(REPLACE "\r" "" content "${content}")
string(REGEX REPLACE "(^|\n)#[^\n]*" "\\1" content "${content}")
string(REGEX REPLACE "\n\n+" "\n" content "${content}")
string(REGEX REPLACE "^\n" "" content "${content}")
string(REPLACE "\"" "\\\"" content "${content}")
string(REGEX REPLACE "([0-9]+)\t([^\n]*)" "    {\\1, \"\\2\"}," content "${content}")
string(REGEX MATCH "(^|\n)[^ \n][^\n]*" bad "${content}")
if(bad)
  message(FATAL_ERROR "${STRINGS}: a line is not a number, a tab and a text:${bad}")
endif()

set(waves "")
set(waveTable "")
foreach(wav IN LISTS WAVES)
  get_filename_component(name "${wav}" NAME_WE)
  string(REGEX REPLACE "^wave-" "" number "${name}")
  file(READ "${wav}" hex HEX)
  string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
  string(APPEND waves "constexpr unsigned char kWave${number}[] = {${bytes}};\n")
  string(APPEND waveTable "    {${number}, kWave${number}, sizeof kWave${number}},\n")
endforeach()

file(WRITE "${OUT}.tmp" "// Generated from resources/ by cmake/GenerateResources.cmake: do not edit.
#include \"shell/res_table.h\"

namespace {

constexpr BuiltInString kStrings[] = {
${content}
};

${waves}
constexpr BuiltInWave kWaves[] = {
${waveTable}};

}  // namespace

std::span<const BuiltInString> GetBuiltInStrings() { return kStrings; }
std::span<const BuiltInWave> GetBuiltInWaves() { return kWaves; }
")
configure_file("${OUT}.tmp" "${OUT}" COPYONLY)
file(REMOVE "${OUT}.tmp")

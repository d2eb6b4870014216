# Writes the C++ source of the built-in resources of rimbo32 (run at build time):
#   cmake -DSTRINGS=<strings.txt> -DWAVES=<a.wav;b.wav> -DBITMAPS=<a.bmp;b.bmp>
#         -DDATAFILES=<a.txt;b.txt> -DOUT=<file.cpp> -P GenerateResources.cmake
# The string table is copied into C++ literals (UTF-8 sources, Windows-1252 at run time);
# each file "wave-<number>.wav" or "bitmap-<number>.bmp" becomes a byte array, and so does each
# default data file, under its own name.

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

# Byte arrays of the files of one kind, and the rows of their table.
function(embed_files files prefix arrayPrefix outArrays outTable)
  set(arrays "")
  set(table "")
  foreach(path IN LISTS files)
    get_filename_component(name "${path}" NAME_WE)
    string(REGEX REPLACE "^${prefix}-" "" number "${name}")
    file(READ "${path}" hex HEX)
    string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
    string(APPEND arrays "constexpr unsigned char ${arrayPrefix}${number}[] = {${bytes}};\n")
    string(APPEND table "    {${number}, ${arrayPrefix}${number}, sizeof ${arrayPrefix}${number}},\n")
  endforeach()
  set(${outArrays} "${arrays}" PARENT_SCOPE)
  set(${outTable} "${table}" PARENT_SCOPE)
endfunction()
embed_files("${WAVES}" wave kWave waves waveTable)
embed_files("${BITMAPS}" bitmap kBitmap bitmaps bitmapTable)

# The default data files: their bytes as kept in resources/data, and their names.
set(dataArrays "")
set(dataTable "")
set(dataIndex 0)
foreach(path IN LISTS DATAFILES)
  get_filename_component(name "${path}" NAME)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
  string(APPEND dataArrays "constexpr unsigned char kDataFile${dataIndex}[] = {${bytes}};\n")
  string(APPEND dataTable
         "    {\"${name}\", kDataFile${dataIndex}, sizeof kDataFile${dataIndex}},\n")
  math(EXPR dataIndex "${dataIndex} + 1")
endforeach()

file(WRITE "${OUT}.tmp" "// Generated from resources/ by cmake/GenerateResources.cmake: do not edit.
#include \"services/res_table.h\"

namespace {

constexpr BuiltInString kStrings[] = {
${content}
};

${waves}
constexpr BuiltInWave kWaves[] = {
${waveTable}};

${bitmaps}
constexpr BuiltInBitmap kBitmaps[] = {
${bitmapTable}};

${dataArrays}
constexpr BuiltInDataFile kDataFiles[] = {
${dataTable}};

}  // namespace

std::span<const BuiltInString> GetBuiltInStrings() { return kStrings; }
std::span<const BuiltInWave> GetBuiltInWaves() { return kWaves; }
std::span<const BuiltInBitmap> GetBuiltInBitmaps() { return kBitmaps; }
std::span<const BuiltInDataFile> GetBuiltInDataFiles() { return kDataFiles; }
")
configure_file("${OUT}.tmp" "${OUT}" COPYONLY)
file(REMOVE "${OUT}.tmp")

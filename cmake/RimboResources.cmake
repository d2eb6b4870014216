# One table of built-in resources per program: its strings, wave sounds, list bitmaps, icons and
# default data files, each program with its own numbers (rimbo32's bitmap 134 is not Vantorix's 134).
#
#   rimbo_resource_table(<program> OUTPUT <variable>
#                        STRINGS <strings.txt> [WAVES <a.wav>...] [BITMAPS <a.bmp>...]
#                        [ICONS <a.ico>...] [DATAFILES <a.txt>...])
#
# Writes <program>_res_table.cpp in the current binary folder at build time (by
# cmake/GenerateResources.cmake), made by the target <program>_resource_table, and sets
# <variable> to its path. The file defines the five
# GetBuiltIn...() functions of services/res_table.h, always all five.
#
# rimbo32's table is a source of rimbo_services. Another program puts its table on its core with
# rimbo_program_resources(): its object file then stands on the link line of each program and
# test that links the core, ahead of the libraries, so the linker takes the program's functions
# and never pulls rimbo32's table out of rimbo_services.
function(rimbo_resource_table program)
  cmake_parse_arguments(ARG "" "OUTPUT;STRINGS" "WAVES;BITMAPS;ICONS;DATAFILES" ${ARGN})
  if(NOT ARG_OUTPUT OR NOT ARG_STRINGS)
    message(FATAL_ERROR "rimbo_resource_table(${program}): OUTPUT and STRINGS are required")
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${program}_res_table.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" "-DPROGRAM=${program}" "-DSTRINGS=${ARG_STRINGS}"
            "-DWAVES=${ARG_WAVES}" "-DBITMAPS=${ARG_BITMAPS}" "-DICONS=${ARG_ICONS}"
            "-DDATAFILES=${ARG_DATAFILES}"
            "-DOUT=${out}" -P "${PROJECT_SOURCE_DIR}/cmake/GenerateResources.cmake"
    DEPENDS "${ARG_STRINGS}" ${ARG_WAVES} ${ARG_BITMAPS} ${ARG_ICONS} ${ARG_DATAFILES}
            "${PROJECT_SOURCE_DIR}/cmake/GenerateResources.cmake"
    COMMENT "Generating the built-in strings, sounds, bitmaps and data files of ${program}"
    VERBATIM)
  # A target of its own, so that a library made in another folder (rimbo_services) can wait
  # for the file.
  add_custom_target(${program}_resource_table DEPENDS "${out}")
  set(${ARG_OUTPUT} "${out}" PARENT_SCOPE)
endfunction()

# The table of another program on its core library `core` (see above):
#   rimbo_program_resources(<program> <core> STRINGS ... [WAVES ...] [BITMAPS ...] [ICONS ...]
#                           [DATAFILES ...])
function(rimbo_program_resources program core)
  rimbo_resource_table(${program} OUTPUT table ${ARGN})
  add_library(${program}_resources OBJECT "${table}")
  target_link_libraries(${program}_resources PRIVATE rimbo_options)
  target_link_libraries(${core} INTERFACE $<TARGET_OBJECTS:${program}_resources>)
  add_dependencies(${core} ${program}_resources)
endfunction()

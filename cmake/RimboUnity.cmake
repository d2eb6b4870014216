# The unity builds (RIMBO_UNITY, and the test programs of RIMBO_UNITY_TESTS): the files of
# cmake/unity_alone.txt are compiled on their own.
# A source file's properties belong to the folder that made its target: rimbo_core and the other
# libraries are made in src/, a test program in the nearest folder of tests/ with a
# CMakeLists.txt. Folders the build leaves out (the window tests without RIMBO_GUI) are skipped.
set(rimbo_unity_folders "${PROJECT_SOURCE_DIR}")
set(rimbo_unity_walk "${PROJECT_SOURCE_DIR}")
while(rimbo_unity_walk)
  list(POP_FRONT rimbo_unity_walk dir)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  list(APPEND rimbo_unity_folders ${subdirs})
  list(APPEND rimbo_unity_walk ${subdirs})
endwhile()

file(STRINGS "${PROJECT_SOURCE_DIR}/cmake/unity_alone.txt" rimbo_unity_alone REGEX "^[^#]")
foreach(path IN LISTS rimbo_unity_alone)
  set(file "${PROJECT_SOURCE_DIR}/${path}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "cmake/unity_alone.txt names ${path}, which does not exist")
  endif()
  get_filename_component(folder "${file}" DIRECTORY)
  while(NOT EXISTS "${folder}/CMakeLists.txt")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
  set(folders "${folder}")
  if(path MATCHES "^src/")
    list(APPEND folders "${PROJECT_SOURCE_DIR}/src")
  endif()
  foreach(dir IN LISTS folders)
    if(dir IN_LIST rimbo_unity_folders)
      set_source_files_properties("${file}" DIRECTORY "${dir}" PROPERTIES
        SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endforeach()

# A class of a source file whose base or member lies in the file's anonymous namespace (a test
# fixture and its TEST_F classes) is fine in the file that is compiled; GCC warns only when the
# file is included into another, as a unity source includes it. The plain build keeps the warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  foreach(dir IN LISTS rimbo_unity_folders)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
        continue()
      endif()
      # C knows no such warning: a target with C sources (the hook library's test client) gets
      # no pragma.
      get_target_property(sources ${target} SOURCES)
      list(FILTER sources INCLUDE REGEX "\\.c$")
      if(NOT sources)
        set_property(TARGET ${target} PROPERTY UNITY_BUILD_CODE_BEFORE_INCLUDE
          "#pragma GCC diagnostic ignored \"-Wsubobject-linkage\"")
      endif()
    endforeach()
  endforeach()
endif()

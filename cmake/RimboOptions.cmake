# Flags shared by every target of the project: every target links rimbo_options.
add_library(rimbo_options INTERFACE)
target_compile_features(rimbo_options INTERFACE cxx_std_20)

target_include_directories(rimbo_options INTERFACE "${PROJECT_SOURCE_DIR}/src")
target_compile_options(rimbo_options INTERFACE -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Clang compiles narrow literals as UTF-8 only: it serves the fuzz build, whose readers take
  # texts as bytes whatever their encoding.
  if(NOT RIMBO_FUZZ)
    message(FATAL_ERROR "Clang builds only the fuzz targets (-DRIMBO_FUZZ=ON): the programs "
                        "need -fexec-charset=CP1252")
  endif()
else()
  # Texts are Windows-1252 bytes inside the programs: the sources are UTF-8 and
  # "Compétition" must be 11 bytes at run time.
  target_compile_options(rimbo_options INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:-finput-charset=UTF-8 -fexec-charset=CP1252>)
endif()
if(RIMBO_WERROR)
  target_compile_options(rimbo_options INTERFACE -Werror)
endif()
if(RIMBO_SANITIZE)
  target_compile_options(rimbo_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(rimbo_options INTERFACE -fsanitize=address,undefined)
endif()
if(RIMBO_TSAN)
  target_compile_options(rimbo_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(rimbo_options INTERFACE -fsanitize=thread)
endif()
if(RIMBO_FUZZ)
  # Coverage for libFuzzer in every library the targets link, with the memory checks on.
  target_compile_options(rimbo_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(rimbo_options INTERFACE -fsanitize=address,undefined)
endif()
find_package(Threads REQUIRED)
target_link_libraries(rimbo_options INTERFACE Threads::Threads)

# rimbo_add_test(<name> SOURCES a_test.cpp ... LIBS lib ... [GUI])
# One test executable per tests/ folder, registered test by test with CTest.
function(rimbo_add_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} rimbo_testkit GTest::gtest GTest::gmock
                                        GTest::gtest_main rimbo_options)
  set(labels unit)
  if(ARG_GUI)
    set(labels gui)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT 300)
endfunction()

# Flags shared by every target of the project: every target links rimbo_options.
add_library(rimbo_options INTERFACE)
target_compile_features(rimbo_options INTERFACE cxx_std_20)

target_include_directories(rimbo_options INTERFACE "${PROJECT_SOURCE_DIR}/src")
target_compile_options(rimbo_options INTERFACE
  -Wall -Wextra
  # A text from the string table or an override file used as a printf format crashes on a
  # "%n" or prints addresses for a "%p": every format is a literal the compiler checks, and
  # every printf-like helper says so (format attribute). Errors whatever RIMBO_WERROR says.
  -Wformat=2 -Werror=format=2
  # A result marked [[nodiscard]] (a settings write, a file writer, a save) is never dropped.
  -Werror=unused-result
  # Texts are Windows-1252 bytes inside the programs: the sources are UTF-8 and
  # "Compétition" must be 11 bytes at run time. Clang knows no other execution character set
  # than UTF-8: its launcher (set in the top CMakeLists.txt) converts the preprocessed source.
  $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-finput-charset=UTF-8 -fexec-charset=CP1252>)
if(RIMBO_WERROR)
  target_compile_options(rimbo_options INTERFACE -Werror)
endif()
if(RIMBO_SANITIZE)
  # GCC leaves float-cast-overflow out of "undefined": a real read from a file that does not fit
  # the integer it is cast to must be caught too.
  set(RIMBO_SANITIZERS address,undefined,float-cast-overflow)
  # The sanitizers' instrumentation makes GCC warn of uninitialised reads inside the standard
  # library (std::regex) that the plain build, which keeps the warning, does not see.
  target_compile_options(rimbo_options INTERFACE
    -fsanitize=${RIMBO_SANITIZERS} -fno-omit-frame-pointer -fno-sanitize-recover=all
    $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  target_link_options(rimbo_options INTERFACE -fsanitize=${RIMBO_SANITIZERS})
  # Every global of an instrumented program, each string literal included, carries a descriptor
  # of pointers: a position-independent program has the loader fix up about a million of them
  # at each start, and each test is a start of its own. The checked programs are never
  # installed: they are linked at a fixed address.
  target_link_options(rimbo_options INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()
if(RIMBO_FUZZ)
  # Every library a fuzz target reaches is instrumented for libFuzzer and checked by the address
  # and undefined-behaviour sanitizers; the targets themselves link libFuzzer's main.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "RIMBO_FUZZ needs clang (CXX=clang++): libFuzzer comes with it")
  endif()
  if(RIMBO_FUZZ_CHECKERS)
    target_compile_options(rimbo_options INTERFACE
      -fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow -fno-omit-frame-pointer
      -fno-sanitize-recover=all)
  else()
    # Built only to be compiled (scripts/fuzz.sh --build-only, CI): clang compiles and warns on
    # every file as for a run, without the checkers' instrumentation, which was about three fifths
    # of an unoptimised batch's compile time. The checkers' runtimes are linked as for a run.
    target_compile_options(rimbo_options INTERFACE -fsanitize=fuzzer-no-link)
  endif()
  target_link_options(rimbo_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
endif()
if(RIMBO_TSAN)
  # As with the other sanitizers: GCC's uninitialised-read warning is unreliable in the
  # instrumented, lightly optimised code (std::optional members); the plain build keeps it.
  target_compile_options(rimbo_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer
    $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  target_link_options(rimbo_options INTERFACE -fsanitize=thread)
endif()
if(RIMBO_SANITIZE OR RIMBO_TSAN)
  # The checked builds keep line tables for the sanitizers' reports and optimise only as far as
  # debugging allows (-Og): they compile in far less time, and the checks see the same code. A
  # batch of program sources address-checked took 40.7 s of processor time at -O1, 26.7 s at
  # -Og and 24.2 s at -O0; the address-checked tests took no longer at -Og than at -O1.
  string(REPLACE "-O2" "-Og" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
  string(REPLACE "-g" "-g1" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
  string(REPLACE "-O2" "-Og" CMAKE_C_FLAGS_RELWITHDEBINFO "${CMAKE_C_FLAGS_RELWITHDEBINFO}")
  string(REPLACE "-g" "-g1" CMAKE_C_FLAGS_RELWITHDEBINFO "${CMAKE_C_FLAGS_RELWITHDEBINFO}")
endif()
if(RIMBO_UNITY)
  # CI's builds compile each target's sources a batch at a time: the headers (the standard
  # library, gtest, the facade) are read and instrumented once a batch instead of once a file. A
  # source missing an include compiles in its batch when a file before it gives it: CI compiles
  # each program source of its plain build on its own once more, the syntax only
  # (scripts/include_check.py). Without this option every program source is compiled on its own
  # (the test programs' sources are batched in every build: RIMBO_UNITY_TESTS).
  # A source file with definitions of its own is compiled on its own (CMake leaves it out).
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${RIMBO_UNITY_BATCH})
endif()
# Test programs carry the whole core with its debug information: mold links them in a fraction
# of the time the default linker takes.
find_program(RIMBO_MOLD mold)
if(RIMBO_MOLD)
  target_link_options(rimbo_options INTERFACE -fuse-ld=mold)
endif()
find_package(Threads REQUIRED)
target_link_libraries(rimbo_options INTERFACE Threads::Threads)

# The options of the test programs' own code (fixtures, expectations): not optimised, with line
# tables only, in every build. Its speed hardly matters (the program code it drives, in the
# libraries, keeps the build's optimisation and debug information), while the optimiser was most of
# its compile time: one batch of the document's tests took 34 s of processor time at -O1 and 21 s at
# -O0 in the plain build; address-checked, 153 s at -O1 and 49 s at -O0. A failure's backtrace still
# names file and line, and in the checked builds the checks see every access of it, none optimised
# away. The window toolkit's header precompiled for this code (rimbo_wx_test_pch) takes the same
# options: GCC refuses a header precompiled with the optimiser in a compile without it, and CMake's
# -Winvalid-pch with -Werror makes a refused header a build error instead of a silent slow parse.
function(rimbo_test_code_options target)
  if(NOT (RIMBO_SANITIZE OR RIMBO_TSAN))
    target_compile_options(${target} PRIVATE -O0 -g1)
  else()
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# rimbo_add_test(<name> SOURCES a_test.cpp ... LIBS lib ... [GUI] [THREADS])
# One test executable per tests/ folder, registered test by test with CTest. THREADS marks a
# program whose tests start threads (directly or through the servers, queues, log and locks they
# drive): the ThreadSanitizer build builds and runs only those.
function(rimbo_add_test name)
  cmake_parse_arguments(ARG "GUI;THREADS" "" "SOURCES;LIBS" ${ARGN})
  if(RIMBO_TSAN AND NOT ARG_THREADS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  rimbo_test_code_options(${name})
  if(RIMBO_UNITY_TESTS)
    # A test program's own sources are compiled RIMBO_UNITY_TEST_BATCH at a time as one (16), in
    # every build: GoogleTest's and the facade's headers are read once a batch instead of once a
    # file: about a third of the compile time they took on their own. CI's checked builds compile
    # each test program as one batch (64): the templates its files share (the test framework's
    # checks, the containers of the program's types) are then made and instrumented once, not
    # once a batch; address-checked, the operations tests took 57 s of processor time as one
    # batch against 80 s as three. The plain build of the README still compiles the program code
    # they test a file at a time, which is what finds a missing include where it matters;
    # -DRIMBO_UNITY_TESTS=OFF compiles each test source on its own too.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON
                                              UNITY_BUILD_BATCH_SIZE ${RIMBO_UNITY_TEST_BATCH})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} rimbo_testkit rimbo_rule_breach_failure
                                        GTest::gtest GTest::gmock
                                        GTest::gtest_main rimbo_options)
  set_property(GLOBAL APPEND PROPERTY RIMBO_TEST_PROGRAMS ${name})
  set(labels unit)
  if(ARG_GUI)
    set(labels gui)
  elseif(RIMBO_TEST_GROUPS)
    # A checked program spends about half a second starting and ending (its globals registered,
    # the leak check's scan at exit) whatever its test does: with a process a test, that is most
    # of the checked builds' test time. Here the tests run in groups, as many as the program has
    # test sources (GoogleTest's shards: every test in exactly one group, in the program's own
    # order), each a process of its own checked for leaks at its end. A failed group's output
    # names the failed tests; `<program> --gtest_filter=<test>` runs one alone.
    list(LENGTH ARG_SOURCES groups)
    foreach(group RANGE 1 ${groups})
      math(EXPR shard "${group} - 1")
      add_test(NAME ${name}/${group}of${groups} COMMAND ${name} --gtest_brief=1)
      set_tests_properties(${name}/${group}of${groups} PROPERTIES
        LABELS unit TIMEOUT 900
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${groups};GTEST_SHARD_INDEX=${shard}")
    endforeach()
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT 300)
endfunction()

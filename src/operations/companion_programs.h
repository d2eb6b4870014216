#pragma once

#include <cstdint>
#include <string>

// The programs that record detections beside rimbo32: the chip reader's program when it is
// installed beside it, else the system's timing program. A program that runs already is asked to
// come to the front instead of being started again.

constexpr int32_t ID_START_TIMING_PROGRAM = 32356;  ///< Ctrl+Shift+C

struct CompanionProgram {
  /// The computer-wide lock the program holds for its whole life.
  const char* lockName;
  /// Its program file in the folder of rimbo32.
  const char* fileName;
  /// The name of the socket it serves requests on.
  const char* requestName;
  /// What the user knows it by.
  const char* title;
};

inline constexpr CompanionProgram kChipReaderProgram{"Brunnock.mtx", "brunnock", "Brunnock",
                                                     "Détections Brunnock"};
inline constexpr CompanionProgram kTimingProgram{"Vantorix.mtx", "Vantorix", "Vantorix",
                                                 "Vantorix"};

enum class CompanionStart {
  Missing,       ///< not running, and no program file
  Started,       ///< not running: started without arguments
  StartFailed,   ///< not running: the program file did not start
  AskedToFront,  ///< running: asked to come to the front
};

/// Starts the program from `programFolder`, or asks the running one to come to the front.
CompanionStart StartCompanionProgram(const CompanionProgram& program,
                                     const std::string& programFolder);
/// The command: the chip reader's program when it runs or lies in `programFolder`, else the
/// timing program; the user is told when neither can be found or the start failed.
void StartTimingPrograms(const std::string& programFolder);

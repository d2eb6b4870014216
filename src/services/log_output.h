#pragma once

#include <string_view>

// Where the run's log lines go (services/logging.h): the log files of the data folder, or
// standard error.

/// Sends every line to standard error instead of the log files, each line after the program's
/// name: for a program that shares the data folder with rimbo32 but keeps no Logfiles of its
/// own. Called at start, before any line and any other thread; an empty name sends the lines to
/// the files again.
void SendLogToStandardError(std::string_view programName);

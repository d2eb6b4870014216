#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/command_table.h"

// Command ids of the document's commands that the program's table reaches (the ids of the
// window's and the application's own commands are in mainwindow/main_frame.h).
constexpr int32_t ID_FILE_IMPORT_TEXT = 32798;
constexpr int32_t ID_FILE_MERGE = 32776;
constexpr int32_t ID_IMPORT_LYNX = 32008;        ///< Ctrl+Alt+Y
constexpr int32_t ID_IMPORT_DETECTIONS = 32829;  ///< Ctrl+D
constexpr int32_t ID_SPI_INIT_COMPET = 33270;    ///< Ctrl+Alt+I
constexpr int32_t ID_SPI_DOWNLOAD = 33271;       ///< Ctrl+Alt+U
constexpr int32_t ID_SPI_SEND_UPDATES = 33272;
constexpr int32_t ID_SPI_SEND_RESULTS = 32292;
constexpr int32_t ID_EXPORT_TEXT = 32801;  ///< Ctrl+Shift: the relay laps instead
constexpr int32_t ID_EXPORT_ITRA = 33690;
constexpr int32_t ID_EXPORT_FFS = 32289;
constexpr int32_t ID_EXPORT_CLUB_SYNTHESIS = 32293;
constexpr int32_t ID_EXPORT_TEAM_RANKING = 32294;
constexpr int32_t ID_TUMI_SPECIALS = 32319;  ///< Ctrl+Shift+X
constexpr int32_t ID_EXPORT_AS_DOZ_INPUT = 32304;
constexpr int32_t ID_EXPORT_FFTRI = 33441;
constexpr int32_t ID_EXPORT_FFPM = 33937;
constexpr int32_t ID_EXPORT_ELOGICA = 33913;
constexpr int32_t ID_EXPORT_LOGICA = 32291;
constexpr int32_t ID_EXPORT_JSON_RACES = 33925;  ///< Ctrl+Shift+J
constexpr int32_t ID_EXPORT_TEXT_TEAMS = 32825;
constexpr int32_t ID_EXPORT_TEAMS = 32792;
constexpr int32_t ID_EXPORT_VIDEOTEX = 32823;
constexpr int32_t ID_EXPORT_SPORT_INFO = 32844;
constexpr int32_t ID_COPY_TO_EXPORT_DISK = 32821;
constexpr int32_t ID_SHARED_DIRECTORIES = 32287;
constexpr int32_t ID_CUMULATE_RESULTS = 32317;  ///< Ctrl+Alt+C
constexpr int32_t ID_INVERT_TEAMS_MARKERS = 59146;  ///< Ctrl+Shift+Space
constexpr int32_t ID_INVERT_TEAMS_NATIONS = 32318;  ///< Ctrl+Alt+Space
constexpr int32_t ID_CHECK_BASE = 32783;
constexpr int32_t ID_RESET_NUMBERS = 32784;
constexpr int32_t ID_DELETE_NO_NUMBERS = 32785;
constexpr int32_t ID_RESET_TIMES = 32786;
constexpr int32_t ID_MARK_ALL_STARTED = 32283;
constexpr int32_t ID_MARK_NONE_STARTED = 32284;
constexpr int32_t ID_LAST_IMPORT_RESULTS = 32846;

/// Every command of the program, one row each: the menu bar, the keys and the enabling of the
/// main window are built from it. Adding a command is adding its row here.
CommandTable BuildProgramCommands();
/// The top-level menus, in their order ("&Fichier" first, "&?" last).
std::vector<std::string> GetProgramMenuOrder();

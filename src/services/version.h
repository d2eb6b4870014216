#pragma once

/// The program's version as the start-up log line and the About box show it.
constexpr const char* RIMBO_VERSION_TEXT = "Rimbo Version 4.60 (u2111)";
/// The same version as four numbers (major, minor, third, fourth), as the timing programs ask for
/// it and the update site's information file compares it: shown as "4.60".
constexpr const char* kRimboVersionNumbers = "4, 6, 0, 0";

#pragma once

/// The program's version as the start-up log line and the About box show it.
constexpr const char* RIMBO_VERSION_TEXT = "Rimbo Version 4.60 (u2111)";

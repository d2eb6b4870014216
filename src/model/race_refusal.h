#pragma once

#include <chrono>
#include <optional>
#include <string>

class CCourse;

/// The moment a scheduled refusal of detections falls due: the first time the stored time of
/// day (hours, minutes, seconds and hundredths separated by "." or ":") comes strictly after
/// `since`, in local time. "00:00:00" is midnight, a real time. Nothing when the text is not a
/// time of day below 24 hours.
std::optional<std::chrono::system_clock::time_point> ScheduledRefusalMoment(
    const std::string& text, std::chrono::system_clock::time_point since);

/// The point the race's scheduled refusal counts from: its start when it has started, else the
/// moment the refusal was set (nothing while that is unknown).
std::optional<std::chrono::system_clock::time_point> RefusalAnchor(const CCourse& race);

/// True when the race has a scheduled refusal, does not refuse detections yet, and `now` is
/// past the first occurrence of the scheduled time after its anchor.
bool IsRefusalDue(const CCourse& race, std::chrono::system_clock::time_point now);

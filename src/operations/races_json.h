#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CCourse;
class CRimboDoc;

// The set-up of races as a JSON file: distance, start, detectors and their passing rules, split
// definitions. No runner data.

/// A Windows-1252 text as the inside of a JSON string: UTF-8, with "\\", "\"" and every control
/// character escaped ("\t", "\n", "\r", else "\u00XX"), so that any name gives valid JSON.
std::string JsonEscape(std::string_view text);
/// "START", "INTERM", "ARRIVAL", "START_MARK" for a single role; "error" for any other value.
std::string DetectorRoleJsonName(uint16_t role);
/// "RELAY", "BACKYARD", else "REGULAR".
std::string RaceTypeJsonName(int32_t raceType);
/// The whole document for the races in that order, each "\n" a line end.
std::string MakeRacesJson(const std::vector<const CCourse*>& races);

/// Writes the document for the races, in that order, to `path` through a replacement file (the text
/// is made under the competition lock, the file written with it free), then tells the user how it
/// went. The races were taken from the competition's list at `raceGeneration`; when one has gone
/// since, nothing is written and the user is told so.
void WriteRacesJson(CRimboDoc& doc, const std::string& path, const std::vector<CCourse*>& races,
                    uint32_t raceGeneration);

/// The command: the races chosen (the only one without asking), the file asked, then the file
/// written by WriteRacesJson.
void ExportJsonRaces(CRimboDoc& doc);

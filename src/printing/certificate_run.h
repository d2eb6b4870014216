#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CCourse;
class CRimboDoc;
class CRunner;

// Runner sheets and certificates: one page per runner, ten runners to a print job, from a
// rich-text model filled with the runner's data or from a report template. Each job is a PDF
// in the Prints folder. The runs take no lock: the caller copied the runners under the
// competition lock and released it; the progress window keeps the program responsive.

/// Prints the runners' sheets from the model: a model whose extension is "rtf" in any case is
/// rich text, any other a report template. A missing model is reported and nothing printed.
/// The relay members of a list from a single relay race whose members live in another
/// competition file are looked up in that file.
void PrintRunnersWithModel(CRimboDoc& doc, const std::vector<CRunner*>& runners,
                           const std::string& modelPath);

/// How many sheets the last run could not print (each logged with its bib); 0 when every
/// sheet went into a written job.
int GetLastSheetRunFailures();

/// The rich-text run: each runner's copy of the model is merged in memory and printed as one
/// page. The jobs' numbers count on over the program's runs.
void PrintRunnersWithRtfModel(CRimboDoc& doc, const CRimboDoc& lookup,
                              const std::vector<CRunner*>& runners, const std::string& modelPath);

/// The template run: the template's fields and QR codes whose titles hold "[KEYWORD]" get the
/// runner's texts. The jobs' numbers count from 1 in each run.
void PrintRunnersWithTemplate(CRimboDoc& doc, const std::vector<CRunner*>& runners,
                              const std::string& templatePath);

/// The name of a job of sheets, which names its PDF: the competition, "Fiches coureurs", the
/// job's runners ("Dossard 7", "10 coureurs"), the run's start time ("HHMMSS") and the job's
/// number ("Foulées du Lac - Fiches coureurs - 10 coureurs - 151733 - 1").
std::string SheetJobName(const std::string& competition, size_t count, int32_t firstBib,
                         const std::string& startTime, int32_t number);

/// Appends each runner's race not yet in `races`, in the order of first appearance.
void CollectRacesOfRunners(const std::vector<CRunner*>& runners, std::vector<CCourse*>& races);

/// Appends, for every "[...]" of the text (from a "[" to the first "]" after it), the key and
/// the runner's text for it.
void CollectBracketKeywords(const CRimboDoc& doc, const CRunner& runner, std::string_view text,
                            std::vector<std::string>& pairs);

/// Replaces, pair by pair, every occurrence of a key by its value; a last key without a value
/// is removed.
std::string ReplaceKeywordPairs(std::string text, const std::vector<std::string>& pairs);

/// How many sheets a job holds.
inline constexpr int32_t kSheetsPerJob = 10;

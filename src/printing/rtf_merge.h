#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/runner_list.h"

class CRimboDoc;
class CRunner;

// Runner sheets from rich-text models: a model written with any word processor holds
// placeholders such as "$TK#FIRSTNAME#TK$", and each runner's sheet is a copy of it with the
// runner's data in their place. The merge works on the file's bytes: a placeholder is found
// only where its characters stand side by side, so one that the word processor cut with a
// control word (bold on half of it) stays as it is.

/// What a merge reads besides the runner: the open competition (categories, stages, the
/// whole-seconds option), the document where relay members are found by bib (null: none) and
/// the runners over which ranks and race counts are computed.
struct RunnerMergeContext {
  const CRimboDoc& doc;
  const CRimboDoc* lookup = nullptr;
  const CRunnerList& runners;
};

/// Runner data as rich text: "\", "{" and "}" escaped, bytes from 0x80 written "\'hh", control
/// characters dropped. A name typed as "{\field ...}" stays a name on the sheet.
std::string EscapeRtfText(std::string_view text);

/// Every "\'hh" replaced by its byte (a leading hexadecimal digit is enough; four characters
/// that give no number are dropped); a backslash and quote with fewer than four characters
/// left are copied.
std::string UnescapeRtfHex(std::string_view text);

/// The relay member of leg `leg` of the runner's team: 1 with `member` set (the runner itself
/// outside a relay race or without a lookup document), 0 when the member cannot be found.
int FindRelayMember(const CRimboDoc* lookup, const CRunner& runner, int32_t leg,
                    const CRunner*& member);

/// The runner's value for a stage of a cumulated competition; the label may carry its
/// accented letters as rich-text escapes. False when not found.
bool FindCumulationValue(const CRimboDoc& doc, const CRunner& runner, std::string_view label,
                         std::string& value);

/// When a placeholder of the runner stands at `pos` of `model` (a "$"), appends its text,
/// escaped, to `out`, sets `consumed` to the placeholder's length and returns true; else
/// false and `out` is untouched.
bool SubstituteRunnerPlaceholder(const RunnerMergeContext& context, const CRunner& runner,
                                 std::string_view model, size_t pos, size_t& consumed,
                                 std::string& out);

/// The model with every placeholder of the runner replaced, merged as one stream (a
/// placeholder anywhere in the file is found, and the copy holds any expansion).
std::string MergeRunnerIntoModel(const RunnerMergeContext& context, const CRunner& runner,
                                 std::string_view model);

/// Reads the model, merges it for the runner and writes the copy to `outputPath` (replacement
/// file). False when the model cannot be read or the copy not written.
[[nodiscard]] bool MergeRunnerIntoModelFile(const RunnerMergeContext& context,
                                            const CRunner& runner, const std::string& modelPath,
                                            const std::string& outputPath);

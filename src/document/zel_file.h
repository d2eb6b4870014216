#pragma once

class CRimboDoc;
namespace platform {
class Archive;
}

// The competition file (".zel"): the document's archive stream. The document reads the file's
// bytes and writes them safely to disk; these two put the competition into the stream and take
// it out again.

/// Reads a competition file from `ar` (loading) into `doc`, which the caller has emptied.
/// False when the reading stopped; the reader has told the user why.
[[nodiscard]] bool ReadCompetitionFile(CRimboDoc& doc, platform::Archive& ar);
/// Writes `doc` as a competition file into `ar` (storing). False when it could not be written.
[[nodiscard]] bool WriteCompetitionFile(CRimboDoc& doc, platform::Archive& ar);

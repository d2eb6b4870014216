#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/runner_list.h"
#include "platform/archive.h"

class CCompetitionContents;
class CRimboDoc;

// The competition file (".zel"): the whole competition as one archive stream. Saving writes the
// current version 0xEF80; reading accepts it and every older version the program ever wrote, each
// field absent from an older file getting its default. Reading is untrusted input: every count and length is bounded by what the format allows and
// by the bytes left, and a file refused half-way leaves the open competition as it was.

/// What a successful read has to tell the user, in file order: lines for the log, warning boxes,
/// then information boxes.
struct ZelReadNotes {
  std::vector<std::string> m_logLines;
  std::vector<std::string> m_messages;
  std::vector<std::string> m_information;
};

/// Reads the file into the document: on success the document holds the file's competition,
/// unmodified, and when it is the open competition the program-wide values follow the file.
/// False with the message to show when the file cannot be read or is refused; the document is
/// then unchanged. Notes are logged and shown, unless `untold` is given: they are then handed
/// over for the caller to tell once it holds no lock (TellCompetitionNotes). The competition
/// the document held is freed before the return, unless `replaced` is given: it is then handed
/// over, for a caller whose windows still show it.
[[nodiscard]] bool ReadCompetitionFile(
    CRimboDoc& doc, const std::string& path, std::string& error, ZelReadNotes* untold = nullptr,
    std::unique_ptr<CCompetitionContents>* replaced = nullptr);
/// Tells what a read has to say: the log lines, then the warning and information boxes.
void TellCompetitionNotes(const CRimboDoc& doc, const ZelReadNotes& notes);
/// The same from bytes; `folder` is where relay member files are looked for.
[[nodiscard]] bool ReadCompetitionBytes(CRimboDoc& doc, std::string_view bytes,
                                        const std::string& folder, std::string& error,
                                        ZelReadNotes* notes = nullptr);
/// Reads a competition from bytes into fresh contents: the core of the reader, which touches
/// nothing but `contents` (whose program-wide values start as given).
[[nodiscard]] bool LoadCompetitionContents(CCompetitionContents& contents, std::string_view bytes,
                                           const std::string& folder, std::string& error,
                                           ZelReadNotes& notes);
/// The same from a loading archive, read as far as the competition goes.
[[nodiscard]] bool LoadCompetitionContents(CCompetitionContents& contents, platform::Archive& ar,
                                           const std::string& folder, std::string& error,
                                           ZelReadNotes& notes);

/// The values the open competition lends the program while it is open (the least delay between
/// two detections, averages as a pace, the default chip bib, the additional-information
/// definitions), as the program holds them now, into `into`: a save of the open competition
/// writes these. Under the competition lock.
void TakeProgramWideValues(CCompetitionContents& into);
/// The document as a competition file of the current version, under the competition lock.
/// Club and marker names are cleaned in the document as they are written ("\" to a blank,
/// trimmed), and runners' texts trimmed. Sets the document's file version. The timed section of a
/// race with detectors is taken from its saved copy (m_savedTimedSection), where the document's
/// save keeps it before resetting the section for full-race results; a race without detectors
/// writes its section as it is.
std::string BuildCompetitionBytes(CRimboDoc& doc);
/// False, with the message, when a list is longer than the file can count (65,535).
[[nodiscard]] bool CanWriteCompetition(const CRimboDoc& doc, std::string& error);
/// Writes the file safely: streamed through a small buffer into a temporary file in the same
/// folder, flushed, then renamed over the old one. `beforeRename`, when given, is called with the
/// temporary file's path just before the rename; false from it stops the save. False with the
/// message to show when the file cannot be written: the old file is then left as it was. Errors
/// of the records themselves (a value a record cannot store) pass as archive exceptions, with the
/// old file left as it was too. `written`, when given, is called once every byte has gone to
/// the temporary file, before it is flushed to the disk: from there on the document is no more
/// read.
[[nodiscard]] bool WriteCompetitionFile(
    CRimboDoc& doc, const std::string& path, std::string& error,
    const std::function<bool(const std::string&)>& beforeRename = {},
    const std::function<void()>& written = {});

/// A club name as the file keeps it: "\" becomes a blank, blanks at either end are cut.
std::string StoredClubName(std::string_view name);
/// Whether a club may take that name. Runners find their club by name when the file is read, so
/// a name that another club of the list already has (as stored: "\" as a blank, trimmed), or
/// "<NoTeam>", would lose or move runners at the next opening. False with the message to show;
/// creating, renaming, importing and merging clubs check it. `self` is the club being renamed.
[[nodiscard]] bool CheckClubName(const CTeamList& teams, std::string_view name, const CTeam* self,
                                 std::string& error);

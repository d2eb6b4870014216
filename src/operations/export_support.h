#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/chrono.h"
#include "model/interm_desc.h"
#include "model/runner_list.h"
#include "platform/files.h"
#include "ui/dialog.h"

class CCourse;
class CRimboDoc;
class CTriClassement;

// What the result exports share: the file they write line by line, the work list of runner
// copies ranked over the whole race.

/// An export file written as text: every "\n" put in becomes CR LF in the file. The text goes
/// to a temporary file beside the target, which takes the target's place only when Close()
/// finds every byte written: a failed export leaves the previous file as it was.
class CExportTextFile {
 public:
  CExportTextFile();
  ~CExportTextFile();
  CExportTextFile(const CExportTextFile&) = delete;
  CExportTextFile& operator=(const CExportTextFile&) = delete;

  /// Starts the file named by the Windows-1252 path; false when it cannot be made there.
  [[nodiscard]] bool Create(const std::string& path);
  /// Appends bytes as they are, without line-end translation (a byte-order mark).
  void PutRaw(std::string_view bytes);
  /// Appends text, each "\n" written as CR LF.
  void Put(std::string_view text);
  /// Puts the whole file in the target's place; false (the target unchanged) when a write
  /// failed on the way or at the end.
  [[nodiscard]] bool Close();
  /// Gives the file up: the target stays as it was.
  void Discard();
  bool IsOpen() const;

 private:
  bool Flush();
  std::unique_ptr<platform::ReplacementFile> m_file;
  std::string m_buffer;
  bool m_failed = false;
};

/// The work list of an export: copies of every runner of the competition, with the races that
/// have detectors timed on their whole course while it lives, then put back. The runners of
/// the document are never changed; the copies point to the document's races and teams.
class CExportWorkList {
 public:
  /// Builds the copies; with `undoTeamSwap`, the swap of the clubs with the markers or the
  /// nation teams is undone first.
  CExportWorkList(CRimboDoc& doc, bool undoTeamSwap);
  struct OwnRunners {};
  /// Works on the runners of `copy` themselves, reordered and recomputed in place: a working
  /// copy (CRimboDoc::TakeWorkingCopy) that is thrown away after the export needs no second
  /// copy of every runner beside it.
  CExportWorkList(CRimboDoc& copy, OwnRunners);
  /// Puts the saved timed sections back (when not done yet) and deletes the copies.
  ~CExportWorkList();
  CExportWorkList(const CExportWorkList&) = delete;
  CExportWorkList& operator=(const CExportWorkList&) = delete;

  CRunnerList& Runners() { return m_runners; }
  /// For each race with detectors, in list order: saves its timed section, times it on the
  /// whole race and recomputes its copies; `afterRace` runs after each such race.
  void UseWholeRaces(const std::function<void(CCourse&)>& afterRace = {});
  /// Ranks the copies by category, sex and time (kinds 3, 6 and 2), then with `byRace` orders
  /// them by race name (kind 20), announcing each ranking pass in the status line when
  /// `statusTexts` and a main view exists.
  void Rank(bool statusTexts, bool byRace = false);
  /// Puts the saved timed sections back and recomputes the copies of those races; true when a
  /// race was so restored.
  bool RestoreSections();

 private:
  CRimboDoc& m_doc;
  CRunnerList m_copies;
  CRunnerList& m_runners;  // m_copies, or the working copy's own list
  std::vector<CCourse*> m_changedRaces;
  bool m_restored = true;
};

/// The working copy an export writes from (CRimboDoc::TakeWorkingCopy under the lock named
/// `label`, `beforeCopy` run first in the same hold): `race` of the competition is found in the
/// copy into `copied` (null when not given or gone), and the `copied` stage of the exports is
/// called (SetExportTextStages).
std::unique_ptr<CRimboDoc> TakeExportCopy(CRimboDoc& doc, const std::string& label,
                                          const CCourse* race, CCourse*& copied,
                                          const std::function<void()>& beforeCopy = {});

/// "%d,%0*d" of a value rounded as a whole to `decimals` digits: the fraction never reads as
/// a full unit ("3725,100"), and the whole part is printed whole whatever its width. A
/// negative value keeps its sign in front.
std::string FormatDecimalComma(double value, int decimals);
/// A race time in the standard text when set, empty otherwise.
std::string FormatTimeOrEmpty(const CChrono& time);
/// Whether a split definition is in use and marked to be shown in the rankings.
bool IsDisplayedSplit(const CTriClassement& split);
/// The first split definition of the race with that label (any case) shown in rankings; -1.
int32_t FindDisplayedSplit(const CCourse& race, std::string_view label);
/// The name typed, with `extension` (".txt") appended when its file name has no "." at all.
std::string WithDefaultExtension(const std::string& path, std::string_view extension);
/// False, after telling why, for a race that the federation exports cannot write: not
/// started, or not an individual race.
bool CanExportIndividualRace(const CCourse& race);
/// "Erreur création de fichier\n%s" filled with the path.
std::string MakeCreateFileError(const std::string& path);
/// "Erreur d'écriture fichier\nLe disque est-il plein ou protégé en écriture ?" and the path on
/// a line of its own: a file that could not be written whole (the previous file stays).
std::string MakeWriteFileError(const std::string& path);
/// The race of a federation export: the only one, or the one the user chose (the current race
/// proposed); null when cancelled, when there is none or when it cannot be exported (told).
CCourse* ChooseIndividualRaceToExport(CRimboDoc& doc);
/// The save chooser of an export file: `path` proposes the name and receives the file, with
/// "." and `extension` ("txt") appended when its name has none; `folder` is remembered. False
/// when cancelled.
bool AskExportFile(std::string& path, std::string& folder, const std::string& title,
                   const std::string& extension);

/// A field of an export line as written: a tab, CR or LF inside it would shift the columns or
/// cut the line, so each becomes a blank, counted in `replaced`.
std::string CleanExportField(std::string_view text, int32_t& replaced);

// ---------------------------------------------------------------------------------------------
// The frame of the exports that write one line per runner of the competition, in list order.
// The command asks its questions first (race, options, file) with the competition free, then
// RunRunnerExport takes the lock for a short while: finds the race again, recomputes and copies
// the competition; the lines are written from the copy with the lock free. What the user is
// told comes once the run is over (TellExportOutcome).

/// What one export run writes.
struct RunnerExport {
  /// The label of the competition lock.
  std::string lockLabel;
  /// The file, as chosen.
  std::string path;
  /// The race chosen, when the export has one: it must still be in the competition, unchanged
  /// since `raceGeneration` was read (GetRaceGeneration) with the question's answer.
  CCourse* race = nullptr;
  uint32_t raceGeneration = 0;
  /// Written first as it is (each "\n" a line end): the header rows of the format.
  std::string header;
  /// The line of one runner of the copy, without its line end, or nothing when the runner is
  /// left out. Every text field goes through CleanExportField with `replaced`.
  std::function<std::optional<std::string>(const CRunner& runner, int32_t& replaced)> line;
  /// Runs under the lock just before the copy: what the export changes of the competition first.
  std::function<void()> started;
  /// Runs with the lock free once the copy is taken, before the first line: what the lines read,
  /// taken from the copy (`race` is the race chosen in the copy; null for none).
  std::function<void(CRimboDoc& copy, const CCourse* race)> copied;
  /// Runs under the lock once the file is in place: what a written export advances.
  std::function<void()> written;
  /// Runs under the lock on every way out once `started` ran: what `started` changed put back.
  std::function<void()> finished;
};

/// How a run ended.
struct RunnerExportOutcome {
  enum Status { kWritten, kRaceGone, kCreateFailed, kWriteFailed, kCancelled };
  Status status = kWritten;
  /// Lines written, and tabs, CRs and LFs replaced by blanks in their fields.
  int32_t lines = 0;
  int32_t replaced = 0;
};

/// Under the competition lock: false when the race chosen (when given) left the competition or
/// the races changed since `generation` was read. Else the status line says the results are
/// recomputed, and the races with detectors are timed on their whole course: when each is
/// already, the competition is left as it is and `recomputeCopy` set (RecomputeExportCopy);
/// otherwise they are put back and recomputed in the competition, the view repainted.
[[nodiscard]] bool BeginLockedExport(CRimboDoc& doc, const CCourse* race, uint32_t generation,
                                     bool& recomputeCopy);
/// With the lock free, on the copy of an export that BeginLockedExport left to it: the races
/// with detectors recomputed and the runners ranked, as the competition would be; the
/// competition itself ranked by the view's re-ranking once the detections pause (without a
/// view, recomputed at once).
void RecomputeExportCopy(CRimboDoc& doc, CRimboDoc& copy);
/// The competition ranked afresh, as an export that ranked its copy always left it: by the
/// view's re-ranking once the detections pause, at once without a view.
void RankCompetitionAfterExport(CRimboDoc& doc);
/// A progress window "Export en cours 42%" from the start; under short holds of the competition
/// lock the swaps undone, the race looked up again (BeginLockedExport), `started`, and the copy
/// of the competition; then with the lock free the copy recomputed when left to it, and every
/// runner of the copy through `line`, the window showing the share reached. The file
/// takes the target's place only when written whole; `written` runs then, under the lock.
/// Cancel in the window leaves the previous file as it was (kCancelled, `written` not run).
[[nodiscard]] RunnerExportOutcome RunRunnerExport(CRimboDoc& doc, const RunnerExport& run);
/// "Export annulé": an export the user cancelled, told once it has stopped.
void TellExportCancelled();
/// With the competition free: the failure of the run told to the user ("Erreur création de
/// fichier", "Erreur d'écriture fichier", a race gone, "Export annulé"), else `success` when
/// not empty; the replaced characters in the log; the keyboard back to the list. True when
/// written.
bool TellExportOutcome(CRimboDoc& doc, const std::string& path,
                       const RunnerExportOutcome& outcome, const std::string& success);
/// "Export en cours 42%": the text of the progress window at `done` of `total` runners.
std::string FormatExportProgress(int32_t done, int32_t total);

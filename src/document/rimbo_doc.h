#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/competition_contents.h"
#include "document/doc_records.h"
#include "model/category_table.h"
#include "model/chrono.h"
#include "model/competition_options.h"
#include "model/fede_runner.h"
#include "model/race_passing_counts.h"
#include "model/runner_list.h"
#include "services/doc_locker.h"

class CCoulItem;
class CCourse;
class CItem;
class CChrono;
class CIntermChrono;
class CDozImportContext;
class CDozResultItem;
class CDetectorExportInfo;
class CIntermExportInfo;
class CIntermDesc;
class CRimboDoc;
class CRunner;
class CSortContext;
class CSponsor;
class CTeam;
class IDocumentWindows;
class IObjectDialogs;
struct MergeCounters;
struct CheckDataCounters;
struct LynxImportReport;
enum class BackgroundTask;
namespace platform {
class Archive;
}
namespace ui {
class Window;
}

using CSponsorList = std::vector<std::unique_ptr<CSponsor>>;
using CPushedTimeList = std::vector<std::unique_ptr<CPushedTime>>;
using CReservedChronoList = std::vector<std::unique_ptr<CReservedChrono>>;
using CCoulItemList = std::vector<std::unique_ptr<CCoulItem>>;
using CPrPersoList = std::vector<std::unique_ptr<CPrPerso>>;
using CCumulationEntryList = std::vector<std::unique_ptr<CCumulationEntry>>;

/// Reads a competition file's stream into a document; writes one. Empty ones stand for the
/// real competition file (tests put others in their place).
using CompetitionFileReader = std::function<bool(CRimboDoc&, platform::Archive&)>;
using CompetitionFileWriter = std::function<bool(CRimboDoc&, platform::Archive&)>;

/// The competition document: the one open competition of the process. It owns the
/// competition's objects and settings, which are what its competition file holds, and the
/// nation teams, which outlive every competition.
class CRimboDoc : public CCompetitionContents, public ICompetitionOptions {
 public:
  /// The format version that saving writes.
  static constexpr uint16_t kFileVersion = kCurrentFileVersion;
  /// The version word of a new or emptied competition.
  static constexpr uint16_t kNewFileVersion = 0xEF76;
  static constexpr int kPlatformSettingCount = 9;
  /// Emptying keeps the last two platform texts (the registrations and results posts).
  static constexpr int kPlatformSettingsReset = 7;
  static constexpr int kPrintLayoutCount = 5;

  /// Only the document itself makes this key: a document built with it is free-standing.
  class FreeStandingKey {
    friend class CRimboDoc;
    FreeStandingKey() = default;
  };

  /// Becomes the current document, with the settings of a new competition.
  CRimboDoc();
  /// A free-standing document (a second competition file read beside the open one): never the
  /// current document, and its settings stay its own, program-wide values untouched.
  explicit CRimboDoc(FreeStandingKey key);
  ~CRimboDoc() override;
  CRimboDoc(const CRimboDoc&) = delete;
  CRimboDoc& operator=(const CRimboDoc&) = delete;

  // Life cycle.
  /// Empties the competition for a new one; false when refused (a file is being opened or saved).
  virtual bool OnNewDocument();
  /// Opens a competition file; false (with a message) when it cannot be read. The file's ".bak"
  /// copy is written afterwards on a thread of its own (WaitForOpenBackup).
  virtual bool OnOpenDocument(const std::string& path);
  /// Waits until the ".bak" copy that the last open writes in the background is written: a
  /// save or another open first waits for it.
  void WaitForOpenBackup() const;
  /// Saves to `path` and refreshes the view.
  [[nodiscard]] virtual bool OnSaveDocument(const std::string& path) { return SaveDocument(path, true); }
  /// Saves to `path`: the file holds full-race results; a ".bak" copy of the old file is made
  /// first and the new file replaces the old one only once written whole. True on success.
  [[nodiscard]] virtual bool SaveDocument(const std::string& path, bool refresh);
  /// Writes a copy of the competition file to `path` (a temporary file in its folder renamed
  /// over it: a reader never finds it missing or partial); the document keeps its own path and
  /// modified flag, and no ".bak" or archive is made beside the copy. On failure the previous
  /// copy stays and `failure` says why. Takes the competition lock.
  [[nodiscard]] bool SaveCopy(const std::string& path, std::string& failure);
  /// SaveCopy holding the competition lock under `operation` only for a short copy of the
  /// competition (TakeFileCopy): the file's bytes are made from the copy, then flushed to the
  /// disk and renamed (seconds on a busy disk), with the lock left to the detections. The bytes
  /// are those SaveCopy writes at the moment of the copy. The caller holds no lock.
  [[nodiscard]] bool SaveCopyOutsideLock(const std::string& path, const std::string& operation,
                                         std::string& failure);
  /// Saves to the current path (none: false) with the busy flag set.
  virtual bool SaveQuietly();
  /// Empties the competition and puts every setting that emptying resets back to its "New" value.
  virtual void DeleteContents();
  /// Deletes the objects of every owned list but the nation teams.
  virtual void DeleteAllObjects();
  /// False when the user keeps the program open because clients are connected, or keeps the
  /// modified competition (SaveModified).
  virtual bool CanCloseFrame();
  /// A modified competition: asks whether to save it first; Yes saves (Save As for an untitled
  /// one). False when the user cancelled or the save failed: the competition stays open.
  virtual bool SaveModified();
  /// Fills the categories from "Categories.dat" (the custom folder first, then the program
  /// folder), else from the built-in table.
  virtual void LoadCategories();
  /// The load summary in the log: counts, then every race with its detectors.
  void LogCompetitionSummary() const;

  /// False for a free-standing document.
  bool IsPublished() const { return m_bPublished; }
  /// The competition lock named `operation` for a published competition; none for a
  /// free-standing one (a working copy, a file read beside the open one), which is its one
  /// thread's own.
  [[nodiscard]] std::optional<CDocLocker> LockIfPublished(std::string operation) const;
  /// Runners leave a published competition on the window's thread only: the prints and the
  /// window keep runner pointers between their short holds. `what` names the operation.
  void CheckRunnersLeaveOnWindowThread(const char* what) const;

  /// Marks the competition changed (or saved). Never from what a pump of a hold runs.
  void SetModifiedFlag(bool modified = true);
  /// Marks the competition changed around a detection pushed (PushDetection), which tells the
  /// change it makes to its runner itself: what is kept between detections (the race passings
  /// counts) stands. Only for what moves no runner's passing, race or number besides the push
  /// (the link's command before it, the console's pushed time taken off its list after it).
  void SetModifiedFlagForDetection();
  bool IsModified() const { return m_bModified; }
  const std::string& GetPathName() const { return m_strPathName; }
  void SetPathName(const std::string& path) { m_strPathName = path; }

  // Lists (no copies).
  CCourseList& GetCourseList() { return m_courses; }
  const CCourseList& GetCourseList() const { return m_courses; }
  CCourseList& GetRaceList() { return m_courses; }
  const CCourseList& GetRaceList() const { return m_courses; }
  /// The runners, read-only: they join, leave and change many at a time only through the
  /// document's doors below (AddRunner, InsertObject, TakeRunnersOut, ChangeRunners), which keep
  /// the thread checks, the bib index and the count of wide changes.
  const CRunnerList& GetRunnerList() const override { return m_runners; }
  /// A free-standing document's own runner list (a working copy's), for its one owner to reorder
  /// and recompute in place. The published competition's list is never handed out for writing:
  /// asked of it, the broken rule is told (ui::ReportRuleBreach).
  CRunnerList& GetOwnRunnerList();
  /// Appends a runner made whole by the caller (a merged file, a test's or a bench's field).
  CRunner& AddRunner(std::unique_ptr<CRunner> runner);
  /// Trades the runner list with `other`, as a change of many runners: a file written without
  /// the runners sets them aside and puts them back in the same hold.
  void SwapRunnerList(CRunnerList& other);
  /// Puts the runners read from a file at the head of the list, the last one read first, as a
  /// change of many runners; `added` is left empty.
  void InsertRunnersAtHead(CRunnerList& added);
  /// Takes the runners that `leaves` picks out of the competition, the others kept in their
  /// order: on the window's thread, under the competition lock, the change counted as a wide
  /// one. The runners taken out come back in their order to the caller, who drops them once
  /// nothing points to them. The one door by which runners leave.
  CRunnerList TakeRunnersOut(const std::function<bool(const CRunner&)>& leaves);
  /// Every edit of many runners at once (a choice of the list menu on a selection, the scatter
  /// of the start passings): the count of wide changes moves, then `change` runs on each, under
  /// the competition lock the caller holds.
  void ChangeRunners(const std::vector<CRunner*>& runners,
                     const std::function<void(CRunner&)>& change);
  /// The same over every runner of the competition.
  void ChangeEveryRunner(const std::function<void(CRunner&)>& change);
  /// The clubs and teams (the markers or the nation teams while they are swapped in).
  CTeamList& GetTeamList() { return m_teams; }
  const CTeamList& GetTeamList() const { return m_teams; }
  CTeamList& GetMarkerList() { return m_markers; }
  const CTeamList& GetMarkerList() const { return m_markers; }
  CTeamList& GetNationTeamList() { return m_nationTeams; }
  const CTeamList& GetNationTeamList() const { return m_nationTeams; }
  CSponsorList& GetSponsorList() { return m_sponsors; }
  CPushedTimeList& GetPushedTimes() { return m_pushedTimes; }
  CReservedChronoList& GetReservedTimes() { return m_reservedTimes; }
  CCoulItemList& GetLaneItems() { return m_laneItems; }
  CPrPersoList& GetCustomPrints() { return m_customPrints; }
  CCumulationEntryList& GetCumulationEntries() { return m_cumulationEntries; }
  /// Stages of a stage cumulation; 0 for a competition that is timed.
  int32_t GetCumulationCount() const { return static_cast<int32_t>(m_cumulationEntries.size()); }

  // The windows and dialogs the document works with (not owned; null: none).
  void SetWindows(IDocumentWindows* windows) { m_pWindows = windows; }
  IDocumentWindows* GetWindows() const { return m_pWindows; }
  void SetObjectDialogs(IObjectDialogs* dialogs) { m_pDialogs = dialogs; }
  IObjectDialogs* GetObjectDialogs() const { return m_pDialogs; }
  /// The competition file's reader and writer (empty: the real ones).
  void SetCompetitionFile(CompetitionFileReader reader, CompetitionFileWriter writer);
  /// Called with the temporary file's path once it is written whole, just before it replaces
  /// the competition file; false stops the save there (tests interrupt a save with it).
  void SetBeforeReplaceHook(std::function<bool(const std::string&)> hook) {
    m_beforeReplace = std::move(hook);
  }

  /// The ".bak" name of a competition file: the extension of its name replaced; empty when no
  /// backup can be named beside it (the file is itself a ".bak").
  static std::string GetBackupPath(const std::string& path);
  /// Removes the temporary files that saves of `path` and copies to its ".bak" left when a
  /// crash stopped them. Only for a time when no save of the file can be running.
  static void RemoveLeftoverSaves(const std::string& path);

  // Objects.
  /// The first runner of the list with that bib; bib 0 gives the first runner without a bib.
  virtual CRunner* FindRunnerByNumber(int32_t bib) const;
  /// The first runner with that bib; none for 0 or a negative number (no runner "has" them).
  CRunner* FindRunnerWithBib(int32_t bib) const;
  /// The objects of an item kind in list order: 0 runners, 1 races, 2 teams, 3 markers;
  /// empty for any other kind.
  virtual std::vector<CItem*> GetObjectList(int32_t kind) const;
  /// Appends a pointer to every runner, in list order.
  virtual void CollectRunners(std::vector<CRunner*>& runners) const;
  /// Appends an object of kind 0 to 3 to its list; null (the object deleted) for another kind.
  virtual CItem* InsertObject(std::unique_ptr<CItem> object);
  /// Ranks the runners over the races by a sort kind; the number sorted.
  virtual int32_t SortRunners(int32_t sortKind, const CSortContext* context);
  /// Clears every runner's ranks, then ranks them by category, sex and overall time (kinds 3,
  /// 6 and 2, leaving the list in general order); runners without an official time get no
  /// rank. Stamps the races and recounts the teams. Times are not recomputed first.
  virtual void RecomputeRunnerRanks();
  /// The same ranking without stamping the races: the deferred re-ranking after detections,
  /// whose result monitors follow each detection themselves and keep their rankings.
  void ReRankAfterDetections();
  /// Stamps every race as changed.
  virtual void UpdateRankingsTimestamp();
  /// Creates an object of a kind through its dialog; the new object, null when cancelled.
  virtual CItem* NewObject(int32_t kind);
  /// The runner dialog for a new runner.
  virtual void NewRunner();
  /// Edits an object through its dialog.
  virtual void EditObject(CItem& object);
  /// Deletes an object with its links, asking first when `confirm`. True when deleted.
  virtual bool DelObject(CItem* object, bool confirm);
  /// Deletes the objects selected in the main view, asking first when `confirm`; how many.
  virtual int32_t DelSelObjects(bool confirm);
  /// The team of that name (trimmed, upper case) in `list`, created when missing; null for an
  /// empty name.
  CTeam* AddMarker(CTeamList& list, std::string_view name);
  CTeam* AddMarkerByName(std::string_view name) { return AddMarker(m_markers, name); }
  /// Where every club read from outside (runner import, merge, photo-finish file) joins a list:
  /// its name becomes what the competition file keeps ("\" a blank, trimmed), then is checked
  /// against the club list and `into` (the club list, or the clubs an import holds apart until
  /// it ends). Null, with the reason in `error` and `club` left to the caller, when the file
  /// could not keep the name apart.
  CTeam* AddClub(std::unique_ptr<CTeam>& club, CTeamList& into, std::string& error);
  CSponsor* AddSponsor(CSponsorList& list, std::string_view name);
  CSponsor* AddSponsorByName(std::string_view name) { return AddSponsor(m_sponsors, name); }
  /// As AddMarker; an empty name stands for the default nation.
  CTeam* AddNationTeam(CTeamList& list, std::string_view name);
  CTeam* AddNationTeamByName(std::string_view name) { return AddNationTeam(m_nationTeams, name); }

  // Detections.
  /// Decides whether `item` becomes a passage and stores it; `runner` receives the runner
  /// (or null), `passings` its passings on the detector, `raceTime` the race time of a new or
  /// corrected passage (cleared otherwise). Returns the acceptance code. The caller holds the
  /// competition lock.
  virtual int32_t AcceptDetection(CDozResultItem& item, CRunner*& runner, int32_t& passings,
                                  CChrono& raceTime, CDozImportContext& context);
  /// One live detection: stores it, recomputes the runner and answers the sender. Returns 1 when
  /// handled; `status` and `reply` receive what the sender is told.
  int32_t PushDetection(CDozResultItem& item, std::string& reply, int32_t& status);
  /// Which runner receives `item`: -99 found (`runner` set, the item's runner number made its
  /// bib), -7 refused, -11 number above the highest bib, -13 none found or created.
  /// `registered` receives the runner registered under the received number. The caller holds
  /// the competition lock.
  virtual int32_t FindRunnerForDetection(CDozResultItem& item, CRunner*& runner,
                                         CRunner*& registered, CDozImportContext& context);
  /// The relay race in which `member` is a member's bib (one chip per member), with the team's
  /// bib and runner; null (bib 0, no runner) when none.
  virtual CCourse* FindRelayTeamForMember(int32_t member, int32_t& teamBib, CRunner*& team,
                                          CDozImportContext& context);
  /// The first race that is not a relay, takes detections and new runners, allows the
  /// received number and has the item's detector; null when none.
  virtual CCourse* FindRaceForDetection(const CDozResultItem& item, CDozImportContext& context);
  /// Moves `runner` to the race of FindRaceForDetection: -99 moved, -7 refused.
  virtual int32_t ChangeRunnerRaceForDetection(CDozResultItem& item, CRunner& runner,
                                               CDozImportContext& context);
  /// A detection's text on the status bar; while many detection commands wait, one call in
  /// five only.
  void ShowDetectionStatus(const std::string& text);
  /// Imports one detection file (src/detections/detection_import.cpp): every record through the
  /// acceptance rules, one recomputation at the end, a summary in the import log. `quiet` (the
  /// watched-folder import) asks nothing and shows the summary on the status bar. Returns new +
  /// corrected passages + runners added; 0 when the user cancelled; -1 when another import
  /// runs, the file does not exist or the competition has no race. Takes the competition lock
  /// itself and shows its boxes once it let it go: the caller holds no lock.
  int32_t ImportDetectionFile(const std::string& path, bool quiet);

  // Merge of another competition file.
  /// The merge command: the information, the file chooser, the merge and its summary.
  void OnFileMerge();
  /// Merges the competition file `path`: its questions are asked first, without the lock, then
  /// the open competition changes under the lock. False (reported to the user) when the file
  /// cannot be read; the open competition is then unchanged and not modified. `counters`
  /// receive the summary and `logPath` the merge log (empty: none).
  bool MergeCompetitionFile(const std::string& path, MergeCounters& counters,
                            std::string& logPath);

  // Photo-finish files.
  /// The photo-finish import command: a ".lif" result file or an event file, by extension.
  void OnImportLynxFile();
  /// Reads an event file under the lock: races from its events, runners from its entrants (a
  /// file read again updates the runners it created). False when it cannot be opened.
  bool ImportLynxEventFile(const std::string& path, LynxImportReport& report);
  /// Reads a result file under the lock: its event's race (made or found by the first line
  /// that imports something; a race without a start takes the file's), the runners of its
  /// result lines (matched by names and bib, else created; a line of a bib alone matches in
  /// that race only) and their times. False when it cannot be opened.
  bool ImportLynxResultFile(const std::string& path, LynxImportReport& report);
  /// The race of that name, else a new one; `start` (a clock reading, date and time) for a new
  /// race only.
  CCourse* FindOrAddLynxRace(const std::string& name, double distance, const CChrono* start,
                             LynxImportReport& report);
  /// The club of that name, else a new one through AddClub; null (reported) when refused.
  CTeam* FindOrAddLynxClub(const std::string& name, int32_t line, LynxImportReport& report);

  // Consistency test and duplicate purge.
  /// The consistency test command; with Ctrl held, the duplicate purge.
  void OnCheckBase();
  /// Writes the consistency report under the lock (the runners re-sorted, every rank
  /// recomputed, no runner data changed); the counters of its summary.
  CheckDataCounters RunConsistencyTest();
  /// Asks, then merges the records of runners entered twice and opens the report.
  void PurifyDoubleRunners();
  /// The purge itself, under the lock: how many records were deleted.
  int32_t PurgeDuplicateRunners();

  // Resets and start marks.
  /// Bibs and times of the chosen race's runners to 0, the pushed and reserved times emptied.
  void OnResetnumbers();
  /// Deletes every runner whose bib is 0.
  void OnDelnonumbers();
  /// Times of the chosen race's runners to 0, the pushed and reserved times emptied.
  void OnResettimes();
  void OnMarkAllStarted();
  void OnMarkNoneStarted();
  /// Whether the five commands above are enabled: the competition has a runner.
  bool CanChangeAllRunners() const;
  /// Clears the times (and the bibs when asked) of the runners of `race` (all with none) and
  /// every pushed and reserved time, under the lock.
  void ClearRunnerTimes(const CCourse* race, bool clearBibs);
  /// Sets every runner's started mark, under the lock.
  void MarkAllRunnersStarted(bool started);

  // Second documents.
  /// Reads the competition file `path` into a new document that is never the current one and
  /// changes nothing of this one; null (reported to the user) when it cannot be read.
  std::unique_ptr<CRimboDoc> LoadDocument(const std::string& path);

  /// The current race: the only one, or the one chosen in the main window; null for all.
  CCourse* GetSelectedRace() const;
  /// Asks for a race, `proposed` preselected; false when the user cancelled. `chosen` receives
  /// the race (null for none).
  bool ChooseRace(CCourse* proposed, CCourse*& chosen);

  // Split results.
  /// Fills the per-split times (and ranks when `withRanks`) of the runners of `race` in `runners`.
  virtual void ComputeRaceSplitTimes(CCourse* race, CRunnerList* runners, bool withRanks);
  virtual void ComputeRaceSplitTimesForRaces(CCourseList& races, CRunnerList* runners,
                                             bool withRanks);
  /// A race that has detectors, asked for when several have; null for none or Cancel.
  virtual CCourse* ChooseRaceWithDetectors();
  /// The stage-cumulated times and ranks at every split shown in rankings, and over the whole
  /// race; `maxStages` receives the most stages counted at each of the 76 entries.
  virtual void ComputeCumulatedSplitTimes(CCourse* race, CCourseList* races, CRunnerList* runners,
                                          std::array<int32_t, 76>& maxStages);
  virtual void ComputeCumulatedSplitTimesForRaces(CCourseList& races, CRunnerList* runners,
                                                  std::array<int32_t, 76>& maxStages);
  /// Asks for a penalty description file and sets every runner's automatic penalty from it.
  void LoadPenaltyDescriptionFile();
  /// Applies penalty rules read from `path`; false (told to the user) when it cannot be read.
  bool ApplyPenaltyDescriptionFile(const std::string& path);

  // Export names and split rankings.
  /// "prefix-title-race.extension", with the characters a file name cannot hold replaced.
  std::string MakeExportFileName(const CCourse* race, std::string_view prefix,
                                 std::string_view extension) const;
  std::string MakeRacesExportFileName(const std::vector<CCourse*>& races, std::string_view prefix,
                                      std::string_view extension) const;
  /// The name a save or export box proposes when the command has none of its own: the
  /// competition file's title, else the competition's name, else "Rimbo"; file-safe.
  std::string MakeProposedFileName(std::string_view extension) const;
  /// Ranks copies of the runners of `race` at `split`: the race copy goes to `races`, the kept
  /// runner copies to `runners` (the caller owns both). Modes: 0 all, 1 with an official time at
  /// the split, 2 with a passing.
  virtual int32_t RankAtSplit(const CCourse& race, int32_t mode, CRunnerList& runners,
                              CCourseList& races, const CIntermDesc& split);
  /// The first race with a split definition of that label (any case); null for "" and "-".
  CCourse* FindRaceBySplitLabel(std::string_view label) const;
  /// Changes whenever a race leaves the competition, and differs between documents: what was
  /// kept about a race by its address is stale once it changed. Read under the competition lock.
  uint32_t GetRaceGeneration() const { return m_nRaceGeneration; }

  // Result exports. Each works on copies of the runners; the caller holds the competition
  // lock (the commands take it themselves).
  /// The text export command: options, race and file asked for, then ExportAsText.
  void OnExportTextData();
  /// Writes the runners (of `race`, all with none) as a tab-separated text file: content flags
  /// and option word of the text export. 1 when the file was created, 0 when it could not be
  /// (the reason in `errorText`).
  [[nodiscard]] int32_t ExportAsText(const std::string& path, CCourse* race, uint32_t contentFlags,
                                     uint16_t optionWord, std::string& errorText);
  /// The detectors of the race by name, with the most passings of any runner at each.
  int32_t CollectDetectorExportInfo(const CCourse* race, const CRunnerList& runners,
                                    std::vector<std::unique_ptr<CDetectorExportInfo>>& list);
  /// The split labels of the race shown in rankings, each once whatever its case.
  int32_t CollectSplitExportInfo(const CCourse* race, const CRunnerList& runners,
                                 std::vector<std::unique_ptr<CIntermExportInfo>>& list);
  /// The ITRA export command.
  void OnExportItra();
  /// The ITRA results file of one individual race; 1 written, 0 when it could not be created.
  [[nodiscard]] int32_t ExportItra(const std::string& path, CCourse* race, std::string& errorText);
  /// The race times of the classified runners of one race as a detections file, on a
  /// detector named by the user.
  void OnExportAsDozInput();
  /// The FFSki results file: options and race of the text export, then the file.
  void OnExportFFS();
  /// The results of one race for the athletics federation's results software, in the eLog
  /// layout (OnExportELogica) or the older Logica layout (OnExportLogica): layout 1 or 0 of
  /// ExportAnyLogica, which asks for the race and the file, then writes.
  void OnExportELogica();
  void OnExportLogica();
  void ExportAnyLogica(int32_t layout);
  /// Both need a race.
  bool OnUpdateExportLogica() const;
  /// The FFPM export command.
  void OnExportPM();
  /// The FFPM results file; option bits 0x100000 (keep the handicap), 0x200000 (keep the
  /// penalty), 0x400000 (whole bib). 1 written, 0 when it could not be created.
  [[nodiscard]] int32_t ExportPM(const std::string& path, CCourse* race,
                                 const std::string& seriesPattern, uint32_t optionBits,
                                 std::string& errorText);
  /// The FFTRI export command.
  void OnExportFFTri();
  /// The FFTRI individual results file; option bits 0x10000 (seconds), 0x20000 (header).
  [[nodiscard]] int32_t ExportFFTri(const std::string& path, CCourse* race,
                                    const std::string& eventKey, const std::string& raceKey,
                                    const std::string& providerKey, const std::string& distanceCode,
                                    uint32_t optionBits, std::string& errorText);
  /// The relay laps file of every relay race: the number of relay teams visited, -2 when the
  /// file cannot be created, -3 when it could not be written whole (the previous file stays).
  /// Without `keepEmpty`, a file of no relay team is not put in place (the previous one stays).
  /// Takes the competition lock for a copy of the competition only: the file is written from
  /// the copy.
  [[nodiscard]] int32_t ExportRelayLaps(const std::string& path, bool keepEmpty = true);
  /// One run of the background export (export thread; takes the competition lock itself).
  void ExportInBackground();

  // Results.
  /// Recomputes every race's split results, results and the personal-record flags; returns 1.
  virtual int32_t DozRecompute();
  /// The same, calling `between` now and then (between runners and races) so that the window
  /// can answer during a long recomputation; `between` must leave the competition as it is.
  int32_t DozRecompute(const std::function<void()>& between);
  /// Updates every runner's personal-record flag.
  virtual void UpdatePersonalRecordFlags();
  /// Recomputes the runners of one race from their passings.
  virtual void RecomputeRaceResults(CCourse& race);
  /// The same over the runners of `runners` (null: the document's).
  virtual void RecomputeRaceResults(CCourse& race, const CRunnerList* runners);
  /// Puts the runners in `race` as the runner dialog does: the passings of each offered to it
  /// (ReplayPassings), then the races left and `race` timed again, in one hold of the lock.
  void MoveRunnersToRace(const std::vector<CRunner*>& runners, CCourse& race);
  /// Every race with detectors back on its whole course, recomputed, then ranked; false when no
  /// race has detectors (nothing ranked).
  virtual bool RecomputeDetectorRaces();
  /// Reads every runner's individual start with the race timed from its start to the detector
  /// `id`; 0 when the race has no detectors, no start detector or not that one.
  virtual int32_t RankAtDetector(CCourse& race, std::string_view id);
  /// 1 when every race is timed at most by the one classic detector with a single passing.
  virtual int32_t UsesClassicDetectorOnly() const;
  /// "Temps affiché..." (F4): the time a race shows and prints.
  void OnSelectDagtime();
  /// The command is enabled when a race has detectors.
  bool OnUpdateSelectDagtime() const;

  // Detection commands.
  /// Over the runners (of `race` only when given): start detections earlier than the race
  /// start aligned on it (apply) or counted; the count.
  int32_t AlignEarlyStartDetections(bool apply, const CRunnerList& runners, const CCourse* race);
  /// Start detections that do not count (only the last on a start line does), removed or counted.
  int32_t CleanStartLineDetections(bool apply, const CRunnerList& runners, const CCourse* race);
  /// Arrival detections that do not count (only the first does), removed or counted.
  int32_t CleanFinishLineDetections(bool apply, const CRunnerList& runners, const CCourse* race);
  /// Checks the start lines of every runner and corrects them when the user agrees.
  void OnCheckStartTimes();
  /// Removes useless start and arrival detections of every runner when the user agrees.
  void OnCleanDetections();
  /// The selected runner's race start and raw time, in a box.
  void ShowRunnerStartAndTime();

  // Keypad times, race start, bib assignment and object commands.
  /// Records `count` copies of `time`, each 1 ms after the previous one (`time` ends one past
  /// the last), into the open timing window or the pushed times; 0, or -1 (told) when no
  /// started race takes manual times.
  virtual int32_t PushTimes(int32_t count, CChrono& time, bool beep);
  /// Appends the runners in the main view's order (see the bib assignment); 0 when there are
  /// no races or no runners.
  virtual int32_t GetRunnersInViewOrder(std::vector<CRunner*>& list);
  /// A new object of the kind the main view shows.
  void OnObjNew();
  /// Edits the one selected object.
  void OnObjEdit();
  /// Deletes the selected objects, after asking.
  void OnObjDel();

  // Runner text import.
  /// Command "Importer > Fichier texte...": the runners of a text file, with their times.
  void OnImportTextData();
  /// Asks for the file and imports it into a new import log; the runners added, -1 when none
  /// was chosen or the file cannot be used.
  int32_t ChooseAndImportRunnerFile(bool importTimes);
  /// Creates and updates runners (with clubs and races) from a text file whose first line names
  /// the columns. The runners added; -1 when the file cannot be used.
  int32_t ImportRunnersFromText(const std::string& path, bool importTimes, bool silent);

  // Stage cumulation.
  /// Command "Cumuler des résultats...".
  void OnCumulateResults();
  /// Clears times, detectors and split definitions for a cumulation, after asking. False when
  /// the competition has no runner or the user refused.
  bool PrepareCumulation();
  /// Appends each stage's label, in stage order.
  void GetCumulationLabels(std::vector<std::string>& labels) const;
  /// Reads one stage's results (a text file of the text export) into every runner's stage
  /// record `stage`. `timeColumn` -1 asks which column holds the time; the column chosen comes
  /// back with its name. False when nothing was imported.
  bool ImportStageResults(ui::Window* owner, const std::string& path, int32_t stage,
                          int32_t& timeColumn, std::string& timeColumnName);
  /// Removes one stage from every runner; the later stages move down one.
  void RemoveCumulationStage(int32_t stage);
  /// Every runner's official time from the sum of its `count` best stage times.
  void CumulateBestStages(int32_t count);
  /// Two name/value pairs per stage: the stage time and the stage rank of the runner.
  void GetCumulationFields(const CRunner& runner, bool bareNames,
                           std::vector<std::string>& list) const;

  // Swapped lists: the team list shows the markers (mode 1) or the nation teams (mode 2).
  /// Clubs and markers change places, in the lists and in every runner: mode 0 becomes 1, 1
  /// becomes 0; in mode 2 the nation teams and the markers change places, the mode stays.
  virtual void InvertTeamsAndMarkers();
  /// Mode 0: every runner's club is kept aside and it joins the nation team of its nation
  /// code, made on first use; the clubs and the nation teams change places (mode 2). Mode 2:
  /// the clubs come back and the nation teams are deleted (mode 0). Mode 1: nothing.
  virtual void InvertTeamsAndNations();
  /// Puts the lists back; nothing when they are not swapped.
  virtual void UndoTeamInversion();
  /// The commands of the two swaps: a second press swaps back, the other swap is undone first.
  void OnInvertTeamsMarkers();
  void OnInvertTeamsNations();
  /// 0 unswapped, 1 clubs and markers swapped, 2 clubs and nation teams swapped.
  int32_t GetTeamSwapMode() const { return m_nTeamSwapMode; }

  // Views.
  /// Refreshes the view with re-ranking when it shows `kind`; returns the kind it shows.
  virtual int32_t RefreshViewIfShowing(int32_t kind);
  /// The general ranking print of the main view.
  virtual void PrintGeneralRanking();
  /// Prints one sheet per runner, in the list's order, from a model: a rich-text file
  /// (extension "rtf") or a report template. The runners are copies the caller made under the
  /// competition lock, released before this call: the run takes no lock and shows its progress.
  virtual void PrintRunnersWithModel(const std::vector<CRunner*>& runners,
                                     const std::string& modelPath);
  /// What prints runner sheets: installed by the printed lists at start-up (none: nothing
  /// is printed).
  using RunnerSheetPrinter =
      std::function<void(CRimboDoc&, const std::vector<CRunner*>&, const std::string&)>;
  static void SetRunnerSheetPrinter(RunnerSheetPrinter printer);
  /// What goes with the program's document when it is destroyed (the federation licensee list):
  /// installed at start-up, called before the competition lock is taken.
  static void SetDocumentEndCall(std::function<void()> call);

  /// Appends one licensee per data line of a federation column-header file (".cal"); the
  /// competition's nation stands for an empty one. False after a failure said to the user (the
  /// file does not open, its header lacks a mandatory column, a birth year is no number); the
  /// licensees read before a bad line stay in the list. Reads the file without the lock.
  [[nodiscard]] bool ReadCalFile(const std::string& path, CFedeRunnerList& list);
  /// The last text shown in the status line.
  const std::string& GetStatusText() const { return m_strStatusText; }

  /// The changes that touch many runners at once (a team swap, a recomputation or re-ranking,
  /// a start-time change, an import, a runner taken out, ChangeRunners) are counted, under the
  /// competition lock: a copy taken in slices compares the count between its holds. A single
  /// detection does not count.
  uint64_t GetManyRunnersChanges() const { return m_nManyRunnersChanges; }
  /// The race times of `race`'s runners at `detector` (each runner's CountDetections(detector,
  /// false), summed: passings before the start and those kept aside are none): what the result
  /// monitors' "global distance" reads at each detection. Kept between detections instead of
  /// counted each time (model/race_passing_counts.h); under the competition lock.
  int32_t CountRaceTimesAtDetector(const CCourse& race, std::string_view detector) {
    return m_passingCounts.Count(race, detector);
  }
  /// How many times those counts were made by reading every runner (tests and benches).
  uint64_t GetRacePassingsWalks() const { return m_passingCounts.GetWalks(); }

  /// The race box filled again, once: its first item, then every race; `selectedRace`
  /// selected again when still there.
  void RebuildRaceSelector(const CCourse* selectedRace, bool withRaces);

  // List utilities for work copies.
  /// Appends a copy of every runner, with the user-field defaults and the cumulation arrays.
  static void CopyRunnerList(const CRunnerList& source, CRunnerList& destination);
  /// Appends a copy of every runner of `race` (all with none), without the cumulation
  /// arrays; each copy knows the runner it was copied from.
  static void CopyRaceRunners(const CRunnerList& source, const CCourse* race,
                              CRunnerList& destination);
  static void CopyRaceList(const CCourseList& source, CCourseList& destination);
  /// A free-standing copy of the competition for a writer that works without the lock: its
  /// settings, races, clubs, markers, nation teams, sponsors, stage entries and runners (the
  /// runners pointing to the copied objects), the additional-information definitions read
  /// now, and the same windows. The caller holds the competition lock; the writer reads the
  /// copy inside a CWorkingCopyScope.
  /// The runners of the copy are taken from `spares` (MakeSpareRunners) while they last, so
  /// that the copy allocates little under the lock; those left over stay in `spares`.
  /// Their passings are made the same way from `sparePassings` (MakeSparePassings).
  std::unique_ptr<CRimboDoc> MakeWorkingCopy(
      CRunnerList& spares, std::vector<std::unique_ptr<CIntermChrono>>& sparePassings) const;
  std::unique_ptr<CRimboDoc> MakeWorkingCopy() const;
  /// `count` empty runners for MakeWorkingCopy, made before the competition lock is taken,
  /// each with room for `passingsEach` passings.
  static CRunnerList MakeSpareRunners(size_t count, size_t passingsEach = 0);
  /// `count` passings for MakeWorkingCopy, made before the competition lock is taken.
  static std::vector<std::unique_ptr<CIntermChrono>> MakeSparePassings(size_t count);
  /// The working copy taken in short holds of the competition lock named `operation`: the
  /// runners counted; then, on runners allocated in between, `beforeCopy` and the copy of the
  /// races, clubs and the rest; then the runners, and `afterCopy` given the whole copy. The
  /// runners are copied a slice at a time with the detections let in between (each runner
  /// copied whole, the runners those of the list when the copy started, in its order); should
  /// a runner leave the list, the list be sorted again or a change touch many runners
  /// meanwhile (GetManyRunnersChanges), the copy is made again whole in one hold.
  std::unique_ptr<CRimboDoc> TakeWorkingCopy(
      const std::string& operation, const std::function<void()>& beforeCopy = {},
      const std::function<void(CRimboDoc& copy)>& afterCopy = {});
  /// A working copy that holds all the competition file holds, taken as TakeWorkingCopy takes
  /// it but always in one hold: saved with no lock held (SaveDocumentLocked), it writes the
  /// bytes a save of the competition writes at the moment of the copy. Swapped team lists are
  /// put back first, as a save puts them back.
  std::unique_ptr<CRimboDoc> TakeFileCopy(const std::string& operation);
  /// A working copy of the competition that the records of the open competition read.
  bool IsCopyOfOpen() const { return m_bCopyOfOpen; }
  static void DeleteItemList(CRunnerList& list);
  static void DeleteRaceList(CCourseList& list);
  /// Blanks trimmed on both sides.
  static std::string TrimBoth(std::string_view text);

  /// True when no race has detectors but, at most, the one classic detector with a single
  /// passing.
  bool IsClassicTimingOnly() const override;

  // What the records read of the open competition.
  const CCategoryTable& GetCategories() const override { return m_categories; }
  const std::string& GetNation() const override { return m_strNation; }
  bool IsWholeSeconds() const override { return m_bWholeSeconds != 0; }
  bool HasRegionPrefix() const override { return m_bPrintOriginInClubName != 0; }
  bool HasDetections() const override { return m_bHasDetections != 0; }

  // Settings commands: the dialog on copies without the lock, then the copies applied under it.
  /// The competition settings; OK recomputes the results and the ranks.
  void OnCompetParam();
  /// The ranking settings, with the three print switches of this computer.
  void OnRankingsParam();
  /// The background export and imports: the competition's values and this computer's switch.
  void OnBackgroundExportSettings();
  void OnBackgroundImportDetSettings();
  void OnBackgroundImportRegSettings();
  void EditBackgroundSettings(BackgroundTask task);
  /// The online-registration download.
  void OnSpiDownload();
  /// Sends the registrations entered here, or the results, to the online registration service.
  void OnSpiSendUpdates();
  void OnSpiSendResults();
  /// Initialises an empty competition from a registration package the user chooses.
  void OnSpiInitCompet();
  /// The first-name check over the runners.
  void CheckFirstNames();

  // Maintenance commands.
  /// Every runner's category from its birth year, after asking; the changes reported.
  void OnRecomputeCategories();
  /// Empties the pushed and the reserved times, after asking.
  void OnDelpushedtimes();
  /// The arrivals-repair window, with new detection clients refused and the competition lock
  /// held while it is open; refused while some pushed time is reserved.
  void OnRepair();
  /// Sorts the lane items and merges those entered twice; the number of items before merging.
  int32_t RefreshImpCoul();
  /// Names the runner seen last at every detector of every started race, in the log and in a
  /// box (the log window for a long list).
  void OnLocateLastDetected();
  /// Starts the program that records detections, or brings the running one to the front.
  void OnStartTimingProgram();

  // Commands that open a dialog of another part of the program (operations/document_dialogs.h).
  void OnPermute();
  void OnTimesNumber();
  void OnStats();
  void OnFfaPoints();
  /// A league file made from the national licensee file.
  void OnCreateLeagueFile();
  void OnReptimes();
  void OnRunnerInfo();
  void OnRunnerForm();
  void OnCompetitionNotes();
  void OnPrintedPagesConfig();

  // The document's own settings, which the competition file does not keep.
  /// Longest names given to AddMarker, AddSponsor and AddNationTeam (never lowered).
  int32_t m_nMarkerNameWidth = 9;
  int32_t m_nSponsorNameWidth = 8;
  int32_t m_nNationTeamNameWidth = 5;
  /// 0 none, 1 teams and markers swapped, 2 teams and nation teams swapped.
  int32_t m_nTeamSwapMode = 0;
  /// Every New and Open puts the default back.
  std::string m_strBgImportRegFolder = "C:\\Rimbo-Background-Import-Reg";

 private:
  /// AcceptDetection, the change of the runner's passings begun in `counted` once the runner is
  /// found (CRacePassingCounts::RunnerChange): the caller ends it once it is done with the
  /// runner, so that what it does to the runner after (its recomputation, which may give back
  /// passings kept aside) is the same change.
  int32_t AcceptDetectionCounted(CDozResultItem& item, CRunner*& runner, int32_t& passings,
                                 CChrono& raceTime, CDozImportContext& context,
                                 std::optional<CRacePassingCounts::RunnerChange>& counted);
  /// Counts a change of many runners (GetManyRunnersChanges); the document's own doors call it.
  void NoteManyRunnersChanged() {
    NoteRunnersReordered();
    MoveChangeStamp();
  }
  /// Counts a change of many runners that leaves their passings, races and number as they were
  /// (a ranking: the list's order and the ranks): copies in slices look again, the passings
  /// counts stand.
  void NoteRunnersReordered() { ++m_nManyRunnersChanges; }
  void MoveChangeStamp() { m_nChangeStamp.fetch_add(1, std::memory_order_relaxed); }
  /// The ranking of RecomputeRunnerRanks, held under `operation`'s name.
  void RankRunnersInOnePass(const char* operation);
  uint32_t m_nRaceGeneration = NextRaceGeneration();
  static uint32_t NextRaceGeneration();
  /// Sets every setting that emptying resets to its "New" value.
  void ResetSettings();
  /// Puts the document's own settings (not kept in the file) back to their "New" value.
  void ResetDocumentSettings();
  /// False, with the reason logged, when `name` may not be added to a list of teams.
  static bool CanAddTeamName(const CTeamList& list, const std::string& name);
  void ShowStatusText(std::string text);
  /// ExportRelayLaps on this document as it is (a working copy).
  [[nodiscard]] int32_t WriteRelayLaps(const std::string& path, bool keepEmpty);
  /// ComputeRaceSplitTimes with the races that the sorts rank over.
  void ComputeRaceSplitTimesIn(const CCourseList& sortRaces, CCourse* race, CRunnerList* runners,
                               bool withRanks);
  /// The same on the race's places in `list` (`slots`, in the list's order). With `recomputed`,
  /// the race's runners were just recomputed on the race's own timed section: a race without
  /// split times is not recomputed again.
  void ComputeRaceSplitTimesAt(const CCourseList& sortRaces, CCourse& race, CRunnerList& list,
                               const std::vector<size_t>& slots, bool withRanks, bool recomputed);
  void RecomputeHasDetectors();
  /// The view after the lists were swapped: at once on the user-interface thread, posted to
  /// it from another thread.
  void RefreshAfterTeamSwap();
  /// Copies the file to its ".bak" through a replacement file: on failure (the reason in
  /// `error`) the previous backup stays as it was.
  [[nodiscard]] bool WriteBackupCopy(const std::string& path, std::string& error) const;
  /// Writes the ".bak" copy of the file just opened on a thread of its own; a failure is told
  /// by the window once it is free.
  void StartOpenBackup(const std::string& path);
  /// The save under the competition lock (a working copy's with none); on failure, what the
  /// user is told in `failure`.
  [[nodiscard]] bool SaveDocumentLocked(const std::string& path, bool refresh, std::string& failure,
                                        bool copy = false);
  /// The message of a failed save of `path`, with its reason when known.
  static std::string MakeFailedSaveMessage(const std::string& path, const std::string& reason);
  /// Deletes and unlinks one object; the caller holds the lock and has asked.
  bool DetachObject(CItem& object, bool& recompute);
  bool OwnsObject(const CItem& object) const;
  std::unique_ptr<CItem> TakeObject(CItem& object);
  /// After the runner left `left` for its race, both with detectors: each of its passings
  /// offered to the new race as a detection, what its detectors refuse kept aside (and logged).
  void ReplayPassings(CRunner& runner, const CCourse* left);
  /// Each race (nulls and repeats skipped) timed again from its runners' passings and stamped
  /// as changed.
  void RetimeRaces(const std::vector<CCourse*>& races);
  /// The runner "?Dossard" "#n" created in `race` for a detection nobody has the number of.
  CRunner* CreateRunnerForDetection(const CDozResultItem& item, CCourse& race,
                                    CDozImportContext& context);

  std::string m_strStatusText;
  std::string m_strPathName;
  // Set by the detection thread too, read by the window's title.
  std::atomic<bool> m_bModified{false};
  /// Set for the document that becomes the current one; a free-standing one touches nothing of
  /// the program's.
  const bool m_bPublished = true;
  // Under the competition lock (NoteManyRunnersChanged).
  uint64_t m_nManyRunnersChanges = 0;
  // Moves with every change of the competition the document is told of: each SetModifiedFlag
  // (called where the competition is not held too), each change of many runners, each runner
  // added or moved to another race. What is kept from the competition between detections (the
  // passings counts) stands while it stays.
  std::atomic<uint64_t> m_nChangeStamp{0};
  // Declared after what it reads (the runner list, the stamp, the race generation).
  CRacePassingCounts m_passingCounts{m_runners, m_nChangeStamp, m_nRaceGeneration, m_bPublished};
  IDocumentWindows* m_pWindows = nullptr;
  IObjectDialogs* m_pDialogs = nullptr;
  CompetitionFileReader m_reader;
  CompetitionFileWriter m_writer;
  std::function<bool(const std::string&)> m_beforeReplace;
  struct PendingBackup;
  /// The ".bak" copy the last open is writing; none until a file was opened.
  std::unique_ptr<PendingBackup> m_pendingBackup;
  // The nation teams outlive every New and Open; runners of any competition may point to them.
  CTeamList m_nationTeams;
  // On a working copy: whether it stands for the open competition, and what its runners
  // pointed to outside the lists.
  bool m_bCopyOfOpen = false;
  CTeamList m_looseTeams;
  CCourseList m_looseRaces;
  // The copies of a competition's objects by the originals, while its runners are copied.
  struct CopyMaps;
  std::unique_ptr<CRimboDoc> MakeCopyFrame(CopyMaps& maps) const;
  static CTeam* CopiedTeam(CRimboDoc& copy, CopyMaps& maps, CTeam* original);
  std::vector<std::pair<CRunner*, size_t>> RunnersByAddress() const;
  bool RunnersStillListed(const std::vector<std::pair<CRunner*, size_t>>& order, size_t first,
                          size_t end) const;
  friend void CopyRunnerListInShortHolds(const CRimboDoc& doc, CRunnerList& destination);
  void CopyRunnersInto(CRimboDoc& copy, CopyMaps& maps,
                       const std::vector<std::pair<CRunner*, size_t>>& runners, size_t first,
                       size_t end, CRunnerList& spares,
                       std::vector<std::unique_ptr<CIntermChrono>>& sparePassings) const;
  std::unique_ptr<CRimboDoc> TakeWorkingCopyIn(
      const std::string& operation, const std::function<void()>& beforeCopy,
      const std::function<void(CRimboDoc& copy)>& afterCopy, bool inSlices);
  CSponsorList m_looseSponsors;
};

/// The current document; null before the first one exists.
extern CRimboDoc* g_pCurrentDoc;
/// Set while a competition file is opened or saved: keypad and joystick times wait.
extern std::atomic<bool> g_bDocumentBusy;

/// The bib that the chip translation gives to a chip missing from the chip table (0: none): the
/// open competition's value, stored in its file.
extern std::atomic<uint16_t> g_wDefaultChipBib;

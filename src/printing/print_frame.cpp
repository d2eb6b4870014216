/*
 * Runs print jobs and previews for the program's lists by looking up the operations installed for
 * the current print type and calling them in a fixed order: begin, one page step per page, end. A
 * job asks for the printer, orientation and name first, then drives the same begin, page and end
 * steps that a preview calls. The frame carries the state between steps: the type, the document,
 * the remembered race, organisation and user print, and whether a run has begun. Page layout
 * settings are shared through the single page model, which each step sets up for its surface and
 * restores afterwards. Questions and messages raised during the begin step are queued and shown
 * once the competition lock is gone.
 */
#include "printing/print_frame.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "controls/app_message_box.h"
#include "controls/dlg_progress.h"
#include "document/doc_format.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "printer/printer_routines.h"
#include "printing/job_names.h"
#include "printing/page_model.h"
#include "printing/print_option_dialogs.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "ui/pdf_surface.h"
#include "ui/services.h"

namespace {

// Each step lays out at the PDF surface's resolution, whichever surface it draws on, so previews,
// measuring sheets and jobs use the same figure.
constexpr int32_t kDotsPerInch = ui::PdfSurface::kDotsPerInch;
constexpr int32_t kScreenDotsPerInch = 96;
constexpr int kPreComputeWarningString = 32326;
// "Impression en cours".
constexpr int kPrintProgressCaption = 33466;

// A null slot means that no chooser is installed; the race questions then return false, as if the
// user had cancelled.
IPrintDialogs*& PrintDialogsSlot() {
  static IPrintDialogs* dialogs = nullptr;
  return dialogs;
}

// Decides which of the two copy counts PrintType uses. Types 2, 3, 8 and 10 take the ranking
// copies; the category and team rankings (4, 5 and 9) take the list copies like the remaining
// types.
bool IsRankingType(int32_t type) {
  return type == kPrintGeneralRanking || type == kPrintSplitDetail ||
         type == kPrintCumulatedSplits || type == kPrintStageDetail;
}

// The whole printable area of a device, in logical units.
platform::Rect WholePage(ui::Surface& dc) {
  // Both device corners are converted, so the rectangle stays right when the surface's logical
  // origin or scale is not that of the device.
  const platform::Size size = dc.GetSize();
  const platform::Point topLeft = dc.ToLogicalPoint({0, 0});
  const platform::Point bottomRight = dc.ToLogicalPoint({size.cx, size.cy});
  return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

}  // namespace

// The printout keeps no state of its own: each step goes to the frame, which must outlive it.
bool CPrintFramePrintout::WantsLandscape() { return m_frame.WantsLandscape(); }
void CPrintFramePrintout::OnBeginPrinting(ui::Surface& dc, ui::PrintInfo& info) {
  m_frame.OnBeginPrinting(dc, info);
}
void CPrintFramePrintout::OnPrint(ui::Surface& dc, ui::PrintInfo& info) {
  m_frame.OnPrint(dc, info);
}
void CPrintFramePrintout::OnEndPrinting(ui::Surface& dc, ui::PrintInfo& info) {
  m_frame.OnEndPrinting(dc, info);
}

void SetPrintDialogs(IPrintDialogs* dialogs) { PrintDialogsSlot() = dialogs; }
IPrintDialogs* GetPrintDialogs() { return PrintDialogsSlot(); }

CPrintFrame::CPrintFrame() {
  GetPageModel().LoadPrintFont();
  // The default kind: one page without drawing.
  m_defaultKind.begin = [](CPrintFrame& frame, ui::Surface& dc, ui::PrintInfo& info) {
    // The page count is set before the count, because CountPages loops up to the maximum page.
    info.SetMaxPage(1);
    frame.CountPages(dc, info);
  };
  m_defaultKind.page = [](CPrintFrame&, ui::Surface&, ui::PrintInfo&) {};
  m_defaultKind.end = [](CPrintFrame&, ui::Surface&, ui::PrintInfo&) {};
  m_defaultKind.countPages = [](CPrintFrame& frame, ui::Surface& dc, ui::PrintInfo& info) {
    frame.CountPages(dc, info);
  };
}

const PrintKind& CPrintFrame::GetKind() const {
  const auto it = m_kinds.find(m_type);
  return it != m_kinds.end() ? it->second : m_defaultKind;
}

// The remembered pointer is only compared, never followed, since the race may have been deleted.
// The name must match too: a new race could be allocated at the old address. A race renamed since
// it was chosen is therefore forgotten as well.
CCourse* CPrintFrame::GetPrintRace() {
  if (m_printRace == nullptr || m_doc == nullptr) return nullptr;
  for (const auto& race : m_doc->GetRaceList()) {
    if (race.get() == m_printRace && race->m_strName == m_printRaceName) return race.get();
  }
  // Deleted since: forgotten.
  m_printRace = nullptr;
  m_printRaceName.clear();
  return nullptr;
}

void CPrintFrame::SetPrintRace(CCourse* race) {
  m_printRace = race;
  m_printRaceName = race ? race->m_strName : std::string();
}

bool CPrintFrame::SelectPrintRace(bool offerAll) {
  if (m_doc == nullptr) return false;
  const CCourseList& races = m_doc->GetRaceList();
  // With no race or one race there is nothing to ask, so the choice is made here and no dialog
  // needs to be installed.
  if (races.size() <= 1) {
    SetPrintRace(races.empty() ? nullptr : races.front().get());
  } else {
    CCourse* preselected = GetPrintRace();
    if (preselected == nullptr) preselected = m_doc->GetSelectedRace();
    IPrintDialogs* dialogs = GetPrintDialogs();
    if (dialogs == nullptr) return false;
    const std::optional<CCourse*> chosen = dialogs->SelectRace(*m_doc, preselected, offerAll);
    // An empty optional is Cancel and leaves the remembered race and organisation as they were. An
    // optional holding null is a real answer, meaning all races.
    if (!chosen) return false;
    SetPrintRace(*chosen);
  }
  // This question offers no organisation, so a pattern left by an earlier print must not filter
  // this one.
  m_organisation.clear();
  return true;
}

bool CPrintFrame::SelectPrintRaceAndOrganisation(bool offerAll) {
  if (m_doc == nullptr) return false;
  bool withOrganisation = false;
  {
    // The organisations grow with the runners the detection thread adds.
    CDocLocker lock("SelectPrintRaceAndOrganisation");
    // Only the yes or no is taken under the lock. The chooser opens after the lock is released, so
    // the detection thread is not held up while the user decides.
    withOrganisation = m_doc->m_bOfferMarkerSelection != 0 && !m_doc->GetMarkerList().empty();
  }
  if (!withOrganisation) return SelectPrintRace(offerAll);
  CCourse* preselected = GetPrintRace();
  if (preselected == nullptr) preselected = m_doc->GetSelectedRace();
  IPrintDialogs* dialogs = GetPrintDialogs();
  if (dialogs == nullptr) return false;
  std::optional<PrintRaceAndOrganisation> chosen =
      dialogs->SelectRaceAndOrganisation(*m_doc, preselected, offerAll);
  if (!chosen) return false;
  SetPrintRace(chosen->race);
  m_organisation = std::move(chosen->organisation);
  return true;
}

// The pointer serves as a key for finding the print again in the competition, while the copied
// definition stays usable after that print is deleted. Passing a null definition drops the earlier
// copy.
void CPrintFrame::SetUserPrint(const CPrPerso* print, const CPrPerso* definition) {
  m_userPrint = print;
  if (definition) {
    m_userPrintCopy = *definition;
  } else {
    m_userPrintCopy.reset();
  }
}

std::string CPrintFrame::GetDocTitle() const {
  if (!m_title.empty()) return m_title;
  if (m_doc == nullptr || m_doc->GetPathName().empty()) {
    return g_bLangFR ? "Sans titre" : "Untitled";
  }
  std::string name = GetFileNamePart(m_doc->GetPathName());
  const size_t dot = name.rfind('.');
  // Only the last extension is cut: "lake.2.abc" becomes "lake.2". A name whose only dot comes
  // first, such as ".abc", is kept whole, as cutting it would leave nothing.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string CPrintFrame::GetListName() const {
  switch (m_type) {
    case kPrintRegistrations:
      return LoadResString(32922, "Inscriptions");
    case kPrintGeneralRanking:
      return LoadResString(32923, "Classement Général");
    case kPrintSplitDetail:
      return LoadResString(32927, "Détails Temps Intermédiaires");
    case kPrintCategoryRanking:
      return LoadResString(32924, "Classement par Catégorie");
    case kPrintTeamRanking:
      return LoadResString(32925, "Classement par Equipe");
    case kPrintClubSheets:
      return LoadResString(32926, "Fiches Résultats Clubs");
    case kPrintUserDefined:
      return m_userPrintCopy ? m_userPrintCopy->m_strTitle : std::string();
    case kPrintCumulatedSplits:
      return g_bLangFR ? "Cumul des Temps Intermédiaires" : "Cumulated split times";
    case kPrintTriathlonTeamRanking:
      return LoadResString(32946, "Classement par Equipe (Triathlon)");
    case kPrintStageDetail:
      return LoadResString(32959, "Détails Temps Cumulés");
    case kPrintRunnerDetections:
      return LoadResString(33461, "Détections coureurs");
    case kPrintRaceList:
      return LoadResString(33463, "Liste des Courses");
    case kPrintClubList:
      return LoadResString(33465, "Liste des Clubs");
    default:
      return {};
  }
}

std::string CPrintFrame::GetJobName() {
  // A folder of prints holds a day's lists side by side: each file says which competition,
  // which list, and which race or runners it holds, so that the 10 km's ranking is found by its
  // name; a list of one organisation's runners names the organisation too, and is not taken for
  // another copy of the whole list.
  if (!m_title.empty()) return m_title;
  std::string selection;
  switch (m_type) {
    case kPrintRaceList:
    case kPrintClubList:
      break;
    case kPrintRunnerDetections:
      // The job name is built from the number of runners and the first one's bib, with 0 standing
      // in when no runner is chosen.
      selection =
          RunnerSelectionJobName(m_detectionRunners.size(),
                                 m_detectionRunners.empty() ? 0 : m_detectionRunners.front().bib);
      break;
    default:
      // GetPrintRace may forget a deleted race here, which is why this method is not const. The
      // name then falls back to all races, but only if the competition has more than one.
      if (const CCourse* race = GetPrintRace()) {
        selection = race->m_strName;
      } else if (m_doc != nullptr && m_doc->GetRaceList().size() > 1) {
        selection = g_bLangFR ? "Toutes les courses" : "All races";
      }
      break;
  }
  return JoinJobName({CompetitionJobName(m_doc), GetListName(), selection, m_organisation});
}

bool CPrintFrame::WantsLandscape() const {
  // The general setting is the starting value; it stands for types without a rule below and for
  // the per-document types when no competition is open.
  bool landscape = GetSettingBool("Settings", "PrintLandscape", false) != 0;
  switch (m_type) {
    case kPrintSplitDetail:
    case kPrintCumulatedSplits:
    case kPrintStageDetail:
      landscape = true;
      break;
    case kPrintGeneralRanking:
      // The document's orientation slots do not follow the print type numbers: types 2, 4, 5 and 1
      // use slots 0, 1, 2 and 3.
      if (m_doc) landscape = m_doc->m_landscapeByPrintType[0] != 0;
      break;
    case kPrintCategoryRanking:
      if (m_doc) landscape = m_doc->m_landscapeByPrintType[1] != 0;
      break;
    case kPrintTeamRanking:
      if (m_doc) landscape = m_doc->m_landscapeByPrintType[2] != 0;
      break;
    case kPrintRegistrations:
      if (m_doc) landscape = m_doc->m_landscapeByPrintType[3] != 0;
      break;
    case kPrintUserDefined:
      // The print's own orientation: as the competition holds it now, else as copied.
      if (m_userPrintCopy) landscape = m_userPrintCopy->m_bLandscape != 0;
      if (m_doc) {
        for (const auto& print : m_doc->GetCustomPrints()) {
          if (print.get() == m_userPrint) landscape = print->m_bLandscape != 0;
        }
      }
      break;
    default:
      break;
  }
  return landscape;
}

void CPrintFrame::PrintType(int32_t type) {
  m_type = type;
  // The steps of a job can set another title through SetDocTitle, so the caller's title is put
  // back after the last copy.
  const std::string title = m_title;
  const int32_t copies = IsRankingType(type) ? m_rankingCopies : m_listCopies;
  for (int32_t copy = 0; copy < copies; ++copy) {
    // A job that fails or is cancelled also ends the copies still to come.
    if (!RunPrintJob()) break;
  }
  m_title = title;
}

bool CPrintFrame::RunPrintJob() {
  PrinterPageMetrics metrics;
  std::unique_ptr<CPrinterDC> printer = CreateDefaultPrinterDC(metrics);
  if (!printer) return false;
  CPrintFramePrintout printout(*this);
  ui::PrintInfo info;
  if (!printout.OnPreparePrinting(info)) return false;
  // The orientation is applied before the job starts and before any size is read from the surface,
  // because the layout depends on it.
  printer->Reset(printout.WantsLandscape());
  if (!StartPrintJob(printer.get(), GetJobName())) return false;
  ui::Surface& dc = printer->GetSurface();
  // The progress shows from the start (the list is made before the first page), with Cancel:
  // a list of thousands of runners takes a while to lay out.
  CDlgProgress progress(kPrintProgressCaption);
  // The job still prints when the progress window cannot be created; it then has no Cancel.
  const bool shown = progress.Create(nullptr);
  if (shown) {
    progress.EnableCancel(true);
    progress.SetRange(0, 100);
    progress.SetStatus({});
    progress.SetPos(0);
  }
  printout.OnBeginPrinting(dc, info);
  bool cancelled = false;
  // The page count is read again after every page: a page may lower it.
  for (info.currentPage = std::max(1, info.GetMinPage());
       info.currentPage <= info.GetMaxPage() && info.continuePrinting;
       ++info.currentPage) {
    if (shown) {
      const int32_t first = std::max(1, info.GetMinPage());
      // With pages 2 to 5, page 3 gives 4 pages and 1 done: the status reads "2 / 4" and the bar
      // stands at 25. The lower bound of 1 keeps the division valid.
      const int32_t pages = std::max(1, info.GetMaxPage() - first + 1);
      const int32_t done = info.currentPage - first;
      char status[64];
      std::snprintf(status, sizeof status, "%d / %d", done + 1, pages);
      progress.SetStatus(status);
      // The product is made in 64 bits so that a very large page count cannot overflow before the
      // division.
      progress.SetPos(static_cast<int32_t>(int64_t{done} * 100 / pages));
      if (progress.IsCancelled()) {
        cancelled = true;
        break;
      }
    }
    if (!PrinterStartPage(printer.get())) break;
    // Set again for every page, so that a change made by one page step does not carry over to the
    // next.
    info.drawRect = WholePage(dc);
    printout.OnPrint(dc, info);
    if (!PrinterEndPage(printer.get())) break;
  }
  // Reached however the loop ends, so the data made by the begin step is released after a cancel
  // or a failed page too.
  printout.OnEndPrinting(dc, info);
  if (shown) progress.DestroyWindow();
  // The loop looks at Cancel only before a page, so a press during the last page is caught here.
  // The window is already destroyed, but the progress object still holds the answer.
  if (cancelled || (shown && progress.IsCancelled())) {
    // Nothing is written: a part of a list is no list. The copies still to come are not made.
    AbortPrintJob(printer.get());
    return false;
  }
  return EndPrintJob(printer.get());
}

void CPrintFrame::OnBeginPrinting(ui::Surface& dc, ui::PrintInfo& info) {
  // A run begun before (a preview laid out again) releases its data first.
  if (m_begun) OnEndPrinting(dc, info);
  CPageModel& model = GetPageModel();
  const PrintKind& kind = GetKind();
  {
    // Detections wait while the list takes its copy of the competition, unless the list
    // copies in short holds of its own. What the step asks waits for its end either way.
    std::optional<CDocLocker> lock;
    // The optional lets the lock be left out for a kind that locks itself, while an ordinary kind
    // holds it to the end of this block.
    if (!kind.beginLocksItself) lock.emplace("OnBeginPrinting");
    // Set even when the kind locks itself, so that AfterRelease queues actions throughout the
    // begin step.
    m_locked = true;
    model.StartJob();
    info.drawRect = WholePage(dc);
    // The widths are read from the live runner list, so they are measured only while the frame
    // holds the lock. A kind that locks itself measures its own copies.
    if (m_doc && lock) {
      model.SetMeasuredWidths(MeasureListWidths(m_doc->GetRunnerList(), m_doc->m_bWholeSeconds));
    }
    model.SetPrinterResolution(kDotsPerInch);
    model.InitParams(dc, kDotsPerInch);
    if (kind.begin) kind.begin(*this, dc, info);
    model.RestorePrintFont(dc);
    m_begun = true;
    m_locked = false;
  }
  // Called after the block has released the lock, so an open message box does not keep detections
  // waiting.
  ShowWaitingMessages();
}

void CPrintFrame::OnPrint(ui::Surface& dc, ui::PrintInfo& info) {
  CPageModel& model = GetPageModel();
  model.InitParams(dc, kDotsPerInch);
  const PrintKind& kind = GetKind();
  if (kind.page) kind.page(*this, dc, info);
  model.RestorePrintFont(dc);
}

// Does nothing unless a begin step has completed, so a second call in a row has no effect. The
// kind is looked up again from the current type, so the type must stay the same from begin to end
// for the matching data to be released.
void CPrintFrame::OnEndPrinting(ui::Surface& dc, ui::PrintInfo& info) {
  if (!m_begun) return;
  CPageModel& model = GetPageModel();
  model.InitParams(dc, kDotsPerInch);
  const PrintKind& kind = GetKind();
  if (kind.end) kind.end(*this, dc, info);
  model.RestorePrintFont(dc);
  model.SetHighlightedColumn(-1);
  m_begun = false;
}

// Ending first clears the begun flag, so the begin step does not run the end step a second time.
// The page goes back to 1 before the begin step sees it.
void CPrintFrame::Relayout(ui::Surface& dc, ui::PrintInfo& info) {
  OnEndPrinting(dc, info);
  info.currentPage = 1;
  OnBeginPrinting(dc, info);
}

// Meant to be called from a begin step, once the maximum page is set. It runs the real page step
// on throwaway surfaces, then puts back the drawing rectangle and page number that the step works
// with.
int32_t CPrintFrame::CountPages(ui::Surface& dc, ui::PrintInfo& info) {
  if (!IsPreComputePages()) return 0;
  const PrintKind& kind = GetKind();
  if (!kind.page) return 0;
  const platform::Rect kept = info.drawRect;
  const bool landscape = dc.GetSize().cx > dc.GetSize().cy;
  CPageModel& model = GetPageModel();
  // The maximum is read again on each turn because a page step may change it. If it starts at 5
  // and page 3 sets it to 3, the loop stops there and 3 is returned.
  for (int32_t page = 1; page <= info.GetMaxPage(); ++page) {
    // A sheet that nobody prints, of the page's own kind when it has one, else like the
    // printer's: the pages measure as where they are drawn.
    std::unique_ptr<ui::Surface> measure = dc.CreateCompatible(dc.GetSize().cx, dc.GetSize().cy);
    if (!measure) measure = ui::PdfSurface::CreatePdf(landscape, kPrinterMargin);
    if (!measure) break;
    info.currentPage = page;
    model.InitParams(*measure, kDotsPerInch);
    kind.page(*this, *measure, info);
    // The font is restored while the measuring surface still exists; the surface is destroyed at
    // the end of this turn.
    model.RestorePrintFont(*measure);
    info.drawRect = kept;
  }
  info.currentPage = 1;
  // The printer's font again, for the rest of the begin step.
  model.InitParams(dc, kDotsPerInch);
  return info.GetMaxPage();
}

bool CPrintFrame::IsPreComputePages() {
  return GetSettingBool("Settings", "PreComputePages", false) != 0;
}

void CPrintFrame::TogglePreComputePages() {
  const bool on = !IsPreComputePages();
  // The setting itself is the only record of the switch, so a failed write leaves the option
  // unchanged and no warning is shown.
  if (!WriteSettingBool("Settings", "PreComputePages", on)) {
    ReportSettingNotSaved("Settings", "PreComputePages");
    return;
  }
  if (on) {
    static_cast<void>(AppMessageBox(
        LoadResString(kPreComputeWarningString,
                      "Attention : certaines imprimantes (par exemple la série HP-Laser 4) "
                      "peuvent avoir des problèmes avec cette option.\nEnregistrez votre "
                      "compétition avant d'imprimer avec une imprimante non testée."),
        ui::MB_ICONWARNING));
  }
}

void CPrintFrame::ShowMessage(const std::string& text, uint32_t style) {
  // The text is captured by value, because the message may be shown after the caller's string is
  // gone.
  AfterRelease([text, style] { static_cast<void>(AppMessageBox(text, style)); });
}

// Outside a begin step the action runs at once, before this call returns. Inside one it is queued,
// so whatever it captures must still be valid when that step has ended.
void CPrintFrame::AfterRelease(std::function<void()> action) {
  if (m_locked) {
    m_waitingActions.push_back(std::move(action));
    return;
  }
  action();
}

void CPrintFrame::ShowWaitingMessages() {
  // The queue is emptied before anything runs: an action that starts another begin step can then
  // queue new entries without disturbing the list being walked.
  std::vector<std::function<void()>> actions;
  actions.swap(m_waitingActions);
  for (const auto& action : actions) action();
}

void CPrintFrame::OnChooseFont() {
  CPageModel& model = GetPageModel();
  // The picker works on a copy of the setting, so Cancel leaves the print font untouched.
  PrintFontSetting setting = model.GetPrintFont();
  CDlgFontPicker dlg(&setting.font, setting.pointSize);
  if (dlg.DoModal() != ui::IDOK) return;
  setting.pointSize = dlg.GetPointSize();
  setting.font = dlg.GetLogFont();
  // The stored height is worked out again from the chosen point size at screen resolution, which
  // keeps the two in step.
  setting.font.height = PrintFontHeight(setting.pointSize, kScreenDotsPerInch);
  model.SetPrintFont(setting);
  // Kept at once: the next start prints with it too.
  if (!model.SavePrintFont()) ReportSettingNotSaved(kPrintFontSection, "Size");
}

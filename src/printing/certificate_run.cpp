#include "printing/certificate_run.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <memory>
#include <optional>

#include "controls/app_message_box.h"
#include "controls/dlg_progress.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "platform/files.h"
#include "printer/printer_routines.h"
#include "printing/job_names.h"
#include "printing/rtf_merge.h"
#include "printing/rtf_reader.h"
#include "printing/rtf_render.h"
#include "reports/draw_objects.h"
#include "reports/report_generator.h"
#include "reports/template_format.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "services/text_encoding.h"
#include "services/text_utils.h"
#include "ui/pdf_surface.h"

namespace {

// The rich-text runs of the whole program number their jobs on from one run to the next.
int32_t& RtfJobCounter() {
  static int32_t counter = 1;
  return counter;
}

// The sheets the last run could not print.
std::atomic<int> g_lastRunFailures{0};

// The jobs of a run: one every ten positions of the list, a job started at the first page that
// prints in its block, each failed sheet logged with its bib, one message at the end.
class SheetRun {
 public:
  SheetRun(const CRimboDoc& doc, const std::vector<CRunner*>& runners,
           std::function<int32_t()> nextJobNumber)
      : m_runners(runners),
        m_total(runners.size()),
        m_nextJobNumber(std::move(nextJobNumber)),
        m_competition(CompetitionJobName(&doc)),
        m_startTime(GetCurrentTimeText()),
        m_progress(32332) {
    m_shown = m_progress.Create(nullptr);
    if (m_shown) {
      m_progress.SetRange(0, static_cast<int32_t>(m_total));
      m_progress.SetPos(0);
    }
  }
  ~SheetRun() { m_progress.DestroyWindow(); }
  SheetRun(const SheetRun&) = delete;
  SheetRun& operator=(const SheetRun&) = delete;

  /// The sheet at position `i`: `draw` prints it on the job's page, or nothing with `reason`
  /// set when the sheet could not be made.
  void Sheet(size_t i, const CRunner& runner, const std::optional<std::string>& failure,
             bool landscape, const std::function<void(CPrinterDC&)>& draw) {
    if (failure) {
      Fail(runner, *failure);
    } else if (OpenJob(i, landscape)) {
      if (PrinterStartPage(m_dc.get())) {
        draw(*m_dc);
        if (PrinterEndPage(m_dc.get())) {
          m_inJob.push_back(runner.m_nBib);
        } else {
          Fail(runner, Text("the page could not be ended", "la page n'a pas pu être terminée"));
        }
      } else {
        Fail(runner, Text("the page could not be started", "la page n'a pas pu être commencée"));
      }
    } else {
      Fail(runner, Text("no print job", "pas de travail d'impression"));
    }
    if ((i + 1) % kSheetsPerJob == 0 || i + 1 == m_total) EndJob();
    Progress(i);
  }

  /// One message for every sheet that did not print.
  void Finish() {
    m_progress.DestroyWindow();
    g_lastRunFailures = m_failed;
    if (m_failed == 0) return;
    const std::string text =
        LogMessage(LOG_ERROR, "%d runner sheet(s) not printed: see the log",
                   "%d fiche(s) coureur non imprimée(s) : voir le journal", m_failed);
    static_cast<void>(AppMessageBox(text, ui::MB_ICONEXCLAMATION));
  }

  static std::string Text(const char* english, const char* french) {
    return g_bLangFR ? french : english;
  }

 private:
  bool OpenJob(size_t i, bool landscape) {
    if (m_dc) return true;
    if (m_printerFailed) return false;
    PrinterPageMetrics metrics;
    m_dc = CreateDefaultPrinterDC(metrics);
    if (m_dc && SetPrinterOrientation(m_dc.get(), landscape) &&
        StartPrintJob(m_dc.get(), JobName(i, m_nextJobNumber()))) {
      return true;
    }
    m_dc.reset();
    // The user was told once: the run's other sheets fail with it instead of asking again.
    m_printerFailed = true;
    return false;
  }

  // The job of the block holding position `i`: the run's start time and the job's number keep
  // the jobs of one run and of later runs apart.
  std::string JobName(size_t i, int32_t number) const {
    const size_t first = i - i % kSheetsPerJob;
    const size_t count = std::min<size_t>(kSheetsPerJob, m_total - first);
    return SheetJobName(m_competition, count, m_runners[first]->m_nBib, m_startTime, number);
  }

  void EndJob() {
    if (!m_dc) return;
    if (EndPrintJob(m_dc.get())) {
      ++m_submitted;
    } else {
      for (int32_t bib : m_inJob) {
        LogFailure(bib, Text("the print job was not written", "le travail d'impression n'a pas "
                                                               "été écrit"));
      }
    }
    m_inJob.clear();
    m_dc.reset();
  }

  void Fail(const CRunner& runner, const std::string& reason) { LogFailure(runner.m_nBib, reason); }

  void LogFailure(int32_t bib, const std::string& reason) {
    ++m_failed;
    LogMessage(LOG_ERROR, "Runner sheet of bib %d not printed: %s",
               "Fiche coureur du dossard %d non imprimée : %s", bib, reason.c_str());
  }

  void Progress(size_t i) {
    if (!m_shown) return;
    const std::string jobs = m_submitted <= 1 ? LoadResString(32334, "travail")
                                              : LoadResString(32335, "travaux");
    m_progress.SetStatus(FormatResString(32333,
                                         "%d/%d fiches coureur préparées\n%d %s d'impression "
                                         "soumis",
                                         static_cast<int>(i + 1), static_cast<int>(m_total),
                                         m_submitted, jobs.c_str()));
    m_progress.SetPos(static_cast<int32_t>(i + 1));
  }

  const std::vector<CRunner*>& m_runners;
  size_t m_total;
  std::function<int32_t()> m_nextJobNumber;
  std::string m_competition;
  std::string m_startTime;
  CDlgProgress m_progress;
  bool m_shown = false;
  std::unique_ptr<CPrinterDC> m_dc;
  bool m_printerFailed = false;
  std::vector<int32_t> m_inJob;
  int m_submitted = 0;
  int m_failed = 0;
};

// The printer's whole sheet and the corner of its printable area on it.
RtfRenderTarget PrinterTarget(CPrinterDC& dc) {
  const platform::Size printable = dc.GetSurface().GetSize();
  return RtfRenderTarget{{printable.cx + 2 * kPrinterMargin, printable.cy + 2 * kPrinterMargin},
                         {kPrinterMargin, kPrinterMargin},
                         ui::PdfSurface::kDotsPerInch};
}

std::string Upper(std::string text) {
  MakeUpper(text);
  return text;
}

}  // namespace

std::string SheetJobName(const std::string& competition, size_t count, int32_t firstBib,
                         const std::string& startTime, int32_t number) {
  return JoinJobName({competition, g_bLangFR ? "Fiches coureurs" : "Runner sheets",
                      RunnerSelectionJobName(count, firstBib), startTime, std::to_string(number)});
}

void CollectRacesOfRunners(const std::vector<CRunner*>& runners, std::vector<CCourse*>& races) {
  for (const CRunner* runner : runners) {
    CCourse* race = runner != nullptr ? runner->m_pCourse : nullptr;
    if (race != nullptr && std::find(races.begin(), races.end(), race) == races.end()) {
      races.push_back(race);
    }
  }
}

void CollectBracketKeywords(const CRimboDoc& doc, const CRunner& runner, std::string_view text,
                            std::vector<std::string>& pairs) {
  size_t pos = 0;
  while (true) {
    const size_t open = text.find('[', pos);
    if (open == std::string_view::npos) return;
    const size_t close = text.find(']', open);
    if (close == std::string_view::npos) return;
    const std::string key(text.substr(open, close - open + 1));
    pairs.push_back(key);
    pairs.push_back(runner.GetTemplateKeywordText(key, doc.GetCategories()));
    pos = close + 1;
  }
}

std::string ReplaceKeywordPairs(std::string text, const std::vector<std::string>& pairs) {
  for (size_t i = 0; i < pairs.size(); i += 2) {
    const std::string& key = pairs[i];
    if (key.empty()) continue;
    const std::string value = i + 1 < pairs.size() ? pairs[i + 1] : std::string();
    for (size_t at = text.find(key); at != std::string::npos;
         at = text.find(key, at + value.size())) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

void PrintRunnersWithRtfModel(CRimboDoc& doc, const CRimboDoc& lookup,
                              const std::vector<CRunner*>& runners, const std::string& modelPath) {
  const std::optional<std::string> model = platform::ReadWholeFile(modelPath);
  if (!model) {
    const std::string text = LogMessage(LOG_ERROR, "Cannot read the model %s",
                                        "Impossible de lire le modèle %s", modelPath.c_str());
    static_cast<void>(AppMessageBox(text, ui::MB_ICONEXCLAMATION));
    return;
  }
  RtfPageSetup setup;
  const bool landscape = ReadRtfPageSetupFromText(*model, setup)
                             ? setup.paperWidth > setup.paperHeight
                             : IsDefaultPrinterLandscape();
  const RunnerMergeContext context{doc, &lookup, doc.GetRunnerList()};
  SheetRun run(doc, runners, [] { return RtfJobCounter()++; });
  for (size_t i = 0; i < runners.size(); ++i) {
    const CRunner& runner = *runners[i];
    // The merged copy stays in memory: no file of personal data is left behind.
    const RtfDocument sheet = CRtfReader().Read(MergeRunnerIntoModel(context, runner, *model));
    run.Sheet(i, runner, std::nullopt, landscape, [&](CPrinterDC& dc) {
      if (!RenderRtfPage(dc.GetSurface(), sheet, PrinterTarget(dc))) {
        LogMessage(LOG_WARNING, "Runner sheet of bib %d: text beyond the page not printed",
                   "Fiche coureur du dossard %d : texte au-delà de la page non imprimé",
                   runner.m_nBib);
      }
    });
  }
  run.Finish();
}

void PrintRunnersWithTemplate(CRimboDoc& doc, const std::vector<CRunner*>& runners,
                              const std::string& templatePath) {
  {
    // A template that does not load would fail every sheet: told once, before any job.
    CReportGenerator check;
    if (templatePath.empty() || !check.Load(templatePath)) {
      const std::string text =
          LogMessage(LOG_ERROR, "The template %s cannot be loaded (unreadable or without paper)",
                     "Le modèle %s ne peut pas être chargé (illisible ou sans papier)",
                     templatePath.c_str());
      static_cast<void>(AppMessageBox(text, ui::MB_ICONEXCLAMATION));
      return;
    }
  }
  int32_t counter = 1;
  SheetRun run(doc, runners, [&counter] { return counter++; });
  for (size_t i = 0; i < runners.size(); ++i) {
    const CRunner& runner = *runners[i];
    // Read again for every runner: each sheet starts from the template's own texts.
    CReportGenerator generator;
    std::optional<std::string> failure;
    if (!generator.Load(templatePath)) {
      failure = SheetRun::Text("the template could not be loaded",
                               "le modèle n'a pas pu être chargé");
    } else {
      for (int32_t k = 0; k < generator.GetObjectCount(0); ++k) {
        CDrawObject* object = generator.GetObject(k, 0);
        if (object == nullptr ||
            (object->GetKind() != REPORT_KIND_FIELD && object->GetKind() != REPORT_KIND_QRCODE)) {
          continue;
        }
        std::vector<std::string> pairs;
        CollectBracketKeywords(doc, runner, object->GetTitle(), pairs);
        object->SetText(pairs.empty() ? object->GetTitle()
                                      : ReplaceKeywordPairs(object->GetTitle(), pairs));
      }
    }
    run.Sheet(i, runner, failure, !generator.IsPortrait(), [&](CPrinterDC& dc) {
      const platform::Size size = dc.GetSurface().GetSize();
      CReportDC reportDC{dc.GetSurface(), {kPrinterMargin, kPrinterMargin},
                         ui::PdfSurface::kDotsPerInch};
      generator.GetPageCount();
      generator.PrintPage(reportDC, {0, 0, size.cx, size.cy}, 0, 1);
    });
  }
  run.Finish();
}

int GetLastSheetRunFailures() { return g_lastRunFailures; }

void PrintRunnersWithModel(CRimboDoc& doc, const std::vector<CRunner*>& runners,
                           const std::string& modelPath) {
  // Until a run finishes, none of its sheets counts as printed (a model that cannot be read
  // stops before).
  g_lastRunFailures = static_cast<int>(std::max<size_t>(runners.size(), 1));
  if (modelPath.empty() || !platform::FileExists(modelPath)) {
    static_cast<void>(AppMessageBox(
        modelPath + LoadResString(32331, "\nModèle non trouvé..."), ui::MB_ICONEXCLAMATION));
    return;
  }
  if (Upper(GetFileExtension(modelPath)) != "RTF") {
    PrintRunnersWithTemplate(doc, runners, modelPath);
    return;
  }
  // A list from one relay race whose members live in another competition file: the members
  // are looked up there (the open competition when that file cannot be read).
  std::vector<CCourse*> races;
  CollectRacesOfRunners(runners, races);
  std::unique_ptr<CRimboDoc> members;
  if (races.size() == 1 && races.front()->m_nRaceType == CCourse::kRelay &&
      !races.front()->m_strRelayMembersFile.empty()) {
    members = doc.LoadDocument(races.front()->m_strRelayMembersFile);
  }
  PrintRunnersWithRtfModel(doc, members ? *members : doc, runners, modelPath);
}

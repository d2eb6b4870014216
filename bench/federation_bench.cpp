// The federation licensee list: a generated "flist35.ljk" of 150,000 licensees, plain and
// scrambled, loaded, sorted and given its club names from a club file of 20,000 clubs (the club
// file read each time too); its resident bytes per licensee; one search by a two-letter prefix.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/rimbo_doc.h"
#include "federation/dlg_fede_list.h"
#include "federation/ffa_team.h"
#include "federation/ftp_servers.h"
#include "federation/ftp_transfer.h"
#include "federation/licensee_list.h"
#include "operations/background_import_threads.h"
#include "services/paths.h"
#include "ui/headless/headless_backend.h"
#include "ui/pdf_surface.h"
#include "ui/services.h"

namespace {

constexpr int kLicensees = 150000;
constexpr int kClubs = 20000;

const char* const kLastNames[] = {"MARTIN", "BERNARD", "THOMAS", "PETIT",  "ROBERT", "RICHARD",
                                  "DURAND", "DUBOIS",  "MOREAU", "LAURENT", "SIMON", "MICHEL"};
const char* const kFirstNames[] = {"Paul", "Anne", "Luc", "Marie", "Jean", "Zoé", "Hélène", "Éric"};

std::string Scrambled(const std::string& line) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(line.size() * 2);
  for (unsigned char c : line) {
    const unsigned char b = static_cast<unsigned char>(~c);
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// The files in a folder of their own, which also stands for the common data folder.
struct Workspace {
  Workspace() {
    folder = std::filesystem::temp_directory_path() /
             ("rimbo-federation-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "plain");
    std::filesystem::create_directories(folder / "scrambled");
    setenv("RIMBO_DATA_ROOT", folder.string().c_str(), 1);
    std::mt19937 random(150000);
    std::ofstream plain(folder / "plain" / "flist35.ljk", std::ios::binary);
    std::ofstream scrambled(folder / "scrambled" / "flist35.ljk", std::ios::binary);
    char line[512];
    for (int i = 0; i < kLicensees; ++i) {
      // Numbered fields: licence, name, first name, birth date, -, sex, club, then the address.
      std::snprintf(line, sizeof line,
                    "%07d\t%s %d\t%s\t19%02d%02d%02d\tx\t%c\t%d\tx\tx\tx\tx\tx\tFRA\tx\tx\tx\tx\tx\tx\t"
                    "%d rue des Lilas\tx\t35%03d\tRENNES\tx\tCOMP",
                    i, kLastNames[random() % 12], static_cast<int>(random() % 5000),
                    kFirstNames[random() % 8], static_cast<int>(random() % 100),
                    static_cast<int>(1 + random() % 12), static_cast<int>(1 + random() % 28),
                    random() % 2 ? 'M' : 'F', static_cast<int>(1 + random() % kClubs),
                    static_cast<int>(random() % 200), static_cast<int>(random() % 1000));
      plain << line << "\r\n";
      scrambled << Scrambled(line) << "\n";
    }
    // Clubs: one in ten a section of another club.
    std::ofstream clubs(folder / "plain" / "clublal.ljk", std::ios::binary);
    for (int code = 1; code <= kClubs; ++code) {
      std::snprintf(line, sizeof line, "%06d\t\tCLUB ATHLETIQUE %d\t\tBRE\t\t", code, code);
      clubs << line;
      if (code % 10 == 0) clubs << (code - 5);
      clubs << "\n";
    }
    std::filesystem::copy_file(folder / "plain" / "clublal.ljk", folder / "scrambled" / "clublal.ljk");
  }
  ~Workspace() {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
  std::filesystem::path folder;
};

Workspace& Files() {
  static Workspace files;
  return files;
}

double ResidentBytes() {
  std::FILE* file = std::fopen("/proc/self/statm", "r");
  if (!file) return 0;
  long pages = 0, resident = 0;
  const int read = std::fscanf(file, "%ld %ld", &pages, &resident);
  std::fclose(file);
  return read == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0;
}

size_t HeapBytesInUse() { return mallinfo2().uordblks; }

// Resident bytes per licensee of the process's first load, when its memory is fresh.
double g_firstLoadResidentPerLicensee = 0;

// Loaded, sorted and club-completed, as the licensee list dialog's load timer does it.
void BM_LoadSortAndClubs(benchmark::State& state) {
  const std::string kind = state.range(0) == 0 ? "plain" : "scrambled";
  const FederationFolders folders{(Files().folder / kind).string(), (Files().folder / kind).string()};
  const std::string path = (Files().folder / kind / "flist35.ljk").string();
  CRimboDoc doc;
  CLicenseeList list;
  list.SetFolders(folders);
  double heapPerRecord = 0;
  for (auto _ : state) {
    state.PauseTiming();
    list.ClearRunnerList();
    FreeFederationClubs();
    const double residentBefore = ResidentBytes();
    const size_t heapBefore = HeapBytesInUse();
    state.ResumeTiming();
    list.LoadRunnerFile(path, doc);
    list.SortRunnerList();
    state.PauseTiming();
    // The club list (20,000 clubs) stays loaded beside the licensees: counted with them.
    const double count = static_cast<double>(list.GetCount());
    heapPerRecord = static_cast<double>(HeapBytesInUse() - heapBefore) / count;
    if (g_firstLoadResidentPerLicensee == 0)
      g_firstLoadResidentPerLicensee = (ResidentBytes() - residentBefore) / count;
    if (list.GetCount() != static_cast<size_t>(kLicensees)) state.SkipWithError("licensees missing");
    state.ResumeTiming();
  }
  state.counters["licensees"] = static_cast<double>(list.GetCount());
  state.counters["heap_bytes_per_licensee"] = heapPerRecord;
  state.counters["first_load_resident_bytes_per_licensee"] = g_firstLoadResidentPerLicensee;
}
BENCHMARK(BM_LoadSortAndClubs)->Arg(0)->Arg(1)->ArgName("scrambled")->Unit(benchmark::kMillisecond);

void BM_SearchTwoLetterPrefix(benchmark::State& state) {
  static CLicenseeList loaded;
  if (loaded.GetCount() == 0) {
    const std::string folder = (Files().folder / "plain").string();
    loaded.SetFolders(FederationFolders{folder, folder});
    CRimboDoc doc;
    loaded.LoadRunnerFile(folder + "/flist35.ljk", doc);
    loaded.SortRunnerList();
  }
  CLicenseeList* list = &loaded;
  const char* const prefixes[] = {"DU", "MA", "PE", "RO", "SI", "TH", "ZZ", "AB"};
  size_t i = 0, found = 0;
  for (auto _ : state) {
    found += list->FindFirstAtOrAfter(prefixes[i++ % 8]);
    benchmark::DoNotOptimize(found);
  }
  state.counters["licensees"] = static_cast<double>(list->GetCount());
}
BENCHMARK(BM_SearchTwoLetterPrefix)->Unit(benchmark::kMicrosecond);

// A background import's listing of a million names against a million files fetched before (every
// other one changed since) and a thousand downloads on their way: what to fetch.
void BM_SelectFilesToFetch(benchmark::State& state) {
  const int names = static_cast<int>(state.range(0));
  std::vector<FetchedFile> listed;
  std::vector<FetchedFile> fetched;
  std::vector<std::string> pending;
  for (int i = 0; i < names; ++i) {
    const std::string name = "R" + std::to_string(i) + ".DOZ";
    listed.push_back({"Club", name, i, 1765790100});
    fetched.push_back({"Club", name, i + (i % 2), 1765790100});
    if (i % 1000 == 1) pending.push_back(name);
  }
  size_t chosen = 0;
  for (auto _ : state) {
    chosen = SelectFilesToFetch(listed, fetched, pending).size();
    benchmark::DoNotOptimize(chosen);
  }
  state.counters["chosen"] = static_cast<double>(chosen);
}
BENCHMARK(BM_SelectFilesToFetch)->Arg(1000000)->ArgName("names")->Unit(benchmark::kMillisecond);

// The transfer queue taking a listing's downloads, one by one, with the export's upload of the
// same file queued again every thousand names (it takes the waiting one's place): the queue's
// look-up of a waiting upload, the worker stopped meanwhile.
void BM_QueueFtpJobs(benchmark::State& state) {
  const int names = static_cast<int>(state.range(0));
  CFtpServer server;
  server.m_strLabel = "Club";
  server.m_strSite = "127.0.0.1";
  server.m_nPort = 9;
  const std::string folder = std::filesystem::temp_directory_path().string();
  size_t queued = 0;
  for (auto _ : state) {
    // The jobs are made beforehand: each reads its passive modes from the settings.
    state.PauseTiming();
    std::vector<std::unique_ptr<CFtpJob>> jobs;
    for (int i = 0; i < names; ++i) {
      auto job = std::make_unique<CFtpJob>(0);
      job->SetServer(server);
      const std::string name = "R" + std::to_string(i) + ".DOZ";
      job->SetLocalFile(folder + "/" + name + ".ftp");
      job->SetRemoteFile(name);
      jobs.push_back(std::move(job));
      if (i % 1000 == 0) {
        auto upload = std::make_unique<CFtpJob>(1);
        upload->SetServer(server);
        upload->SetLocalFile(folder + "/results.txt");
        upload->SetRemoteFile("results.txt");
        jobs.push_back(std::move(upload));
      }
    }
    state.ResumeTiming();
    for (auto& job : jobs) benchmark::DoNotOptimize(QueueFtpJob(std::move(job)));
    state.PauseTiming();
    queued = CountQueuedFtpJobs();
    // The worker started and stopped empties the queue (its first job may fail meanwhile).
    StartFtpTransferThread();
    StopFtpTransferThread();
    state.ResumeTiming();
  }
  state.counters["queued"] = static_cast<double>(queued);
}
BENCHMARK(BM_QueueFtpJobs)->Arg(200000)->ArgName("names")->Unit(benchmark::kMillisecond);

// The dialog as the runner dialog opens it on the process's licensee list, already loaded: the
// file offered from the common data folder, the load timer fired (the list is kept), its box
// 30 rows high.
struct OpenLicenseeDialog {
  OpenLicenseeDialog() {
    const std::filesystem::path common = GetCommonDataFolder();
    std::filesystem::create_directories(common);
    for (const char* name : {"flist35.ljk", "clublal.ljk"})
      std::filesystem::copy_file(Files().folder / "plain" / name, common / name,
                                 std::filesystem::copy_options::overwrite_existing);
    CLicenseeList& list = GetLicenseeList();
    if (list.GetCount() == 0) {
      list.LoadRunnerFile((common / "flist35.ljk").string(), doc);
      list.SortRunnerList();
    }
    dlg.SetDoc(&doc);
    static_cast<void>(dlg.Create());
    backend.AdvanceTime(std::chrono::milliseconds(CDlgFedeList::kLoadDelayMs));
    box().SetHeadlessMetrics(
        {.rowHeight = CDlgFedeList::kRowHeight, .headerHeight = 0, .client = {700, 30 * CDlgFedeList::kRowHeight}});
  }
  ~OpenLicenseeDialog() { dlg.DestroyWindow(); }
  ui::ListControl& box() { return dlg.GetList(CDlgFedeList::IDC_LIST); }

  ui::headless::HeadlessBackend backend{ui::headless::HeadlessBackend::Mode::DefaultAnswers};
  ui::ScopedBackend scoped{backend};
  CRimboDoc doc;
  CDlgFedeList dlg;
};

void BM_PaintLicenseePage(benchmark::State& state) {
  OpenLicenseeDialog open;
  ui::ListControl& box = open.box();
  const platform::Size size = box.GetMetrics().client;
  auto page = ui::PdfSurface::CreateImage(size, 1.0);
  static_cast<void>(page->StartPage());
  int32_t top = 0;
  for (auto _ : state) {
    // Another page each time, as Page Down brings it.
    box.SetTopRow(top);
    top = (top + 30) % 149000;
    box.Paint(*page, {0, 0, size.cx, size.cy});
  }
  state.counters["rows"] = static_cast<double>(box.GetItemCount());
  state.counters["rows_per_page"] = static_cast<double>(box.GetCountPerPage());
}
BENCHMARK(BM_PaintLicenseePage)->Unit(benchmark::kMillisecond);

void BM_SearchKeystrokeThroughTheDialog(benchmark::State& state) {
  OpenLicenseeDialog open;
  const char* const typed[] = {"D", "DU", "DUR", "M", "MO", "MOR", "ZZ", "B"};
  size_t i = 0;
  for (auto _ : state) {
    static_cast<void>(open.dlg.UserType(CDlgFedeList::IDC_SEARCH, typed[i++ % 8]));
    open.backend.AdvanceTime(std::chrono::milliseconds(CDlgFedeList::kSearchDelayMs));
  }
  if (open.box().GetFirstSelectedRow() < 0) state.SkipWithError("nothing selected");
  state.counters["rows"] = static_cast<double>(open.box().GetItemCount());
}
BENCHMARK(BM_SearchKeystrokeThroughTheDialog)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

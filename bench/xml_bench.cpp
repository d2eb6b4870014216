// XML documents of scripts over a generated 50 MB file of runners (attributes, child elements,
// references, CDATA sections): the index built by SetText beside a plain pass over the same
// bytes that counts start tags, and their ratio (goal: under 1 s, within 15 times the pass);
// a script that walks every runner with XMLFindChildElem and XMLGetChildData; 100,000 children
// appended to the root with AddChildElem. The walk and the appends stay linear: an append
// moves only what follows it and grows its ancestors. Peak memory of the process is reported.
// Then two texts of 6 MB that are not well formed (tags never closed, end tags that close
// nothing), each indexed in one pass.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_program_main.h"
#include "script/quib.h"
#include "script/xml_document.h"

namespace {

namespace fs = std::filesystem;

int Discard(const std::string&) { return 0; }

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double PeakResidentMb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

std::string RunnersText(size_t bytes, size_t& runners) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<runners race=\"10 km\">\r\n";
  text.reserve(bytes + 256);
  runners = 0;
  char line[512];
  while (text.size() < bytes) {
    std::snprintf(line, sizeof line,
                  "<runner bib=\"%zu\" sex='%c'><name>Dupont &amp; Fils &eacute;%zu</name>"
                  "<club><![CDATA[<AC> Lyon]]></club><!-- checked --><time>0:41:%02zu.%zu</time>"
                  "</runner>\r\n",
                  runners + 1, runners % 2 ? 'F' : 'M', runners, runners % 60, runners % 10);
    text += line;
    ++runners;
  }
  text += "</runners>\r\n";
  return text;
}

// Start tags counted the plainest way: "<" followed by a name character.
size_t CountStartTags(const std::string& text) {
  size_t count = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '<') continue;
    const unsigned char c = static_cast<unsigned char>(text[i + 1]);
    if ((c >= 'A' && c <= 'Z') || c == ':' || c == '_' || c >= 'a') ++count;
  }
  return count;
}

void XmlDocumentOf50Mb(benchmark::State& state) {
  size_t runners = 0;
  const std::string text = RunnersText(50u << 20, runners);
  char folderTemplate[] = "/tmp/xml_bench.XXXXXX";
  if (!mkdtemp(folderTemplate)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path folder = folderTemplate;
  const std::string file = (folder / "runners.xml").string();
  std::ofstream(file, std::ios::binary) << text;

  double parse = 0, pass = 0, walk = 0, append = 0;
  for (auto _ : state) {
    XmlDocument doc;
    auto start = std::chrono::steady_clock::now();
    if (!doc.SetText(text)) state.SkipWithError("the file is not well formed");
    parse += Seconds(start);

    start = std::chrono::steady_clock::now();
    const size_t tags = CountStartTags(text);
    pass += Seconds(start);
    benchmark::DoNotOptimize(tags);
    // The plain pass also counts the "<AC>" inside each runner's CDATA section.
    if (tags != doc.GetElements().size() - 1 + runners) state.SkipWithError("tag count differs");

    (void)QuibInit();
    QuibRegisterBuiltins();
    (void)QuibSetOutputCallback(&Discard);
    (void)QuibSetErrorCallback(&Discard);
    (void)QuibExecute("pointer d; double n; string s; d = XMLCreate();");
    if (QuibExecute("XMLLoadFile(d, \"" + file + "\"); XMLFindElem(d, \"runners\")") != 0) {
      state.SkipWithError("the script could not load the file");
    }
    start = std::chrono::steady_clock::now();
    const int status = QuibExecute(
        "while (XMLFindChildElem(d, \"runner\")) { XMLIntoElem(d); XMLFindChildElem(d, "
        "\"name\"); s = XMLGetChildData(d); XMLOutOfElem(d); n = n + 1 }");
    walk += Seconds(start);
    float walked = 0;
    if (status != 0 || QuibEvalNumber("n", walked) != 0 ||
        static_cast<size_t>(walked) != runners) {
      state.SkipWithError("the walk missed runners");
    }
    (void)QuibExecute("XMLDelete(d)");
    (void)QuibTerm();

    doc.ResetPos();
    (void)doc.FindElem("runners");
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100000; ++i) {
      if (!doc.AddChildElem("runner", "new")) state.SkipWithError("an append failed");
    }
    append += Seconds(start);
  }
  fs::remove_all(folder);
  const double runs = static_cast<double>(state.iterations());
  state.counters["runners"] = static_cast<double>(runners);
  state.counters["parse_s"] = parse / runs;
  state.counters["pass_s"] = pass / runs;
  state.counters["ratio"] = pass > 0 ? parse / pass : 0;
  state.counters["walk_s"] = walk / runs;
  state.counters["append100k_s"] = append / runs;
  state.counters["peak_MB"] = PeakResidentMb();
}
BENCHMARK(XmlDocumentOf50Mb)->Unit(benchmark::kMillisecond)->Iterations(1);

// Texts of 6 MB that are not well formed, each indexed by SetText (goal: under 1 s each):
// 2,000,000 start tags never closed (each left open inside the one before), and 1,000,000
// start tags followed by 500,000 end tags that close none of them.
void XmlIllFormed6Mb(benchmark::State& state) {
  std::string unclosed;
  for (int i = 0; i < 2000000; ++i) unclosed += "<a>";
  std::string stray;
  for (int i = 0; i < 1000000; ++i) stray += "<a>";
  for (int i = 0; i < 500000; ++i) stray += "</x>";
  double unclosedSeconds = 0, straySeconds = 0;
  for (auto _ : state) {
    XmlDocument doc;
    auto start = std::chrono::steady_clock::now();
    (void)doc.SetText(unclosed);
    unclosedSeconds += Seconds(start);
    if (doc.GetElements().size() != 2000001) state.SkipWithError("elements missing");
    start = std::chrono::steady_clock::now();
    (void)doc.SetText(stray);
    straySeconds += Seconds(start);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["unclosed_s"] = unclosedSeconds / runs;
  state.counters["stray_end_s"] = straySeconds / runs;
}
BENCHMARK(XmlIllFormed6Mb)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksAsTheProgram(argc, argv); }

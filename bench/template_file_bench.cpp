// A template of 5,000 objects, every kind alike, in the designer: opening it (the text read into
// objects), saving it (the objects written as text) and one undo snapshot, which the editor takes
// before every change, once per drag (goals: open and save under 100 ms, the snapshot under
// 16 ms, one frame).

#include <benchmark/benchmark.h>

#include <string>

#include "designer/lumadrex_doc.h"
#include "designer/report_entity_settings.h"
#include "reports/template_format.h"

namespace {

constexpr int kObjects = 5000;

// The lines of every kind, one after the other, each at its own place on the page.
const std::string& TheTemplate() {
  static const std::string text = [] {
    std::string t = "paper:85000,110000;\r\n";
    const char* kLines[] = {
        "report_box:{L}.000000,1.000000,{R}.500000,2.000000,Box,box,0,1,0.010417,1,255,1,65280;",
        "report_ellipse:{L}.000000,1.000000,{R}.500000,2.000000,Ellipse,ellipse,3,1,0.020833,0,0,0,"
        "16777215;",
        "report_line:{L}.000000,3.000000,{R}.000000,2.500000,Line,line,0,0.010417,1,16711680;",
        "report_label:{L}.000000,4.000000,{R}.000000,4.500000,Time\\colon [%page%],label,0,Arial,"
        "120,1,0,0,0,0,1,0;",
        "report_field:{L}.000000,5.000000,{R}.500000,7.000000,Field,[Name] [First],3,Times New "
        "Roman,100,0,1,1,1,255,902,1;",
        "report_grid:{L}.000000,7.500000,{R}.000000,9.500000,Grid,results,0,1,0.010417,0,0,1,"
        "0.020833,2,128,0,0.000000,0,0,6,0.500000#Arial#100#0#0#0#0#0#2#Rank#0|0.000000#Courier "
        "New#90#1#0#1#0#255#0#Name#1;",
        "report_picture:{L}.000000,1.000000,{R}.000000,2.000000,Logo,logo,0,1,0.010417,0,0,1,"
        "C\\colon\\Images\\logo.jpg;",
        "report_qrcode:{L}.000000,4.000000,{R}.000000,5.000000,QR,[Bib],0;",
    };
    for (int i = 0; i < kObjects; ++i) {
      const int left = i % 7;
      std::string line = ReplaceAllText(kLines[i % 8], "{L}", std::to_string(left));
      t += ReplaceAllText(std::move(line), "{R}", std::to_string(left + 1));
      t += "\r\n";
    }
    return t;
  }();
  return text;
}

void BM_OpenTemplate(benchmark::State& state) {
  SetReferenceResolution(96);
  CLumadrexDoc doc;
  for (auto _ : state) {
    doc.ReadTemplateText(TheTemplate(), "");
    benchmark::DoNotOptimize(doc.GetContainer().GetObjectCount());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_OpenTemplate)->Unit(benchmark::kMillisecond);

void BM_SaveTemplate(benchmark::State& state) {
  SetReferenceResolution(96);
  CLumadrexDoc doc;
  doc.ReadTemplateText(TheTemplate(), "");
  for (auto _ : state) {
    const std::string text = doc.WriteTemplateText();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_SaveTemplate)->Unit(benchmark::kMillisecond);

void BM_UndoSnapshot(benchmark::State& state) {
  SetReferenceResolution(96);
  CLumadrexDoc doc;
  doc.ReadTemplateText(TheTemplate(), "");
  CDrawEntityContainer& container = doc.GetContainer();
  container.SetUndoLimit(1);  // each snapshot replaces the last: the memory stays that of one
  for (auto _ : state) {
    container.RecordState();
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_UndoSnapshot)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

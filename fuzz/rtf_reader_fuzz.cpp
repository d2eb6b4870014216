// Rich-text models of runner sheets and certificates: any bytes read, then print on a
// recording surface, without a crash or an endless layout.
#include "fuzz_input.h"
#include "printing/rtf_reader.h"
#include "printing/rtf_render.h"
#include "ui/recording_surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  const RtfDocument doc = CRtfReader().Read(text);
  ui::RecordingSurface surface({4761, 6816});
  (void)RenderRtfPage(surface, doc, RtfRenderTarget{{4961, 7016}, {100, 100}, 600});
  RtfPageSetup setup;
  (void)ReadRtfPageSetupFromText(text, setup);
  return 0;
}

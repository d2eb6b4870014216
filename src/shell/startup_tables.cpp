/*
 * Fills the process-wide tables that start-up prepares: window message numbers, the start time,
 * the list colours, the monitor source and the list images. InitStartupTables sets all but the
 * images, which LoadListImages loads on its own and GetListImage then hands out. Until these calls
 * run, the message numbers are 0. The window system must be ready first, since colours and
 * monitors are asked of it.
 */
#include "shell/startup_tables.h"

#include <map>
#include <mutex>
#include <string>

#include "shell/globals.h"
#include "shell/monitors.h"
#include "shell/paths.h"
#include "ui/services.h"

namespace {

// The monitors as the installed window system reports them, the primary first.
class CUiMonitorSource : public IMonitorSource {
 public:
  std::optional<std::vector<MonitorHandle>> EnumDisplayMonitors() const override {
    const std::vector<platform::Rect> rects = ui::GetMonitorRects();
    if (rects.empty()) return std::nullopt;
    std::vector<MonitorHandle> handles;
    // Handles are positions counted from 1, so three monitors give 1, 2, 3 and 0 stays free to
    // mean no monitor.
    for (size_t i = 0; i < rects.size(); ++i) handles.push_back(i + 1);
    return handles;
  }
  std::optional<MonitorInfo> GetMonitorInfo(MonitorHandle monitor) const override {
    const std::vector<platform::Rect> rects = ui::GetMonitorRects();
    // The monitors are read again here, so a handle from an earlier enumeration may now lie past
    // the end; it then gives no information.
    if (monitor == 0 || monitor > rects.size()) return std::nullopt;
    MonitorInfo info;
    info.rcMonitor = rects[monitor - 1];
    // Only the primary monitor has its own work area here; the others report their whole
    // rectangle.
    info.rcWork = monitor == 1 ? ui::GetWorkArea() : info.rcMonitor;
    info.bPrimary = monitor == 1;
    info.strDeviceName = "DISPLAY" + std::to_string(monitor);
    return info;
  }
};

}  // namespace

uint32_t WM_TK_POPFRONT = 0;
uint32_t WM_SUBCLASS_HEADER_LISTCTRL = 0;
uint32_t WM_ZEL_LOG_WINDOW_TEXT = 0;
CChrono g_timeProgramStart;
CListColors g_listColors;

uint32_t RegisterWindowMessage(std::string_view name) {
  static std::mutex lock;
  static std::map<std::string, uint32_t, std::less<>> numbers;
  std::scoped_lock guard(lock);
  auto it = numbers.find(name);
  if (it != numbers.end()) return it->second;
  // Numbers follow the order of first use, the first name getting 0xC000 and the third 0xC002.
  // They hold for this process only, so they must not be saved or sent to another one. The lock
  // keeps two threads from giving two names the same number.
  const uint32_t number = 0xC000 + static_cast<uint32_t>(numbers.size());
  numbers.emplace(std::string(name), number);
  return number;
}

void InitStartChrono() { g_timeProgramStart.SetToCurrentTimestamp(); }

void InitStartupTables() {
  WM_TK_POPFRONT = RegisterWindowMessage("WM_TK_POPFRONT");
  WM_SUBCLASS_HEADER_LISTCTRL = RegisterWindowMessage("WM_SUBCLASS_HEADER_LISTCTRL");
  WM_ZEL_LOG_WINDOW_TEXT = RegisterWindowMessage("WM_ZEL_LOG_WINDOW_TEXT");
  // Static because only its address is passed on: the object must outlive this call.
  static const CUiMonitorSource monitors;
  SetMonitorSource(&monitors);
  InitStartChrono();
  g_strFirstNamesPath = GetDataFolder() + "/Data/fstnames.txt";
  // The colours are copied once; a later change of the system colours does not reach them by
  // itself. Even and odd rows start out alike.
  g_listColors.back = ui::GetSysColor(ui::SysColor::Window);
  g_listColors.backOdd = ui::GetSysColor(ui::SysColor::Window);
  g_listColors.text = ui::GetSysColor(ui::SysColor::WindowText);
  g_listColors.selBack = ui::GetSysColor(ui::SysColor::Highlight);
  g_listColors.selText = ui::GetSysColor(ui::SysColor::HighlightText);
  g_listColors.disabled = ui::GetSysColor(ui::SysColor::GrayText);
  g_listColors.headerBack = ui::GetSysColor(ui::SysColor::BtnFace);
  g_listColors.headerText = ui::GetSysColor(ui::SysColor::BtnText);
}

std::array<MaskedBitmap, 13> g_listImages;

namespace {

struct ListImageResource {
  int32_t nBitmap;
  ui::Color transparent;
};

constexpr ui::Color kBlue = ui::Rgb(0, 0, 255);
constexpr ui::Color kWhite = ui::Rgb(255, 255, 255);

// In the order of g_listImages; 309 twice.
constexpr ListImageResource kListImages[] = {
    {291, kBlue},  {293, kWhite}, {294, kWhite}, {324, kWhite}, {295, kWhite},
    {300, kWhite}, {309, kBlue},  {337, kBlue},  {310, kBlue},  {309, kBlue},
    {325, kBlue},  {326, kBlue},  {338, kBlue},
};
// Images and resources are paired by index. This catches a differing length but not a differing
// order.
static_assert(std::size(kListImages) == std::tuple_size_v<decltype(g_listImages)>);

}  // namespace

void LoadListImages() {
  for (size_t i = 0; i < g_listImages.size(); ++i)
    MaskedBitmapLoadResourceMasked(g_listImages[i], kListImages[i].nBitmap,
                                   kListImages[i].transparent);
}

const MaskedBitmap* GetListImage(int32_t bitmapId) {
  for (size_t i = 0; i < g_listImages.size(); ++i) {
    // The first match decides, so 309 gives the image at index 6, never its twin at index 9. An
    // image that is not loaded gives null, as an unknown number does.
    if (kListImages[i].nBitmap == bitmapId)
      return g_listImages[i].IsLoaded() ? &g_listImages[i] : nullptr;
  }
  return nullptr;
}

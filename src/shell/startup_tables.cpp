#include "shell/startup_tables.h"

#include <map>
#include <mutex>
#include <string>

#include "shell/globals.h"
#include "shell/paths.h"
#include "ui/services.h"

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
  const uint32_t number = 0xC000 + static_cast<uint32_t>(numbers.size());
  numbers.emplace(std::string(name), number);
  return number;
}

void InitStartChrono() { g_timeProgramStart.SetToCurrentTimestamp(); }

void InitStartupTables() {
  WM_TK_POPFRONT = RegisterWindowMessage("WM_TK_POPFRONT");
  WM_SUBCLASS_HEADER_LISTCTRL = RegisterWindowMessage("WM_SUBCLASS_HEADER_LISTCTRL");
  WM_ZEL_LOG_WINDOW_TEXT = RegisterWindowMessage("WM_ZEL_LOG_WINDOW_TEXT");
  InitStartChrono();
  g_strFirstNamesPath = GetDataFolder() + "/Data/fstnames.txt";
  g_listColors.back = ui::GetSysColor(ui::SysColor::Window);
  g_listColors.backOdd = ui::GetSysColor(ui::SysColor::Window);
  g_listColors.text = ui::GetSysColor(ui::SysColor::WindowText);
  g_listColors.selBack = ui::GetSysColor(ui::SysColor::Highlight);
  g_listColors.selText = ui::GetSysColor(ui::SysColor::HighlightText);
  g_listColors.disabled = ui::GetSysColor(ui::SysColor::GrayText);
  g_listColors.headerBack = ui::GetSysColor(ui::SysColor::BtnFace);
  g_listColors.headerText = ui::GetSysColor(ui::SysColor::BtnText);
}

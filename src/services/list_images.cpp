/*
 * Fills the colours and masked pictures that lists paint with, both held in globals. The table of
 * bitmap numbers and transparent colours runs parallel to g_listImages: loading walks the two by
 * index, and a lookup searches the table, then hands out the picture at the same index.
 */
#include "services/list_images.h"

#include <iterator>
#include <tuple>

#include "ui/services.h"

CListColors g_listColors;

void ReadListColors() {
  g_listColors.back = ui::GetSysColor(ui::SysColor::Window);
  // Same system colour as back, so odd and even rows look alike after this call.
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
// Both loops below run to g_listImages.size() but index kListImages, so a shorter table would be
// read past its end.
static_assert(std::size(kListImages) == std::tuple_size_v<decltype(g_listImages)>);

}  // namespace

void LoadListImages() {
  // No load result is checked here; GetListImage asks IsLoaded() instead.
  for (size_t i = 0; i < g_listImages.size(); ++i)
    MaskedBitmapLoadResourceMasked(g_listImages[i], kListImages[i].nBitmap,
                                   kListImages[i].transparent);
}

const MaskedBitmap* GetListImage(int32_t bitmapId) {
  for (size_t i = 0; i < g_listImages.size(); ++i) {
    // The first match decides, loaded or not: 309 stops at index 6, so its copy at index 9 is
    // reached only through g_listImages. The pointer returned refers to the global array, so the
    // caller must not free it.
    if (kListImages[i].nBitmap == bitmapId)
      return g_listImages[i].IsLoaded() ? &g_listImages[i] : nullptr;
  }
  return nullptr;
}

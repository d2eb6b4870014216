#pragma once

#include <array>
#include <cstdint>

#include "services/masked_bitmap.h"
#include "ui/ui_types.h"

// What the program's lists paint with: their colours, read from the system at start, and the
// thirteen built-in pictures of their cells.

/// Colours of the program's lists, read once from the system's colours at start: a change of
/// the colour scheme while the program runs waits for the next start.
struct CListColors {
  ui::Color back = 0;        ///< list, its text background and even rows
  ui::Color backOdd = 0;     ///< odd rows
  ui::Color text = 0;        ///< list text and unselected rows
  ui::Color selBack = 0;     ///< selected rows
  ui::Color selText = 0;     ///< text of selected rows
  ui::Color disabled = 0;    ///< text of a disabled list or item; header text when disabled
  ui::Color headerBack = 0;  ///< the header's default background
  ui::Color headerText = 0;  ///< the header's default text
};
extern CListColors g_listColors;

/// Reads the list colours from the window system's colours.
void ReadListColors();

/// The thirteen pictures of the lists, loaded at start-up (LoadListImages), in this order of
/// bitmap resource: 291, 293, 294, 324, 295, 300, 309, 337, 310, 309 again, 325, 326, 338.
extern std::array<MaskedBitmap, 13> g_listImages;
/// Loads the list images from the built-in bitmaps with their transparent colours.
void LoadListImages();
/// The list image of a bitmap resource (the first copy of 309); null for another number or
/// before the images are loaded.
const MaskedBitmap* GetListImage(int32_t bitmapId);

/*
 * Sets up column descriptors and keeps the widths asked for them within their limits. The
 * constructors here pass through Init, so a new descriptor starts hidden, with a position of -1,
 * until the list inserts it into the widget.
 */
#include "mainwindow/app_list_column_desc.h"

CAppListColumnDesc::CAppListColumnDesc() { Init(-1, nullptr, 2, -1, false, false, 0.0F); }

CAppListColumnDesc::CAppListColumnDesc(int32_t columnId, const std::string& title,
                                       int32_t alignment, int32_t widthRule,
                                       const MaskedBitmap* headerPicture, int32_t headerCheck,
                                       bool sortable, bool userHideable)
    : title(title) {
  // The rule arrives as a whole number, so a fraction has to be written to `widthRule` afterwards.
  Init(columnId, headerPicture, alignment, headerCheck, sortable, userHideable,
       static_cast<float>(widthRule));
}

CAppListColumnDesc::CAppListColumnDesc(int32_t columnId, const std::string& title,
                                       const std::string& menuName, int32_t alignment,
                                       int32_t widthRule, const MaskedBitmap* headerPicture,
                                       int32_t headerCheck, bool sortable, bool userHideable)
    : title(title), menuName(menuName) {
  Init(columnId, headerPicture, alignment, headerCheck, sortable, userHideable,
       static_cast<float>(widthRule));
}

// Also resets the position, limits and default visibility, but leaves the title and menu name
// alone.
void CAppListColumnDesc::Init(int32_t id, const MaskedBitmap* picture, int32_t align,
                              int32_t check, bool canSort, bool hideable, float rule) {
  columnId = id;
  headerPicture = picture;
  alignment = align;
  headerCheck = check;
  sortable = canSort;
  userHideable = hideable;
  widthRule = rule;
  position = -1;
  // A pixel rule gives a starting width of at least 20: 12 becomes 20 and 150 stays. Other rules
  // start at 0.
  pixelWidth = rule > 1.0F ? (static_cast<int32_t>(rule) < 20 ? 20 : static_cast<int32_t>(rule)) : 0;
  shownByDefault = false;
  minWidth = 20;
  maxWidth = 0;
}

int32_t CAppListColumnDesc::ClampWidth(int32_t width) const {
  if (minWidth != 0 && width < minWidth) width = minWidth;
  if (maxWidth != 0 && maxWidth > minWidth && width > maxWidth) width = maxWidth;
  return width;
}

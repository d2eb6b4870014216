#pragma once

#include <cstdint>
#include <string>

class MaskedBitmap;

/// One column the program's list knows, shown or hidden: how it is titled, aligned, sized,
/// sorted and offered in the column menu.
class CAppListColumnDesc {
 public:
  CAppListColumnDesc();
  CAppListColumnDesc(const CAppListColumnDesc& other) = default;
  CAppListColumnDesc& operator=(const CAppListColumnDesc& other) = default;
  CAppListColumnDesc(int32_t columnId, const std::string& title, int32_t alignment,
                     int32_t widthRule, const MaskedBitmap* headerPicture, int32_t headerCheck,
                     bool sortable, bool userHideable);
  CAppListColumnDesc(int32_t columnId, const std::string& title, const std::string& menuName,
                     int32_t alignment, int32_t widthRule, const MaskedBitmap* headerPicture,
                     int32_t headerCheck, bool sortable, bool userHideable);
  virtual ~CAppListColumnDesc() = default;

  void Init(int32_t columnId, const MaskedBitmap* headerPicture, int32_t alignment,
            int32_t headerCheck, bool sortable, bool userHideable, float widthRule);

  /// The width the user may give the column: raised to `minWidth` (when set), lowered to
  /// `maxWidth` (when set and above `minWidth`).
  int32_t ClampWidth(int32_t width) const;
  /// The name of the column menu's entry: the menu name, else the title.
  const std::string& GetMenuText() const { return menuName.empty() ? title : menuName; }

  int32_t minWidth = 20;   // 0: no limit
  int32_t maxWidth = 0;    // 0: no limit
  int32_t columnId = -1;   // -1: the empty descriptor
  const MaskedBitmap* headerPicture = nullptr;
  std::string title{};
  std::string menuName{};
  int32_t alignment = 2;   // 0 left, 1 right, 2 centre
  int32_t headerCheck = -1;  // -1 none, 0 clear, 2 ticked
  bool sortable = false;
  bool userHideable = false;
  int32_t position = -1;   // list column index while shown
  /// -2 the header cell's width, -1 the widest cell text plus 4, 0 an equal share of what is
  /// left, above 0 up to 1 that fraction of what is left, above 1 that many pixels.
  float widthRule = 0.0F;
  int32_t pixelWidth = 0;  // kept while hidden
  bool shownByDefault = false;
};

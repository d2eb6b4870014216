#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "ui/list_control.h"

/// Told which cell an in-place editor finished: the editor's id, the row and the sub-item.
using CellEditedHandler = std::function<void(int32_t editorId, int32_t item, int32_t subItem)>;

/// Free-text editor of one list cell (optionally digits only). Created once, hidden, and
/// reused for every cell; the result goes into a string the caller names.
class CListCtrlEdit {
 public:
  static constexpr int32_t kDefaultId = 39001;

  /// Adds the hidden editor to the list; `onEdited` is the dialog's handler.
  void Create(ui::ListControl& list, int32_t id, CellEditedHandler onEdited);
  void SetNumeric(bool numeric);
  /// Shows the editor over the cell with the target text, selected and focused.
  void BeginEdit(std::string* target, int32_t item, int32_t subItem, const platform::Rect& cell);

  int32_t GetId() const { return m_id; }
  bool IsCancelled() const { return m_bCancelled; }
  /// Where the editor goes for a cell rectangle.
  static platform::Rect EditRect(const platform::Rect& cell);

 private:
  void OnEnd(ui::InPlaceEnd what);

  ui::ListControl* m_list = nullptr;
  int32_t m_id = kDefaultId;
  CellEditedHandler m_onEdited;
  std::string* m_target = nullptr;
  int32_t m_item = -1;
  int32_t m_subItem = -1;
  bool m_bCancelled = false;
  bool m_bNumeric = false;
};

/// Chooser among fixed texts for one list cell, shown as a drop-down list over the cell.
class CListCtrlCombo {
 public:
  static constexpr int32_t kDefaultId = 39002;

  /// Adds the hidden chooser to the list; `onEdited` is the dialog's handler.
  void Create(ui::ListControl& list, int32_t id, CellEditedHandler onEdited);
  /// Told the row when a choice is picked (the list's side of a selection change).
  void SetListHandler(std::function<void(int32_t editorId, int32_t item)> onChosen) {
    m_onChosen = std::move(onChosen);
  }
  /// Choices from one text split at every "\", "/" and "|".
  void BeginEditChoices(std::string* target, int32_t item, int32_t subItem,
                        const std::string& choices, const platform::Rect& cell);
  void BeginEditList(std::string* target, int32_t item, int32_t subItem,
                     const std::vector<std::string>& choices, const platform::Rect& cell);

  int32_t GetId() const { return m_id; }
  /// Where the chooser goes for a cell rectangle.
  static platform::Rect ComboRect(const platform::Rect& cell);

 private:
  void Begin(std::string* target, int32_t item, int32_t subItem,
             std::vector<std::string> choices, const platform::Rect& cell);
  void OnEnd(ui::InPlaceEnd what);

  ui::ListControl* m_list = nullptr;
  int32_t m_id = kDefaultId;
  CellEditedHandler m_onEdited;
  std::function<void(int32_t, int32_t)> m_onChosen;
  std::string* m_target = nullptr;
  int32_t m_item = -1;
  int32_t m_subItem = -1;
};

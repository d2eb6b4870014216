#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "designer/draw_entity.h"
#include "platform/geometry.h"
#include "ui/picture.h"

class CDrawEntityContainer;

/// One state of the undo history: the page size and a copy of every object.
class CUndoItem {
 public:
  int32_t pageWidth = 0;
  int32_t pageHeight = 0;
  std::vector<std::unique_ptr<CDrawEntity>> objects;
};

/// What Cut and Copy hold until the next paste: copies moved 10 pixels right and down. One
/// handler is shared by every open template, so objects move between them.
class CDrawClipboardHandler {
 public:
  /// Holds a copy of that object alone.
  void CopyObject(const CDrawEntity& object);
  /// Holds a copy of every selected object of the container.
  void CopySelection(const CDrawEntityContainer& container);
  /// Adds a copy of every held object to the container; each group held becomes a new group.
  void Paste(CDrawEntityContainer& container) const;
  /// The same with the top-left corner of the copies on `point`.
  void PasteAt(CDrawEntityContainer& container, platform::Point point) const;
  int32_t GetCount() const { return static_cast<int32_t>(m_objects.size()); }
  void Clear() { m_objects.clear(); }
  const std::vector<std::unique_ptr<CDrawEntity>>& Held() const { return m_objects; }

 private:
  void Hold(const CDrawEntity& object);
  std::vector<std::unique_ptr<CDrawEntity>> m_objects;
};

/// A template in the designer: its objects in stacking order (index 0 drawn first), the page
/// size, the background picture, the modified flag, and the undo and redo history.
class CDrawEntityContainer {
 public:
  /// States kept by the undo history unless told otherwise.
  static constexpr int32_t kDefaultUndoLimit = 100;

  explicit CDrawEntityContainer(CDrawClipboardHandler* clipboard = nullptr);
  virtual ~CDrawEntityContainer();
  CDrawEntityContainer(const CDrawEntityContainer&) = delete;
  CDrawEntityContainer& operator=(const CDrawEntityContainer&) = delete;

  // The template file.
  /// "paper:%i,%i;" with the page size.
  std::string FormatPaperLine() const;
  /// Takes a paper line (the page size) or a background line (the picture looked for in its
  /// place, then in the template's folder); false for any other line. A background found
  /// nowhere is told and kept as written.
  bool ReadPageLine(const std::string& folder, std::string_view line);
  /// Empties the template: background, objects, both histories, the modified flag; the page
  /// size stays.
  void ClearTemplate();

  // The background, outside the undo history.
  /// Stores the path and loads the picture (PNG, JPEG or BMP by content); sets modified.
  void SetBackground(const std::string& path);
  void RemoveBackground();
  const std::string& GetBackgroundPath() const { return m_backgroundPath; }
  const std::optional<ui::Picture>& GetBackgroundPicture() const { return m_background; }

  void SetPageSize(int32_t width, int32_t height);
  platform::Size GetPageSize() const { return {m_pageWidth, m_pageHeight}; }
  void SetModified(bool modified) {
    m_modified = modified;
    NoteChange();
  }
  bool IsModified() const { return m_modified; }
  /// Counts the changes that may alter the drawing: the undo snapshot before every change,
  /// undo and redo, the modified flag, the background; a drawing kept for the screen is
  /// drawn again when it moved.
  uint64_t GetChangeCount() const { return m_changes; }
  void NoteChange() { ++m_changes; }

  // The objects.
  int32_t GetObjectCount() const { return static_cast<int32_t>(m_objects.size()); }
  CDrawEntity* GetObjectAt(int32_t index) const;
  /// The last index holding the object, -1 when absent.
  int32_t IndexOfObject(const CDrawEntity* object) const;
  /// Appends the object, which the container owns from now on; sets modified.
  CDrawEntity* AddObject(std::unique_ptr<CDrawEntity> object);
  void RemoveObjectAt(int32_t index);
  void RemoveAllObjects();
  void RemoveSelectedObjects();
  void RemoveObject(CDrawEntity* object);
  /// Every object selected: each object's group with it, in one pass.
  void SelectAllObjects();
  /// Selects the rest of the group of every selected object, in one pass over the objects.
  void SelectGroupsOfSelection();
  void UnselectAllObjects();
  void SelectObject(CDrawEntity* object, bool selected);
  void SelectObjectAt(int32_t index, bool selected);
  int32_t CountSelected() const;

  // The history of changes.
  /// Takes a snapshot before a change: the redo history is cleared, the oldest state goes
  /// when the history is full. Nothing with a limit of 0.
  void RecordState();
  void UndoLastChange();
  void RedoLastChange();
  void ClearUndoHistory() { m_undo.clear(); }
  void ClearRedoHistory() { m_redo.clear(); }
  bool CanUndo() const { return !m_undo.empty(); }
  bool CanRedo() const { return !m_redo.empty(); }
  int32_t GetUndoCount() const { return static_cast<int32_t>(m_undo.size()); }
  int32_t GetRedoCount() const { return static_cast<int32_t>(m_redo.size()); }
  /// 0 keeps no history, a negative limit keeps every state.
  void SetUndoLimit(int32_t limit) { m_undoLimit = limit; }
  int32_t GetUndoLimit() const { return m_undoLimit; }

  // Groups.
  /// Gives every selected object one new group number.
  void GroupSelection();
  void UngroupSelection();

  // The object commands.
  void DuplicateObject(CDrawEntity* object);
  void CutObject(CDrawEntity* object);
  void CopyObject(CDrawEntity* object);
  void RaiseObject(CDrawEntity* object);
  void LowerObject(CDrawEntity* object);
  void BringObjectToTop(CDrawEntity* object);
  void SendObjectToBottom(CDrawEntity* object);
  void PasteClipboard();
  void CopySelection();
  int32_t GetClipboardCount();
  void ClearClipboardCopies();
  void PasteClipboardAt(platform::Point point);
  /// Offers the command to the objects in order (only the selected ones with `selectedOnly`)
  /// until one handles it; with `modify`, each object offered it marks the template modified.
  void SendCommandToObjects(int32_t command, bool selectedOnly, CDrawEntity* sender, bool modify);

  void SetClipboardHandler(CDrawClipboardHandler* handler) { m_clipboard = handler; }
  CDrawClipboardHandler* GetClipboardHandler();

  /// Smallest x and y over every coordinate, never above 2000.
  platform::Point GetObjectsTopLeft() const;
  /// Largest x and y over every coordinate, less the top-left.
  platform::Size GetObjectsExtent() const;

 private:
  std::unique_ptr<CUndoItem> TakeState() const;
  void RestoreState(CUndoItem& item);

  std::string m_backgroundPath;
  std::optional<ui::Picture> m_background;
  std::vector<std::unique_ptr<CDrawEntity>> m_objects;
  std::vector<std::unique_ptr<CUndoItem>> m_undo;
  std::vector<std::unique_ptr<CUndoItem>> m_redo;
  int32_t m_undoLimit = kDefaultUndoLimit;
  int32_t m_pageWidth = 0;
  int32_t m_pageHeight = 0;
  CDrawClipboardHandler* m_clipboard = nullptr;
  CDrawClipboardHandler m_ownClipboard;
  bool m_modified = false;
  uint64_t m_changes = 0;
};

/// A new group number, never one met in this run: each is the highest given or met plus 1.
int32_t NewGroupNumber();
/// Raises the group counter to a number met in a template read or pasted.
void NoteGroupNumber(int32_t group);

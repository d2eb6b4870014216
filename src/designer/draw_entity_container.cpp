/*
 * Holds an open template's objects, page size and background, and carries out the edits on them.
 * The vector order is the stacking order, and the container owns the objects, so pointers handed
 * out last only while the object stays in the list. Copying puts deep copies in a clipboard
 * handler, which several containers may share; pasting copies them again, renumbers their groups
 * and appends them through AddObject. Undo and redo exchange whole states, so RecordState has to
 * run before an edit that is to be undoable. A run-wide counter supplies the group numbers.
 */
#include "designer/draw_entity_container.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <map>
#include <new>
#include <set>

#include "designer/lumadrex_texts.h"
#include "reports/draw_objects.h"
#include "reports/template_format.h"
#include "ui/services.h"
#include "ui/ui_types.h"

namespace {

// One counter for the whole run: every template open shares it, so a new group never takes a
// number that a template read or pasted already uses.
std::atomic<int32_t> g_lastGroup{0};

// Every held group becomes a new group in the copies, the same for all objects of one group.
void RenumberGroups(std::vector<std::unique_ptr<CDrawEntity>>& copies) {
  std::map<int32_t, int32_t> renumbered;
  // Held numbers are all noted before a new one is given, so a new number cannot equal a group
  // still waiting its turn. With the counter at 7 and copies in groups 3, 3 and 12, it rises to 12
  // and the copies get 13, 13 and 14.
  for (const auto& copy : copies) NoteGroupNumber(copy->GetGroup());
  for (auto& copy : copies) {
    const int32_t group = copy->GetGroup();
    // 0 means no group; renumbering it would tie all the ungrouped copies together.
    if (group == 0) continue;
    auto [it, added] = renumbered.try_emplace(group, 0);
    if (added) it->second = NewGroupNumber();
    copy->SetGroup(it->second);
  }
}

}  // namespace

int32_t NewGroupNumber() {
  int32_t last = g_lastGroup.load();
  // A failed exchange reloads `last`, so the next try starts from the value another thread stored.
  // The INT32_MAX test stops the addition from overflowing; from then on that same number is
  // returned.
  while (last < INT32_MAX && !g_lastGroup.compare_exchange_weak(last, last + 1)) {
  }
  return last < INT32_MAX ? last + 1 : INT32_MAX;
}

void NoteGroupNumber(int32_t group) {
  int32_t last = g_lastGroup.load();
  // The counter only goes up: at 5, noting 9 makes the next new group 10, while noting 3 changes
  // nothing.
  while (group > last && !g_lastGroup.compare_exchange_weak(last, group)) {
  }
}

void CDrawClipboardHandler::Hold(const CDrawEntity& object) {
  std::unique_ptr<CDrawEntity> copy = object.CreateCopy();
  // The offset is applied once, when the object is held, so repeated calls of Paste put their
  // copies on the same spot.
  copy->Shift(10, 10);
  m_objects.push_back(std::move(copy));
}

void CDrawClipboardHandler::CopyObject(const CDrawEntity& object) {
  m_objects.clear();
  Hold(object);
}

void CDrawClipboardHandler::CopySelection(const CDrawEntityContainer& container) {
  // The earlier copies go even when nothing is selected, which leaves the clipboard empty.
  m_objects.clear();
  for (int32_t i = 0; i < container.GetObjectCount(); ++i) {
    const CDrawEntity* object = container.GetObjectAt(i);
    if (object->GetSelected()) Hold(*object);
  }
}

void CDrawClipboardHandler::Paste(CDrawEntityContainer& container) const {
  std::vector<std::unique_ptr<CDrawEntity>> copies;
  for (const auto& held : m_objects) copies.push_back(held->CreateCopy());
  RenumberGroups(copies);
  for (auto& copy : copies) container.AddObject(std::move(copy));
}

void CDrawClipboardHandler::PasteAt(CDrawEntityContainer& container,
                                    platform::Point point) const {
  if (m_objects.empty()) return;
  int32_t left = INT32_MAX;
  int32_t top = INT32_MAX;
  for (const auto& held : m_objects) {
    const platform::Rect r = held->GetPixelBounds();
    left = std::min(left, r.left);
    top = std::min(top, r.top);
  }
  // One offset for all the copies keeps their layout. Objects with top-left corners (30,40) and
  // (50,45) pasted at (100,100) get dx = 70 and dy = 60, and land at (100,100) and (120,105).
  // Working in double keeps the subtraction from overflowing.
  const double dx = static_cast<double>(point.x) - left;
  const double dy = static_cast<double>(point.y) - top;
  std::vector<std::unique_ptr<CDrawEntity>> copies;
  for (const auto& held : m_objects) {
    std::unique_ptr<CDrawEntity> copy = held->CreateCopy();
    // The same truncated bounds gave the offset; the real coordinates would bring their fractions
    // back and miss the point.
    const platform::Rect r = held->GetPixelBounds();
    copy->SetBounds(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
    copies.push_back(std::move(copy));
  }
  RenumberGroups(copies);
  // Pasted objects are a change of the template like any other: it is marked modified.
  for (auto& copy : copies) container.AddObject(std::move(copy));
}

CDrawEntityContainer::CDrawEntityContainer(CDrawClipboardHandler* clipboard)
    : m_clipboard(clipboard) {}

CDrawEntityContainer::~CDrawEntityContainer() = default;

std::string CDrawEntityContainer::FormatPaperLine() const {
  // The leading :: selects the free function; without it the name finds this member, which takes
  // no arguments.
  return ::FormatPaperLine(m_pageWidth, m_pageHeight);
}

bool CDrawEntityContainer::ReadPageLine(const std::string& folder, std::string_view line) {
  // Counted before the line is recognised, so a refused line also moves the change count.
  NoteChange();
  if (std::optional<std::pair<int32_t, int32_t>> size = ReadPageSizeLine(line)) {
    SetPageSize(size->first, size->second);
    return true;
  }
  const std::vector<std::string> parts = SplitText(line, ':');
  // Exactly two parts are accepted, so a further bare colon in the value makes the line refused.
  if (parts.size() != 2 || TrimTemplateText(parts[0]) != kKeywordBackground) return false;
  std::string_view value = TrimTemplateText(parts[1]);
  while (!value.empty() && value.back() == ';') value.remove_suffix(1);
  const std::string path = UnescapeTemplateField(value, TemplateField::Background);
  // The former picture goes first, so an empty path or a missing file cannot leave it showing
  // beside the new path.
  m_background.reset();
  m_backgroundPath = path;
  if (path.empty()) return true;
  const std::string found = FindTemplateBackground(folder, path);
  if (found.empty()) {
    ui::MessageBox(DesignerText("Background image file not found:\n\t",
                                "Fichier image de fond non trouvé :\n\t") +
                       path,
                   "Lumadrex", ui::MB_OK | ui::MB_ICONWARNING);
    // Still true: the line was a background line, and only its file is missing.
    return true;
  }
  m_backgroundPath = found;
  m_background = LoadTemplatePicture(found);
  return true;
}

void CDrawEntityContainer::ClearTemplate() {
  NoteChange();
  m_background.reset();
  m_backgroundPath.clear();
  m_objects.clear();
  m_undo.clear();
  m_redo.clear();
  m_modified = false;
}

void CDrawEntityContainer::SetBackground(const std::string& path) {
  NoteChange();
  m_backgroundPath = path;
  m_background = LoadTemplatePicture(path);
  m_modified = true;
}

void CDrawEntityContainer::RemoveBackground() {
  NoteChange();
  // Either one is enough to go on: a background whose file was not found has a path but no
  // picture.
  if (m_backgroundPath.empty() && !m_background) return;
  m_background.reset();
  m_backgroundPath.clear();
  m_modified = true;
}

void CDrawEntityContainer::SetPageSize(int32_t width, int32_t height) {
  // The modified flag stays as it is, so ReadPageLine can load a size without marking the template
  // as edited.
  NoteChange();
  m_pageWidth = width;
  m_pageHeight = height;
}

CDrawEntity* CDrawEntityContainer::GetObjectAt(int32_t index) const {
  if (index < 0 || index >= GetObjectCount()) return nullptr;
  return m_objects[static_cast<size_t>(index)].get();
}

// Null or a foreign object gives -1, which RemoveObjectAt ignores and the stacking methods test
// for.
int32_t CDrawEntityContainer::IndexOfObject(const CDrawEntity* object) const {
  for (int32_t i = GetObjectCount() - 1; i >= 0; --i) {
    if (m_objects[static_cast<size_t>(i)].get() == object) return i;
  }
  return -1;
}

CDrawEntity* CDrawEntityContainer::AddObject(std::unique_ptr<CDrawEntity> object) {
  // `object` must not be null. The returned pointer survives later additions, because a growing
  // vector moves the owning pointers and not the objects.
  object->SetParent(this);
  m_objects.push_back(std::move(object));
  m_modified = true;
  return m_objects.back().get();
}

void CDrawEntityContainer::RemoveObjectAt(int32_t index) {
  if (index < 0 || index >= GetObjectCount()) return;
  m_objects.erase(m_objects.begin() + index);
  m_modified = true;
}

void CDrawEntityContainer::RemoveAllObjects() {
  m_objects.clear();
  m_modified = true;
}

void CDrawEntityContainer::RemoveSelectedObjects() {
  // Going backwards, an erase shifts only the indices already visited.
  for (int32_t i = GetObjectCount() - 1; i >= 0; --i) {
    if (m_objects[static_cast<size_t>(i)]->GetSelected()) RemoveObjectAt(i);
  }
}

void CDrawEntityContainer::RemoveObject(CDrawEntity* object) {
  RemoveObjectAt(IndexOfObject(object));
}

void CDrawEntityContainer::SelectAllObjects() {
  // Every group is selected whole already: no object looks for the rest of its group, which
  // would go over every object for each object of a group.
  for (auto& object : m_objects) object->SetSelected(true, false);
}

void CDrawEntityContainer::SelectGroupsOfSelection() {
  std::set<int32_t> groups;
  for (const auto& object : m_objects) {
    // Group 0 is left out, or one selected ungrouped object would select all the others. With
    // groups 4, 4, 0, 0 and the first and third selected, only the second is added.
    if (object->GetSelected() && object->GetGroup() != 0) groups.insert(object->GetGroup());
  }
  if (groups.empty()) return;
  for (auto& object : m_objects) {
    if (!object->GetSelected() && groups.count(object->GetGroup()) != 0) {
      object->SetSelected(true, false);
    }
  }
}

void CDrawEntityContainer::UnselectAllObjects() {
  for (auto& object : m_objects) object->SetSelected(false);
}

void CDrawEntityContainer::SelectObject(CDrawEntity* object, bool selected) {
  if (object != nullptr) object->SetSelected(selected);
}

void CDrawEntityContainer::SelectObjectAt(int32_t index, bool selected) {
  SelectObject(GetObjectAt(index), selected);
}

int32_t CDrawEntityContainer::CountSelected() const {
  return static_cast<int32_t>(std::count_if(m_objects.begin(), m_objects.end(),
                                            [](const auto& o) { return o->GetSelected(); }));
}

std::unique_ptr<CUndoItem> CDrawEntityContainer::TakeState() const {
  try {
    auto item = std::make_unique<CUndoItem>();
    item->pageWidth = m_pageWidth;
    item->pageHeight = m_pageHeight;
    item->objects.reserve(m_objects.size());
    for (const auto& object : m_objects) item->objects.push_back(object->CreateCopy());
    return item;
  } catch (const std::bad_alloc&) {
    // Running out of memory is reported as null, so RecordState can free older states and try
    // again.
    return nullptr;
  }
}

void CDrawEntityContainer::RestoreState(CUndoItem& item) {
  // The state leaves the history: its objects become the template's, uncopied.
  m_objects = std::move(item.objects);
  // CreateCopy leaves the parent out, so the restored objects have to be attached again. Pointers
  // to the replaced objects are no longer valid.
  for (auto& object : m_objects) object->SetParent(this);
  m_pageWidth = item.pageWidth;
  m_pageHeight = item.pageHeight;
  m_modified = true;
}

void CDrawEntityContainer::RecordState() {
  NoteChange();
  if (m_undoLimit == 0) return;
  // A new change starts from the present state, so the undone states no longer follow from it.
  m_redo.clear();
  // Room is made before the push: if the limit drops from 100 to 10 with 100 states held, 91 go
  // here and the new one makes 10.
  if (m_undoLimit > 0) {
    while (static_cast<int64_t>(m_undo.size()) >= m_undoLimit) m_undo.erase(m_undo.begin());
  }
  // Short of memory, older states make room for the newest.
  while (true) {
    if (std::unique_ptr<CUndoItem> item = TakeState()) {
      m_undo.push_back(std::move(item));
      return;
    }
    // Nothing is left to give up: the change goes ahead without a snapshot.
    if (m_undo.empty()) return;
    m_undo.erase(m_undo.begin());
  }
}

void CDrawEntityContainer::UndoLastChange() {
  NoteChange();
  if (m_undoLimit == 0) return;
  if (std::unique_ptr<CUndoItem> present = TakeState()) m_redo.push_back(std::move(present));
  if (m_undo.empty()) return;
  // With A and B in the undo history and C on screen, C has gone to the redo history, B is
  // restored and A remains.
  std::unique_ptr<CUndoItem> item = std::move(m_undo.back());
  m_undo.pop_back();
  RestoreState(*item);
}

void CDrawEntityContainer::RedoLastChange() {
  NoteChange();
  if (m_undoLimit == 0) return;
  if (std::unique_ptr<CUndoItem> present = TakeState()) m_undo.push_back(std::move(present));
  if (m_redo.empty()) return;
  // The mirror of undo: the last state undone is the first to come back.
  std::unique_ptr<CUndoItem> item = std::move(m_redo.back());
  m_redo.pop_back();
  RestoreState(*item);
}

void CDrawEntityContainer::GroupSelection() {
  const int32_t group = NewGroupNumber();
  for (auto& object : m_objects) {
    // An object already in a group leaves it, as it holds a single number.
    if (object->GetSelected()) object->SetGroup(group);
  }
  m_modified = true;
}

void CDrawEntityContainer::UngroupSelection() {
  for (auto& object : m_objects) {
    if (object->GetSelected()) object->SetGroup(0);
  }
  m_modified = true;
}

void CDrawEntityContainer::DuplicateObject(CDrawEntity* object) {
  // This also turns away null before it is dereferenced.
  if (IndexOfObject(object) < 0) return;
  std::unique_ptr<CDrawEntity> copy = object->CreateCopy();
  copy->SetBounds(object->GetLeft() + 10, object->GetTop() + 10, object->GetRight() + 10,
                  object->GetBottom() + 10);
  // The copy goes on top of the stack. Its group is not renumbered, unlike in a paste.
  AddObject(std::move(copy));
}

void CDrawEntityContainer::CutObject(CDrawEntity* object) {
  // The copy comes first because removal destroys the object; the caller's pointer is dead
  // afterwards.
  CopyObject(object);
  RemoveObject(object);
}

void CDrawEntityContainer::CopyObject(CDrawEntity* object) {
  if (object != nullptr) GetClipboardHandler()->CopyObject(*object);
}

void CDrawEntityContainer::RaiseObject(CDrawEntity* object) {
  const int32_t index = IndexOfObject(object);
  // The last index is already on top and has no neighbour to swap with.
  if (index < 0 || index + 1 >= GetObjectCount()) return;
  std::swap(m_objects[static_cast<size_t>(index)], m_objects[static_cast<size_t>(index) + 1]);
  m_modified = true;
}

void CDrawEntityContainer::LowerObject(CDrawEntity* object) {
  const int32_t index = IndexOfObject(object);
  // Covers both an absent object (-1) and one already at the bottom (0).
  if (index < 1) return;
  std::swap(m_objects[static_cast<size_t>(index)], m_objects[static_cast<size_t>(index) - 1]);
  m_modified = true;
}

void CDrawEntityContainer::BringObjectToTop(CDrawEntity* object) {
  const int32_t index = IndexOfObject(object);
  if (index < 0) return;
  // Ownership is taken out first, so the erase destroys only an empty slot. The others keep their
  // order: a, b, c, d with b raised becomes a, c, d, b.
  std::unique_ptr<CDrawEntity> moved = std::move(m_objects[static_cast<size_t>(index)]);
  m_objects.erase(m_objects.begin() + index);
  m_objects.push_back(std::move(moved));
  m_modified = true;
}

void CDrawEntityContainer::SendObjectToBottom(CDrawEntity* object) {
  const int32_t index = IndexOfObject(object);
  if (index < 0) return;
  std::unique_ptr<CDrawEntity> moved = std::move(m_objects[static_cast<size_t>(index)]);
  m_objects.erase(m_objects.begin() + index);
  // The others move up by one: a, b, c, d with c sent down becomes c, a, b, d.
  m_objects.insert(m_objects.begin(), std::move(moved));
  m_modified = true;
}

void CDrawEntityContainer::PasteClipboard() { GetClipboardHandler()->Paste(*this); }

void CDrawEntityContainer::CopySelection() { GetClipboardHandler()->CopySelection(*this); }

int32_t CDrawEntityContainer::GetClipboardCount() { return GetClipboardHandler()->GetCount(); }

void CDrawEntityContainer::ClearClipboardCopies() { GetClipboardHandler()->Clear(); }

void CDrawEntityContainer::PasteClipboardAt(platform::Point point) {
  GetClipboardHandler()->PasteAt(*this, point);
}

void CDrawEntityContainer::SendCommandToObjects(int32_t command, bool selectedOnly,
                                                CDrawEntity* sender, bool modify) {
  // An object may leave the list while it handles the command (a cut): the loop ends then.
  for (size_t i = 0; i < m_objects.size(); ++i) {
    CDrawEntity* object = m_objects[i].get();
    if (selectedOnly && !object->GetSelected()) continue;
    if (modify) m_modified = true;
    // After true, `object` may be destroyed and the indices shifted, so neither is used again.
    if (object->HandleCommand(command, sender)) return;
  }
}

CDrawClipboardHandler* CDrawEntityContainer::GetClipboardHandler() {
  // Without a shared handler the container uses its own, and its copies stay out of reach of other
  // templates. A handler passed in is not owned and must outlive its use here.
  if (m_clipboard == nullptr) m_clipboard = &m_ownClipboard;
  return m_clipboard;
}

platform::Point CDrawEntityContainer::GetObjectsTopLeft() const {
  double x = 2000.0;
  double y = 2000.0;
  for (const auto& o : m_objects) {
    // Both ends count because a line keeps its direction: one drawn from x = 300 to x = 120 has
    // its smallest x in the right coordinate.
    x = std::min({x, o->GetLeft(), o->GetRight()});
    y = std::min({y, o->GetTop(), o->GetBottom()});
  }
  // + 0.5, truncated, held within 32 bits (a resolution of 1 converts nothing else).
  return {InchesToPixels(x, 1), InchesToPixels(y, 1)};
}

platform::Size CDrawEntityContainer::GetObjectsExtent() const {
  double x = 0.0;
  double y = 0.0;
  for (const auto& o : m_objects) {
    x = std::max({x, o->GetLeft(), o->GetRight()});
    y = std::max({y, o->GetTop(), o->GetBottom()});
  }
  const platform::Point topLeft = GetObjectsTopLeft();
  // The rounded corner is subtracted, not the real one: x from 10.2 to 50.7 gives corner 10, then
  // 40.7 + 0.5 truncated to 41.
  return {InchesToPixels(x - topLeft.x, 1), InchesToPixels(y - topLeft.y, 1)};
}

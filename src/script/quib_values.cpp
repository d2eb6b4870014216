/*
 * Builds, converts, copies and prints the values Quib scripts work with, and moves them in and out
 * of variables. Numbers, strings and pointer ids sit as raw bytes in a variable's storage, lists
 * as QuibList objects beside it, and a QuibValue carries a copy between them. A read runs the read
 * handlers, selects the element, then decodes it or follows a pointer id through the handle table.
 * A store selects the element, gives an untyped variable its type, writes, then runs the write
 * handlers. The handle table and the chain of list watches live in the shared state from
 * QuibGetState, and the watches are told of a list before it changes.
 */
#include "script/quib_values.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "script/quib_errors.h"
#include "script/quib_state.h"

QuibValue QuibValue::Number(double value) {
  QuibValue v;
  v.kind = QuibValueKind::kNumber;
  v.dNumber = value;
  return v;
}

QuibValue QuibValue::String(std::string_view value) {
  QuibValue v;
  v.kind = QuibValueKind::kString;
  v.text = value;
  return v;
}

QuibValue QuibValue::List(QuibList value) {
  QuibValue v;
  v.kind = QuibValueKind::kList;
  v.list = std::move(value);
  return v;
}

// The id is a key into the handle table, not a machine address; FindPointed looks it up again at
// each access.
QuibValue QuibValue::Pointer(uint32_t id) {
  QuibValue v;
  v.kind = QuibValueKind::kPointer;
  v.nPointer = id;
  return v;
}

namespace {

bool IsElementKind(QuibValueKind kind) {
  return kind == QuibValueKind::kNumber || kind == QuibValueKind::kString ||
         kind == QuibValueKind::kList || kind == QuibValueKind::kPointer;
}

// An element of another kind has no place in a list: it is reported and left out.
void CopyElements(const QuibList& from, QuibList& to) {
  for (size_t i = 0; i < from.size(); ++i) {
    const QuibValue& element = from[i];
    if (!IsElementKind(element.kind)) {
      char text[96];
      // The position is printed in hexadecimal, so the element at index 10 shows as @=A.
      std::snprintf(text, sizeof text, "_qfDuplList : Type element inconnu @=%X, Type=%d\n",
                    static_cast<unsigned>(i), static_cast<int>(element.kind));
      QuibWriteOutput(text);
      continue;
    }
    // Fields are copied one by one instead of the whole element, so that a nested list goes
    // through the recursive call below and its unknown elements are left out too.
    QuibValue copy;
    copy.kind = element.kind;
    copy.dNumber = element.dNumber;
    copy.text = element.text;
    copy.nPointer = element.nPointer;
    CopyElements(element.list, copy.list);
    to.push_back(std::move(copy));
  }
}

// The brace form of a list, piece by piece: "{", each element, ", " between two, "} ".
template <class Emit>
void EmitListText(const QuibList& list, Emit& emit) {
  // The spaces come from the pieces themselves: a list of 1 and 'a' gives "{ 1.000,  'a'} ", with
  // two spaces after the comma, one from the separator and one from the element.
  emit("{");
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) emit(", ");
    const QuibValue& element = list[i];
    char text[64];
    switch (element.kind) {
      case QuibValueKind::kNumber:
        std::snprintf(text, sizeof text, " %.3f", element.dNumber);
        emit(text);
        break;
      case QuibValueKind::kString:
        emit(" '" + element.text + "'");
        break;
      case QuibValueKind::kPointer:
        std::snprintf(text, sizeof text, " 0x%X", element.nPointer);
        emit(text);
        break;
      case QuibValueKind::kList:
        // A nested list brings its own trailing space, so a list holding a list of 1 gives "{{
        // 1.000} } ".
        EmitListText(element.list, emit);
        break;
      default:
        std::snprintf(text, sizeof text, " Element de liste type inconnu : %d ",
                      static_cast<int>(element.kind));
        emit(text);
        break;
    }
  }
  emit("} ");
}

}  // namespace

QuibList qfDuplList(const QuibList& list) {
  QuibList copy;
  // An upper bound: the copy ends up shorter when CopyElements leaves elements out.
  copy.reserve(list.size());
  CopyElements(list, copy);
  return copy;
}

// Swapping with an empty temporary gives the memory back, which clear() would not promise to do.
void qfFreeList(QuibList& list) { QuibList().swap(list); }

// Both operands are copied before anything is appended, so they stay unchanged and may be the same
// list. The copied tail can then be moved over instead of being copied twice.
QuibList qfConcatList(const QuibList& first, const QuibList& second) {
  QuibList result = qfDuplList(first);
  QuibList tail = qfDuplList(second);
  for (QuibValue& element : tail) result.push_back(std::move(element));
  return result;
}

std::string QuibListText(const QuibList& list) {
  std::string text;
  auto append = [&text](std::string_view piece) { text += piece; };
  EmitListText(list, append);
  return text;
}

void qfPrintList(const QuibList& list) {
  // The output channel gets the pieces as they are made, as a printed line's pieces.
  auto write = [](std::string_view piece) { QuibWriteOutput(piece); };
  EmitListText(list, write);
}

// Truncates toward zero: 2.9 gives 2 and -2.9 gives -2. NaN gives 0 and numbers past either end
// give the nearest limit, because a plain cast of those is undefined behaviour.
int64_t QuibNumberToInt64(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is the first double past the range; -2^63 itself is in it.
  if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (value < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

// Keeps the low 32 bits of the 64-bit integer: -1 gives 4294967295 and 4294967297 gives 1. A huge
// number such as 1e30 is first held at the int64_t maximum, so it gives 4294967295 as well.
uint32_t QuibNumberToUInt32(double value) {
  return static_cast<uint32_t>(static_cast<uint64_t>(QuibNumberToInt64(value)));
}

// Wraps instead of clamping, since it takes the same low 32 bits: 3000000000 gives -1294967296.
int32_t QuibNumberToInt32(double value) { return static_cast<int32_t>(QuibNumberToUInt32(value)); }

float QuibNumberToFloat(double value) {
  // Past FLT_MAX a double rounds to FLT_MAX up to the half-way point to 2^128, and to
  // infinity from there (the conversion itself would be undefined there).
  constexpr double kHalfWay = 0x1.ffffffp127;
  const double magnitude = std::fabs(value);
  // Infinities and NaN skip this branch, as a float can hold them and the plain cast below carries
  // them over.
  if (std::isfinite(value) && magnitude > FLT_MAX) {
    const float rounded =
        magnitude >= kHalfWay ? std::numeric_limits<float>::infinity() : FLT_MAX;
    return std::signbit(value) ? -rounded : rounded;
  }
  return static_cast<float>(value);
}

uint32_t QuibElementSize(QuibStorageType type) {
  switch (type) {
    case QuibStorageType::kUChar:
      return 1;
    case QuibStorageType::kShort:
    case QuibStorageType::kUShort:
      return 2;
    case QuibStorageType::kDouble:
      return 8;
    // Besides the 4-byte numbers and pointers this covers strings and lists, where 4 is not a
    // stored size but the unit in which QuibAddressOf counts their elements: element 3 gets offset
    // 12, and FindPointed divides by the same 4. Changing it for one side alone would make
    // pointers select the wrong element.
    default:
      return 4;
  }
}

namespace {

// Strings, lists, pointers and untyped variables are left out, which keeps them off the direct
// number paths of QuibTryReadNumber and QuibTryStoreNumber.
bool IsNumeric(QuibStorageType type) {
  switch (type) {
    case QuibStorageType::kInt:
    case QuibStorageType::kFloat:
    case QuibStorageType::kShort:
    case QuibStorageType::kLong:
    case QuibStorageType::kUChar:
    case QuibStorageType::kDouble:
    case QuibStorageType::kUInt:
    case QuibStorageType::kULong:
    case QuibStorageType::kUShort:
      return true;
    default:
      return false;
  }
}

// Elements are little-endian bytes of their stated size.
uint64_t LoadBytes(std::span<const uint8_t> bytes, size_t offset, uint32_t size) {
  uint64_t value = 0;
  // The lowest byte comes first: 0x34, 0x12 gives 0x1234. The cast must come before the shift,
  // because a shift by up to 56 bits does not fit the int a byte promotes to. The caller must have
  // checked that offset + size lies in the span, as its operator[] need not check.
  for (uint32_t i = 0; i < size; ++i) value |= static_cast<uint64_t>(bytes[offset + i]) << (8 * i);
  return value;
}

void SaveBytes(std::span<uint8_t> bytes, size_t offset, uint32_t size, uint64_t value) {
  // Bytes of the value above `size` are dropped: 300 (0x12C) saved in one byte leaves 44 (0x2C).
  for (uint32_t i = 0; i < size; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Element at `offset` of a number or pointer type, as a value.
// The number in an element of a number type.
double LoadNumber(std::span<const uint8_t> bytes, size_t offset, QuibStorageType type) {
  const uint64_t raw = LoadBytes(bytes, offset, QuibElementSize(type));
  switch (type) {
    case QuibStorageType::kInt:
    case QuibStorageType::kLong:
      // The raw value is zero-extended, so the signed type has to be restored before the
      // conversion to double; otherwise the bytes of -1 would read as 4294967295.
      return static_cast<int32_t>(static_cast<uint32_t>(raw));
    case QuibStorageType::kFloat:
      return std::bit_cast<float>(static_cast<uint32_t>(raw));
    case QuibStorageType::kShort:
      return static_cast<int16_t>(static_cast<uint16_t>(raw));
    case QuibStorageType::kDouble:
      return std::bit_cast<double>(raw);
    default:  // the unsigned types
      return static_cast<double>(raw);
  }
}

// Element at `offset` of a number or pointer type, as a value.
QuibValue LoadElement(std::span<const uint8_t> bytes, size_t offset, QuibStorageType type) {
  if (type == QuibStorageType::kPointer) {
    return QuibValue::Pointer(static_cast<uint32_t>(LoadBytes(bytes, offset, 4)));
  }
  return QuibValue::Number(LoadNumber(bytes, offset, type));
}

// A number in an element of a number or pointer type; the low bits of the integer are kept.
void SaveNumber(std::span<uint8_t> bytes, size_t offset, QuibStorageType type, double value) {
  const uint32_t size = QuibElementSize(type);
  switch (type) {
    case QuibStorageType::kFloat:
      SaveBytes(bytes, offset, size, std::bit_cast<uint32_t>(QuibNumberToFloat(value)));
      break;
    case QuibStorageType::kDouble:
      SaveBytes(bytes, offset, size, std::bit_cast<uint64_t>(value));
      break;
    default:
      // Integers wrap to the element's width: 40000 stored in a kShort reads back as -25536, and
      // -1 in a kUChar as 255. A kPointer element comes here too and takes the number as its id.
      SaveBytes(bytes, offset, size, static_cast<uint64_t>(QuibNumberToInt64(value)));
      break;
  }
}

// Callers in this code take a nonzero status as failure and pass it up unchanged.
int ExecError(int error) { return QuibExecStatus(error); }

}  // namespace

// The handlers of a variable run with both of its lists detached, so that what they read and
// write does not start them again.
void QuibRunHandlers(QuibVariable& variable, bool writes) {
  if (variable.ReadHandlers().empty() && variable.WriteHandlers().empty()) return;
  // Both lists are taken off even though one of them runs, because a read handler may store into
  // the same variable and a write handler may read it.
  QuibHandlerList reads = std::move(variable.ReadHandlers());
  QuibHandlerList stores = std::move(variable.WriteHandlers());
  // A moved-from list is left in an unspecified state, so it is emptied explicitly before handlers
  // can look at it.
  variable.ReadHandlers().clear();
  variable.WriteHandlers().clear();
  for (QuibHandler& handler : writes ? stores : reads) {
    // Handlers run in list order and the first nonzero result skips the rest; the result itself
    // does not reach the caller.
    if (handler && handler() != 0) break;
  }
  // The saved lists replace whatever the variable holds by now, and the variable must still exist
  // when its handlers return.
  variable.ReadHandlers() = std::move(reads);
  variable.WriteHandlers() = std::move(stores);
}

namespace {

// The element an index selects: 0 for a scalar; an array's index must lie in its range.
bool SelectElement(const QuibVariable& variable, double index, uint32_t& element) {
  element = 0;
  if (variable.GetHighIndex() == 0) return true;
  // The index is truncated before the range check: with a high index of 4, both 4 and 4.9 select
  // the last element, -0.5 selects element 0, and 5 or -1 is refused.
  const int64_t n = QuibNumberToInt64(index);
  if (n < 0 || n > variable.GetHighIndex()) return false;
  element = static_cast<uint32_t>(n);
  return true;
}

// Where a pointer index leads: the bytes of a number element, or a string or list element of
// a variable. Reads and stores both stay wholly inside the entry's bytes.
struct PointedPlace {
  std::span<uint8_t> bytes;       // number and pointer types
  size_t nOffset = 0;
  // Non-null exactly when the place is a string or list element; ReadPointed and StorePointed
  // choose between the two forms by it.
  QuibVariable* pVariable = nullptr;  // string and list types
  uint32_t nElement = 0;
};

int FindPointed(uint32_t id, QuibStorageType pointedType, double pointerIndex,
                PointedPlace& place) {
  QuibState& s = QuibGetState();
  const QuibHandleEntry* entry = s.handles.Find(id);
  // An unknown id leads nowhere, and a pointer with pointed type kVar has no element size to step
  // by.
  if (!entry || pointedType == QuibStorageType::kVar) return ExecError(kQuibErrIndex);
  const int64_t k = QuibNumberToInt64(pointerIndex);
  const uint32_t size = QuibElementSize(pointedType);
  // Far outside any entry: no product below can overflow past here.
  if (k < 0 || k > entry->nSize) return ExecError(kQuibErrIndex);
  // The index counts elements of the pointed type from the entry's own start, and the whole
  // element must fit: in an entry of 16 bytes with 4-byte elements, index 3 covers bytes 12 to 15
  // and index 4 is refused.
  const uint64_t start = static_cast<uint64_t>(k) * size;
  if (start + size > entry->nSize) return ExecError(kQuibErrIndex);

  const bool wantsSlots =
      pointedType == QuibStorageType::kChar || pointedType == QuibStorageType::kList;
  if (entry->kind == QuibHandleKind::kMemoryBlock) {
    // A memory block is plain bytes, so it has no string or list elements to point at.
    if (wantsSlots) return ExecError(kQuibErrIndex);
    place.bytes = s.handles.BlockBytes(entry->pObject);
    place.nOffset = entry->nOffset + start;
    return 0;
  }
  if (entry->kind != QuibHandleKind::kVariableElement) return ExecError(kQuibErrIndex);
  auto* variable = static_cast<QuibVariable*>(entry->pObject);
  const QuibStorageType type = variable->GetType();
  const bool holdsSlots = type == QuibStorageType::kChar || type == QuibStorageType::kList;
  // Number access to a string or list variable is refused, and so is the reverse.
  if (wantsSlots != holdsSlots) return ExecError(kQuibErrIndex);
  if (wantsSlots) {
    if (type != pointedType) return ExecError(kQuibErrIndex);
    place.pVariable = variable;
    // Offsets of string and list elements count in units of `size`: an entry at offset 8 with
    // pointer index 1 gives (8 + 4) / 4 = element 3.
    place.nElement = static_cast<uint32_t>((entry->nOffset + start) / size);
    return 0;
  }
  // The pointed number type need not match the variable's own: a kUChar pointer into a kInt
  // variable walks its bytes, lowest first.
  place.bytes = variable->Bytes();
  place.nOffset = entry->nOffset + start;
  return 0;
}

int ReadPointed(uint32_t id, QuibStorageType pointedType, double pointerIndex, QuibValue& value) {
  PointedPlace place;
  // On failure `value` is left as it was; on success it gets a copy that does not change with the
  // pointed element.
  if (int status = FindPointed(id, pointedType, pointerIndex, place)) return status;
  if (place.pVariable) {
    if (pointedType == QuibStorageType::kChar) {
      value = QuibValue::String(place.pVariable->TextAt(place.nElement));
    } else {
      value = QuibValue::List(qfDuplList(place.pVariable->ListAt(place.nElement)));
    }
    return 0;
  }
  value = LoadElement(place.bytes, place.nOffset, pointedType);
  return 0;
}

int StorePointed(uint32_t id, QuibStorageType pointedType, double pointerIndex,
                 const QuibValue& value) {
  const int64_t k = QuibNumberToInt64(pointerIndex);
  // Stores have their own ceiling on the pointer index, on top of the entry's bounds that
  // FindPointed checks for reads as well.
  if (k < 0 || k > 100000) return ExecError(kQuibErrIndex);
  PointedPlace place;
  if (int status = FindPointed(id, pointedType, pointerIndex, place)) return status;
  if (place.pVariable) {
    QuibVariable& target = *place.pVariable;
    if (pointedType == QuibStorageType::kChar) {
      if (value.kind != QuibValueKind::kString) return ExecError(kQuibErrExpressionType);
      // The pointed string keeps its own capacity: a longer text would run past it.
      if (value.text.size() >= target.GetCapacity()) return ExecError(kQuibErrStringOverflow);
      target.SetTextAt(place.nElement, value.text);
    } else {
      if (value.kind != QuibValueKind::kList) return ExecError(kQuibErrExpressionType);
      // ListAt tells a running list watch before the old list is overwritten.
      target.ListAt(place.nElement) = qfDuplList(value.list);
    }
    return 0;
  }
  // A pointer element takes another pointer's id or a plain number as id; other kinds are a type
  // conflict here, while a number element reports an expression type error.
  if (pointedType == QuibStorageType::kPointer) {
    if (value.kind == QuibValueKind::kPointer) {
      SaveBytes(place.bytes, place.nOffset, 4, value.nPointer);
      return 0;
    }
    if (value.kind != QuibValueKind::kNumber) return ExecError(kQuibErrTypeConflict);
  } else if (value.kind != QuibValueKind::kNumber) {
    return ExecError(kQuibErrExpressionType);
  }
  SaveNumber(place.bytes, place.nOffset, pointedType, value.dNumber);
  return 0;
}

}  // namespace

// Owns its storage. A negative high index is taken as 0, which makes a scalar, and a kString
// becomes a kChar of the fixed capacity kQuibStringCapacity, whatever capacity was passed.
QuibVariable::QuibVariable(std::string_view name, QuibStorageType type, int32_t highIndex,
                           uint32_t capacity, QuibStorageType pointedType)
    : m_type(type),
      m_pointedType(pointedType),
      m_nHighIndex(highIndex < 0 ? 0 : highIndex),
      m_name(name),
      m_nCapacity(capacity) {
  if (m_type == QuibStorageType::kString) {
    m_type = QuibStorageType::kChar;
    m_nCapacity = kQuibStringCapacity;
  }
  Allocate();
}

// Works directly on the host's bytes, with no copy and no allocation, so stores show up in the
// host's memory at once. That memory must outlive the variable and be large enough for its
// elements.
QuibVariable::QuibVariable(std::string_view name, QuibStorageType type, int32_t highIndex,
                           uint32_t capacity, std::span<uint8_t> hostStorage,
                           QuibStorageType pointedType)
    : m_type(type),
      m_pointedType(pointedType),
      m_nHighIndex(highIndex < 0 ? 0 : highIndex),
      m_name(name),
      m_nCapacity(capacity),
      m_bOwnsStorage(false),
      m_bytes(hostStorage) {
  if (m_type == QuibStorageType::kString) {
    m_type = QuibStorageType::kChar;
    m_nCapacity = kQuibStringCapacity;
  }
}

// Stands for a list owned by someone else, which must outlive the variable. m_lists stays empty,
// so the list is reached through ListAt; ListView and DropFront index m_lists directly and must
// not be used on such a variable.
QuibVariable::QuibVariable(std::string_view name, QuibList& aliased)
    : m_type(QuibStorageType::kList),
      m_pointedType(QuibStorageType::kVar),
      m_nHighIndex(0),
      m_name(name),
      m_bOwnsStorage(false),
      m_pListAlias(&aliased) {}

QuibVariable::~QuibVariable() {
  // A watched list may be about to disappear with this variable, so its contents are saved first.
  if (QuibGetState().pListWatch) {
    for (const QuibList& list : m_lists) QuibListWatch::Note(list);
  }
  // Handle entries refer to the variable by raw address, so they must not outlast it.
  QuibGetState().handles.ReleaseObject(this);
}

QuibList& QuibVariable::ListAt(uint32_t index) {
  // Elements that DropFront merely counted are erased first, so the caller sees positions that
  // start at the real front.
  if (m_nDropped != 0) LetGoOfDropped();
  QuibList& list = m_pListAlias ? *m_pListAlias : m_lists[index];
  // The returned reference can be written through, so the watch is told now, before a change can
  // happen.
  if (QuibGetState().pListWatch) QuibListWatch::Note(list);
  return list;
}

// Shows the first list without its dropped front elements and without erasing them. The span
// becomes invalid once the list changes.
std::span<const QuibValue> QuibVariable::ListView() const {
  const QuibList& list = m_lists[0];
  return std::span<const QuibValue>(list).subspan(m_nDropped);
}

void QuibVariable::DropFront() {
  QuibList& list = m_lists[0];
  if (QuibGetState().pListWatch) {
    // An append watches a list: the change is made at once, the watch having saved the list.
    if (m_nDropped != 0) LetGoOfDropped();
    QuibListWatch::Note(list);
    if (!list.empty()) list.erase(list.begin());
    return;
  }
  if (m_nDropped == list.size()) return;
  // Counting drops spares shifting the whole list each time. With 10 elements the first four drops
  // just raise the count; the fifth makes 5 * 2 >= 10 and erases five elements in one go.
  ++m_nDropped;
  if (m_nDropped * 2 >= list.size()) LetGoOfDropped();
}

void QuibVariable::LetGoOfDropped() {
  QuibList& list = m_lists[0];
  list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(m_nDropped));
  m_nDropped = 0;
}

// Watches form a chain through m_pPrevious, the newest at its head in the state.
QuibListWatch::QuibListWatch(QuibList& list)
    : m_pList(&list), m_pPrevious(QuibGetState().pListWatch) {
  QuibGetState().pListWatch = this;
}

// Puts back the head found at construction, so watches must end in the reverse order of their
// creation, as scoped objects do.
QuibListWatch::~QuibListWatch() { QuibGetState().pListWatch = m_pPrevious; }

void QuibListWatch::Note(const QuibList& list) {
  for (QuibListWatch* watch = QuibGetState().pListWatch; watch; watch = watch->m_pPrevious) {
    // Lists are matched by address, and a watch saves at its first notice alone, so m_saved keeps
    // the contents from before the first change. The loop goes on after a match because outer
    // watches may follow the same list.
    if (watch->m_pList != &list || watch->m_bTouched) continue;
    watch->m_saved = list;
    watch->m_bTouched = true;
  }
}

void QuibVariable::Allocate() {
  // An untyped variable gets no storage until FixType learns its type from the first stored value.
  if (m_type == QuibStorageType::kVar) return;
  if (m_type == QuibStorageType::kList) {
    m_lists.resize(GetCount());
    return;
  }
  // A string element takes its full capacity: five strings of capacity 32 need 160 bytes.
  const size_t element = m_type == QuibStorageType::kChar ? m_nCapacity : QuibElementSize(m_type);
  // Zero bytes make numbers start at 0 and strings start empty.
  m_owned.assign(element * GetCount(), 0);
  // m_bytes is a view of m_owned and has to be set again after the assignment, which may move the
  // bytes.
  m_bytes = m_owned;
}

// The view points into the storage, so a later store to that element changes what it shows. Zero
// capacity or an element outside the storage gives an empty view.
std::string_view QuibVariable::TextViewAt(uint32_t index) const {
  const size_t start = static_cast<size_t>(index) * m_nCapacity;
  if (m_nCapacity == 0 || start + m_nCapacity > m_bytes.size()) return {};
  const char* text = reinterpret_cast<const char*>(m_bytes.data() + start);
  // The search leaves out the last byte, so storage without a terminator still yields a bounded
  // text: with capacity 8, at most 7 characters.
  const void* end = std::memchr(text, '\0', m_nCapacity - 1);
  const size_t length =
      end ? static_cast<size_t>(static_cast<const char*>(end) - text) : m_nCapacity - 1;
  return std::string_view(text, length);
}

void QuibVariable::SetTextAt(uint32_t index, std::string_view text) {
  const size_t start = static_cast<size_t>(index) * m_nCapacity;
  // Text that does not fit with its terminator is ignored without a message; callers that need an
  // error compare with the capacity first, as QuibStoreVariable does.
  if (text.size() >= m_nCapacity || start + m_nCapacity > m_bytes.size()) return;
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!text.empty()) std::memcpy(m_bytes.data() + start, text.data(), text.size());
  m_bytes[start + text.size()] = 0;
}

bool QuibVariable::FixType(const QuibValue& value) {
  switch (value.kind) {
    case QuibValueKind::kNumber:
      // A first number makes the variable a float, so later reads give float precision, not
      // double.
      m_type = QuibStorageType::kFloat;
      break;
    case QuibValueKind::kString:
      m_type = QuibStorageType::kChar;
      // The first text sets the capacity for good: "abc" gives 4, and a later text of four
      // characters is refused as an overflow.
      m_nCapacity = static_cast<uint32_t>(value.text.size()) + 1;
      break;
    case QuibValueKind::kList:
      m_type = QuibStorageType::kList;
      break;
    default:
      return false;
  }
  Allocate();
  return true;
}

int QuibReadVariable(QuibVariable& variable, double index, std::optional<double> pointerIndex,
                     QuibValue& value) {
  // Read handlers run before the element is looked at, so a value they store is the one returned;
  // they run even if the index then proves bad.
  QuibRunHandlers(variable, false);
  uint32_t element = 0;
  if (!SelectElement(variable, index, element)) return ExecError(kQuibErrIndex);
  const QuibStorageType type = variable.GetType();
  if (type == QuibStorageType::kVar) return ExecError(kQuibErrUntyped);
  if (type == QuibStorageType::kChar) {
    QuibClearValue(value);
    value.kind = QuibValueKind::kString;
    value.text.assign(variable.TextViewAt(element));
    return 0;
  }
  if (type == QuibStorageType::kList) {
    value = QuibValue::List(qfDuplList(variable.ListAt(element)));
    return 0;
  }
  const size_t offset = static_cast<size_t>(element) * QuibElementSize(type);
  // With a pointer index the read goes through to the pointed element; without one it falls to the
  // last lines and returns the id itself.
  if (type == QuibStorageType::kPointer && pointerIndex) {
    const uint32_t id = static_cast<uint32_t>(LoadBytes(variable.Bytes(), offset, 4));
    return ReadPointed(id, variable.GetPointedType(), *pointerIndex, value);
  }
  if (IsNumeric(type)) {
    QuibSetNumber(value, LoadNumber(variable.Bytes(), offset, type));
    return 0;
  }
  value = LoadElement(variable.Bytes(), offset, type);
  return 0;
}

// False is no error but a sign to take the full QuibReadVariable, which runs the handlers and
// reports what is wrong; `number` is then untouched.
bool QuibTryReadNumber(const QuibVariable& variable, double index, double& number) {
  const QuibStorageType type = variable.GetType();
  if (!IsNumeric(type) || !variable.ReadHandlersEmpty()) return false;
  uint32_t element = 0;
  if (!SelectElement(variable, index, element)) return false;
  number = LoadNumber(variable.Bytes(), static_cast<size_t>(element) * QuibElementSize(type), type);
  return true;
}

// The counterpart for stores: write handlers alone rule it out, and nothing has been written when
// it returns false.
bool QuibTryStoreNumber(QuibVariable& variable, double index, double number) {
  const QuibStorageType type = variable.GetType();
  if (!IsNumeric(type) || !variable.WriteHandlersEmpty()) return false;
  uint32_t element = 0;
  if (!SelectElement(variable, index, element)) return false;
  SaveNumber(variable.Bytes(), static_cast<size_t>(element) * QuibElementSize(type), type, number);
  return true;
}

int QuibStoreVariable(QuibVariable& variable, double index, std::optional<double> pointerIndex,
                      const QuibValue& value) {
  uint32_t element = 0;
  if (!SelectElement(variable, index, element)) return ExecError(kQuibErrIndex);
  QuibStorageType type = variable.GetType();
  if (type == QuibStorageType::kVar) {
    // All elements are allocated here, not just the one being stored, and the type stays fixed for
    // later stores.
    if (!variable.FixType(value)) {
      // A pointer tells nothing of what it points to: the variable stays without storage.
      QuibWriteOutput("Ptr_a_voir : type inconnu\n");
      return 0;
    }
    type = variable.GetType();
  }
  const size_t offset = static_cast<size_t>(element) * QuibElementSize(type);
  switch (type) {
    case QuibStorageType::kChar:
      if (value.kind != QuibValueKind::kString) return ExecError(kQuibErrExpressionType);
      if (value.text.size() >= variable.GetCapacity()) return ExecError(kQuibErrStringOverflow);
      variable.SetTextAt(element, value.text);
      break;
    case QuibStorageType::kList:
      if (value.kind != QuibValueKind::kList) return ExecError(kQuibErrExpressionType);
      variable.ListAt(element) = qfDuplList(value.list);
      break;
    case QuibStorageType::kPointer:
      if (pointerIndex) {
        const uint32_t id = static_cast<uint32_t>(LoadBytes(variable.Bytes(), offset, 4));
        // The write handlers run below belong to the pointer variable; those of the variable it
        // points into are not started by this path.
        if (int status = StorePointed(id, variable.GetPointedType(), *pointerIndex, value)) {
          return status;
        }
      } else if (value.kind == QuibValueKind::kPointer) {
        SaveBytes(variable.Bytes(), offset, 4, value.nPointer);
      } else if (value.kind == QuibValueKind::kNumber) {
        SaveNumber(variable.Bytes(), offset, type, value.dNumber);
      } else {
        // This refusal runs the write handlers first, unlike the other errors in this function,
        // which return at once.
        QuibRunHandlers(variable, true);
        return ExecError(kQuibErrTypeConflict);
      }
      break;
    default:
      if (!IsNumeric(type) || value.kind != QuibValueKind::kNumber) {
        return ExecError(kQuibErrExpressionType);
      }
      SaveNumber(variable.Bytes(), offset, type, value.dNumber);
      break;
  }
  // Handlers come after the write, so they see the new value.
  QuibRunHandlers(variable, true);
  return 0;
}

int QuibAddressOf(QuibVariable& variable, double index, std::optional<double> pointerIndex,
                  uint32_t& id) {
  // Taking an address counts as a read, so a read handler can still set the pointer that is
  // followed below.
  QuibRunHandlers(variable, false);
  id = 0;
  uint32_t element = 0;
  if (!SelectElement(variable, index, element)) return ExecError(kQuibErrIndex);
  const QuibStorageType type = variable.GetType();
  if (type == QuibStorageType::kVar) return ExecError(kQuibErrUntyped);
  QuibHandleTable& handles = QuibGetState().handles;
  const uint32_t unit = QuibElementSize(type);
  const uint32_t offset = element * unit;
  if (type == QuibStorageType::kPointer && pointerIndex) {
    const uint32_t base = static_cast<uint32_t>(LoadBytes(variable.Bytes(), offset, 4));
    const QuibHandleEntry* entry = handles.Find(base);
    if (!entry || variable.GetPointedType() == QuibStorageType::kVar) {
      return ExecError(kQuibErrIndex);
    }
    const int64_t k = QuibNumberToInt64(*pointerIndex);
    const uint32_t size = QuibElementSize(variable.GetPointedType());
    // Here the element's start must lie inside the entry; whether the whole element fits is
    // checked by FindPointed at access.
    if (k < 0 || k > entry->nSize || static_cast<uint64_t>(k) * size >= entry->nSize) {
      return ExecError(kQuibErrIndex);
    }
    const uint32_t step = static_cast<uint32_t>(k) * size;
    // The new handle covers the rest of the same object: from an entry at offset 8 with 16 bytes,
    // index 2 of a 4-byte type gives offset 16 and 8 bytes.
    id = handles.Register(entry->kind, entry->pObject, entry->nOffset + step, entry->nSize - step);
  } else {
    // The handle reaches from the chosen element to the end of the array: element 2 of five kInt
    // elements gets offset 8 and 12 bytes, so pointer indexes 0 to 2 are valid.
    const uint32_t total = unit * variable.GetCount();
    id = handles.Register(QuibHandleKind::kVariableElement, &variable, offset, total - offset);
  }
  // Id 0 stands for no handle, so a registration that yields it is reported as an error.
  return id == 0 ? ExecError(kQuibErrIndex) : 0;
}

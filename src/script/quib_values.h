#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The data of Quib scripts: values and lists, typed variables with their storage, and the
// conversions a number goes through when it is stored in an element.

/// The kind of a value; the codes are those of the static checks and builtin signatures.
enum class QuibValueKind : uint8_t {
  kNumber = 1,
  kString = 2,
  kList = 6,
  kPointer = 8,
  kUndefined = 100,  // known only when the script runs
};

struct QuibValue;
/// A list owns its elements, their strings and nested lists; copying it copies them all.
using QuibList = std::vector<QuibValue>;

/// A value of an expression, or one element of a list.
struct QuibValue {
  QuibValueKind kind = QuibValueKind::kUndefined;
  double dNumber = 0;     // kNumber
  std::string text;       // kString (Windows-1252 bytes)
  QuibList list;          // kList
  uint32_t nPointer = 0;  // kPointer: an id of the handle table, 0 for null

  static QuibValue Number(double value);
  static QuibValue String(std::string_view value);
  static QuibValue List(QuibList value);
  static QuibValue Pointer(uint32_t id);
};
using QuibListElement = QuibValue;

/// Empties a value back to no kind; the room its text and list had is kept for the next value,
/// which spares the evaluator an allocation at each node.
inline void QuibClearValue(QuibValue& value) {
  value.kind = QuibValueKind::kUndefined;
  value.dNumber = 0;
  if (!value.text.empty()) value.text.clear();
  if (!value.list.empty()) value.list.clear();
  value.nPointer = 0;
}
/// Makes a value the number, its other parts emptied.
inline void QuibSetNumber(QuibValue& value, double number) {
  QuibClearValue(value);
  value.kind = QuibValueKind::kNumber;
  value.dNumber = number;
}

/// Deep copy of a list.
QuibList qfDuplList(const QuibList& list);
/// Releases every element of a list; the empty list is accepted.
void qfFreeList(QuibList& list);
/// Copies of the first list's elements followed by copies of the second's.
QuibList qfConcatList(const QuibList& first, const QuibList& second);
/// The brace form of a list: "{ 1.000,  'a', { 2.000} } ".
std::string QuibListText(const QuibList& list);
/// Writes the brace form of a list to the output channel.
void qfPrintList(const QuibList& list);

/// A number made an integer: NaN gives 0, values beyond the 64-bit range saturate, the rest
/// are truncated toward zero. Every conversion of a number to an integer goes through here.
int64_t QuibNumberToInt64(double value);
/// The low 32 bits of QuibNumberToInt64, unsigned.
uint32_t QuibNumberToUInt32(double value);
/// The low 32 bits of QuibNumberToInt64, signed.
int32_t QuibNumberToInt32(double value);
/// A number rounded to single precision; beyond the float range it becomes the largest float
/// or an infinity, as the processor's rounding gives.
float QuibNumberToFloat(double value);

/// How a variable keeps its elements.
enum class QuibStorageType : uint8_t {
  kInt = 0,     // signed 32-bit
  kFloat = 1,   // 32-bit float
  kChar = 2,    // strings of a fixed capacity
  kShort = 3,   // signed 16-bit
  kLong = 4,    // signed 32-bit, as on the machines scripts were written for
  kUChar = 5,   // unsigned 8-bit
  kList = 6,    // list heads
  kDouble = 7,  // 64-bit double
  kPointer = 8, // 32-bit handle ids
  kUInt = 9,    // unsigned 32-bit
  kULong = 10,  // unsigned 32-bit
  kUShort = 11, // unsigned 16-bit
  kString = 12, // becomes kChar with a capacity of 2046 bytes
  kVar = 100,   // untyped until the first assignment; also the untyped pointer's pointed type
};

/// Bytes of one element in storage, and the step of an address: 1, 2, 4 or 8 (a string or
/// list element counts as one 4-byte slot).
uint32_t QuibElementSize(QuibStorageType type);

/// A statement run before a read or after a store of a variable; a nonzero status ends its list.
using QuibHandler = std::function<int()>;
using QuibHandlerList = std::vector<QuibHandler>;

/// Capacity of a `string` variable's elements, terminator included.
constexpr uint32_t kQuibStringCapacity = 2046;

/// A script variable: storage type, size and storage, with its read and write handlers.
class QuibVariable {
 public:
  /// A variable with storage of its own; `highIndex` is 0 for a scalar, n-1 for n elements;
  /// `capacity` is the bytes of one string element, terminator included.
  QuibVariable(std::string_view name, QuibStorageType type, int32_t highIndex,
               uint32_t capacity = 0, QuibStorageType pointedType = QuibStorageType::kVar);
  /// A variable on storage that the host keeps (numbers, pointers and strings only): it must
  /// hold every element and outlive the variable.
  QuibVariable(std::string_view name, QuibStorageType type, int32_t highIndex, uint32_t capacity,
               std::span<uint8_t> hostStorage,
               QuibStorageType pointedType = QuibStorageType::kVar);
  /// A scalar list variable on another variable's list element, which must outlive it.
  QuibVariable(std::string_view name, QuibList& aliased);
  /// Ids that lead into the variable die with it.
  ~QuibVariable();
  QuibVariable(const QuibVariable&) = delete;
  QuibVariable& operator=(const QuibVariable&) = delete;

  const std::string& GetName() const { return m_name; }
  QuibStorageType GetType() const { return m_type; }
  QuibStorageType GetPointedType() const { return m_pointedType; }
  int32_t GetHighIndex() const { return m_nHighIndex; }
  uint32_t GetCapacity() const { return m_nCapacity; }
  bool OwnsStorage() const { return m_bOwnsStorage; }
  /// Number of elements.
  uint32_t GetCount() const { return static_cast<uint32_t>(m_nHighIndex) + 1; }

  QuibHandlerList& ReadHandlers() { return m_readHandlers; }
  QuibHandlerList& WriteHandlers() { return m_writeHandlers; }
  bool ReadHandlersEmpty() const { return m_readHandlers.empty(); }
  bool WriteHandlersEmpty() const { return m_writeHandlers.empty(); }

  /// The storage bytes of a number, pointer or string variable (empty for lists and untyped).
  std::span<uint8_t> Bytes() { return m_bytes; }
  std::span<const uint8_t> Bytes() const { return m_bytes; }
  /// The list of element `index` of a list variable (a watch on it takes note, see
  /// QuibListWatch).
  QuibList& ListAt(uint32_t index);
  /// Whether the variable is one list of its own (not an alias of another's element): the
  /// walk of `while (!null(l)) { car(l) ...; l = cdr(l) }` then reads and shortens it in place.
  bool HoldsOwnList() const {
    return m_type == QuibStorageType::kList && m_nHighIndex == 0 && !m_pListAlias;
  }
  /// The elements of such a list as a read gives them, without a copy; valid until the list
  /// is reached again. Only a read: no watch takes note.
  std::span<const QuibValue> ListView() const;
  /// `l = cdr(l)` on such a list: its first element dropped (none when it is empty) in
  /// constant time over the walk. The dropped elements go in one step once they are half the
  /// list, or as soon as the list is reached in any other way (ListAt).
  void DropFront();
  /// Text of string element `index`.
  std::string TextAt(uint32_t index) const { return std::string(TextViewAt(index)); }
  /// The same, where it lies in the storage (valid until the element is stored again).
  std::string_view TextViewAt(uint32_t index) const;
  /// Stores a text that is shorter than the capacity into string element `index`.
  void SetTextAt(uint32_t index, std::string_view text);
  /// Gives an untyped variable its type from the first value stored: false for a pointer,
  /// whose storage stays unknown.
  bool FixType(const QuibValue& value);

 private:
  void Allocate();
  /// Lets go of the elements DropFront left at the front of the list.
  void LetGoOfDropped();

  QuibStorageType m_type;
  QuibStorageType m_pointedType;
  int32_t m_nHighIndex;
  std::string m_name;
  uint32_t m_nCapacity = 0;
  QuibHandlerList m_readHandlers;
  QuibHandlerList m_writeHandlers;
  bool m_bOwnsStorage = true;
  std::vector<uint8_t> m_owned;
  std::span<uint8_t> m_bytes;
  std::vector<QuibList> m_lists;
  QuibList* m_pListAlias = nullptr;
  size_t m_nDropped = 0;  // elements at the front of m_lists[0] that the list no longer holds
};

/// Keeps an eye on one list variable's list while the right side of `l = l + {...}` is
/// evaluated, so that the new elements can join the list where it lies instead of the whole
/// list being copied at each append. Whatever reaches the list meanwhile (a read, a change, the
/// end of its variable: every way goes through QuibVariable::ListAt or the variable's
/// destructor) first saves a copy of it as it was, and the append is then made as a copy.
/// Watches nest: the one before is kept aside and comes back.
class QuibListWatch {
 public:
  explicit QuibListWatch(QuibList& list);
  ~QuibListWatch();
  QuibListWatch(const QuibListWatch&) = delete;
  QuibListWatch& operator=(const QuibListWatch&) = delete;

  /// True once the list was reached; Saved() then holds it as it was when the watch began.
  bool Touched() const { return m_bTouched; }
  QuibList& Saved() { return m_saved; }
  /// Called by whatever reaches a list: saves a copy of it when it is the one watched.
  static void Note(const QuibList& list);

 private:
  const QuibList* m_pList;
  QuibListWatch* m_pPrevious;
  bool m_bTouched = false;
  QuibList m_saved;
};

/// Runs the read or the write handlers of a variable, both lists detached meanwhile so that
/// the handlers' own reads and stores do not start them again.
void QuibRunHandlers(QuibVariable& variable, bool writes);

/// Reads element `index` (through `pointerIndex` for a pointer variable), read handlers
/// first. 0, or the status of an execution error.
[[nodiscard]] int QuibReadVariable(QuibVariable& variable, double index,
                                   std::optional<double> pointerIndex, QuibValue& value);
/// The number held by element `index` of a number variable without read handlers, read as
/// QuibReadVariable reads it; false, with nothing run, for any other variable or an index out
/// of range, which the general read answers.
bool QuibTryReadNumber(const QuibVariable& variable, double index, double& number);
/// Stores a number as QuibStoreVariable does into element `index` of a number variable
/// without write handlers; false, with nothing stored, for any other variable or an index out
/// of range, which the general store answers.
bool QuibTryStoreNumber(QuibVariable& variable, double index, double number);
/// Stores a value in element `index` (through `pointerIndex` for a pointer variable) by the
/// storage rules; the write handlers run after a successful store. 0, or an error status.
[[nodiscard]] int QuibStoreVariable(QuibVariable& variable, double index,
                                    std::optional<double> pointerIndex, const QuibValue& value);
/// The pointer to element `index` (with `pointerIndex`, to the pointed element), read
/// handlers first: the same element always gives the same id. 0, or an error status.
[[nodiscard]] int QuibAddressOf(QuibVariable& variable, double index,
                                std::optional<double> pointerIndex, uint32_t& id);

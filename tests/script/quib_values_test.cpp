/*
 * Checks how script values are stored in typed variables, copied and printed as lists, looked up
 * by name and written to the output channels. Values go in through QuibStoreVariable and come back
 * through QuibReadVariable, which both give 0 on success and the QuibExecStatus of an error code
 * on refusal. Each test declares a QuibCapture before it touches the script, then compares the
 * messages; TakeOutput hands over what was written since the last call. The symbol tests work on
 * the tables behind QuibGetState, so their later lines depend on what the earlier ones added.
 */
#include "script/quib_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "script/quib_capture.h"
#include "script/quib_errors.h"

namespace {

// Uses EXPECT rather than ASSERT because ASSERT macros need a function returning void. After a
// failed read the test therefore goes on with whatever dNumber holds, and the failure is already
// recorded.
double ReadNumber(QuibVariable& variable, double index = 0) {
  QuibValue value;
  EXPECT_EQ(QuibReadVariable(variable, index, std::nullopt, value), 0);
  EXPECT_EQ(value.kind, QuibValueKind::kNumber);
  return value.dNumber;
}

std::string ReadText(QuibVariable& variable, double index = 0) {
  QuibValue value;
  EXPECT_EQ(QuibReadVariable(variable, index, std::nullopt, value), 0);
  EXPECT_EQ(value.kind, QuibValueKind::kString);
  return value.text;
}

// The nested list at index 2 lets the tests tell a deep copy from one that shares its inner lists.
QuibList SampleList() {
  return {QuibValue::Number(1), QuibValue::String("a"),
          QuibValue::List({QuibValue::Number(2)})};
}

}  // namespace

// One row per storage type: the number stored and the number read back from the element.
TEST(QuibVariable, StoresNumbersByTheirStorageType) {
  QuibCapture capture;
  struct Case {
    QuibStorageType type;
    double stored;
    double read;
    const char* why;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The integer rows follow one path: truncate to a 64-bit integer, then keep the low bits of the
  // type. So 3000000000 - 2^32 = -1294967296, 300 - 256 = 44 and 40000 - 65536 = -25536. 1e300
  // saturates to 0x7FFFFFFFFFFFFFFF, whose low 32 bits are all ones, read as -1; -1e300 saturates
  // to 0x8000000000000000, whose low 32 bits are 0.
  const Case kCases[] = {
      {QuibStorageType::kInt, 2.7, 2, "int truncates toward zero"},
      {QuibStorageType::kInt, -2.7, -2, "a negative int truncates toward zero too"},
      {QuibStorageType::kLong, 3000000000.0, -1294967296, "long is 32 bits: the low bits stay"},
      {QuibStorageType::kUChar, 300, 44, "uchar keeps the low 8 bits"},
      {QuibStorageType::kUChar, -1, 255, "a negative uchar wraps"},
      {QuibStorageType::kShort, 40000, -25536, "short keeps the low 16 bits, signed"},
      {QuibStorageType::kUShort, 70000, 4464, "ushort keeps the low 16 bits"},
      {QuibStorageType::kUInt, -1, 4294967295.0, "uint goes through a 64-bit integer"},
      {QuibStorageType::kULong, 4294967297.0, 1, "ulong is 32 bits as uint"},
      {QuibStorageType::kFloat, 0.1, 0.10000000149011612, "float rounds to single precision"},
      {QuibStorageType::kDouble, 0.1, 0.1, "double keeps the value"},
      {QuibStorageType::kInt, 1e300, -1, "beyond 64 bits saturates, then the low bits stay"},
      {QuibStorageType::kInt, -1e300, 0, "below 64 bits saturates, then the low bits stay"},
      {QuibStorageType::kInt, nan, 0, "NaN gives 0"},
      {QuibStorageType::kUInt, nan, 0, "NaN gives 0 in every integer type"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // A new variable for each row, so no row can read what another one stored. The last argument
    // is the highest index, so 0 gives a single element.
    QuibVariable variable("v", c.type, 0);
    ASSERT_EQ(QuibStoreVariable(variable, 0, std::nullopt, QuibValue::Number(c.stored)), 0);
    // Exact comparison is right here: each expected value is the very double the element widens
    // to, the float row included.
    EXPECT_EQ(ReadNumber(variable), c.read);
  }
  // Past the float range the value becomes infinite, as the processor rounds it.
  QuibVariable f("f", QuibStorageType::kFloat, 0);
  // -1e300 lies far beyond the largest float, about 3.4e38, so the sign is kept and the magnitude
  // becomes infinite.
  ASSERT_EQ(QuibStoreVariable(f, 0, std::nullopt, QuibValue::Number(-1e300)), 0);
  EXPECT_EQ(ReadNumber(f), -std::numeric_limits<double>::infinity());
}

TEST(QuibVariable, KeepsElementsAsLittleEndianBytesOfTheirSize) {
  QuibCapture capture;
  // Highest index 2 means elements 0, 1 and 2, so the storage takes 3 * 2 = 6 bytes.
  QuibVariable s("s", QuibStorageType::kShort, 2);
  // The middle element is written so that the zero bytes on both sides show that its neighbours
  // stay untouched.
  ASSERT_EQ(QuibStoreVariable(s, 1, std::nullopt, QuibValue::Number(0x1234)), 0);
  EXPECT_EQ(s.Bytes().size(), 6u);
  EXPECT_EQ(std::vector<uint8_t>(s.Bytes().begin(), s.Bytes().end()),
            (std::vector<uint8_t>{0, 0, 0x34, 0x12, 0, 0}));
  QuibVariable d("d", QuibStorageType::kDouble, 0);
  ASSERT_EQ(QuibStoreVariable(d, 0, std::nullopt, QuibValue::Number(1.0)), 0);
  // 1.0 is 0x3FF0000000000000 as a double; with the low byte first, F0 and 3F come last.
  EXPECT_EQ(std::vector<uint8_t>(d.Bytes().begin(), d.Bytes().end()),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
}

TEST(QuibVariable, RefusesAStringLongerThanItsCapacityAndKeepsTheOldText) {
  QuibCapture capture;
  // Capacity 5 takes four characters at most: "abcd" fits, "abcde" is refused whole and not cut to
  // length.
  QuibVariable s("s", QuibStorageType::kChar, 0, 5);
  EXPECT_EQ(QuibStoreVariable(s, 0, std::nullopt, QuibValue::String("abcd")), 0);
  EXPECT_EQ(QuibStoreVariable(s, 0, std::nullopt, QuibValue::String("abcde")),
            QuibExecStatus(kQuibErrStringOverflow));
  EXPECT_EQ(ReadText(s), "abcd");

  // An untyped variable takes its capacity from the first string: its length and one.
  QuibVariable v("v", QuibStorageType::kVar, 0);
  QuibValue value;
  // Before the first store there is no type to read by, so the read fails instead of giving a zero
  // or an empty text.
  EXPECT_EQ(QuibReadVariable(v, 0, std::nullopt, value), QuibExecStatus(kQuibErrUntyped));
  EXPECT_EQ(QuibStoreVariable(v, 0, std::nullopt, QuibValue::String("abc")), 0);
  EXPECT_EQ(v.GetType(), QuibStorageType::kChar);
  EXPECT_EQ(v.GetCapacity(), 4u);
  // The capacity was fixed at 3 + 1 = 4 by "abc" and does not grow, so a fourth character is
  // already too many.
  EXPECT_EQ(QuibStoreVariable(v, 0, std::nullopt, QuibValue::String("abcd")),
            QuibExecStatus(kQuibErrStringOverflow));
  EXPECT_EQ(ReadText(v), "abc");

  // A `string` variable holds 2045 characters.
  QuibVariable big("big", QuibStorageType::kString, 0);
  EXPECT_EQ(QuibStoreVariable(big, 0, std::nullopt, QuibValue::String(std::string(2045, 'x'))),
            0);
  EXPECT_EQ(QuibStoreVariable(big, 0, std::nullopt, QuibValue::String(std::string(2046, 'x'))),
            QuibExecStatus(kQuibErrStringOverflow));
}

TEST(QuibVariable, UntypedVariableTakesItsTypeFromTheFirstValue) {
  QuibCapture capture;
  QuibVariable number("n", QuibStorageType::kVar, 0);
  ASSERT_EQ(QuibStoreVariable(number, 0, std::nullopt, QuibValue::Number(0.1)), 0);
  // The type taken for a number is float, not double, so 0.1 comes back with single precision.
  EXPECT_EQ(number.GetType(), QuibStorageType::kFloat);
  EXPECT_EQ(ReadNumber(number), 0.10000000149011612);
  // Its type is fixed now: a string is refused.
  EXPECT_EQ(QuibStoreVariable(number, 0, std::nullopt, QuibValue::String("x")),
            QuibExecStatus(kQuibErrExpressionType));

  QuibVariable list("l", QuibStorageType::kVar, 0);
  ASSERT_EQ(QuibStoreVariable(list, 0, std::nullopt, QuibValue::List(SampleList())), 0);
  EXPECT_EQ(list.GetType(), QuibStorageType::kList);

  // A pointer tells nothing of the type: the variable stays untyped and says so.
  QuibVariable pointer("p", QuibStorageType::kVar, 0);
  // The status is 0 although nothing was learnt from the value: a caller can tell this case by the
  // message or by the failing read below, not by the status.
  EXPECT_EQ(QuibStoreVariable(pointer, 0, std::nullopt, QuibValue::Pointer(0)), 0);
  EXPECT_EQ(QuibCapture::TakeOutput(), "Ptr_a_voir : type inconnu\n");
  QuibValue value;
  EXPECT_EQ(QuibReadVariable(pointer, 0, std::nullopt, value), QuibExecStatus(kQuibErrUntyped));
}

TEST(QuibVariable, RefusesValuesOfAnotherKindAndIndexesOutOfRange) {
  QuibCapture capture;
  struct Case {
    QuibStorageType type;
    QuibValue value;
    int status;
    const char* why;
  };
  // Values are not converted between kinds: the text "1" is refused by an int although it reads as
  // a number. A pointer variable answers with a status of its own, the type conflict.
  const Case kCases[] = {
      {QuibStorageType::kInt, QuibValue::String("1"), kQuibErrExpressionType, "text in a number"},
      {QuibStorageType::kChar, QuibValue::Number(1), kQuibErrExpressionType, "number in a text"},
      {QuibStorageType::kList, QuibValue::Number(1), kQuibErrExpressionType, "number in a list"},
      {QuibStorageType::kPointer, QuibValue::String("x"), kQuibErrTypeConflict,
       "text in a pointer"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // The capacity of 8 gives the text row room, so its refusal comes from the kind of the value
    // and not from its length.
    QuibVariable variable("v", c.type, 0, 8);
    EXPECT_EQ(QuibStoreVariable(variable, 0, std::nullopt, c.value), QuibExecStatus(c.status));
  }
  QuibVariable a("a", QuibStorageType::kInt, 2);
  QuibValue value;
  // -1 and 3 are the nearest indexes outside 0 to 2. 1e300 fits no integer type, so the range has
  // to hold for the double as given, not just for a narrowed copy.
  for (double index : {-1.0, 3.0, 1e300}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(QuibStoreVariable(a, index, std::nullopt, QuibValue::Number(1)),
              QuibExecStatus(kQuibErrIndex));
    EXPECT_EQ(QuibReadVariable(a, index, std::nullopt, value), QuibExecStatus(kQuibErrIndex));
  }
  // The index is truncated before the range check: 2.9 means element 2, the last one, and is
  // accepted though it is above 2.
  EXPECT_EQ(QuibStoreVariable(a, 2.9, std::nullopt, QuibValue::Number(5)), 0);
  EXPECT_EQ(ReadNumber(a, 2), 5);
}

TEST(QuibVariable, RunsHandlersAroundReadsAndStoresWithoutStartingThemAgain) {
  QuibCapture capture;
  auto variable = std::make_unique<QuibVariable>("watched", QuibStorageType::kInt, 0);
  QuibVariable& v = *variable;
  // The handlers hold references to events and v, so both have to live as long as reads and stores
  // can still run them.
  std::vector<std::string> events;
  v.ReadHandlers().push_back([&] {
    events.push_back("read");
    // A handler reads the variable itself: its handlers do not start again.
    QuibValue inner;
    // Were the read handlers started again here, this one would call itself without end.
    EXPECT_EQ(QuibReadVariable(v, 0, std::nullopt, inner), 0);
    return 0;
  });
  v.WriteHandlers().push_back([&] {
    events.push_back("write");
    return 1;  // a nonzero status ends the list, and is not passed on
  });
  // Handlers run in the order they were added, so the one before this ends the list and "never"
  // must not show up among the events.
  v.WriteHandlers().push_back([&] {
    events.push_back("never");
    return 0;
  });
  // The store still gives 0: the handler's status 1 stops the later handlers, not the store.
  EXPECT_EQ(QuibStoreVariable(v, 0, std::nullopt, QuibValue::Number(4)), 0);
  EXPECT_EQ(ReadNumber(v), 4);
  // A refused store runs no write handler.
  EXPECT_NE(QuibStoreVariable(v, 0, std::nullopt, QuibValue::String("x")), 0);
  // One "write" comes from the accepted store and one "read" from ReadNumber; the read inside the
  // handler and the refused store add nothing.
  EXPECT_EQ(events, (std::vector<std::string>{"write", "read"}));
  // Running the handlers must leave both lists as they were, or the next read or store would go
  // unwatched.
  EXPECT_EQ(v.ReadHandlers().size(), 1u);
  EXPECT_EQ(v.WriteHandlers().size(), 2u);
}

TEST(QuibList, CopiesAreDeep) {
  QuibCapture capture;
  QuibVariable l("l", QuibStorageType::kList, 0);
  QuibList original = SampleList();
  ASSERT_EQ(QuibStoreVariable(l, 0, std::nullopt, QuibValue::List(original)), 0);
  // The change is made two levels down, since a copy of the outer list alone would pass a test on
  // its own elements but show 99 here.
  original[2].list[0].dNumber = 99;  // the stored list is a copy of its own
  QuibValue read;
  ASSERT_EQ(QuibReadVariable(l, 0, std::nullopt, read), 0);
  // Numbers print with three decimals, strings in single quotes, and a nested list in braces of
  // its own.
  EXPECT_EQ(QuibListText(read.list), "{ 1.000,  'a', { 2.000} } ");
  read.list[2].list.clear();  // and so is every list read from it
  // Reading into the same value again replaces what was left in it, so the inner list is back with
  // its one element.
  ASSERT_EQ(QuibReadVariable(l, 0, std::nullopt, read), 0);
  EXPECT_EQ(read.list[2].list.size(), 1u);

  QuibList copy = qfDuplList(original);
  copy[1].text = "changed";
  EXPECT_EQ(original[1].text, "a");
  qfFreeList(copy);
  EXPECT_TRUE(copy.empty());
}

TEST(QuibList, ConcatenatesCopiesWithAnEmptyListEitherSide) {
  QuibCapture capture;
  const QuibList one = {QuibValue::Number(1)};
  const QuibList two = {QuibValue::String("b"), QuibValue::Pointer(0x100001)};
  struct Case {
    QuibList first;
    QuibList second;
    const char* text;
  };
  // The rows with an empty side show that no separator is left over where one list adds nothing;
  // two empty lists give the same "{} " as one.
  const Case kCases[] = {
      {one, two, "{ 1.000,  'b',  0x100001} "},
      {{}, two, "{ 'b',  0x100001} "},
      {one, {}, "{ 1.000} "},
      {{}, {}, "{} "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(QuibListText(qfConcatList(c.first, c.second)), c.text);
  }
}

TEST(QuibList, PrintsInBraceFormToTheOutputChannel) {
  QuibCapture capture;
  qfPrintList(SampleList());
  // No line break follows a list, so the next one goes on in the same line and the trailing blank
  // is what keeps them apart.
  qfPrintList({});
  EXPECT_EQ(QuibCapture::TakeOutput(), "{ 1.000,  'a', { 2.000} } {} ");
  // An element of no list kind is reported where it stands, and dropped from copies.
  QuibList broken = {QuibValue::Number(1), QuibValue()};
  qfPrintList(broken);
  EXPECT_EQ(QuibCapture::TakeOutput(), "{ 1.000,  Element de liste type inconnu : 100 } ");
  // The copy goes on past the bad element, keeps the number and reports the other by its index,
  // counted from 0: @=1.
  EXPECT_EQ(qfDuplList(broken).size(), 1u);
  EXPECT_EQ(QuibCapture::TakeOutput(), "_qfDuplList : Type element inconnu @=1, Type=100\n");
}

TEST(QuibSymbols, StartsWithTheVersionAndLooksNamesUpWithoutCase) {
  QuibCapture capture;
  const QuibState& s = QuibGetState();
  // nIndex points into the table that nameClass names, so the class is asserted first; with
  // another class the index would address the wrong table.
  QuibNameLookup found = QuibLookupName("_QFVERSION");
  ASSERT_EQ(found.nameClass, QuibNameClass::kConstant);
  // The constant was widened from a float, and 2.02f as a double differs from 2.02, so the
  // expected value needs the same cast.
  EXPECT_EQ(s.constants[static_cast<size_t>(found.nIndex)].dValue, static_cast<double>(2.02f));
  found = QuibLookupName("_qfStringVersion");
  ASSERT_EQ(found.nameClass, QuibNameClass::kConstant);
  EXPECT_EQ(s.constants[static_cast<size_t>(found.nIndex)].text, "Version 2.02. 8-dec-2016");
  ASSERT_NE(QuibFindMacro("_qfinclude"), nullptr);
  EXPECT_EQ(QuibFindMacro("_qfinclude")->text, "Yes");
  found = QuibLookupName("_qInt");
  ASSERT_EQ(found.nameClass, QuibNameClass::kVariable);
  EXPECT_EQ(s.globals[static_cast<size_t>(found.nIndex)]->GetType(), QuibStorageType::kInt);
  EXPECT_EQ(QuibLookupName("nothing").nameClass, QuibNameClass::kUnknown);

  // A local variable hides a global of its name while its subroutine is being defined.
  ASSERT_GE(QuibAddGlobal(std::make_unique<QuibVariable>("x", QuibStorageType::kInt, 0)), 0);
  // The two names differ in case alone and still count as the same name in the lookups below.
  ASSERT_EQ(QuibAddLocal(std::make_unique<QuibVariable>("X", QuibStorageType::kInt, 0)), 0);
  EXPECT_FALSE(QuibLookupName("x").bLocal);
  // Both variables stay in their tables; this flag alone turns the answer from the global to the
  // local one.
  QuibGetState().bDefiningSubroutine = true;
  EXPECT_TRUE(QuibLookupName("x").bLocal);
}

TEST(QuibSymbols, RefusesLongNamesAndFullTablesWithTheirMessages) {
  QuibCapture capture;
  // 128 characters is the shortest length refused, and all three kinds of name are tried with it.
  const std::string longName(128, 'n');
  EXPECT_EQ(QuibAddConstant(longName, 1.0), -1);
  EXPECT_EQ(QuibDefineMacro(longName, "x"), -1);
  EXPECT_EQ(QuibAddGlobal(std::make_unique<QuibVariable>(longName, QuibStorageType::kInt, 0)),
            -1);
  // Constants and macros share one wording and globals have another, yet all three go to the
  // output channel, in the order of the calls.
  EXPECT_EQ(QuibCapture::TakeOutput(),
            "Quib*Config_Err : Identificateur " + longName + " trop long (max = 128)\n" +
                "Quib*Config_Err : Identificateur " + longName + " trop long (max = 128)\n" +
                "Quib*Config_Err : Identifier '" + longName + "' too long (max is 128)\n");
  // A name of 127 characters is taken; a name holding "%s" is only a name.
  EXPECT_EQ(QuibAddConstant(std::string(127, 'n'), "ok"), 0);
  EXPECT_EQ(QuibDefineMacro(std::string(100, '%') + "s", "x"), 0);

  // The same name may be added again and again. ASSERT is needed in these loops: if an add failed,
  // the table would stop growing and the loop would not end.
  while (QuibGetState().constants.size() < kQuibMaxConstants) {
    ASSERT_EQ(QuibAddConstant("c", 1.0), 0);
  }
  EXPECT_EQ(QuibAddConstant("one_more", 1.0), -1);
  while (QuibGetState().globals.size() < kQuibMaxGlobals) {
    ASSERT_GE(QuibAddGlobal(std::make_unique<QuibVariable>("g", QuibStorageType::kInt, 0)), 0);
  }
  EXPECT_EQ(QuibAddGlobal(std::make_unique<QuibVariable>("g", QuibStorageType::kInt, 0)), -1);
  while (QuibGetState().locals.size() < kQuibMaxLocals) {
    ASSERT_GE(QuibAddLocal(std::make_unique<QuibVariable>("l", QuibStorageType::kInt, 0)), 0);
  }
  EXPECT_EQ(QuibAddLocal(std::make_unique<QuibVariable>("l", QuibStorageType::kInt, 0)), -1);
  // Full constant and global tables are told on the output channel, a full local table on the
  // error channel, hence the separate check below.
  EXPECT_EQ(QuibCapture::TakeOutput(),
            "Quib*Config_Err : Nombre maximum de constantes atteint : 2047\n"
            "Quib*Config_Err : Too many variables declared : 1024\n");
  EXPECT_EQ(QuibCapture::TakeErrors(), "Nombre max de variables locales atteint\n");
}

// Without callbacks the output goes to the standard output stream, and errors with it.
TEST(QuibChannels, FallBackToTheStandardOutput) {
  QuibCapture capture;
  // With the error callback gone but the output callback still set, errors must follow the output
  // into the capture.
  QuibSetErrorCallback(nullptr);
  QuibWriteError("to output\n");
  EXPECT_EQ(QuibCapture::TakeOutput(), "to output\n");
  QuibSetOutputCallback(nullptr);
  // Capturing has to start before the first write, or that text would go to the console and be
  // missing from the comparison.
  testing::internal::CaptureStdout();
  QuibWriteError("to stdout\n");
  QuibWriteOutput("too\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout\ntoo\n");
}

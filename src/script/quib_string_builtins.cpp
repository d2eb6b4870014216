// The string builtins of the script library. Texts are Windows-1252 bytes: case follows the
// character set's own tables, comparisons and classes are those of the "C" locale, whatever the
// machine's language.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "script/quib_builtins.h"
#include "services/text_utils.h"

namespace {

// The index is not checked, so a handler reads an optional argument only after testing `Count()`.
// The reference points into the call's own argument, and a handler that changes the text works on
// a copy.
const std::string& QuibStringBuiltinsText(const QuibBuiltinCall& call, size_t i) {
  return call.args[i].text;
}
int64_t Whole(const QuibBuiltinCall& call, size_t i) {
  return QuibNumberToInt64(call.args[i].dNumber);
}

// The six blanks of the "C" locale, compared directly so that bytes above 0x7F are never blank:
// the no-break space 0xA0 is not trimmed.
bool QuibStringBuiltinsIsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Accented letters stay as they are, unlike in `StrMakeLower`. The unsigned result makes bytes
// from 0x80 up sort after ASCII, where a signed `char` would put them first.
unsigned char LowerAscii(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + 0x20) : b;
}

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// The comparison of the "C" locale without regard to case: the letters A to Z only.
int CompareNoCase(std::string_view a, std::string_view b) {
  // When the common part is equal, the shorter text comes first. Otherwise the raw byte difference
  // is returned, so callers may rely on its sign only: "a" against "C" gives 97 - 99 = -2.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int d = LowerAscii(a[i]) - LowerAscii(b[i]);
    if (d != 0) return d;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Characters from `start` (clamped into the text), `count` of them or the rest when negative.
std::string Mid(const std::string& text, int64_t start, int64_t count) {
  // `substr` throws when the start lies past the end; a start equal to the size is allowed and
  // gives an empty text. A count beyond the end is cut by `substr` itself.
  start = std::clamp<int64_t>(start, 0, static_cast<int64_t>(text.size()));
  const auto first = static_cast<size_t>(start);
  if (count < 0) return text.substr(first);
  return text.substr(first, static_cast<size_t>(count));
}

QuibValue Strlen(QuibBuiltinCall& call) {
  return QuibValue::Number(static_cast<double>(QuibStringBuiltinsText(call, 0).size()));
}

// A result that does not fit the variable ends the statement with the store's error and leaves
// the variable as it was.
QuibValue Strcat(QuibBuiltinCall& call) {
  // The joined text is built before the store, so the returned value does not depend on what the
  // store does to the first argument.
  const std::string result = QuibStringBuiltinsText(call, 0) + QuibStringBuiltinsText(call, 1);
  (void)QuibSetArgString(0, result);
  return QuibValue::String(result);
}

QuibValue Strcpy(QuibBuiltinCall& call) {
  const std::string result = QuibStringBuiltinsText(call, 1);
  (void)QuibSetArgString(0, result);
  return QuibValue::String(result);
}

// `compare` promises only the sign of its result, so `Sign` reduces it to -1, 0 or 1. Bytes
// compare as unsigned values.
QuibValue Strcmp(QuibBuiltinCall& call) {
  return QuibValue::Number(
      Sign(QuibStringBuiltinsText(call, 0).compare(QuibStringBuiltinsText(call, 1))));
}

// Unlike `Strcmp`, the result is not reduced to -1, 0 or 1: scripts can see the byte difference.
QuibValue Stricmp(QuibBuiltinCall& call) {
  return QuibValue::Number(
      CompareNoCase(QuibStringBuiltinsText(call, 0), QuibStringBuiltinsText(call, 1)));
}

// Without a count it gives one character, where `StrMid` gives the rest.
QuibValue Substr(QuibBuiltinCall& call) {
  const std::string& text = QuibStringBuiltinsText(call, 0);
  const auto size = static_cast<int64_t>(text.size());
  int64_t start = Whole(call, 1);
  const int64_t count = call.Count() > 2 ? Whole(call, 2) : 1;
  // A start outside the text falls back to the beginning instead of being clamped to the nearer
  // end: on "abc", start 5 without a count gives "a".
  if (start < 0 || start >= size) start = 0;
  // A zero or negative count means the rest of the text, as does one that is too large. Comparing
  // with `size - start` avoids the overflow that `start + count` could cause.
  if (count <= 0 || count > size - start) return QuibValue::String(text.substr(static_cast<size_t>(start)));
  return QuibValue::String(text.substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

// The count is raised to 0 because `Mid` takes a negative one as "the rest"; a negative count from
// the script gives an empty text.
QuibValue StrLeft(QuibBuiltinCall& call) {
  return QuibValue::String(
      Mid(QuibStringBuiltinsText(call, 0), 0, std::max<int64_t>(Whole(call, 1), 0)));
}

QuibValue StrRight(QuibBuiltinCall& call) {
  const std::string& text = QuibStringBuiltinsText(call, 0);
  // Clamping to the size keeps the subtraction below from wrapping around: asking for 10
  // characters of "abc" gives all of it.
  const int64_t count = std::clamp<int64_t>(Whole(call, 1), 0, static_cast<int64_t>(text.size()));
  return QuibValue::String(text.substr(text.size() - static_cast<size_t>(count)));
}

QuibValue StrMid(QuibBuiltinCall& call) {
  // Only an omitted count becomes -1, which `Mid` reads as the rest. A negative count given by the
  // script becomes 0 and yields an empty text.
  const int64_t count = call.Count() > 2 ? std::max<int64_t>(Whole(call, 2), 0) : -1;
  return QuibValue::String(Mid(QuibStringBuiltinsText(call, 0), Whole(call, 1), count));
}

QuibValue StrReplace(QuibBuiltinCall& call) {
  std::string text = QuibStringBuiltinsText(call, 0);
  const std::string& from = QuibStringBuiltinsText(call, 1);
  const std::string& to = QuibStringBuiltinsText(call, 2);
  // An empty search text matches at every position without moving `pos` forward, so the loop below
  // would never end.
  if (from.empty()) return QuibValue::String(text);
  std::string result;
  size_t pos = 0;
  // The search resumes after the match in the source text, so inserted text is never searched
  // again: replacing "a" with "aa" in "aba" gives "aabaa".
  for (size_t found; (found = text.find(from, pos)) != std::string::npos;
       pos = found + from.size()) {
    result.append(text, pos, found - pos).append(to);
  }
  result.append(text, pos);
  return QuibValue::String(result);
}

// With a second argument its characters replace the blanks rather than add to them; an empty set
// therefore trims nothing.
bool InSet(char c, const QuibBuiltinCall& call) {
  return call.Count() > 1 ? QuibStringBuiltinsText(call, 1).find(c) != std::string::npos
                          : QuibStringBuiltinsIsBlank(c);
}

QuibValue StrTrimLeft(QuibBuiltinCall& call) {
  const std::string& text = QuibStringBuiltinsText(call, 0);
  size_t first = 0;
  while (first < text.size() && InSet(text[first], call)) ++first;
  return QuibValue::String(text.substr(first));
}

QuibValue StrTrimRight(QuibBuiltinCall& call) {
  const std::string& text = QuibStringBuiltinsText(call, 0);
  size_t end = text.size();
  while (end > 0 && InSet(text[end - 1], call)) --end;
  return QuibValue::String(text.substr(0, end));
}

// The position counts from 0, and -1 means not found. An empty search text is found at 0.
QuibValue StrFind(QuibBuiltinCall& call) {
  const size_t found = QuibStringBuiltinsText(call, 0).find(QuibStringBuiltinsText(call, 1));
  return QuibValue::Number(found == std::string::npos ? -1 : static_cast<double>(found));
}

// Searches for a single character: the first of a string argument, or the low byte of a number, so
// 321 (0x141) looks for "A" (0x41). An empty string or a zero byte gives -1.
QuibValue StrReverseFind(QuibBuiltinCall& call) {
  char c = 0;
  if (call.args[1].kind == QuibValueKind::kString) {
    c = QuibStringBuiltinsText(call, 1).empty() ? 0 : QuibStringBuiltinsText(call, 1)[0];
  } else {
    c = static_cast<char>(QuibNumberToUInt32(call.args[1].dNumber) & 0xFF);
  }
  const size_t found = c == 0 ? std::string::npos : QuibStringBuiltinsText(call, 0).rfind(c);
  return QuibValue::Number(found == std::string::npos ? -1 : static_cast<double>(found));
}

QuibValue StrMakeUpper(QuibBuiltinCall& call) {
  std::string text = QuibStringBuiltinsText(call, 0);
  MakeUpperAnsi(text);
  return QuibValue::String(text);
}

QuibValue StrMakeLower(QuibBuiltinCall& call) {
  std::string text = QuibStringBuiltinsText(call, 0);
  MakeLowerAnsi(text);
  return QuibValue::String(text);
}

QuibValue StrMakeReverse(QuibBuiltinCall& call) {
  std::string text = QuibStringBuiltinsText(call, 0);
  std::reverse(text.begin(), text.end());
  return QuibValue::String(text);
}

// Every blank, tabs and line feeds included, becomes "+". Other bytes outside the ASCII letters
// and digits become "%" and two hex digits, so "-" turns into "%2D".
QuibValue UrlEncode(QuibBuiltinCall& call) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string result;
  for (const char c : QuibStringBuiltinsText(call, 0)) {
    if (IsAsciiAlnum(c)) {
      result += c;
    } else if (QuibStringBuiltinsIsBlank(c)) {
      result += '+';
    } else {
      // A signed `char` from 0x80 up would give a negative index into `kHex`; as unsigned, 0xE9
      // gives "E" and "9".
      const auto b = static_cast<unsigned char>(c);
      result += '%';
      result += kHex[b >> 4];
      result += kHex[b & 0xF];
    }
  }
  return QuibValue::String(result);
}

// Each character of the second argument is a delimiter of its own. Adjacent delimiters produce
// empty elements, but one at the end adds none: "a,,b," split at "," gives "a", "" and "b".
QuibValue StrTokenize(QuibBuiltinCall& call) {
  const std::string& text = QuibStringBuiltinsText(call, 0);
  const std::string& delimiters = QuibStringBuiltinsText(call, 1);
  QuibList list;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (delimiters.find(text[i]) == std::string::npos) continue;
    list.push_back(QuibValue::String(std::string_view(text).substr(start, i - start)));
    start = i + 1;
  }
  if (start < text.size()) list.push_back(QuibValue::String(std::string_view(text).substr(start)));
  return QuibValue::List(std::move(list));
}

// Bit 0 set sorts ascending, clear descending; bit 4 set compares bytes, clear compares without
// regard to case. Ties keep the order they came in.
QuibValue StrSortStringList(QuibBuiltinCall& call) {
  // The default 17 is 16 + 1: ascending, comparing bytes. A flag value of 1 alone sorts ascending
  // without regard to case.
  const int64_t flags = call.Count() > 1 ? Whole(call, 1) : 17;
  QuibList list = qfDuplList(call.args[0].list);
  for (const QuibValue& element : list) {
    // The comparison reads only `text`, so a single element of another kind makes the whole result
    // an empty list.
    if (element.kind != QuibValueKind::kString) return QuibValue::List({});
  }
  const bool ascending = (flags & 1) != 0;
  const bool bytes = (flags & 16) != 0;
  auto compare = [bytes](const QuibValue& a, const QuibValue& b) {
    return bytes ? a.text.compare(b.text) : CompareNoCase(a.text, b.text);
  };
  std::stable_sort(list.begin(), list.end(), [&](const QuibValue& a, const QuibValue& b) {
    // Both directions use a strict comparison, as `stable_sort` requires. Descending swaps the
    // test rather than reversing the sorted list, which would also reverse the ties.
    return ascending ? compare(a, b) < 0 : compare(a, b) > 0;
  });
  return QuibValue::List(std::move(list));
}

}  // namespace

// A name with an optional argument has one row per signature, sharing a handler that tells them
// apart by `Count()`, or by the argument's kind in `StrReverseFind`. A new signature must match
// the arguments its handler reads, since the handlers do not check indexes. The lower-case "c"
// marks the first argument of the two builtins that write to it.
void QuibRegisterStringBuiltins() {
  using K = QuibValueKind;
  (void)QuibRegisterFunction("strlen", Strlen, "C", K::kNumber);
  (void)QuibRegisterFunction("strcat", Strcat, "cC", K::kString);
  (void)QuibRegisterFunction("strcpy", Strcpy, "cC", K::kString);
  (void)QuibRegisterFunction("strcmp", Strcmp, "CC", K::kNumber);
  (void)QuibRegisterFunction("substr", Substr, "CN", K::kString);
  (void)QuibRegisterFunction("substr", Substr, "CNN", K::kString);
  (void)QuibRegisterFunction("strtokenize", StrTokenize, "CC", K::kList);
  (void)QuibRegisterFunction("_stricmp", Stricmp, "CC", K::kNumber);
  // The "C" locale collates by bytes.
  (void)QuibRegisterFunction("strcoll", Strcmp, "CC", K::kNumber);
  (void)QuibRegisterFunction("stricoll", Stricmp, "CC", K::kNumber);
  (void)QuibRegisterFunction("strLeft", StrLeft, "CN", K::kString);
  (void)QuibRegisterFunction("strRight", StrRight, "CN", K::kString);
  (void)QuibRegisterFunction("strReplace", StrReplace, "CCC", K::kString);
  (void)QuibRegisterFunction("strTrimLeft", StrTrimLeft, "C", K::kString);
  (void)QuibRegisterFunction("strTrimLeft", StrTrimLeft, "CC", K::kString);
  (void)QuibRegisterFunction("strTrimRight", StrTrimRight, "C", K::kString);
  (void)QuibRegisterFunction("strTrimRight", StrTrimRight, "CC", K::kString);
  (void)QuibRegisterFunction("strFind", StrFind, "CC", K::kNumber);
  (void)QuibRegisterFunction("strReverseFind", StrReverseFind, "CC", K::kNumber);
  (void)QuibRegisterFunction("strReverseFind", StrReverseFind, "CN", K::kNumber);
  (void)QuibRegisterFunction("strMid", StrMid, "CN", K::kString);
  (void)QuibRegisterFunction("strMid", StrMid, "CNN", K::kString);
  (void)QuibRegisterFunction("strMakeUpper", StrMakeUpper, "C", K::kString);
  (void)QuibRegisterFunction("strMakeLower", StrMakeLower, "C", K::kString);
  (void)QuibRegisterFunction("strMakeReverse", StrMakeReverse, "C", K::kString);
  (void)QuibRegisterFunction("strSortStringList", StrSortStringList, "L", K::kList);
  (void)QuibRegisterFunction("strSortStringList", StrSortStringList, "LN", K::kList);
  (void)QuibRegisterFunction("urlEncode", UrlEncode, "C", K::kString);
}

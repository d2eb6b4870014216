/*
 * Fills a rich text model with one runner's data by replacing placeholders such as $TK#NAME#TK$.
 * The scanner copies the model up to each "$" and tries a substitution there; whatever is not
 * recognised stays in the output as it was. A substitution finds the keyword in a table, which
 * also tells what suffix may follow it, then computes the value and appends it escaped. Suffixes
 * name a relay leg, a detector or a split, and the context supplies the competition, the runners
 * that ranks are counted over and the lookup for relay members.
 */
#include "printing/rtf_merge.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "detections/split_results.h"
#include "document/rimbo_doc.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/delta_chronos.h"
#include "model/full_ranges.h"
#include "model/relays.h"
#include "model/runner.h"
#include "platform/files.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/text_utils.h"

namespace {

constexpr std::string_view kOpen = "$TK#";
constexpr std::string_view kClose = "#TK$";
// The keyword and the suffix text each hold at most this many characters.
constexpr size_t kMaxTokenText = 127;

// How a keyword takes a suffix after its closing "$".
enum class Suffix { None, Member, MemberOnly, DetectorOrSplit, Detector };

// Several keywords can stand for one value, as CHRONO and CH do, so the substitution switches on
// this key and not on the name.
enum class Key {
  FirstName, LastName, Name, Year, Sex, Category, UserField, MemberTime, MemberPassings,
  Chrono, Penalty, Team, Org, Nation, Scratch, ShortScratch, RankInCat, ShortRankInCat,
  RankInSex, ShortRankInSex, Course, Average, Arrived, Address1, Address2, AddrCode, AddrTown,
  AddrState, AddrCountry, Number, IntermTime, IntermRank, IntermSexRank, IntermCatRank,
  IntermShortRank, IntermShortSexRank, IntermShortCatRank, Passings
};

struct RtfMergeKeyword {
  std::string_view name;
  Key key;
  Suffix suffix;
};

// Names are compared whole, so the order of the entries does not matter and CH cannot match the
// start of CHRONO. The user fields U1 to U25 are not listed: the substitution recognises them by
// itself.
constexpr RtfMergeKeyword kRtfMergeKeywords[] = {
    {"FIRSTNAME", Key::FirstName, Suffix::Member},
    {"LASTNAME", Key::LastName, Suffix::Member},
    {"NAME", Key::Name, Suffix::Member},
    {"YEAR", Key::Year, Suffix::Member},
    {"SEX", Key::Sex, Suffix::Member},
    {"CATEGORY", Key::Category, Suffix::Member},
    {"YCHRONO", Key::MemberTime, Suffix::MemberOnly},
    {"RLYCHRONO", Key::MemberTime, Suffix::MemberOnly},
    {"YCH", Key::MemberTime, Suffix::MemberOnly},
    {"RLYCH", Key::MemberTime, Suffix::MemberOnly},
    {"YNP", Key::MemberPassings, Suffix::MemberOnly},
    {"YNPASS", Key::MemberPassings, Suffix::MemberOnly},
    {"RLYNP", Key::MemberPassings, Suffix::MemberOnly},
    {"RLYNPASS", Key::MemberPassings, Suffix::MemberOnly},
    {"CHRONO", Key::Chrono, Suffix::None},
    {"CH", Key::Chrono, Suffix::None},
    {"PENALTY", Key::Penalty, Suffix::None},
    {"TEAM", Key::Team, Suffix::None},
    {"ORG", Key::Org, Suffix::None},
    {"NATION", Key::Nation, Suffix::None},
    {"SCRATCH", Key::Scratch, Suffix::None},
    {"RG", Key::Scratch, Suffix::None},
    {"SHRG", Key::ShortScratch, Suffix::None},
    {"RANGEINCAT", Key::RankInCat, Suffix::None},
    {"RGCAT", Key::RankInCat, Suffix::None},
    {"SHORTRANGEINCAT", Key::ShortRankInCat, Suffix::None},
    {"SHRGCAT", Key::ShortRankInCat, Suffix::None},
    {"RANGEINSEX", Key::RankInSex, Suffix::None},
    {"RGSEX", Key::RankInSex, Suffix::None},
    {"SHORTRANGEINSEX", Key::ShortRankInSex, Suffix::None},
    {"SHRGSEX", Key::ShortRankInSex, Suffix::None},
    {"COURSE", Key::Course, Suffix::None},
    {"KMH", Key::Average, Suffix::None},
    {"AVG", Key::Average, Suffix::None},
    {"ARRIVED", Key::Arrived, Suffix::None},
    {"ADDRESS1", Key::Address1, Suffix::None},
    {"ADDRESS2", Key::Address2, Suffix::None},
    {"ADDRCODE", Key::AddrCode, Suffix::None},
    {"ADDRTOWN", Key::AddrTown, Suffix::None},
    {"ADDRSTATE", Key::AddrState, Suffix::None},
    {"ADDRCOUNTRY", Key::AddrCountry, Suffix::None},
    {"NUMBER", Key::Number, Suffix::None},
    {"INTERMCHRONO", Key::IntermTime, Suffix::DetectorOrSplit},
    {"ICH", Key::IntermTime, Suffix::DetectorOrSplit},
    {"INTERMSCRATCH", Key::IntermRank, Suffix::DetectorOrSplit},
    {"IRG", Key::IntermRank, Suffix::DetectorOrSplit},
    {"IRGSEX", Key::IntermSexRank, Suffix::DetectorOrSplit},
    {"IRGCAT", Key::IntermCatRank, Suffix::DetectorOrSplit},
    {"ISHRG", Key::IntermShortRank, Suffix::DetectorOrSplit},
    {"ISHRGSEX", Key::IntermShortSexRank, Suffix::DetectorOrSplit},
    {"ISHRGCAT", Key::IntermShortCatRank, Suffix::DetectorOrSplit},
    {"INTERMPASS", Key::Passings, Suffix::Detector},
    {"NPASS", Key::Passings, Suffix::Detector},
};

// Lower-case letters, blanks and backslashes end a name, so a keyword split by formatting codes in
// the model is not recognised.
bool IsKeywordChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The text between `open` at `at` and the next `close`, at most 127 characters, never across a
// zero byte or the end of the model; `length` gets the bytes from `open` to `close` inclusive.
std::optional<std::string_view> ReadSuffix(std::string_view model, size_t at, char close,
                                           size_t& length) {
  const size_t first = at + 1;
  for (size_t i = first; i < model.size() && i - first <= kMaxTokenText; ++i) {
    if (model[i] == '\0') return std::nullopt;
    if (model[i] == close) {
      // For "_2_" the text is "2" and the length 3, both delimiters counted, so the caller can add
      // it to what it consumes.
      length = i - at + 1;
      return model.substr(first, i - first);
    }
  }
  return std::nullopt;
}

// A leg number read as "%d" reads it: blanks and a sign, then digits.
std::optional<int32_t> ReadLegNumber(std::string_view text) {
  // The view has no ending zero, which sscanf needs. Text after the digits is ignored, so "2b"
  // reads as 2, while an empty text gives nothing.
  const std::string copy(text);
  int value = 0;
  if (std::sscanf(copy.c_str(), "%d", &value) != 1) return std::nullopt;
  return value;
}

std::string WithOrdinal(const std::string& rank, const std::string& sexLabel) {
  return rank + GetFrenchOrdinalSuffix(rank, sexLabel);
}

std::string RtfMergeUpper(std::string text) {
  MakeUpper(text);
  return text;
}

// The three ranks at a detector or a split; nothing when the runner has no result there.
std::optional<CFullRanges> IntermediateRanks(const RunnerMergeContext& context,
                                             const CRunner& runner, bool split,
                                             std::string_view name) {
  // The time and the gaps are only there because both lookups fill them along with the ranks. At a
  // detector the ranks are those of pass 1.
  CChrono time;
  CFullRanges ranks;
  CDeltaChronos gaps;
  const bool found =
      split ? runner.GetSplitResultByLabel(context.runners, name, time, ranks, gaps)
            : runner.ComputePassingRanks(context.runners, false, false, false, name, 1, time,
                                         ranks, gaps);
  if (!found) return std::nullopt;
  return ranks;
}

std::string IntermediateTime(const RunnerMergeContext& context, const CRunner& runner,
                             bool split, std::string_view name) {
  // A detector gives a time of passage, from which the start of the race is subtracted to get the
  // time run. A runner without a race has no start to count from and gets an empty text.
  if (!split) {
    int32_t pass = 1;
    int32_t number = 0;
    CChrono time;
    if (runner.m_pCourse == nullptr ||
        !runner.GetDetectorPassTime(name, pass, time, number, true)) {
      return {};
    }
    return (time - runner.m_pCourse->m_startTime).FormatHMS();
  }
  // Once the competition defines cumulations, a split label is looked up among them alone: an
  // unknown label gives an empty text and does not fall back on the split results.
  if (context.doc.GetCumulationCount() != 0) {
    std::string value;
    return FindCumulationValue(context.doc, runner, name, value) ? value : std::string();
  }
  CChrono time;
  CFullRanges ranks;
  CDeltaChronos gaps;
  if (!runner.GetSplitResultByLabel(context.runners, name, time, ranks, gaps)) return {};
  return time.FormatHMS();
}

}  // namespace

// Backslash and braces get a backslash before them, since they are syntax in rich text. Bytes from
// 0x80 up become hexadecimal escapes: 0xE9 is written \'e9. Control characters, line breaks and
// tabs included, are dropped.
std::string EscapeRtfText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Where char is signed, a byte such as 0xE9 would be negative, miss the 0x80 test and give a
    // wrong index into the digits.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += ch;
    } else if (c >= 0x80) {
      out += "\\'";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else if (c >= 0x20 && c != 0x7F) {
      out += ch;
    }
  }
  return out;
}

std::string UnescapeRtfHex(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // The last condition makes sure that two characters follow the quote; a shorter escape at the
    // end is copied as it stands.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\'' && i + 4 <= text.size()) {
      const std::string digits(text.substr(i + 2, 2));
      unsigned value = 0;
      // The four characters are skipped even when they hold no hexadecimal digits, and then
      // nothing is written for them.
      if (std::sscanf(digits.c_str(), "%x", &value) == 1) out += static_cast<char>(value);
      i += 4;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Returns 1 when `member` is the runner to use for this leg and 0 when there is none. `member` is
// never left unset: it starts as the runner itself and changes only when another one is found.
int FindRelayMember(const CRimboDoc* lookup, const CRunner& runner, int32_t leg,
                    const CRunner*& member) {
  member = &runner;
  const CCourse* race = runner.m_pCourse;
  // Outside a relay, or without a lookup, the leg number is ignored and the runner stands for
  // itself.
  if (lookup == nullptr || race == nullptr || race->m_nRaceType != CCourse::kRelay) return 1;
  const int32_t bib = ComputeRelayMemberBib(runner.m_nBib, leg, race->m_nRelayNumbering);
  // The leg's bib is the runner's own, so there is no other member to look up.
  if (bib == runner.m_nBib) return 0;
  if (const CRunner* found = lookup->FindRunnerWithBib(bib)) {
    member = found;
    return 1;
  }
  return 0;
}

bool FindCumulationValue(const CRimboDoc& doc, const CRunner& runner, std::string_view label,
                         std::string& value) {
  if (doc.GetCumulationCount() == 0) return false;
  // The label comes straight from the model, where accented letters are written as escapes, while
  // the field names are plain bytes.
  const std::string wanted = UnescapeRtfHex(label);
  std::vector<std::string> fields;
  doc.GetCumulationFields(runner, true, fields);
  // The fields alternate name and value, hence the step of 2. The first match wins, and a last
  // name without a value is ignored.
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    if (fields[i] == wanted) {
      value = fields[i + 1];
      return true;
    }
  }
  return false;
}

// Returns false with `out` and `consumed` untouched when there is no valid placeholder at `pos`,
// because both are written only at the very end. The caller relies on this to copy the "$"
// unchanged.
bool SubstituteRunnerPlaceholder(const RunnerMergeContext& context, const CRunner& runner,
                                 std::string_view model, size_t pos, size_t& consumed,
                                 std::string& out) {
  if (model.substr(pos, kOpen.size()) != kOpen) return false;
  const size_t nameStart = pos + kOpen.size();
  size_t nameEnd = nameStart;
  // The loop may take one character more than the limit, which is how the test below tells a name
  // that is too long from one of exactly 127.
  while (nameEnd < model.size() && nameEnd - nameStart <= kMaxTokenText &&
         IsKeywordChar(model[nameEnd])) {
    ++nameEnd;
  }
  if (nameEnd == nameStart || nameEnd - nameStart > kMaxTokenText ||
      model.substr(nameEnd, kClose.size()) != kClose) {
    return false;
  }
  const std::string_view name = model.substr(nameStart, nameEnd - nameStart);
  // For $TK#NAME#TK$ this is 4 + 4 + 4 = 12. A suffix "_2_" read later brings it to 15.
  size_t length = nameEnd + kClose.size() - pos;
  const size_t after = pos + length;

  const RtfMergeKeyword* keyword = nullptr;
  int userField = -1;
  for (const RtfMergeKeyword& k : kRtfMergeKeywords) {
    if (k.name == name) {
      keyword = &k;
      break;
    }
  }
  if (keyword == nullptr && name.size() >= 2 && name.size() <= 3 && name[0] == 'U' &&
      name[1] != '0') {
    const int n = std::atoi(std::string(name.substr(1)).c_str());
    // Writing the number back and comparing refuses trailing characters: "U1A" reads as 1 but "1"
    // differs from "1A". "U7" gives index 6 and "U26" is out of range.
    if (n >= 1 && n <= 25 && std::to_string(n) == name.substr(1)) userField = n - 1;
  }
  // This entry gives user fields the same path as table keywords, with an optional relay leg. It
  // is static so that the pointer to it stays valid.
  static constexpr RtfMergeKeyword kUserField{"U", Key::UserField, Suffix::Member};
  if (userField >= 0) keyword = &kUserField;
  if (keyword == nullptr) return false;

  const CCategoryTable& table = context.doc.GetCategories();
  const bool wholeSeconds = context.doc.IsWholeSeconds();
  // Both labels belong to the runner being merged, not to a relay member, because they go with
  // that runner's own ranks.
  const std::string sexLabel = GetSexLabel(runner.m_wSex);
  const std::string category = RtfMergeUpper(runner.GetCategoryAbbreviation(table));

  // Suffixes: a relay member, a detector or a split.
  const CRunner* subject = &runner;
  bool haveMember = true;
  bool split = false;
  std::string_view target;
  // At the end of the model the zero stands for no suffix, as it matches neither "_" nor "<".
  const char next = after < model.size() ? model[after] : '\0';
  switch (keyword->suffix) {
    case Suffix::None:
      break;
    case Suffix::Member:
    case Suffix::MemberOnly: {
      std::optional<std::string_view> text;
      size_t suffixLength = 0;
      if (next == '_') {
        text = ReadSuffix(model, after, '_', suffixLength);
        // An opening "_" with no closing one makes the whole placeholder invalid, so it is left in
        // the output as text.
        if (!text) return false;
        length += suffixLength;
      }
      if (!text || text->empty()) {
        // Without a leg, NAME and its like use the runner, while keywords that need a member, such
        // as YCH, give an empty text. An empty suffix "__" is consumed and treated the same way.
        haveMember = keyword->suffix == Suffix::Member;
        break;
      }
      const std::optional<int32_t> leg = ReadLegNumber(*text);
      if (!leg) return false;
      haveMember = FindRelayMember(context.lookup, runner, *leg, subject) == 1;
      // When the leg has no member, the names fall back on the runner's own data; member times and
      // passings stay empty, as `haveMember` remains false for them.
      if (!haveMember) subject = &runner;
      if (keyword->suffix == Suffix::Member) haveMember = true;
      break;
    }
    case Suffix::DetectorOrSplit:
    case Suffix::Detector: {
      size_t suffixLength = 0;
      std::optional<std::string_view> text;
      if (next == '_') {
        text = ReadSuffix(model, after, '_', suffixLength);
      } else if (next == '<' && keyword->suffix == Suffix::DetectorOrSplit) {
        // "<Km 10>" names a split and "_D1_" a detector. Passing counts accept only the second
        // form, and for these keywords a missing suffix makes the placeholder invalid.
        text = ReadSuffix(model, after, '>', suffixLength);
        split = true;
      }
      if (!text) return false;
      target = *text;
      length += suffixLength;
      break;
    }
  }

  // From here `r` is the relay member for keywords that take a leg, while ranks, team, address and
  // times at detectors are read from `runner`.
  const CRunner& r = *subject;
  std::string text;
  switch (keyword->key) {
    case Key::FirstName: text = r.m_strFirstName; break;
    case Key::LastName: text = r.m_strLastName; break;
    case Key::Name: text = r.m_strFirstName + " " + r.m_strLastName; break;
    case Key::Year: text = std::to_string(static_cast<unsigned>(r.m_wBirthYear)); break;
    case Key::Sex: text = GetSexLabel(r.m_wSex); break;
    case Key::Category: text = RtfMergeUpper(r.GetCategoryAbbreviation(table)); break;
    case Key::UserField: text = r.GetUserFieldText(userField, wholeSeconds); break;
    case Key::MemberTime:
    case Key::MemberPassings: {
      if (!haveMember) break;
      CDetectionDetail detail;
      // The details are computed on the merged runner, with the member's bib selecting whose
      // passages are wanted.
      ComputeRunnerPassageDetail(runner, r.m_nBib, -1, detail);
      text = keyword->key == Key::MemberTime ? detail.m_secondSum.FormatHMS()
                                             : std::to_string(detail.m_nSecondCount);
      break;
    }
    case Key::Chrono: text = runner.GetRaceTimeSecondsText("??:??:??"); break;
    case Key::Penalty: {
      // Manual and automatic penalties are added before formatting. A total that is not set prints
      // nothing.
      const CChrono penalty = runner.m_manualPenalty + runner.m_autoPenalty;
      if (penalty.IsSet()) text = wholeSeconds ? penalty.FormatHMSTruncated() : penalty.Format();
      break;
    }
    case Key::Team: text = runner.GetTeamName(); break;
    case Key::Org: text = runner.GetMarkerName(); break;
    case Key::Nation: text = runner.GetNation(); break;
    case Key::Scratch: text = WithOrdinal(runner.GetGeneralRankText(false), sexLabel); break;
    case Key::ShortScratch: text = runner.GetGeneralRankText(false); break;
    case Key::RankInCat:
      text = WithOrdinal(runner.GetCategoryRankText(false), sexLabel) + " " + category + " " +
             sexLabel;
      break;
    case Key::ShortRankInCat: text = runner.GetCategoryRankText(false); break;
    case Key::RankInSex:
      text = WithOrdinal(runner.GetSexRankText(false), sexLabel) + " " + sexLabel;
      break;
    case Key::ShortRankInSex: text = runner.GetSexRankText(false); break;
    case Key::Course:
      if (runner.m_pCourse != nullptr) text = runner.m_pCourse->m_strName;
      break;
    case Key::Average: text = runner.GetAverageText(); break;
    case Key::Arrived:
      if (runner.m_pCourse != nullptr) {
        // Counted afresh over the context's runners each time the keyword occurs, with no
        // organisation filter.
        text = std::to_string(runner.m_pCourse->ComputeStatistics(context.runners, "").m_nArrived);
      }
      break;
    case Key::Address1:
      text = runner.Details().m_strAddress1;
      break;
    case Key::Address2:
      text = runner.Details().m_strAddress2;
      break;
    case Key::AddrCode:
      text = runner.Details().m_strZipCode;
      break;
    case Key::AddrTown:
      text = runner.Details().m_strTown;
      break;
    case Key::AddrState:
      text = runner.Details().m_strState;
      break;
    case Key::AddrCountry:
      text = runner.Details().m_strCountry;
      break;
    case Key::Number: text = runner.GetBibText(); break;
    case Key::IntermTime: text = IntermediateTime(context, runner, split, target); break;
    case Key::IntermRank:
    case Key::IntermSexRank:
    case Key::IntermCatRank:
    case Key::IntermShortRank:
    case Key::IntermShortSexRank:
    case Key::IntermShortCatRank: {
      const std::optional<CFullRanges> ranks = IntermediateRanks(context, runner, split, target);
      // No result at that point leaves the text empty, and the placeholder still disappears from
      // the output.
      if (!ranks) break;
      const bool ordinal = keyword->key == Key::IntermRank || keyword->key == Key::IntermSexRank ||
                           keyword->key == Key::IntermCatRank;
      int32_t rank = ranks->m_nGeneral;
      if (keyword->key == Key::IntermSexRank || keyword->key == Key::IntermShortSexRank) {
        rank = ranks->m_nSex;
      } else if (keyword->key == Key::IntermCatRank || keyword->key == Key::IntermShortCatRank) {
        rank = ranks->m_nCategory;
      }
      text = std::to_string(rank);
      if (ordinal) text = WithOrdinal(text, sexLabel);
      break;
    }
    case Key::Passings: {
      const int32_t count = runner.CountDetections(target, true);
      // No passage prints nothing here, unlike the member passings above, which print 0.
      if (count != 0) text = std::to_string(count);
      break;
    }
  }
  // Values are escaped here, in one place, so the cases above must return plain text; escaping
  // there as well would double the backslashes.
  out += EscapeRtfText(text);
  consumed = length;
  return true;
}

std::string MergeRunnerIntoModel(const RunnerMergeContext& context, const CRunner& runner,
                                 std::string_view model) {
  std::string out;
  out.reserve(model.size());
  size_t i = 0;
  while (i < model.size()) {
    const size_t dollar = model.find('$', i);
    if (dollar == std::string_view::npos) {
      out.append(model.substr(i));
      break;
    }
    // Only the model is searched for "$", never the text already written, so a runner's name that
    // looks like a placeholder is not expanded.
    out.append(model.substr(i, dollar - i));
    size_t consumed = 0;
    if (SubstituteRunnerPlaceholder(context, runner, model, dollar, consumed, out)) {
      i = dollar + consumed;
    } else {
      out += '$';
      // Moving on by one character lets "$$TK#CH#TK$" work: the first "$" is copied and the
      // placeholder is found at the second.
      i = dollar + 1;
    }
  }
  return out;
}

bool MergeRunnerIntoModelFile(const RunnerMergeContext& context, const CRunner& runner,
                              const std::string& modelPath, const std::string& outputPath) {
  const std::optional<std::string> model = platform::ReadWholeFile(modelPath);
  // An unreadable model ends the merge before the output path is touched.
  if (!model) return false;
  return platform::ReplaceFileAtomically(outputPath, MergeRunnerIntoModel(context, runner, *model));
}

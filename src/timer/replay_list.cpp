/*
 * Turns a detection file into a sorted list of records without doubles, and works out what the
 * replay window shows while they are sent. LoadDetectionFile cuts the file into lines,
 * CDetection::Parse accepts or refuses each, and the sort then runs before the removal of doubles,
 * which compares neighbours only. GetReplayStatus keeps no state: text and buttons follow from its
 * three arguments and the program's language.
 */
#include "timer/replay_list.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/stdio_file.h"
#include "timer/timer_services.h"

namespace vantorix {

namespace {

bool ReplayListIsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The first words of the line (at most five), each a run of characters between blanks as the
// C scanner reads "%s"; nothing when one of them is longer than kMaxReplayWord.
std::optional<std::vector<std::string_view>> FirstWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  // Stops at five, so a sixth word is not looked at, not even for its length.
  while (words.size() < 5) {
    while (at < line.size() && ReplayListIsBlank(line[at])) ++at;
    if (at >= line.size()) break;
    const size_t first = at;
    while (at < line.size() && !ReplayListIsBlank(line[at])) ++at;
    if (at - first > kMaxReplayWord) return std::nullopt;
    words.push_back(line.substr(first, at - first));
  }
  return words;
}

// The text in the program's language with the count after it.
std::string Counted(const char* french, const char* english, int32_t count) {
  return LangText(french, english) + std::to_string(count);
}

std::string Counted(const char* french, const char* english, int32_t count,
                    const char* frenchTail, const char* englishTail) {
  return Counted(french, english, count) + LangText(frenchTail, englishTail);
}

std::string Fraction(const char* french, const char* english, int32_t part, int32_t whole) {
  return Counted(french, english, part) + "/" + std::to_string(whole);
}

// Earlier first, times not set last; equal times by source, then bib, so that equal records
// stand side by side.
bool ComesBefore(const std::unique_ptr<CDetection>& a, const std::unique_ptr<CDetection>& b) {
  if (a->m_time.IsEarlier(b->m_time)) return true;
  if (b->m_time.IsEarlier(a->m_time)) return false;
  // Reached when neither time is earlier; a set time then goes before one not set.
  if (a->m_time.IsSet() != b->m_time.IsSet()) return a->m_time.IsSet();
  if (a->m_strSource != b->m_strSource) return a->m_strSource < b->m_strSource;
  return a->m_strBib < b->m_strBib;
}

}  // namespace

bool CDetection::Parse(std::string_view line) {
  const std::optional<std::vector<std::string_view>> words = FirstWords(line);
  if (!words) return false;
  const std::vector<std::string_view>& w = *words;
  std::string_view source, bib, time;
  if (w.size() == 5) {
    source = w[1], bib = w[2], time = w[4];
  } else if (w.size() == 4) {
    source = w[1], bib = w[2], time = w[3];
  } else if (w.size() == 3) {
    source = w[0], bib = w[1], time = w[2];
  } else {
    return false;
  }
  // Read into a local first, so that a time that does not read leaves all three members untouched.
  CChrono parsed;
  if (!parsed.Parse(time)) return false;
  m_time = parsed;
  m_strSource = source;
  m_strBib = bib;
  return true;
}

std::string CDetection::FormatCommand() const {
  return "AddDozClock(1\t" + m_strSource + "\t" + m_strBib + "\t1\t" + m_time.FormatDuration() +
         ")";
}

std::string CDetection::FormatListText(int32_t position) const {
  char number[16];
  std::snprintf(number, sizeof number, "%04d", position);
  return std::string(number) + "\t" + m_strSource + "\t" + m_strBib + "\t" +
         m_time.FormatDuration();
}

bool CDetection::operator==(const CDetection& other) const {
  return m_strSource == other.m_strSource && m_strBib == other.m_strBib && m_time == other.m_time;
}

namespace {

void SortDetections(CDetectionList& records) {
  std::sort(records.begin(), records.end(), ComesBefore);
}

void RemoveDoubles(CDetectionList& records) {
  // std::unique drops a record only when it equals the one kept just before it, so the list must
  // come here sorted.
  const auto end = std::unique(records.begin(), records.end(),
                               [](const auto& a, const auto& b) { return *a == *b; });
  records.erase(end, records.end());
}

}  // namespace

void SortAndDeduplicate(CDetectionList& records) {
  SortDetections(records);
  RemoveDoubles(records);
}

CReplayLoad LoadDetectionFile(const std::string& path,
                              const std::function<void(const std::string&)>& progress) {
  CReplayLoad load;
  const platform::StdioFile file = platform::OpenFileForReading(path);
  if (!file) return load;
  load.m_bOpened = true;
  const auto tell = [&](const std::string& text) {
    if (progress) progress(text);
  };
  const auto take = [&](std::string_view line) {
    // A line that does not parse is skipped and not counted, so m_nAccepted equals the size of
    // m_records until the doubles go.
    auto record = std::make_unique<CDetection>();
    if (!record->Parse(line)) return;
    load.m_records.push_back(std::move(record));
    if (++load.m_nAccepted % 1000 == 0)
      tell(Counted("Chargement\ndétections\n", "Loading\ndetections\n", load.m_nAccepted));
  };

  // A line longer than the reader takes is refused whole: the rest of it up to its LF is
  // skipped, never read as lines of its own.
  std::string line;
  bool tooLong = false;
  std::array<char, 65536> block;
  size_t n = 0;
  // A block can end inside a line, so `line` and `tooLong` carry over from one block to the next.
  while ((n = std::fread(block.data(), 1, block.size(), file.get())) > 0) {
    std::string_view rest(block.data(), n);
    while (!rest.empty()) {
      const size_t lf = rest.find('\n');
      const std::string_view piece = rest.substr(0, lf);
      if (!tooLong) {
        // 2047 characters still pass, a CR before the LF among them; the piece is measured before
        // it is appended, so `line` never grows past the limit.
        if (line.size() + piece.size() > kMaxReplayLine) {
          tooLong = true;
          line.clear();
        } else {
          line.append(piece);
        }
      }
      // No LF in the rest of the block: the piece waits in `line` for the next fread.
      if (lf == std::string_view::npos) break;
      if (!tooLong) take(line);
      line.clear();
      tooLong = false;
      rest.remove_prefix(lf + 1);
    }
  }
  // The last line may end without an LF; an empty remainder is no line.
  if (!tooLong && !line.empty()) take(line);

  tell(Counted("Tri\n", "Sorting\n", load.m_nAccepted, " détections", " detections"));
  // Sorted and thinned in two steps rather than through SortAndDeduplicate, so that a text can be
  // told before each; the number told stays that of the lines accepted, doubles included.
  SortDetections(load.m_records);
  tell(Counted("Elimination\ndes doublons\n", "Removing\ndoubles\n", load.m_nAccepted,
               " détections", " detections"));
  RemoveDoubles(load.m_records);
  tell(Counted("Remplissage\nde la liste\n", "Filling\nlist\n", load.m_nAccepted,
               " détections", " detections"));
  return load;
}

// The selection is the next record to send, counted from 0. With 10 records and selection 3,
// playing gives "4/10", stopped gives "3/10" for those already passed, and selection -1 gives
// "10/10".
CReplayStatus GetReplayStatus(int32_t count, int32_t selection, bool playing) {
  CReplayStatus s;
  if (count <= 0) {
    s.m_strText = LangText("Aucune détecction chargée", "No detection loaded");
    s.m_bPlay = false;
    return s;
  }
  const std::string loaded =
      std::to_string(count) + LangText(" détections chargées", " detections loaded") + "\n\n";
  const bool selected = selection >= 0;
  std::string line;
  if (!selected)
    line = Fraction("Terminé : ", "Done: ", count, count);
  else if (playing)
    line = Fraction("Prêt à envoyer\n", "Will send\n", selection + 1, count);
  else
    line = Fraction("Envoyé : ", "Sent: ", selection, count);
  s.m_strText = loaded + line;
  // Pause is the one control open while records are being sent; the early return keeps rewind off.
  if (playing && selected) {
    s.m_bPlay = false;
    s.m_bPause = true;
    s.m_bFrequencyAndList = false;
    return s;
  }
  s.m_bRewind = true;
  s.m_bFrequencyAndList = true;
  // Stopped without a selection falls through both branches: m_bPlay stays empty and the Play
  // control is left as it is.
  if (playing) {
    s.m_bPlay = false;
  } else if (selected) {
    s.m_bPlay = true;
    s.m_bSendNext = true;
  }
  return s;
}

}  // namespace vantorix

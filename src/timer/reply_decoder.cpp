/*
 * Turns one reply line into a status code, log lines and, for a runner's result, a summary row.
 * DecodeReplyLine goes by the prefix: "ERR:" and "NFO:" lines carry a number looked up in a text
 * table, other lines go to ReadResultRecord, which fills a ResultRecord from the "RES:1" layout or
 * one of three older ones. IsDecodedReply repeats the prefix tests without logging or adding a
 * row, so the two must change together. CSummaryRows bounds the kept rows and DrawSummaryRow
 * paints one.
 */
#include "timer/reply_decoder.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

#include "timer/timer_services.h"
#include "timer/trace_log.h"
#include "ui/surface.h"

namespace vantorix {

namespace {

struct CodeText {
  int32_t code;
  const char* text;
};

// The first matching row wins.
constexpr CodeText kDetectionStatusTexts[] = {
    {-1, "IR_RUNNER_COURSE_NULL"},
    {-2, "Id. puce non trouvé"},
    {-3, "IR_RUNNER_TABLE_FULL"},
    {-4, "IR_RUNNER_TIME_SKIPPED"},
    {-5, "Coureur inconnu"},
    {-6, "Nombre max de passages atteint"},
    {-7, "Détection refusée pour le coureur"},
    {-9, "Détection refusée pour la course"},
    {-10, "Détection de départ refusée"},
    {-11, "Numéro de dossard rejeté"},
    {-12, "Détecteur non trouvé"},
    {-13, "Création de coureur impossible"},
    {-20, "Mode dégradé (perf)"},
    {-8, "Temps de contrôle"},
    {0, "Temps du coureur inchangé"},
    {1, "Temps du coureur corrigé"},
    {2, "Temps du coureur modifié"},
    {3, "Temps pris en compte pour le coureur"},
    {4, "Coureur marqué comme ayant pris le départ"},
    {101, "Erreur interne"},
    {102, "Aucune compétition/course/coureur"},
    {103, "Commande inconnue"},
    {104, "Commande invalide"},
    {105, "Résultat"},
    {106, "Pas de résultat"},
    {201, "Détecteur inconnu"},
    {202, "Coureur inconnu"},
    {301, "Détections suspendues"},
};

constexpr CodeText kDetectionCommandTexts[] = {
    {0, "DETCMD_UNKNOWN"},
    {1, "DETCMD_PUSH_TIME"},
    {2, "DETCMD_GET_DOZ"},
    {3, "DETCMD_GET_BIB_NUMBER"},
    {4, "DETCMD_DISPLAY_DETECTOR"},
    {5, "Nom de la compétition"},
    {6, "Nom du fichier"},
    {7, "Liste des détecteurs"},
    {8, "Liste des courses"},
    {20, "Ping"},
    {21, "DETCMD_OSTRELLE_LOCK"},
    {22, "DETCMD_OSTRELLE_UNLOCK"},
    {23, "DETCMD_OSTRELLE_EXPEDITION"},
    {24, "Application"},
    {27, "Version"},
    {28, "Printable Version"},
    {49, "Commande inconnue"},
};

// Longest text fields of a result record.
constexpr size_t kMaxTextField = 255;
constexpr size_t kMaxShortField = 19;   // sex word, category, field 18
constexpr size_t kMaxMiddleField = 49;  // field 15

// A result record; fields numbered as in the "RES:1" layout.
struct ResultRecord {
  // Fields 4, 5, 6, 16 and 18 have no member: they are stepped over or read for the layout's sake,
  // then dropped.
  int32_t passage = 0;     // 3
  int32_t rank1 = 0;       // 7: overall
  int32_t rank3 = 0;       // 8: category
  int32_t rank2 = 0;       // 9: sex
  int32_t bib = 0;         // 10
  std::string name2;       // 11
  std::string name1;       // 12
  std::string sexWord;     // 13
  std::string category;    // 14
  std::string noRankText;  // 15
  std::string timeText;    // 17
  int32_t status = 0;      // 19
};

std::string Cut(std::string_view text, size_t size) {
  return std::string(text.substr(0, size));
}

size_t FieldLimit(int32_t field) {
  if (field == 13 || field == 14 || field == 18) return kMaxShortField;
  if (field == 15) return kMaxMiddleField;
  return kMaxTextField;
}

// "%d" of a field: blanks, a sign and digits; the length read (0: no number).
size_t ScanInt(std::string_view text, int32_t& value) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  // std::from_chars takes a minus sign but no plus, which "%d" allows.
  if (at < text.size() && text[at] == '+') ++at;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  // Covers a number too big for 32 bits as well as missing digits; both give value 0 and length 0.
  if (error != std::errc()) {
    value = 0;
    return 0;
  }
  // Counted from the start of the text, blanks and sign included: " 12" gives 3 and "12x" gives 2,
  // so a caller can see whether the whole field was used.
  return static_cast<size_t>(end - text.data());
}

// "%f" of a field; the length read (0: no number).
size_t ScanReal(std::string_view text) {
  // std::strtod needs a terminating NUL, which a view into the line does not have. The value
  // itself is dropped; only the length read matters.
  const std::string copy(text);
  char* end = nullptr;
  std::strtod(copy.c_str(), &end);
  return static_cast<size_t>(end - copy.c_str());
}

void SetTextField(ResultRecord& record, int32_t field, std::string_view text) {
  const std::string value = Cut(text, FieldLimit(field));
  switch (field) {
    case 11: record.name2 = value; break;
    case 12: record.name1 = value; break;
    case 13: record.sexWord = value; break;
    case 14: record.category = value; break;
    case 15: record.noRankText = value; break;
    case 17: record.timeText = value; break;
    default: break;
  }
}

void SetIntField(ResultRecord& record, int32_t field, int32_t value) {
  switch (field) {
    case 3: record.passage = value; break;
    case 7: record.rank1 = value; break;
    case 8: record.rank3 = value; break;
    case 9: record.rank2 = value; break;
    case 10: record.bib = value; break;
    case 19: record.status = value; break;
    default: break;
  }
}

enum class Kind { Int, Real, Text };

// Has to agree with the switches of SetIntField and SetTextField: a field whose kind has no case
// for it there is read and silently dropped.
Kind FieldKind(int32_t field) {
  if (field == 3 || (field >= 7 && field <= 10) || field == 19) return Kind::Int;
  if (field == 4) return Kind::Real;
  return Kind::Text;
}

// The "RES:1" layout: fields 3 to 19 after the two skipped; false with the count found when
// there are fewer than 19.
bool ReadCurrentLayout(std::string_view line, ResultRecord& record, int32_t& found) {
  std::vector<std::string> fields;
  // Skips "RES:1" and the one character after it; field n of the layout is then fields[n - 1].
  SplitAtAnyOf(line.size() > 6 ? line.substr(6) : std::string_view(), "\\", fields);
  found = static_cast<int32_t>(fields.size());
  if (fields.size() < 19) return false;
  for (int32_t field = 3; field <= 19; ++field) {
    const std::string& text = fields[static_cast<size_t>(field - 1)];
    if (FieldKind(field) == Kind::Int) {
      int32_t value = 0;
      // A number that does not read counts as 0 here and the record is still accepted, whereas an
      // older layout ends its scan there.
      ScanInt(text, value);
      SetIntField(record, field, value);
    } else if (FieldKind(field) == Kind::Text) {
      SetTextField(record, field, text);
    }
  }
  return true;
}

// One older layout read as one scan would: a tag, then the fields in `order`, separated by
// "\", text fields non-empty; the number of fields matched (the tag counts).
int32_t ScanOlderLayout(std::string_view line, const std::vector<int32_t>& order,
                        std::string& tag, ResultRecord& record) {
  // Two separators in a row leave an empty piece, so the pieces keep their field positions. The
  // piece pushed after the loop makes pieces[0] exist even for an empty line.
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t at = line.find('\\'); at != std::string_view::npos; at = line.find('\\', start)) {
    pieces.push_back(line.substr(start, at - start));
    start = at + 1;
  }
  pieces.push_back(line.substr(start));
  int32_t matched = 0;
  if (pieces[0].empty()) return 0;
  tag = Cut(pieces[0], kMaxTextField);
  ++matched;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i + 1 >= pieces.size()) break;
    const std::string_view piece = pieces[i + 1];
    const int32_t field = order[i];
    size_t used = 0;
    switch (FieldKind(field)) {
      case Kind::Int: {
        int32_t value = 0;
        used = ScanInt(piece, value);
        if (used == 0) return matched;
        SetIntField(record, field, value);
        break;
      }
      case Kind::Real:
        used = ScanReal(piece);
        if (used == 0) return matched;
        break;
      case Kind::Text:
        // An empty text field ends the scan, and the count returned then falls short of what
        // ReadResultRecord asks for.
        if (piece.empty()) return matched;
        used = piece.size();
        SetTextField(record, field, piece);
        break;
    }
    ++matched;
    // The separator must follow what was read.
    const bool last = i + 1 == order.size();
    // A field such as "12x" is counted and then ends the scan. The last field is exempt, so text
    // after the final number, a CR for instance, does not refuse the line.
    if (!last && used != piece.size()) return matched;
  }
  return matched;
}

std::vector<int32_t> FieldRun(std::initializer_list<std::pair<int32_t, int32_t>> runs) {
  std::vector<int32_t> order;
  for (const auto& [from, to] : runs)
    for (int32_t field = from; field <= to; ++field) order.push_back(field);
  return order;
}

// A result record of the current layout or of an older one; false with the number of fields
// matched when the line is neither.
bool ReadResultRecord(std::string_view line, ResultRecord& record, int32_t& matched) {
  matched = 0;
  if (line.substr(0, 5) == "RES:1") return ReadCurrentLayout(line, record, matched);
  // Built once and shared by later calls. The layouts differ in the fields left out: 4 to 6 in
  // "tk04", 6 in "tk05", none in "tk06".
  static const std::vector<int32_t> kTk04 = FieldRun({{3, 3}, {7, 19}});
  static const std::vector<int32_t> kTk05 = FieldRun({{3, 5}, {7, 19}});
  static const std::vector<int32_t> kTk06 = FieldRun({{3, 19}});
  const struct {
    const std::vector<int32_t>& order;
    const char* tag;
  } layouts[] = {{kTk04, "tk04"}, {kTk05, "tk05"}, {kTk06, "tk06"}};
  for (const auto& layout : layouts) {
    std::string tag;
    // A fresh record per layout, so that a scan that stops half way leaves nothing behind in the
    // caller's record.
    ResultRecord scanned;
    matched = ScanOlderLayout(line, layout.order, tag, scanned);
    // The fields and the tag must all be there: 14 + 1 for "tk04", 16 + 1 for "tk05", 17 + 1 for
    // "tk06". The tag is compared as well because the scan takes any non-empty one.
    if (matched == static_cast<int32_t>(layout.order.size()) + 1 && tag == layout.tag) {
      record = std::move(scanned);
      return true;
    }
  }
  // `matched` now holds the count of the last layout tried, "tk06"; LogDecodingError prints it.
  return false;
}

void LogDecodingError(int32_t matched) {
  char text[96];
  if (g_bLangFR)
    std::snprintf(text, sizeof text, "$$$ Erreur décodage réponse Rimbo: (ret=%d)", matched);
  else
    std::snprintf(text, sizeof text, "$$$ Error decoding Rimbo response: (ret=%d)", matched);
  LogLine(0, text);
}

std::string PadName(const std::string& name) {
  std::string padded = name;
  if (padded.size() < 30) padded.append(30 - padded.size(), ' ');
  return padded;
}

}  // namespace

// The limit is checked after the row is in; passing it drops a whole batch from the front, the
// oldest rows, so the index of each remaining row goes down by kPurgedSummaryRows.
void CSummaryRows::AddSummaryRow(std::unique_ptr<CSummaryItem> item) {
  m_rows.push_back(std::move(item));
  if (m_rows.size() > kMaxSummaryRows) {
    WriteLogFile("Purge Summary Window content...");
    m_rows.erase(m_rows.begin(), m_rows.begin() + kPurgedSummaryRows);
    WriteLogFile("Purge Summary Window done");
  }
}

// Draws in weight 400 whatever weight the given font has, and puts the surface's former font and
// text colour back at the end. Any new return in between would have to do the same.
void DrawSummaryRow(ui::Surface& surface, const platform::Rect& row, const CSummaryItem& item,
                    const ui::LogFont& font) {
  ui::LogFont normal = font;
  normal.weight = 400;
  const ui::LogFont previousFont = surface.SelectFont(normal);
  const ui::Color previousColor =
      surface.SetTextColor(item.m_nFlag == 0 ? kSummaryTakenColor : kSummaryOtherColor);
  surface.FillSolidRect(row, ui::Rgb(255, 255, 255));
  const int32_t w = std::max<int32_t>(1, surface.GetTextMetrics().aveCharWidth);
  // The text starts 8 units above the row's middle: a row from 100 to 120 gives y = 102.
  const int32_t y = (row.top + row.bottom) / 2 - 8;
  const std::string bib = item.m_nBib != 0 ? std::to_string(item.m_nBib) : std::string();
  const std::string* const texts[] = {&bib, &item.m_strName, &item.m_strTime, &item.m_strPassage,
                                      &item.m_strText};
  static_assert(std::size(texts) == std::size(kSummaryColumnWidths));
  int32_t x = row.left;
  for (size_t column = 0; column < std::size(texts); ++column) {
    // A gap of one character width precedes each column, and x moves on past an empty text as
    // well, which keeps the columns aligned from row to row.
    x += w;
    const platform::Rect cell{x, row.top, x + kSummaryColumnWidths[column] * w, row.bottom};
    if (!texts[column]->empty()) {
      // Cuts a long text at its column's edge instead of letting it run into the next one.
      ui::ScopedClip clip(surface, cell);
      surface.TextOut({x, y}, *texts[column]);
    }
    x = cell.right;
  }
  surface.SetTextColor(previousColor);
  surface.SelectFont(previousFont);
}

std::string DetectionStatusText(int32_t status) {
  for (const CodeText& row : kDetectionStatusTexts)
    if (row.code == status) return row.text;
  return LangText("Status inconnu", "unknown status");
}

std::string DetectionCommandText(int32_t command) {
  for (const CodeText& row : kDetectionCommandTexts)
    if (row.code == command) return row.text;
  return LangText("Commande inconnue", "unknown command");
}

std::string OrdinalText(int32_t n, std::string_view sexWord, bool french) {
  const std::string number = std::to_string(n);
  if (french) {
    // Rank 0 has no ordinal. Only the first letter of the sex word counts, and just for 1: "F"
    // gives "1ère", "M" gives "1er", anything else "1ème".
    if (n == 0) return "?ème";
    if (n == 1 && !sexWord.empty() && sexWord[0] == 'F') return "1ère";
    if (n == 1 && !sexWord.empty() && sexWord[0] == 'M') return "1er";
    return number + "ème";
  }
  if (n == 0) return "?th";
  // 11, 12 and 13 (and 111, 212 ...) take "th" whatever their last digit.
  const int32_t lastTwo = std::abs(n % 100);
  if (lastTwo >= 11 && lastTwo <= 13) return number + "th";
  // The remainder is taken before std::abs, so even the lowest int32_t cannot overflow it. 21
  // gives "21st", while 112 has already left above as "112th".
  switch (std::abs(n % 10)) {
    case 1: return number + "st";
    case 2: return number + "nd";
    case 3: return number + "rd";
    default: return number + "th";
  }
}

std::string OrdinalText(int32_t n, std::string_view sexWord) {
  return OrdinalText(n, sexWord, g_bLangFR);
}

std::string EscapeLinkText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    // Without the cast, a byte of 0x80 and above, as in accented letters, is negative where char
    // is signed and would be escaped like a control character.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "<%02X>", byte);
      escaped += code;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// Tells a reply that reads from one that does not, which the return value of DecodeReplyLine
// cannot: its 105 and -20 can also come from an "ERR:" line carrying those numbers.
bool IsDecodedReply(std::string_view line) {
  if (line.substr(0, 4) == "ERR:" || line.substr(0, 4) == "NFO:") {
    int32_t code = 0;
    return ScanInt(line.substr(4), code) != 0;
  }
  ResultRecord record;
  int32_t matched = 0;
  return ReadResultRecord(line, record, matched);
}

int32_t DecodeReplyLine(std::string_view line, ISummaryList* summary) {
  if (line.substr(0, 4) == "ERR:") {
    int32_t status = 0;
    if (ScanInt(line.substr(4), status) == 0) {
      LogLine(0, "$$$ Can't decode " + EscapeLinkText(line));
      return 105;
    }
    LogLine(0, "$$$ " + DetectionStatusText(status));
    return status;
  }
  if (line.substr(0, 4) == "NFO:") {
    int32_t command = 0;
    if (ScanInt(line.substr(4), command) == 0) {
      LogLine(0, "$$$ Can't decode " + EscapeLinkText(line));
      return 105;
    }
    std::string text = "$$$ " + DetectionCommandText(command);
    // Whatever follows the first blank is the answer's text: "NFO:5 Marathon" logs "$$$ Nom de la
    // compétition: Marathon".
    const size_t blank = line.find(' ');
    if (blank != std::string_view::npos) text += ": " + EscapeLinkText(line.substr(blank + 1));
    LogLine(0, text);
    return 105;
  }

  ResultRecord record;
  int32_t matched = 0;
  if (!ReadResultRecord(line, record, matched)) {
    LogDecodingError(matched);
    return -20;
  }

  const std::string statusText = DetectionStatusText(record.status);
  // A control time is logged and ends here, without a summary row.
  if (record.status == -8) {
    LogLine(0, "%%%% " + statusText);
    return -8;
  }
  LogLine(100, "%%%% " + statusText);
  if (record.status != 3) LogLine(0, "------------------------ " + statusText);

  auto item = std::make_unique<CSummaryItem>();
  // Escaped before it is padded, so that the width of 30 counts the text as shown.
  item->m_strName = PadName(EscapeLinkText(record.name1 + " " + record.name2));
  item->m_nBib = record.bib;
  item->m_strTime = record.timeText == "00:00:00" ? std::string(8, ' ')
                                                  : EscapeLinkText(record.timeText);
  item->m_strPassage = record.passage == 1 ? "." : "p" + std::to_string(record.passage);
  if (record.status == 3) {
    const std::string& sex = record.sexWord;
    // Overall, sex, then category rank: 12, 8 and 1 with "M" and "SE" give, in English, "12th -
    // 8th M - 1st SE". With an overall rank of 0, the text of field 15 takes the place of the
    // ranks.
    if (record.rank1 != 0)
      item->m_strText = OrdinalText(record.rank1, sex) + " - " + OrdinalText(record.rank2, sex) +
                        " " + sex + " - " + OrdinalText(record.rank3, sex) + " " +
                        record.category;
    else
      item->m_strText = sex + " - " + record.noRankText;
    item->m_strText = EscapeLinkText(item->m_strText);
    item->m_nFlag = 0;
  } else {
    item->m_strText = statusText;
    item->m_nFlag = 1;
  }
  // Without a summary list the row is discarded; the status is returned all the same.
  if (summary) summary->AddSummaryRow(std::move(item));
  return record.status;
}

}  // namespace vantorix

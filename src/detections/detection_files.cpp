/*
 * Turns the text of a detection file into result items for the open competition. LoadDetectionFile
 * reads the bytes and LoadDetectionText cuts them into lines, trying each line against several
 * record shapes until one fills a DetectionFileRecord. The record's time is then checked, its chip
 * translated into a bib and its detector resolved, with a question to the user when it is unknown,
 * before the item joins the caller's list. Records that stop or disqualify a known runner are
 * collected as marks instead, and change the runners when ApplyDetectionRunnerMarks is called
 * afterwards. The time parsers, the detector id list and TranslateRunnerNumber also serve the live
 * detection commands.
 */
#include "detections/detection_files.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <utility>

#include "controls/app_message_box.h"
#include "detections/chip_table.h"
#include "document/doc_format.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_result_item.h"
#include "model/relays.h"
#include "model/runner.h"
#include "platform/files.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/text_encoding.h"
#include "services/text_utils.h"
#include "ui/services.h"
#include "ui/ui_types.h"

namespace {

// In bytes. A longer line is not refused but cut into pieces of this size, each parsed as a line
// of its own.
constexpr size_t kMaxLine = 1023;
// In bytes, for each of detector, number and time: Set takes a field of 255 and refuses the whole
// record at 256.
constexpr size_t kMaxField = 255;
// Bad lines logged one by one; past this, they are only counted.
constexpr int kMaxLoggedBadLines = 20;

// Guards the chooser below. It is held just while the function is copied in or out, not while the
// chooser runs.
std::mutex g_chooserLock;
DetectorChooser g_detectionFilesChooser;

// The result points into the argument, so the underlying text must outlive it. A text of blanks
// gives an empty view.
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Fields cut at any of the separators, each trimmed of blanks (readers pad their fields).
std::vector<std::string_view> Fields(std::string_view line, std::string_view separators) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    // Empty fields are kept, because the record shapes are told apart by their field count: "a;;b"
    // gives three fields, and an empty line gives one empty field.
    const size_t at = line.find_first_of(separators, start);
    fields.push_back(Trim(line.substr(start, at == std::string_view::npos ? at : at - start)));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return fields;
}

// A run of blanks or tabs counts as one separator, so unlike Fields this yields no empty field,
// and leading or trailing blanks add nothing.
std::vector<std::string_view> BlankFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// Looks at the start alone: "12AB" and "-5" pass, "A12" and a bare "-" do not.
bool BeginsWithInteger(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

bool Set(DetectionFileRecord& record, std::string_view detector, std::string_view number,
         std::string_view time) {
  // The lengths are tested before anything is copied, so a refusal leaves these three fields of
  // the record untouched. The copies free the record from the line's buffer.
  if (detector.size() > kMaxField || number.size() > kMaxField || time.size() > kMaxField)
    return false;
  record.strDetector = std::string(detector);
  record.strNumber = std::string(number);
  record.strTime = std::string(time);
  return true;
}

bool IsCt01ControlWord(std::string_view field) {
  return EqualsNoCase(field, "newlocation") || EqualsNoCase(field, "guntime");
}

// Reports of one load: message boxes, or log lines when silent; bad lines logged up to a
// limit so that a file of thousands of foreign lines does not flood the log.
class LoadReporter {
 public:
  // The deferred list stays the caller's: it is kept as a pointer and must outlive the reporter.
  // Null means that messages open a box at once.
  LoadReporter(bool silent, std::vector<std::string>* deferred)
      : m_bSilent(silent), m_pDeferred(deferred) {}
  // The log line is written in every mode. Silent wins over the deferred list, which then receives
  // nothing.
  void Report(const std::string& text) const {
    LogMessage(LOG_WINDOW | LOG_ERROR, "%s", "%s", text.c_str());
    if (m_bSilent) return;
    if (m_pDeferred != nullptr)
      m_pDeferred->push_back(text);
    else
      AppMessageBox(text, ui::MB_OK | ui::MB_ICONWARNING);
  }
  void BadLine(const std::string& text) {
    if (++m_nBadLines <= kMaxLoggedBadLines)
      LogMessage(LOG_IMPORT | LOG_ERROR, "%s", "%s", text.c_str());
  }
  // To be called once after the last line: with 25 bad lines, 20 were logged one by one and this
  // adds one line telling of the other 5.
  void End() const {
    if (m_nBadLines > kMaxLoggedBadLines)
      LogMessage(LOG_IMPORT | LOG_ERROR, "%d further refused lines were not logged",
                 "%d autres lignes refusées n'ont pas été écrites dans le journal",
                 m_nBadLines - kMaxLoggedBadLines);
  }

 private:
  bool m_bSilent;
  std::vector<std::string>* m_pDeferred;
  int m_nBadLines = 0;
};

}  // namespace

// An id must survive as one token of a detection command: the interpreter turns parentheses into
// blanks and cuts at white space, so an id "A(1)" would arrive as two tokens.
bool CheckDetectorIdText(std::string_view id, std::string& reason) {
  reason.clear();
  if (id.empty()) {
    reason = LangText("The detector id is empty", "L'identifiant du détecteur est vide");
    return false;
  }
  for (const char c : id) {
    // Where char is signed, the bytes of accented letters are negative and would pass for control
    // characters. As unsigned values they lie above 0x7F and are accepted.
    const auto byte = static_cast<unsigned char>(c);
    if (c == ' ' || c == '(' || c == ')' || byte < 0x20 || byte == 0x7F) {
      reason = LangText("The detector id may hold no blank, parenthesis, tab or control "
                        "character",
                        "L'identifiant du détecteur ne peut contenir ni blanc, ni parenthèse, "
                        "ni tabulation, ni caractère de contrôle");
      return false;
    }
  }
  return true;
}

// The field count must be exactly nine here and in ParseUrTimeRecord, which reads the bib and the
// detector from the same columns 2 and 3, counted from 0.
bool IsUrTimeHeader(std::string_view line) {
  const auto fields = Fields(line, ";");
  return fields.size() == 9 && EqualsNoCase(fields[2], "BIB") &&
         EqualsNoCase(fields[3], "CHECKPOINT");
}

bool ParseUrTimeRecord(std::string_view line, DetectionFileRecord& record) {
  const auto fields = Fields(line, ";");
  if (fields.size() != 9) return false;
  record.nKind = 0;
  // Makes the loader drop a line whose number does not begin with an integer, without counting it
  // as bad.
  record.bNumericNumber = true;
  return Set(record, fields[3], fields[2], fields[8]);
}

bool ParseCt01Record(std::string_view line, DetectionFileRecord& record) {
  // Commas and "~" both separate, even mixed in one line. Lines with the prefix but another field
  // count are left for the loader to handle as reader lines without a passing.
  const auto fields = Fields(line, ",~");
  if (fields.size() != 8 || fields[0].substr(0, 5) != "CT01_") return false;
  if (!Set(record, fields[2], fields[3], fields[4])) return false;
  // The loader compares detector ids exactly, so the case given here decides whether the detector
  // is found.
  MakeUpperAnsi(record.strDetector);
  MakeUpperAnsi(record.strNumber);
  record.nKind = 0;
  record.bNumericNumber = true;
  return true;
}

// Columns counted from 0: number in 1, detector in 8, time in 3, or in 7 when the setting asks for
// it. Twelve fields or more are accepted.
bool ParseSemicolonRecord(std::string_view line, bool useUrTimeChrono,
                          DetectionFileRecord& record) {
  const auto fields = Fields(line, ";");
  if (fields.size() < 12) return false;
  if (!Set(record, fields[8], fields[1], useUrTimeChrono ? fields[7] : fields[3])) return false;
  record.nKind = 0;
  record.bNumericNumber = false;
  // The kind is read when there are exactly 13 fields. With 12, with 14 or more, or when the last
  // field does not begin with a number, it stays 0, an ordinary passing.
  if (fields.size() == 13) {
    const std::string kind(fields[12].substr(0, 19));
    long long value = 0;
    if (std::sscanf(kind.c_str(), "%lld", &value) == 1) record.nKind = static_cast<int32_t>(value);
  }
  return true;
}

// Reads "number;dateTtimeZ;detector" and stores the time as local time of day, the date being
// dropped. With local time two hours ahead of UTC, 22:30:00Z becomes 00:30:00.000.
bool ParseIsoTimeRecord(std::string_view line, DetectionFileRecord& record) {
  const auto fields = Fields(line, ";");
  if (fields.size() != 3) return false;
  const auto parts = Fields(fields[1], "T");
  if (parts.size() != 2 || parts[1].empty() || parts[1].back() != 'Z') return false;
  std::string_view timeText = parts[1];
  while (!timeText.empty() && timeText.back() == 'Z') timeText.remove_suffix(1);
  CChrono utc;
  if (!ParseTimeOfDay(timeText, utc)) return false;
  // The time is in UTC: the timekeeper's clock, like every other record, is local.
  int year = 0, month = 0, day = 0;
  std::tm date{};
  const std::string dateText(parts[0]);
  time_t instant = 0;
  // The date serves to find the offset from UTC in force that day, which differs between summer
  // and winter time. Without a readable date, today's is used.
  if (std::sscanf(dateText.c_str(), "%d-%d-%d", &year, &month, &day) == 3) {
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    // timegm reads the fields as UTC. mktime would take them as local time and move the instant by
    // the very offset being looked for.
    instant = timegm(&date);
  } else {
    instant = std::time(nullptr);
  }
  // The time of day is added before the offset is looked up, so that on the day of a clock change
  // the offset is the one of that hour.
  instant += static_cast<time_t>(std::floor(utc.GetSignedSeconds()));
  std::tm local{};
  localtime_r(&instant, &local);
  int64_t ms = utc.GetSignedMilliseconds() + static_cast<int64_t>(local.tm_gmtoff) * 1000;
  // Wraps the result into one day. 22:30 plus two hours is 88,200,000 ms, which leaves 1,800,000,
  // or 00:30.
  ms %= 86400000;
  // The remainder keeps the sign in C++: 01:00 UTC at five hours behind gives -14,400,000 ms, and
  // adding a day makes it 72,000,000, or 20:00.
  if (ms < 0) ms += 86400000;
  char localTime[32];
  std::snprintf(localTime, sizeof localTime, "%02d:%02d:%02d.%03d",
                static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
                static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
  if (!Set(record, fields[2], fields[0], localTime)) return false;
  record.nKind = 0;
  record.bNumericNumber = false;
  return true;
}

// Takes the same token positions as AddDozTimeCommand, so a record means the same in a file and on
// the link. Almost any sentence of three words fits this shape; the loader's time check is what
// turns such lines away.
bool NativeDetectionRecord(std::string_view line, DetectionFileRecord& record) {
  const auto fields = BlankFields(line);
  record.nKind = 0;
  record.bNumericNumber = false;
  if (fields.size() >= 5) return Set(record, fields[1], fields[2], fields[4]);
  if (fields.size() == 4) return Set(record, fields[1], fields[2], fields[3]);
  if (fields.size() == 3) return Set(record, fields[0], fields[1], fields[2]);
  return false;
}

std::vector<std::string> CollectDetectorIds(const CRimboDoc& doc) {
  return CollectDetectorIds(doc.GetRaceList());
}

// Each id once, in the order of the races and of their detectors. The comparison is exact, so ids
// that differ in case both stay.
std::vector<std::string> CollectDetectorIds(const CCourseList& races) {
  std::vector<std::string> ids;
  for (const auto& race : races) {
    for (int32_t i = 0; i < race->GetDetectorCount(); ++i) {
      const std::string& id = race->GetDetector(i).m_strId;
      bool known = false;
      for (const std::string& seen : ids) known = known || seen == id;
      if (!known) ids.push_back(id);
    }
  }
  return ids;
}

namespace {

// A time written "h:m:s" with a fraction, never negative, minutes and seconds under 60, and at
// most `limitMs`. The hour, minute and second fields are checked as written: the parser would
// read "99:99:99" as a time of more than four days, and a sign as a time before midnight.
bool ParseBoundedTime(std::string_view text, int64_t limitMs, CChrono& time) {
  // Cleared first, so that the early returns below leave an empty time and not the caller's former
  // value.
  time.Clear();
  int64_t fields[3] = {0, 0, 0};
  size_t i = 0;
  for (int field = 0; field < 3; ++field) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t first = i;
    // At most nine digits per field keep the sum far from overflow. A tenth digit in the hours or
    // minutes is then no separator, and the text is refused.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - first < 9)
      fields[field] = fields[field] * 10 + (text[i++] - '0');
    if (i == first) return false;
    // Hours and minutes must be followed by ":" or "."; what follows the seconds is left to
    // ParseAuto. Blanks may stand before each number.
    if (field < 2) {
      if (i >= text.size() || (text[i] != ':' && text[i] != '.')) return false;
      ++i;
    }
  }
  // Hours have no bound of their own here; the limit on the whole time below covers them.
  if (fields[1] >= 60 || fields[2] >= 60) return false;
  if (!time.ParseAuto(text) || time.IsNegative() || time.GetSignedMilliseconds() > limitMs) {
    time.Clear();
    return false;
  }
  return true;
}

}  // namespace

bool ParseTimeOfDay(std::string_view text, CChrono& time) {
  constexpr int64_t kDayMs = int64_t{24} * 3600 * 1000;
  if (!ParseBoundedTime(text, kDayMs, time)) return false;
  // The bounded parser refuses only what lies above 24 hours, so the day count has the last word
  // on a time that reaches a full day.
  if (time.GetDayCount() != 0) {
    time.Clear();
    return false;
  }
  return true;
}

bool ParseDetectionTime(std::string_view text, CChrono& time) {
  // The last hundredth of the fourth day: a timing program running past midnight adds 24
  // hours per day passed, three days at most.
  constexpr int64_t kLimitMs = int64_t{96} * 3600 * 1000 - 1;
  // The limit is 345,599,999 ms: 95:59:59.99 is accepted and 96:00:00 refused.
  return ParseBoundedTime(text, kLimitMs, time);
}

// Replaces the first "%" and the one character after it, whatever that is, so a text with two "%s"
// takes two calls, in order. A format without "%" comes back unchanged.
std::string FillFormatArgument(std::string format, std::string_view value) {
  const size_t at = format.find('%');
  if (at != std::string::npos && at + 1 < format.size()) format.replace(at, 2, value);
  return format;
}

void SetDetectorChooser(DetectorChooser chooser) {
  std::scoped_lock lock(g_chooserLock);
  g_detectionFilesChooser = std::move(chooser);
}

// On success `bytes` holds the file. On failure it is emptied and `refusal` tells why, except when
// the file cannot be opened: the refusal then stays empty and LoadDetectionFile returns failed
// without a message.
bool ReadDetectionFile(const std::string& path, std::string& bytes, std::string& refusal) {
  refusal.clear();
  uint64_t size = 0;
  switch (platform::ReadRegularFile(path, kMaxDetectionFileBytes, bytes, &size)) {
    case platform::RegularFileRead::kDone:
      return true;
    case platform::RegularFileRead::kNotRegular:
      refusal = g_bLangFR ? "Le fichier " + path +
                                " n'est pas un fichier ordinaire (tube, périphérique) : il n'est "
                                "pas lu"
                          : "The file " + path +
                                " is no regular file (a pipe or a device): it is not read";
      break;
    case platform::RegularFileRead::kTooLarge:
      refusal = g_bLangFR ? "Le fichier " + path + " est trop gros pour un fichier de détections (" +
                                std::to_string(size) + " octets, au plus " +
                                std::to_string(kMaxDetectionFileBytes >> 20) + " Mo) : il n'est pas lu"
                          : "The file " + path + " is too large for a detection file (" +
                                std::to_string(size) + " bytes, at most " +
                                std::to_string(kMaxDetectionFileBytes >> 20) +
                                " MB): it is not read";
      break;
    case platform::RegularFileRead::kCannotOpen:
      // Gone meanwhile, or not to be read: the caller's own message says the load failed.
      break;
    case platform::RegularFileRead::kReadError:
      refusal = g_bLangFR ? "Erreur de chargement du fichier " + path
                          : "Error loading file " + path;
      break;
  }
  bytes.clear();
  return false;
}

int LoadDetectionFile(CRimboDoc& doc, const std::string& path, CDozResultList& list,
                      const std::string& forcedDetector, std::vector<DetectionRunnerMark>& marks,
                      bool silent, std::vector<std::string>* deferredBoxes) {
  std::string bytes;
  std::string refusal;
  if (!ReadDetectionFile(path, bytes, refusal)) {
    if (!refusal.empty()) LoadReporter(silent, deferredBoxes).Report(refusal);
    return kLoadDetectionsFailed;
  }
  return LoadDetectionText(doc, path, bytes, list, forcedDetector, marks, silent, deferredBoxes);
}

// Items are appended to `list`, which is not emptied first. When the load fails or is declined it
// has added no item, but marks read before the question may already be in `marks`.
int LoadDetectionText(CRimboDoc& doc, const std::string& path, std::string_view text,
                      CDozResultList& list, const std::string& forcedDetector,
                      std::vector<DetectionRunnerMark>& marks, bool silent,
                      std::vector<std::string>* deferredBoxes) {
  const int32_t useUrTimeChrono = GetSettingInt("Settings", "BUseURTimeChrono", 0);
  SettingMayStayUnsaved(WriteSettingInt("Settings", "BUseURTimeChrono", useUrTimeChrono));
  LoadReporter reporter(silent, deferredBoxes);
  // Three bytes are also what the byte order mark tests below need, as they index the text without
  // checking its length.
  if (text.size() < 3) {
    reporter.Report(g_bLangFR ? "Erreur de chargement du fichier " + path + "\nFichier vide ?"
                              : "Error loading file " + path + "\nEmpty file?");
    return kLoadDetectionsFailed;
  }
  const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  std::string encoding = "ANSI";
  if (byte(0) == 0xFF && byte(1) == 0xFE)
    encoding = "UTF16-LE";
  else if (byte(0) == 0xFE && byte(1) == 0xFF)
    encoding = "UTF16-BE";
  else if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
    encoding = "UTF8 (BOM)";
  // The parsers work byte by byte, and UTF-16 puts a zero byte beside each ASCII character, so no
  // separator or digit would read properly.
  if (encoding != "ANSI" && encoding != "UTF8 (BOM)") {
    reporter.Report(g_bLangFR ? "Erreur de chargement du fichier " + path + "\nIl est encodé en " +
                                    encoding + " et non en ANSI"
                              : "Error loading file " + path + "\nFile is encoded in " + encoding +
                                    " and not in ANSI");
    return kLoadDetectionsFailed;
  }
  // Left in place, the mark would stick to the first field and hide a header or a "CT01_" prefix.
  // Just the local view moves; the caller's bytes stay as they are.
  if (encoding == "UTF8 (BOM)") text.remove_prefix(3);

  const std::vector<std::string> ids = CollectDetectorIds(doc);
  std::vector<std::pair<std::string, std::string>> mapped;  // unknown detector -> chosen one
  bool urTime = false;
  bool firstLine = true;
  // Tells a foreign file from one whose records were all dropped later: a record with an unknown
  // chip still counts, so the closing message is not shown for it.
  bool anyRecordLine = false;
  const DetectorSubstitution substitution = GetDetectorSubstitution();
  // The after-midnight values as the competition holds them now (the command writes them
  // under the lock).
  bool afterMidnight = false;
  int midnightLimitHour = 0;
  {
    // Held for the two copies alone and released at the end of this block, so that both values
    // belong together.
    CDocLocker lock("LoadDetections");
    afterMidnight = doc.m_bAfterMidnight;
    midnightLimitHour = doc.m_nMidnightLimitHour;
  }
  std::string firstText;
  size_t pos = 0;
  // The end of the line `pos` is in, found once for all the pieces of an over-long line.
  size_t end = std::string_view::npos;
  while (pos < text.size()) {
    // Searched again only once `pos` has passed the last line end. Searching for every piece would
    // rescan the rest of a huge line each time.
    if (end == std::string_view::npos || end < pos) {
      end = text.find_first_of("\r\n", pos);
      if (end == std::string_view::npos) end = text.size();
    }
    std::string_view line = text.substr(pos, end - pos);
    // A line of 2500 bytes is read as pieces of 1023, 1023 and 454. `end` stays put meanwhile, so
    // the last piece finishes the line normally.
    if (line.size() > kMaxLine) {
      // A longer line is read on as the next one.
      line = line.substr(0, kMaxLine);
      pos += kMaxLine;
    } else {
      pos = end + 1;
      // CR LF is one line end; a lone CR or a lone LF also ends a line.
      if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++pos;
    }
    const std::string lineText(line);
    if (firstText.empty() && !Trim(line).empty()) firstText = lineText;
    if (firstLine) {
      firstLine = false;
      // The header is looked for on the first line alone. Once found it fixes the format of the
      // whole file, and counts as recognised content even when no record follows.
      if (IsUrTimeHeader(line)) {
        urTime = true;
        anyRecordLine = true;
        continue;
      }
    }
    if (Trim(line).empty()) continue;

    DetectionFileRecord record;
    bool parsed = false;
    if (urTime) {
      // After a header, lines of another shape are passed over without being counted as bad.
      if (!ParseUrTimeRecord(line, record)) continue;
      parsed = true;
    } else {
      // From the strictest shape to the loosest. The blank-separated shape must come last, since
      // it would accept many lines meant for the others.
      parsed = ParseCt01Record(line, record) ||
               ParseSemicolonRecord(line, useUrTimeChrono != 0, record) ||
               ParseIsoTimeRecord(line, record) || NativeDetectionRecord(line, record);
    }
    if (line.substr(0, 5) == "CT01_") {
      // Readers send control lines (a new location, the gun time) among the passings.
      bool control = false;
      for (std::string_view field : Fields(line, ",~")) control = control || IsCt01ControlWord(field);
      // Such lines are normal output of the reader: they are logged as warnings, not counted as
      // bad lines, and they prove that the file is a detection file.
      if (control || !parsed || !BeginsWithInteger(record.strNumber)) {
        LogMessage(LOG_WINDOW | LOG_IMPORT | LOG_WARNING,
                   control ? "CT01 reader control line: %s"
                           : "CT01 reader line without a passing: %s",
                   control ? "Ligne de contrôle du lecteur CT01 : %s"
                           : "Ligne du lecteur CT01 sans passage : %s",
                   lineText.c_str());
        anyRecordLine = true;
        continue;
      }
    }
    if (!parsed) {
      reporter.BadLine(
          FillFormatArgument(LoadResString(33114, "Ligne fichier de détections invalide : %s"), lineText));
      continue;
    }
    if (record.bNumericNumber && !BeginsWithInteger(record.strNumber)) continue;
    CChrono time;
    // Checked before the line counts as a record: ordinary prose of three words or more parses as
    // a blank-separated record, and its lack of a time gives it away.
    if (!ParseDetectionTime(record.strTime, time)) {
      reporter.BadLine(FillFormatArgument(LoadResString(33112, "Temps invalide <%s>"), record.strTime));
      continue;
    }
    anyRecordLine = true;
    int32_t bib = 0;
    if (!TranslateChipCode(record.strNumber, bib, doc.m_wDefaultChipBib)) {
      reporter.BadLine(FillFormatArgument(
          LoadResString(33029, "Puce [%s] non trouvée dans la table de correspondance !"),
          record.strNumber));
      continue;
    }
    // Bib 0 names no runner, and a lookup with it could meet a runner who has no bib yet.
    if (bib == 0) continue;

    // The detector, once the record is known to be whole: a line that is no record never asks.
    std::string detector =
        substitution.Apply(forcedDetector.empty() ? record.strDetector : forcedDetector);
    // An answer given for an earlier line is reused, so the same unknown detector is not asked
    // about again while the list is still empty.
    for (const auto& [from, to] : mapped) {
      if (detector == from) detector = to;
    }
    // The detector is checked only while the list is empty. Once it holds an item, from this file
    // or from before the call, later records keep their detector as it stands, known or not.
    if (list.empty()) {
      bool known = false;
      for (const std::string& id : ids) known = known || id == detector;
      // Without any detector in the competition there is nothing to choose from, so reading stops
      // here. The load still returns done, as a record was seen.
      if (ids.empty()) break;
      if (!known) {
        // A silent load cannot ask, so it drops the record and tries the next one.
        if (silent) continue;
        std::string chosen;
        // Asked during the load on purpose: the live detections wait for the answer, which
        // decides where this file's detections go.
        const ui::QuestionHoldingCompetition meant("the unknown detector of a detection import");
        // With a single detector a yes or no is enough; with several, the registered chooser
        // offers the races' detectors.
        if (ids.size() == 1) {
          std::string question = LoadResString(
              33470,
              "Le détecteur %s est inconnu dans votre compétition.\nLes données à importer sont "
              "sans doute relatives au détecteur %s.\nVous confirmez ?");
          question = FillFormatArgument(FillFormatArgument(question, detector), ids.front());
          if (AppMessageBox(question, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
            return kLoadDetectionsDeclined;
          chosen = ids.front();
        } else {
          const std::string question = FillFormatArgument(
              LoadResString(33471,
                            "Le détecteur %s est inconnu dans votre compétition.\nSélectionnez "
                            "dans la liste ci-dessous à quel détecteur les données se "
                            "rapportent."),
              detector);
          DetectorChooser chooser;
          {
            std::scoped_lock lock(g_chooserLock);
            chooser = g_detectionFilesChooser;
          }
          // A missing chooser, a cancelled one and an empty choice all end the load as declined.
          if (!chooser || !chooser(question, doc.GetRaceList(), chosen) || chosen.empty())
            return kLoadDetectionsDeclined;
        }
        LogMessage(LOG_IMPORT | LOG_WARNING,
                   "Detector %s is unknown in the competition. Data are imported as issued from "
                   "detector  %s",
                   "Le détecteur %s est inconnu dans la compétition. Les données sont importées "
                   "comme issues du détecteur %s",
                   detector.c_str(), chosen.c_str());
        mapped.emplace_back(detector, chosen);
        detector = chosen;
      }
    }

    // The same rule as for live detections: with a limit hour of 6, 00:30 becomes 24:30, 05:59:59
    // becomes 29:59:59, and 06:00 stays.
    if (afterMidnight) {
      const int64_t hours = static_cast<int64_t>(
          std::floor(static_cast<double>(time.GetSignedMilliseconds()) / 3.6e6));
      if (hours < midnightLimitHour) {
        CChrono shift;
        shift.SetTime(24, 0, 0, 0);
        time = time + shift;
      }
    }
    // Kind 1 stops the runner and kind 2 disqualifies him. If no runner has the bib, the record
    // goes on as an ordinary detection.
    if (record.nKind == 1 || record.nKind == 2) {
      if (doc.FindRunnerWithBib(bib)) {
        marks.push_back({bib, record.nKind});
        continue;
      }
    }
    auto item = std::make_unique<CDozResultItem>();
    item->m_nNumber = bib;
    item->m_nStoredNumber = bib;
    item->m_time = time;
    item->m_strDetectorId = detector;
    list.push_back(std::move(item));
  }
  reporter.End();
  if (!anyRecordLine && !firstText.empty()) {
    // Nothing in the file has the shape of a detection record: one message, not one a line.
    reporter.Report(g_bLangFR ? "Erreur de chargement du fichier " + path +
                                    "\nAucune ligne n'est une détection. Première ligne : " +
                                    EscapeControlChars(firstText.substr(0, 200))
                              : "Error loading file " + path +
                                    "\nNo line is a detection record. First line: " +
                                    EscapeControlChars(firstText.substr(0, 200)));
    return kLoadDetectionsFailed;
  }
  return kLoadDetectionsDone;
}

// The two counters are added to, not reset, so the caller sets their start value. Results and
// ranks are not recomputed here.
void ApplyDetectionRunnerMarks(CRimboDoc& doc, const std::vector<DetectionRunnerMark>& marks,
                               int32_t& stopped, int32_t& disqualified) {
  for (const DetectionRunnerMark& mark : marks) {
    CRunner* runner = doc.FindRunnerWithBib(mark.nBib);
    if (!runner) continue;
    if (mark.nKind == 1) {
      // Tested before the flag is set, so a runner already stopped, or marked twice in the file,
      // is not counted again.
      if (!runner->m_bStopped) ++stopped;
      runner->m_bStopped = 1;
      LogMessage(LOG_IMPORT | LOG_ERROR, "uRTime special detection. Runner stopped #%d (%s %s)",
                 "uRTime special detection. Abandon coureur %d (%s %s)", mark.nBib,
                 runner->m_strLastName.c_str(), runner->m_strFirstName.c_str());
    } else {
      if (!runner->m_bDisqualified) ++disqualified;
      runner->m_bDisqualified = 1;
      LogMessage(LOG_IMPORT | LOG_ERROR,
                 "uRTime special detection. Runner disqualified #%d (%s %s)",
                 "uRTime special detection. Disqualification coureur %d (%s %s)", mark.nBib,
                 runner->m_strLastName.c_str(), runner->m_strFirstName.c_str());
    }
    doc.SetModifiedFlag();
  }
}

void FreeDetectionList(CDozResultList& list) { list.clear(); }

namespace {

// The first relay race with detectors that has the detector; the team bib in `bib`.
bool FindRelayTeamBib(const CRimboDoc& doc, const std::string& detector, int32_t number,
                      int32_t& bib) {
  // The order of the race list decides when several relay races have the detector. `bib` is left
  // alone when none does.
  for (const auto& race : doc.GetRaceList()) {
    if (race->m_nRaceType != CCourse::kRelay || !race->HasDetectors() ||
        race->GetDetectorIndex(detector) < 0)
      continue;
    // With a shared chip the number is already the team's; otherwise the team bib is computed from
    // it by the race's numbering scheme.
    bib = race->m_bRelaySharedChip ? number : ComputeRelayTeamBib(number, race->m_nRelayNumbering);
    return true;
  }
  return false;
}

}  // namespace

// Returns 1 when a relay race supplied the bib, even if it equals the number, and 0 when `bib` is
// simply the number given. `message` is written in one case alone, so the caller must pass it in
// empty to test it.
int TranslateRunnerNumber(const CRimboDoc& doc, const std::string& detector, int32_t number,
                          int32_t& bib, std::string& message) {
  bib = number;
  const CRunner* runner = doc.FindRunnerWithBib(number);
  if (runner && runner->m_pCourse && runner->m_pCourse->HasDetectors()) {
    const CCourse& race = *runner->m_pCourse;
    // The number stands as it is for a relay runner, or when the runner's own race has this
    // detector.
    if (race.m_nRaceType == CCourse::kRelay || race.GetDetectorIndex(detector) >= 0) return 0;
    // The number belongs to an individual runner whose race lacks this detector, so it may instead
    // be a relay number that happens to match his bib.
    if (FindRelayTeamBib(doc, detector, number, bib)) return 1;
    char text[512];
    std::snprintf(text, sizeof text,
                  " TranslateRunnerNumber: Indiv. runner found but runner %d not expected on "
                  "detector %.255s",
                  static_cast<int>(number), detector.c_str());
    message = LoadResString(33116, "## ERREUR:") + text;
    return 0;
  }
  // Reached when no runner has the number, or when his race is missing or has no detectors: the
  // relay races are then the one source of a translation.
  return FindRelayTeamBib(doc, detector, number, bib) ? 1 : 0;
}

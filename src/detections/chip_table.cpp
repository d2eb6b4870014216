#include "detections/chip_table.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "controls/app_message_box.h"
#include "controls/dlg_progress.h"
#include "document/rimbo_doc.h"
#include "platform/files.h"
#include "platform/stdio_file.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "services/text_encoding.h"
#include "ui/services.h"

namespace {

// The table grows by this many entries, so that a large file is not reallocated line by line.
constexpr size_t kGrowStep = 2000;
// A line is read up to this many characters; the rest of a longer line is read as the next.
constexpr int kMaxLineLength = 510;

std::vector<CDozItem> g_chips;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// A decimal integer: optional sign, then digits; what follows them is ignored.
bool ReadsAsInteger(std::string_view text, int64_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  int64_t number = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Saturate: a chip code may be a long run of digits.
    if (number < INT64_C(100000000000)) number = number * 10 + (text[i] - '0');
  }
  value = negative ? -number : number;
  return true;
}

bool FitsBib(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

bool ChipTableIsBlank(char c) { return c == ' ' || c == '\t'; }

// One line: the code (non-blank run), blanks or tabs, the bib; false when it is not that.
// `outOfRange` when the bib is a number no bib can be.
bool ParseEntryLine(std::string_view line, std::string& code, int32_t& bib, bool& outOfRange) {
  size_t i = 0;
  while (i < line.size() && ChipTableIsBlank(line[i])) ++i;
  const size_t start = i;
  while (i < line.size() && !ChipTableIsBlank(line[i]) && line[i] != '\r' && line[i] != '\n') ++i;
  if (i == start) return false;
  code.assign(line.substr(start, i - start));
  while (i < line.size() && ChipTableIsBlank(line[i])) ++i;
  int64_t value = 0;
  if (!ReadsAsInteger(line.substr(i), value)) return false;
  outOfRange = !FitsBib(value);
  bib = outOfRange ? 0 : static_cast<int32_t>(value);
  return true;
}

void WarnChipFile(const std::string& text) {
  ui::MessageBox(text, g_strAppTitle, ui::MB_OK | ui::MB_ICONWARNING);
}

}  // namespace

std::mutex CDozTableLocker::g_chipLock;

CDozTableLocker::CDozTableLocker() : m_lock(g_chipLock) {}
CDozTableLocker::~CDozTableLocker() = default;

void FreeChipTable() {
  CDozTableLocker lock;
  g_chips.clear();
  g_chips.shrink_to_fit();
}

int LoadChipTable(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(platform::ToFsPath(path).c_str(), "rb"));
  if (!file) {
    FreeChipTable();
    return 0;
  }
  std::string encoding;
  if (!DetectTextEncoding(file.get(), encoding)) {
    FreeChipTable();
    WarnChipFile(g_bLangFR ? "Erreur de chargement du fichier " + path + "\nFichier vide ?"
                           : "Error loading file " + path + "\nEmpty file?");
    return 0;
  }
  if (encoding == "UTF8 (BOM)") {
    std::fseek(file.get(), 3, SEEK_SET);
  } else if (encoding != "ANSI") {
    FreeChipTable();
    WarnChipFile(g_bLangFR ? "Erreur de chargement du fichier " + path + "\nIl est encodé en " +
                                 encoding + " et non en ANSI"
                           : "Error loading file " + path + "\nFile is encoded in " + encoding +
                                 " and not in ANSI");
    return 0;
  }

  // The new table is read aside, the progress window letting the user-interface thread handle
  // what waits, then takes the place of the previous one at once under the lock: a detection
  // meanwhile is translated by the previous table, never by half a table, and never waits
  // behind a pumping window.
  std::unique_ptr<CDlgProgress> progress;
  if (ui::IsUiThread()) {
    progress = std::make_unique<CDlgProgress>();
    if (progress->Create(nullptr)) {
      progress->SetWindowText(g_strAppTitle);
      progress->SetStatus("Chargement table de correspondance");
      progress->EnableCancel(false);
      progress->SetRange(0, 100);
      progress->SetPos(0);  // the status line shows at once
    } else {
      progress.reset();
    }
  }
  const int64_t size = static_cast<int64_t>(platform::StdioFileSize(file.get()).value_or(0));
  std::vector<CDozItem> chips;
  char buffer[kMaxLineLength + 1];
  int32_t longCodes = 0;
  int32_t bigBibs = 0;
  int64_t lines = 0;
  std::string code;
  while (std::fgets(buffer, sizeof buffer, file.get()) != nullptr) {
    ++lines;
    if (progress && lines % 1000 == 0 && size > 0) {
      const int64_t at = std::ftell(file.get());
      progress->SetPos(static_cast<int32_t>((at * 100 + size / 2) / size));
    }
    const std::string_view line(buffer);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    int32_t bib = 0;
    bool outOfRange = false;
    if (!ParseEntryLine(line, code, bib, outOfRange)) continue;
    if (outOfRange) {
      // Cut to the largest bib, every such chip would merge into one runner.
      ++bigBibs;
      continue;
    }
    if (code.size() > CDozItem::kMaxCodeLength) {
      // An entry holds 63 characters: a longer code is no code of this table.
      ++longCodes;
      continue;
    }
    if (chips.size() == chips.capacity()) chips.reserve(chips.capacity() + kGrowStep);
    chips.emplace_back(code, bib);
  }
  progress.reset();
  {
    CDozTableLocker lock;
    g_chips.swap(chips);
  }
  if (longCodes != 0) {
    LogMessage(LOG_WARNING, "Chip table %s: %d lines ignored, chip code longer than 63 characters",
               "Table de correspondance %s : %d lignes ignorées, code de puce de plus de 63 "
               "caractères",
               path.c_str(), static_cast<int>(longCodes));
  }
  if (bigBibs != 0) {
    LogMessage(LOG_WARNING, "Chip table %s: %d lines ignored, bib number too large",
               "Table de correspondance %s : %d lignes ignorées, numéro de dossard trop grand",
               path.c_str(), static_cast<int>(bigBibs));
  }
  return 1;
}

int TranslateChipCode(std::string_view code, int32_t& bib, int32_t defaultBib) {
  bib = kUntranslatedChipBib;
  CDozTableLocker lock;
  int64_t number = 0;
  const bool numeric = ReadsAsInteger(code, number);
  if (!g_chips.empty()) {
    for (const CDozItem& item : g_chips) {
      if (item.m_strCode == code) {
        bib = item.m_nBib;
        return 1;
      }
    }
  } else if (numeric) {
    if (!FitsBib(number < 0 ? -number : number)) {
      const std::string text(code);
      LogMessage(LOG_WARNING, "Chip %s is too large for a bib number: detection refused",
                 "La puce %s est trop grande pour un numéro de dossard : détection refusée",
                 text.c_str());
      return 0;
    }
    bib = static_cast<int32_t>(number < 0 ? -number : number);
    return 1;
  }
  if (defaultBib != 0) {
    bib = defaultBib;
    return 1;
  }
  if (!g_chips.empty()) {
    const std::string text(code);
    LogMessage(LOG_WARNING, "Chip %s is not in the chip table: detection refused",
               "La puce %s n'est pas dans la table de correspondance : détection refusée",
               text.c_str());
  }
  return 0;
}

int TranslateChipCode(std::string_view code, int32_t& bib) {
  return TranslateChipCode(code, bib, g_wDefaultChipBib.load());
}

int GetChipCodeForBib(int32_t bib, std::string& code) {
  code.clear();
  CDozTableLocker lock;
  if (g_chips.empty()) {
    char text[32];
    std::snprintf(text, sizeof text, "%016d", static_cast<int>(bib));
    code = text;
    return 1;
  }
  for (const CDozItem& item : g_chips) {
    if (item.m_nBib == bib) {
      code = item.m_strCode;
      return 1;
    }
  }
  return 0;
}

bool LoadDefaultChipTable() {
  const std::string path = GetProgramFolder() + "/dagtable.dtb";
  const bool loaded = platform::FileExists(path) && LoadChipTable(path) != 0;
  if (!loaded) {
    AppMessageBox(LoadResString(33157, "Aucune table de correspondance de puce n'a été trouvée."),
                  ui::MB_OK | ui::MB_ICONINFORMATION);
  }
  return loaded;
}

int GetChipTableSize() {
  CDozTableLocker lock;
  return static_cast<int>(g_chips.size());
}

bool IsChipTooLargeForBib(std::string_view code) {
  int64_t number = 0;
  if (!ReadsAsInteger(code, number) || FitsBib(number < 0 ? -number : number)) return false;
  CDozTableLocker lock;
  return g_chips.empty();
}

#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "platform/geometry.h"
#include "ui/ui_types.h"

namespace ui {
class Surface;
}

// The replies of rimbo32's detection server, decoded: information and error lines become
// traces, result records of a runner become rows of the summary list ("Informations
// détections (en connexion directe)"). Result records come in the current layout ("RES:1")
// and in the three older ones ("tk04", "tk05", "tk06"). Every reply is untrusted text: its
// fields are cut to their sizes and it is never used as a format.

namespace vantorix {

/// One row of the summary list.
class CSummaryItem {
 public:
  virtual ~CSummaryItem() = default;
  std::string m_strName;     ///< runner name padded to 30 characters
  int32_t m_nBib = 0;        ///< 0 shows nothing
  std::string m_strTime;     ///< 8 blanks for "00:00:00"
  std::string m_strPassage;  ///< "." for the first passage, else "p%d"
  std::string m_strText;     ///< ranks when the time was taken, else the status text
  int32_t m_nFlag = 0;       ///< 0 time taken, 1 anything else
};

/// Rows the summary holds at most; past it the oldest kPurgedSummaryRows go.
inline constexpr size_t kMaxSummaryRows = 8000;
inline constexpr size_t kPurgedSummaryRows = 2000;

/// The rows of the summary, oldest first; the list window shows them.
class ISummaryList {
 public:
  virtual ~ISummaryList() = default;
  virtual void AddSummaryRow(std::unique_ptr<CSummaryItem> item) = 0;
};

/// The summary rows kept in memory, with the purge of the oldest.
class CSummaryRows : public ISummaryList {
 public:
  void AddSummaryRow(std::unique_ptr<CSummaryItem> item) override;
  void Clear() { m_rows.clear(); }
  size_t GetCount() const { return m_rows.size(); }
  const CSummaryItem& GetRow(size_t index) const { return *m_rows.at(index); }

 private:
  std::deque<std::unique_ptr<CSummaryItem>> m_rows;
};

/// Height of a summary row in pixels.
inline constexpr int32_t kSummaryRowHeight = 16;
/// Text colour of a row whose time was taken, and of any other row.
inline constexpr ui::Color kSummaryTakenColor = ui::Rgb(0, 64, 0);
inline constexpr ui::Color kSummaryOtherColor = ui::Rgb(160, 70, 0);

/// The summary's columns in the font's average character widths, each after a blank of one:
/// bib, name, time, passage and text.
inline constexpr int32_t kSummaryColumnWidths[] = {6, 25, 12, 4, 80};

/// Draws one summary row in `row`: white, the text dark green or brown by its flag, in `font`
/// at normal weight; columns bib, name, time, passage and text, each clipped to its width.
void DrawSummaryRow(ui::Surface& surface, const platform::Rect& row, const CSummaryItem& item,
                    const ui::LogFont& font);

/// The text of a detection status code; "Status inconnu" for an unknown one.
std::string DetectionStatusText(int32_t status);
/// The text of a command code; "Commande inconnue" for an unknown one.
std::string DetectionCommandText(int32_t command);
/// The rank `n` as an ordinal; in French the first is "1ère" or "1er" after the first letter of
/// `sexWord` ("F" or "M").
std::string OrdinalText(int32_t n, std::string_view sexWord, bool french);
std::string OrdinalText(int32_t n, std::string_view sexWord);

/// Control characters of a text read from the link written "<%02X>", so a trace shows them.
std::string EscapeLinkText(std::string_view text);

/// Whether the line is a reply the decoder reads: an error or information line with its
/// number, or a result record of the current or an older layout. Traces nothing; any thread.
bool IsDecodedReply(std::string_view line);

/// Traces and decodes one reply line; a result record adds a row to `summary` (when given).
/// Returns 105 for an information line, the status of an error or result line, -20 for a line
/// that does not decode.
int32_t DecodeReplyLine(std::string_view line, ISummaryList* summary);

}  // namespace vantorix

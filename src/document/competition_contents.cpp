/*
 * Sets up and tears down a competition's contents and converts its print layouts to and from one
 * text. Both conversions reach a layout's number and text through GetPrintLayoutSlot, which ties a
 * print type to its place in two parallel arrays. What GetPrintLayoutsText writes,
 * SetPrintLayoutsFromText reads back.
 */
#include "document/competition_contents.h"

#include <cstdio>

#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "services/globals.h"
#include "services/text_utils.h"

CCompetitionContents::CCompetitionContents() {
  m_strNation = g_strDefaultNation;
  m_dwBackgroundColour = g_clrListBackgroundAtStart.load();
}

// Runners point to races, clubs, markers and sponsors, and reserved times to pushed times: the
// lists that point go first.
CCompetitionContents::~CCompetitionContents() {
  // Reserved times go before the pushed times they point to, which are destroyed with the
  // remaining members.
  m_reservedTimes.clear();
  m_runners.clear();
}

CCompetitionContents::CCompetitionContents(CCompetitionContents&&) noexcept = default;

// The records' destructors never follow their pointers, so the lists may be replaced in any order.
CCompetitionContents& CCompetitionContents::operator=(CCompetitionContents&&) noexcept = default;

bool CCompetitionContents::GetPrintLayoutSlot(int32_t printType, int32_t*& number,
                                              std::string*& text) {
  for (size_t i = 0; i < kLayoutPrintTypes.size(); ++i) {
    if (kLayoutPrintTypes[i] == printType) {
      // The caller gets pointers into this object and may write through them; they last no longer
      // than it does.
      number = &m_printLayoutNumbers[i];
      text = &m_printLayoutTexts[i];
      return true;
    }
  }
  number = nullptr;
  text = nullptr;
  return false;
}

std::string CCompetitionContents::GetPrintLayoutsText() {
  std::string result;
  for (const int32_t type : {1, 2, 4, 5, 6}) {
    int32_t* number = nullptr;
    std::string* text = nullptr;
    if (!GetPrintLayoutSlot(type, number, text)) continue;
    char head[32];
    // Type 1 with number 3 starts as "1", byte A7, "3", byte A7; the layout text and a closing
    // byte B5 follow.
    std::snprintf(head, sizeof head, "%d\xA7%d\xA7", static_cast<int>(type),
                  static_cast<int>(*number));
    result += head;
    result += *text;
    result += '\xB5';
  }
  return result;
}

void CCompetitionContents::SetPrintLayoutsFromText(std::string_view text) {
  std::vector<std::string> records;
  SplitString(text, "\xB5", records);
  for (const std::string& record : records) {
    // Exactly three pieces: type, number and text (which may be empty).
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
      const size_t cut = record.find('\xA7', start);
      // Without a further separator the piece runs to the end of the record.
      pieces.push_back(record.substr(start, cut == std::string::npos ? cut : cut - start));
      if (cut == std::string::npos) break;
      start = cut + 1;
    }
    // An empty record has one piece and is skipped here.
    if (pieces.size() != 3) continue;
    int type = 0;
    int number = 0;
    if (std::sscanf(pieces[0].c_str(), "%d", &type) != 1) continue;
    if (std::sscanf(pieces[1].c_str(), "%d", &number) != 1) continue;
    int32_t* slotNumber = nullptr;
    std::string* slotText = nullptr;
    // A type without a slot is passed over, and layouts the text does not name keep their values.
    if (!GetPrintLayoutSlot(type, slotNumber, slotText)) continue;
    *slotNumber = number;
    *slotText = pieces[2];
  }
}

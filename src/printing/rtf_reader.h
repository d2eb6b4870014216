#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ui/picture.h"
#include "ui/ui_types.h"

// Runner sheets and certificates are printed from rich-text models. The program reads the part
// of rich text a sheet needs: fonts, colours, paragraphs with their alignment, indents, spacing
// and tab stops, bold, italic, underline, sizes, PNG and JPEG pictures and the page set-up.
// Everything else is skipped: hidden destinations ("\*"), document information, style sheets,
// headers and footers, objects and metafiles; a field shows its result and never runs; table
// cells come one after another, separated by tabs.

/// Page set-up of a model, in twips; 0 when not given.
struct RtfPageSetup {
  int32_t paperWidth = 0;
  int32_t paperHeight = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

/// How characters look.
struct RtfCharFormat {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int32_t halfPoints = 24;  ///< \fs: size in half points
  int32_t font = 0;         ///< \f: index into the font table
  int32_t color = 0;        ///< \cf: index into the colour table (0: automatic, black)
  friend bool operator==(const RtfCharFormat&, const RtfCharFormat&) = default;
};

enum class RtfAlign { Left, Center, Right };

/// How a paragraph is laid out; lengths in twips.
struct RtfParaFormat {
  RtfAlign align = RtfAlign::Left;
  int32_t leftIndent = 0;
  int32_t rightIndent = 0;
  int32_t firstIndent = 0;  ///< of the first line, from the left indent (may be negative)
  int32_t spaceBefore = 0;
  int32_t spaceAfter = 0;
  std::vector<int32_t> tabs;  ///< \tx stops from the left margin, in the order given
};

/// A picture and the size it is printed at, in twips.
struct RtfPicture {
  ui::Picture picture;
  int32_t width = 0;
  int32_t height = 0;
};

/// A piece of a paragraph.
struct RtfRun {
  enum class Kind { Text, Tab, LineBreak, Picture };
  Kind kind = Kind::Text;
  std::string text;     ///< Text: Windows-1252 bytes
  RtfCharFormat format;
  size_t picture = 0;   ///< Picture: index into RtfDocument::pictures
};

struct RtfParagraph {
  RtfParaFormat format;
  std::vector<RtfRun> runs;
  /// The characters' look at the paragraph's end: an empty paragraph is a line of that size.
  RtfCharFormat endFormat;
};

/// What a rich-text file holds for printing.
struct RtfDocument {
  RtfPageSetup page;
  int32_t defaultTab = 720;  ///< \deftab, twips
  int32_t defaultFont = 0;   ///< \deff
  std::map<int32_t, std::string> fonts;  ///< face names by number (Windows-1252)
  std::vector<ui::Color> colors;         ///< 0x00BBGGRR, entry 0 the automatic colour
  std::vector<RtfParagraph> paragraphs;
  std::vector<RtfPicture> pictures;
};

/// Reads rich text into the document printed from it. Any bytes give a document: what does not
/// read is skipped, braces that do not balance end at the end of the text.
class CRtfReader {
 public:
  /// Most nested groups followed; deeper ones are read as text of the deepest.
  static constexpr size_t kMaxDepth = 256;
  /// Largest picture kept, in bytes of data.
  static constexpr size_t kMaxPictureBytes = size_t{16} << 20;

  RtfDocument Read(std::string_view rtf);
};

/// How many bytes of a model ReadRtfPageSetup looks at.
inline constexpr size_t kPageSetupBytes = 64000;

/// The page set-up of a model file from its first 64,000 bytes: "\paperw", "\paperh",
/// "\margl", "\margt", "\margr" and "\margb" each followed by a number; a word not followed
/// by one is looked for further on. True when the paper width and height were both found.
bool ReadRtfPageSetup(const std::string& path, RtfPageSetup& setup);
/// The same on the bytes of a model.
bool ReadRtfPageSetupFromText(std::string_view text, RtfPageSetup& setup);

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The template text format written by the template designer and read by the main program's
// certificates: one line for the paper, an optional background line, one line per drawing
// object ("keyword:values;"). Numbers are always in the C conventions, whatever the user's
// locale. The designer and the reader both build on these definitions.

/// Kind numbers of the drawing objects, as callers and the designer know them.
enum : int32_t {
  REPORT_KIND_NONE = 0,
  REPORT_KIND_GRID = 1,
  REPORT_KIND_FIELD = 2,
  REPORT_KIND_LABEL = 3,
  REPORT_KIND_BOX = 4,
  REPORT_KIND_ELLIPSE = 5,
  REPORT_KIND_LINE = 6,
  REPORT_KIND_PICTURE = 7,
  REPORT_KIND_QRCODE = 8,
};

inline constexpr std::string_view kKeywordGrid = "report_grid";
inline constexpr std::string_view kKeywordField = "report_field";
inline constexpr std::string_view kKeywordLabel = "report_label";
inline constexpr std::string_view kKeywordBox = "report_box";
inline constexpr std::string_view kKeywordEllipse = "report_ellipse";
inline constexpr std::string_view kKeywordLine = "report_line";
inline constexpr std::string_view kKeywordPicture = "report_picture";
inline constexpr std::string_view kKeywordQRCode = "report_qrcode";
inline constexpr std::string_view kKeywordPaper = "paper";
inline constexpr std::string_view kKeywordBackground = "background";

/// The keyword of a kind number; empty for none.
std::string_view TemplateKeyword(int32_t kind);

// Value indexes of an object line (after "keyword:"), common to every kind.
namespace tpl {
inline constexpr size_t kLeft = 0;
inline constexpr size_t kTop = 1;
inline constexpr size_t kRight = 2;
inline constexpr size_t kBottom = 3;
inline constexpr size_t kName = 4;
inline constexpr size_t kTitle = 5;
inline constexpr size_t kGroup = 6;
/// First value of a kind's own tail.
inline constexpr size_t kTail = 7;

// Boxes and ellipses.
inline constexpr size_t kBoxBorderShown = 7;
inline constexpr size_t kBoxBorderWidth = 8;
inline constexpr size_t kBoxBorderStyle = 9;
inline constexpr size_t kBoxBorderColour = 10;
inline constexpr size_t kBoxFilled = 11;
inline constexpr size_t kBoxFillColour = 12;

// Lines.
inline constexpr size_t kLineWidth = 7;
inline constexpr size_t kLineStyle = 8;
inline constexpr size_t kLineColour = 9;

// Fields and labels.
inline constexpr size_t kTextFace = 7;
inline constexpr size_t kTextSize = 8;
inline constexpr size_t kTextBold = 9;
inline constexpr size_t kTextItalic = 10;
inline constexpr size_t kTextUnderline = 11;
inline constexpr size_t kTextStrikeOut = 12;
inline constexpr size_t kTextColour = 13;
inline constexpr size_t kTextJustification = 14;  ///< justification + escapement
inline constexpr size_t kTextCharset = 15;

// Grids: three lines of four values each (shown, width, style, colour), then the density.
inline constexpr size_t kGridBorder = 7;
inline constexpr size_t kGridColumnLine = 11;
inline constexpr size_t kGridRowLine = 15;
inline constexpr size_t kGridLinesPerInch = 19;
inline constexpr size_t kGridColumns = 20;

// Pictures: the path is the last value, after the keep-ratio flag in the 13-value form.
inline constexpr size_t kPictureBorderShown = 7;
inline constexpr size_t kPictureBorderWidth = 8;
inline constexpr size_t kPictureBorderStyle = 9;
inline constexpr size_t kPictureBorderColour = 10;
inline constexpr size_t kPictureKeepRatio = 11;
inline constexpr size_t kPicturePath = 12;
inline constexpr size_t kPictureOldPath = 11;
inline constexpr size_t kPictureValues = 13;

// One grid column, split at "#".
inline constexpr size_t kColumnWidth = 0;
inline constexpr size_t kColumnFace = 1;
inline constexpr size_t kColumnSize = 2;
inline constexpr size_t kColumnItalic = 3;
inline constexpr size_t kColumnUnderline = 4;
inline constexpr size_t kColumnBold = 5;
inline constexpr size_t kColumnStrikeOut = 6;
inline constexpr size_t kColumnColour = 7;
inline constexpr size_t kColumnJustification = 8;
inline constexpr size_t kColumnTitle = 9;
inline constexpr size_t kColumnCharset = 10;
}  // namespace tpl

/// Splits at every separator, empty pieces kept: "" gives one empty piece, "a," two.
std::vector<std::string> SplitText(std::string_view text, char separator);
/// Joins pieces with a separator between them.
std::string JoinText(const std::vector<std::string>& pieces, char separator);

/// The text without blanks at either end.
std::string_view TrimTemplateText(std::string_view text);

/// Every occurrence of `from` replaced by `to`, left to right.
std::string ReplaceAllText(std::string text, std::string_view from, std::string_view to);

/// The texts of a template line, each with its own escape words:
///   Text        names and titles: "\colon" "\semicolon" "\comma" "\newline";
///   Path        picture paths: those and "\bar" "\hash";
///   Face        font faces and grid column texts: the same words as picture paths;
///   Background  the background path: "\colon" only.
/// "\backslash" is read in every field; it is written only for a backslash that would
/// otherwise begin one of that field's words (a literal "\comma" in a name), so every text an
/// older writer saved is written as before.
enum class TemplateField { Text, Path, Face, Background };

/// Turns the escape words of the field back, scanning left to right: "\newline" gives CR LF.
std::string UnescapeTemplateField(std::string_view text, TemplateField field);
/// Escapes a text for the field. Any line break (CR LF, LF, CR) is written "\newline"; the
/// background path has no word for it and loses its line breaks.
std::string EscapeTemplateField(std::string_view text, TemplateField field);

/// UnescapeTemplateField for names and titles.
std::string UnescapeTemplateText(std::string_view text);
/// UnescapeTemplateField for picture paths.
std::string UnescapeTemplatePath(std::string_view text);
/// EscapeTemplateField for names and titles.
std::string EscapeTemplateText(std::string_view text);
/// EscapeTemplateField for picture paths.
std::string EscapeTemplatePath(std::string_view text);

/// An integer as the C runtime reads one: leading blanks, a sign, digits up to the first other
/// character (a trailing ";" is passed over this way); 0 when there are none. Out-of-range
/// values stop at the 32-bit limits.
int32_t ReadTemplateInt(std::string_view text);
/// A decimal: sign, digits and a fraction after "." or ","; no exponent ("1.5e2" is 1.5).
double ReadTemplateDecimal(std::string_view text);

/// The value at an index, or empty / 0 past the end: missing trailing values are allowed.
std::string_view TemplateValue(const std::vector<std::string>& values, size_t index);
int32_t TemplateInt(const std::vector<std::string>& values, size_t index);
double TemplateDecimal(const std::vector<std::string>& values, size_t index);

/// The values of an object line of that keyword: the line split at ":" must give exactly two
/// pieces and the first, without blanks around it, must be the keyword (case counts); the
/// second, without blanks around it and without one final ";", is split at ",". Values missing
/// at the end read as 0 or empty (TemplateValue): rimbo32 and the designer both read a line
/// this way, so that what one draws the other shows.
std::optional<std::vector<std::string>> SplitObjectLine(std::string_view line,
                                                        std::string_view keyword);

/// Paper size of a line "paper:<width>,<height>;": nothing unless the line starts "paper" and
/// both numbers read. The main program's reading: it only chooses portrait or landscape.
std::optional<std::pair<int32_t, int32_t>> ReadPaperLine(std::string_view line);
/// The page size of a paper line as the designer takes it: the line split at ":" into exactly
/// two trimmed parts, keyword "paper"; one final ";" dropped; exactly two values; when either is
/// below 1000 both are multiplied by 100 (older files held whole pixels). Nothing otherwise, and
/// nothing for a side still below 1000 then (but for 0 by 0, no size).
std::optional<std::pair<int32_t, int32_t>> ReadPageSizeLine(std::string_view line);
/// The paper line as written.
std::string FormatPaperLine(int32_t width, int32_t height);
/// The image path of a line "background:<path>": trailing ";" removed, "\colon" turned back.
/// Nothing for another line.
std::optional<std::string> ReadBackgroundLine(std::string_view line);
/// The background line as written (no ";" after it).
std::string FormatBackgroundLine(std::string_view path);

/// The common part of an object line, "%s:%f,%f,%f,%f,%s,%s,%i": keyword, the four
/// coordinates in inches, name and title escaped, group. The kind's tail follows it.
std::string FormatTemplateBasePart(std::string_view keyword, double left, double top,
                                   double right, double bottom, std::string_view name,
                                   std::string_view title, int32_t group);

/// Builds the values of a tail or of a grid column: each value is written after the
/// separator, integers "%i", reals "%f", texts escaped as the field asks.
class CTemplateValueWriter {
 public:
  explicit CTemplateValueWriter(std::string& out, char separator = ',')
      : m_out(out), m_separator(separator) {}
  CTemplateValueWriter& Int(int32_t value);
  CTemplateValueWriter& Real(double value);
  CTemplateValueWriter& Text(std::string_view text, TemplateField field);
  /// The first value is written without a separator before it.
  CTemplateValueWriter& NoSeparatorNext() {
    m_first = true;
    return *this;
  }

 private:
  void Separate();
  std::string& m_out;
  char m_separator;
  bool m_first = false;
};

/// The largest distance from the paper's corner, in inches, that a line may hold: a value
/// beyond it refuses its line (no page is that large, and pixels would overflow).
inline constexpr double kMaxTemplateInches = 1000.0;
/// True when the value is a number within ±kMaxTemplateInches.
bool TemplateInchesInRange(double inches);
/// The largest font size a line may hold, in tenths of a point (a thousand points, taller than
/// any page): a size beyond it, or below 0, refuses its line as an out-of-range position does.
inline constexpr int32_t kMaxTemplateTextSize = 10000;
/// True when a font size is within 0 (a line short of values) and kMaxTemplateTextSize.
inline bool TemplateTextSizeInRange(int32_t size) {
  return size >= 0 && size <= kMaxTemplateTextSize;
}
/// The longest name or title, in characters: far more than a certificate's text; a longer one
/// refuses its line, and the designer's dialogs take no more.
inline constexpr size_t kMaxTemplateTextLength = 4096;

/// The file-name part of a path written on either system: after its last "\", else after its
/// last "/"; empty when it has neither.
std::string TemplateFileNamePart(std::string_view path);
/// The folder of a path: before its last "\", else its last "/"; empty when it has neither.
std::string TemplateFolderPart(std::string_view path);

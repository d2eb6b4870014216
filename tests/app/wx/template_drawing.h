// A template drawn in the designer's window with the pointer and the keys, as a user draws it:
// the page's corner found from the rulers' triangles, a frame, texts whose variables come from
// the designer's menu, a QR code; the prints read back (pdftotext, zbarimg). A layer over any
// fixture of process_fixture.h: the designer's own tests start it themselves, rimbo32's tests
// start it from rimbo32.

#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "process_fixture.h"

namespace rimbo_process_test {

// A place on the page in the designer's pixels (96 to the inch, zoom 1), or in the window's.
struct PagePlace {
  int left, top, right, bottom;
};
// The certificate's objects: a frame round two lines of text and a QR code below them.
inline constexpr PagePlace kFrame{48, 48, 624, 432};
inline constexpr PagePlace kFirstText{96, 96, 576, 144};
inline constexpr PagePlace kSecondText{96, 192, 576, 240};
inline constexpr PagePlace kBibCode{96, 288, 192, 384};

// A piece of a text typed in a text's dialog: a variable of the menu (its row, from 0), else the
// characters typed after what is there.
struct TextPiece {
  int variable = -1;
  std::string typed;
};

// The designer's files in its data folder `folder`: the variable-fields file `fields` (lines of a
// variable, a tab and what the menu says of it), and an A4 page at 96 pixels per inch seen at
// zoom 1, every object where the pointer left it.
inline void WriteDesignerPage(const fs::path& folder) {
  fs::create_directories(folder);
  testkit::WriteFile(folder / "Lumadrex.ini",
                     "[Application]\r\nRestraint=0\r\nLeft=0\r\nRight=0\r\nTop=0\r\nBottom=0\r\n"
                     "Width=79376\r\nHeight=112256\r\nMargin=0\r\nGrid=0\r\nSnap=0\r\n"
                     "Units=0\r\nZoomLevel=1\r\nZoomFactor=0.05\r\n");
}
inline void WriteDesignerSettings(const fs::path& folder, const std::string& fields) {
  WriteDesignerPage(folder);
  fs::create_directories(folder / "Data");
  testkit::WriteFile(folder / "Data" / "TarnFields.txt", fields);
}

// The variables of the variable-fields file `text`, in the order of the designer's menu.
inline std::vector<std::string> VariablesOf(const std::string& text) {
  std::vector<std::string> variables;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) variables.push_back(line.substr(0, tab));
  }
  return variables;
}

template <typename Base>
class TemplateDrawing : public Base {
 protected:
  bool Mouse(const std::string& window, const std::vector<std::string>& steps) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), steps.begin(), steps.end());
    return RunTool({"xdotool", "windowfocus", window}, this->m_work / "mouse.out",
                   this->m_work / "mouse.err") == 0 &&
           RunTool(argv, this->m_work / "mouse.out", this->m_work / "mouse.err") == 0;
  }
  bool MoveTo(const std::string& window, int x, int y) {
    return Mouse(window, {"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
  }

  // Pixels dark in `after` and not in `before`, inside the rectangle.
  static int64_t NewDark(const Picture& before, const Picture& after, int left, int top, int right,
                         int bottom) {
    int64_t n = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, after.height); ++y) {
      for (int x = std::max(left, 0); x < std::min(right, after.width); ++x) {
        if (after.Dark(x, y) && !before.Dark(x, y)) ++n;
      }
    }
    return n;
  }

  // The right-most column and the lowest row of the pixels dark in `after` and not in
  // `before`, inside the rectangle; -1, -1 for none.
  static std::pair<int, int> NewDarkExtent(const Picture& before, const Picture& after, int left,
                                           int top, int right, int bottom) {
    std::pair<int, int> extent{-1, -1};
    for (int y = std::max(top, 0); y < std::min(bottom, after.height); ++y) {
      for (int x = std::max(left, 0); x < std::min(right, after.width); ++x) {
        if (after.Dark(x, y) && !before.Dark(x, y)) {
          extent.first = std::max(extent.first, x);
          extent.second = std::max(extent.second, y);
        }
      }
    }
    return extent;
  }

  // Pixels that differ between two pictures inside the rectangle.
  static int64_t Changed(const Picture& a, const Picture& b, int left, int top, int right,
                         int bottom) {
    int64_t n = 0;
    for (int y = std::max(top, 0); y < std::min({bottom, a.height, b.height}); ++y) {
      for (int x = std::max(left, 0); x < std::min({right, a.width, b.width}); ++x) {
        n += std::memcmp(a.At(x, y), b.At(x, y), 3) != 0 ? 1 : 0;
      }
    }
    return n;
  }

  // The save chooser that `open` brings up, given `path` and Return; whether the file came.
  bool SaveThroughChooser(const std::function<bool()>& open, const fs::path& path) {
    const std::string chooser = this->OpenNewModalBox(open);
    return !chooser.empty() && this->PressKeys(chooser, "ctrl+a") && Type(path.string()) &&
           this->PressKeys(chooser, "Return") && this->WaitFile(path);
  }

  // Keys typed with the pointer at (x0, y0), then the left button pressed there and the
  // pointer moved to (x1, y1), still pressed. The last move waits until the window has shown
  // the one before it: a move that comes while the toolkit is still painting the one before can
  // be merged away by it, and the program then never hears where the pointer stopped.
  bool KeysAndDrag(const std::string& window, const std::string& keys, int x0, int y0, int x1,
                   int y1) {
    return MoveTo(window, x0, y0) && this->PressKeys(window, keys) && MoveTo(window, x0, y0) &&
           Mouse(window, {"mousedown", "1"}) && MoveTo(window, (x0 + x1) / 2, (y0 + y1) / 2) &&
           StillPicture(window) && MoveTo(window, x1, y1);
  }

  // The window's picture once it stays the same over four grabs in a row and `accept` takes it,
  // waited for; nothing when it never does.
  std::optional<Picture> StillPicture(
      const std::string& window, const std::function<bool(const Picture&)>& accept = {}) {
    std::optional<Picture> last;
    int stillFor = 0;
    const bool still = Eventually([&] {
      std::optional<Picture> now = this->Grab(window);
      stillFor = now && last && now->rgb == last->rgb ? stillFor + 1 : 0;
      last = std::move(now);
      return stillFor >= 3 && (!accept || accept(*last));
    });
    return still ? last : std::nullopt;
  }

  // The first visible window of the process whose title matches `pattern`, now; empty for none.
  std::string FirstWindow(pid_t pid, const std::string& pattern) {
    const std::vector<std::string> found = this->Windows(pid, pattern);
    return found.empty() ? std::string() : found.front();
  }

  // The size of a window as the server has it.
  bool WindowSize(const std::string& window, int& width, int& height) {
    const fs::path out = this->m_work / "xwininfo.txt";
    if (RunTool({"xwininfo", "-id", window}, out, this->m_work / "xwininfo.err") != 0) return false;
    const std::string info = testkit::ReadFile(out);
    const size_t at = info.find("-geometry ");
    return at != std::string::npos &&
           std::sscanf(info.c_str() + at + 10, "%dx%d", &width, &height) == 2;
  }

  // A place of the page in the window's pixels, the page's corner at `origin`.
  static PagePlace OnWindow(const PagePlace& p, std::pair<int, int> origin) {
    return {p.left + origin.first, p.top + origin.second, p.right + origin.first,
            p.bottom + origin.second};
  }

  // The template's empty page once painted and still: lines that a loaded machine paints late
  // would otherwise count as the rulers' triangles.
  std::optional<Picture> StillEmptyPage(const std::string& frame) {
    return StillPicture(frame, [](const Picture& page) {
      return page.width > 400 && page.DarkPixels(0) < int64_t(page.width) * page.height / 2;
    });
  }

  // A box of 96 by 48 pixels dragged from (x0, y0) with Ctrl+R: the rulers' triangles follow
  // the pointer while it drags and show where the page's corner is on the window; the box
  // stays drawn. Nothing when no triangle showed.
  std::optional<std::pair<int, int>> BoxShowsPageCorner(const std::string& frame,
                                                        const Picture& empty, int x0, int y0) {
    if (!KeysAndDrag(frame, "ctrl+r", x0, y0, x0 + 96, y0 + 48)) return std::nullopt;
    std::optional<Picture> dragging;
    const bool shown = Eventually(
        [&] {
          return (dragging = this->Grab(frame)) &&
                 NewDark(empty, *dragging, x0 + 92, 0, x0 + 101, y0 - 8) > 0 &&
                 NewDark(empty, *dragging, 0, y0 + 44, x0 - 8, y0 + 53) > 0;
        },
        20s);
    if (!Mouse(frame, {"mouseup", "1"}) || !shown) return std::nullopt;
    // The triangles point at the rulers' far edges, 3 pixels inside the 24-pixel rulers; the
    // page begins right after them.
    return std::pair<int, int>{
        NewDarkExtent(empty, *dragging, 0, y0 + 44, x0 - 8, y0 + 53).first + 3,
        NewDarkExtent(empty, *dragging, x0 + 92, 0, x0 + 101, y0 - 8).second + 3};
  }

  // Every object of the page selected and deleted (the pointer off the box at (x0, y0)); whether
  // the page around the box looks as it did empty.
  bool ClearPage(const std::string& frame, const Picture& empty, int x0, int y0) {
    return MoveTo(frame, x0 - 40, y0 - 40) && this->PressKeys(frame, "ctrl+a Delete") &&
           Eventually([&] {
             const std::optional<Picture> now = this->Grab(frame);
             return now && Changed(empty, *now, x0 - 4, y0 - 4, x0 + 101, y0 + 53) < 10;
           });
  }

  // Keys typed over the page, then a drag over `place` with the left button; whether the
  // page then shows something new there (a key lost on a loaded machine is typed again).
  bool DrawWithKeys(const std::string& frame, const std::string& keys, const PagePlace& place) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::optional<Picture> before = this->Grab(frame);
      if (!before || !KeysAndDrag(frame, keys, place.left, place.top, place.right, place.bottom) ||
          !Mouse(frame, {"mouseup", "1"}))
        return false;
      if (Eventually(
              [&] {
                const std::optional<Picture> now = this->Grab(frame);
                return now && Changed(*before, *now, place.left - 4, place.top - 4, place.right + 5,
                                      place.bottom + 5) > 20;
              },
              10s))
        return true;
    }
    return false;
  }

  // The property dialog titled `pattern` of the object under the middle of `place`, opened
  // with a double click; empty when it did not come.
  std::string DoubleClickOpens(pid_t pid, const std::string& frame, const PagePlace& place,
                               const std::string& pattern) {
    if (!MoveTo(frame, (place.left + place.right) / 2, (place.top + place.bottom) / 2)) return {};
    std::string dialog;
    for (int attempt = 0; attempt < 3 && dialog.empty(); ++attempt) {
      if (!Mouse(frame, {"click", "--repeat", "2", "--delay", "80", "1"})) return {};
      Eventually([&] { return !(dialog = FirstWindow(pid, pattern)).empty(); }, 10s);
    }
    return dialog;
  }

  // Text typed as keys of the keyboard into the window that has it.
  bool Type(const std::string& text) {
    return RunTool({"xdotool", "type", "--delay", "40", text}, this->m_work / "type.out",
                   this->m_work / "type.err") == 0;
  }

  // "Insert variable   v" reached with Tab from the text, its menu of the `rows` variables of
  // the variable-fields file, and the variable of row `row` (from 0) clicked; whether the menu
  // closed.
  bool ChooseVariable(const std::string& dialog, int row, int rows) {
    const std::vector<std::string> before = this->ProgramWindows();
    if (!this->PressKeys(dialog, "Tab space")) return false;
    std::string menu;
    if (!Eventually(
            [&] {
              for (const std::string& w : this->ProgramWindows())
                if (w != dialog && std::find(before.begin(), before.end(), w) == before.end())
                  menu = w;
              return !menu.empty();
            },
            20s))
      return false;
    // A long menu stands in several columns, each as high as the screen lets it: the rows'
    // height is read from the first row, lit under the pointer, and the row chosen in the first
    // column.
    int width = 0, height = 0;
    if (row < 0 || row >= rows || !WindowSize(menu, width, height)) return false;
    const int x = std::min(12, width / 3);
    std::pair<int, int> lit{-1, -1};
    if (!Mouse(menu, {"mousemove", "--window", menu, std::to_string(x), "4"}) ||
        !Eventually([&] {
          const std::optional<Picture> now = this->Grab(menu);
          return now && (lit = LitBand(*now, x)).second > 0;
        }))
      return false;
    if (!Mouse(menu, {"mousemove", "--window", menu, std::to_string(x),
                      std::to_string(lit.first + row * lit.second + lit.second / 2), "click", "1"}))
      return false;
    return Eventually([&] {
      const std::vector<std::string> now = this->ProgramWindows();
      return std::find(now.begin(), now.end(), menu) == now.end();
    });
  }

  // The band of rows of column `x` painted alike and unlike the menu's foot: the entry lit under
  // the pointer. Its top and height; a height of 0 while none is lit.
  static std::pair<int, int> LitBand(const Picture& menu, int x) {
    if (menu.height < 8 || x >= menu.width) return {0, 0};
    const unsigned char* back = menu.At(x, menu.height - 3);
    int top = -1;
    for (int y = 0; y < menu.height; ++y) {
      const bool unlike = std::memcmp(menu.At(x, y), back, 3) != 0;
      if (top >= 0 && (!unlike || std::memcmp(menu.At(x, y), menu.At(x, top), 3) != 0)) {
        if (y - top >= 8) return {top, y - top};
        top = -1;
      }
      if (unlike && top < 0) top = y;
    }
    return {0, 0};
  }

  // The dialog's text box (its first control) clicked and emptied.
  bool EmptyTheText(const std::string& dialog, int y) {
    return Mouse(dialog,
                 {"mousemove", "--window", dialog, "60", std::to_string(y), "click", "1"}) &&
           this->PressKeys(dialog, "ctrl+a BackSpace");
  }

  // OK, the first of the buttons at the dialog's foot, clicked; whether the dialog closed.
  bool ClickOk(pid_t pid, const std::string& dialog, const std::string& pattern) {
    int width = 0, height = 0;
    return WindowSize(dialog, width, height) &&
           Mouse(dialog, {"mousemove", "--window", dialog, "40", std::to_string(height - 25),
                          "click", "1"}) &&
           Eventually([&] { return this->Windows(pid, pattern).empty(); });
  }

  // The text box of the dialog `pattern` that a double click on `place` opens, emptied (its box
  // at `textY`) and given `pieces`, then OK; the menu offers `rows` variables.
  void WriteInDialog(pid_t pid, const std::string& frame, const PagePlace& place,
                     const std::string& pattern, int textY, const std::vector<TextPiece>& pieces,
                     int rows) {
    const std::string dialog = DoubleClickOpens(pid, frame, place, pattern);
    ASSERT_FALSE(dialog.empty()) << "the dialog " << pattern;
    ASSERT_TRUE(EmptyTheText(dialog, textY));
    bool afterVariable = false;
    for (const TextPiece& piece : pieces) {
      if (piece.variable >= 0) {
        ASSERT_TRUE(ChooseVariable(dialog, piece.variable, rows))
            << "variable " << piece.variable << " from the menu";
        afterVariable = true;
        continue;
      }
      // The text has the keyboard again after a variable, the caret after it.
      ASSERT_TRUE((!afterVariable || this->PressKeys(dialog, "End")) && Type(piece.typed));
    }
    ASSERT_TRUE(ClickOk(pid, dialog, pattern)) << "OK did not close the dialog";
  }

  // A certificate drawn on the page whose corner is at `origin`: a rectangle (Ctrl+R) round
  // two texts (Ctrl+T) made of `first` and `second`, and a QR code (Ctrl+Q) of the variable of
  // row `code`; the menu offers `rows` variables.
  void DrawCertificate(pid_t pid, const std::string& frame, std::pair<int, int> origin,
                       const std::vector<TextPiece>& first, const std::vector<TextPiece>& second,
                       int code, int rows) {
    {
      SCOPED_TRACE("a rectangle, Ctrl+R and a drag");
      ASSERT_TRUE(DrawWithKeys(frame, "ctrl+r", OnWindow(kFrame, origin))) << "no rectangle";
    }
    for (const auto& [place, pieces] :
         {std::pair{kFirstText, first}, std::pair{kSecondText, second}}) {
      SCOPED_TRACE("a text, Ctrl+T and a drag, written in its dialog");
      const PagePlace text = OnWindow(place, origin);
      ASSERT_TRUE(DrawWithKeys(frame, "ctrl+t", text)) << "no text";
      ASSERT_NO_FATAL_FAILURE(
          WriteInDialog(pid, frame, text, "^Text properties$", 30, pieces, rows));
    }
    SCOPED_TRACE("a QR code, Ctrl+Q and a drag, its text a variable from the menu");
    const PagePlace bib = OnWindow(kBibCode, origin);
    ASSERT_TRUE(DrawWithKeys(frame, "ctrl+q", bib)) << "no QR code";
    ASSERT_NO_FATAL_FAILURE(
        WriteInDialog(pid, frame, bib, "^QR Code properties$", 20, {{code, {}}}, rows));
  }

  // What a reader of QR codes finds on page `page` (from 1) of `pdf` (UTF-8, a line a code).
  std::string ReadCodes(const fs::path& pdf, int page = 1) {
    const fs::path picture = this->m_work.Path() / "page";
    const std::string number = std::to_string(page);
    if (RunTool({"pdftoppm", "-png", "-r", "150", "-f", number, "-l", number, "-singlefile",
                 pdf.string(), picture.string()},
                this->m_work / "pdftoppm.out", this->m_work / "pdftoppm.err") != 0 ||
        RunTool({"zbarimg", "--quiet", "--raw", picture.string() + ".png"},
                this->m_work / "zbarimg.out", this->m_work / "zbarimg.err") != 0)
      return {};
    return testkit::ReadFile(this->m_work / "zbarimg.out");
  }
};

}  // namespace rimbo_process_test

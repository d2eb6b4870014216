#include "dialog_layout_check.h"

#include <gtest/gtest.h>
#include <wx/anybutton.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/dialog.h"
#include "ui/wx/wx_internal.h"

namespace layout_check {

namespace {

bool Apart(const platform::Rect& a, const platform::Rect& b) {
  return a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
}

bool Holds(const platform::Rect& outer, const platform::Rect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The room a caption takes in its widget's font: the widest line, and one line's height per line.
wxSize CaptionExtent(const wxWindow& w, const wxString& caption) {
  wxSize need(0, 0);
  const int lineHeight = w.GetTextExtent("Ag").y;
  wxStringTokenizer lines(caption, "\n", wxTOKEN_RET_EMPTY_ALL);
  while (lines.HasMoreTokens()) {
    wxString line = lines.GetNextToken();
    line.Trim();
    need.x = std::max(need.x, w.GetTextExtent(line).x);
    need.y += lineHeight;
  }
  return need;
}

std::string Named(const wxWindow& w) {
  return "widget " + std::to_string(w.GetId()) + " \"" + ui::wx::FromWx(w.GetLabel()) + "\"";
}

// Each caption of the window's controls against its control's size; every shown control has a
// width and a height. Frames are the parents of the controls they hold.
void ExpectCaptionsFit(const wxWindow& parent) {
  // The least a toolkit's button and check box take around their caption: less than any theme
  // gives, so that only a caption that cannot show whole fails.
  constexpr int kButtonChromeX = 6;
  constexpr int kButtonChromeY = 4;
  constexpr int kIndicator = 16;
  for (const wxWindow* w : parent.GetChildren()) {
    if (w->IsTopLevel() || !w->IsShown() || w->GetName() == "size-grip") continue;
    SCOPED_TRACE(Named(*w));
    const wxSize size = w->GetSize();
    // An empty label waits for the text its dialog gives it: its size is checked with the text.
    const auto* label = dynamic_cast<const wxStaticTextBase*>(w);
    if (!label || !label->GetLabelText().empty()) {
      EXPECT_GT(size.x, 1) << "a shown control without width";
      EXPECT_GT(size.y, 1) << "a shown control without height";
    }
    wxSize need(0, 0);
    if (label) {
      if (!label->GetLabelText().empty()) need = CaptionExtent(*w, label->GetLabelText());
    } else if (auto* button = dynamic_cast<const wxAnyButton*>(w)) {
      const wxString caption = wxStripMenuCodes(button->GetLabel());
      if (!caption.empty()) {
        need = CaptionExtent(*w, caption);
        const wxBitmap picture = button->GetBitmap();
        if (picture.IsOk()) {
          need.x += picture.GetWidth() + 2;
          need.y = std::max(need.y, picture.GetHeight());
        }
        need += wxSize(2 * kButtonChromeX, 2 * kButtonChromeY);
      }
    } else if (dynamic_cast<const wxCheckBox*>(w) || dynamic_cast<const wxRadioButton*>(w)) {
      const wxString caption = wxStripMenuCodes(w->GetLabel());
      if (!caption.empty()) {
        need = CaptionExtent(*w, caption);
        need.x += kIndicator;
      }
    } else if (auto* frame = dynamic_cast<const wxStaticBox*>(w)) {
      const wxString caption = wxStripMenuCodes(frame->GetLabel());
      if (!caption.empty()) need = wxSize(w->GetTextExtent(caption).x + 2 * w->GetCharWidth(), 0);
      ExpectCaptionsFit(*w);
    }
    EXPECT_LE(need.x, size.x) << "the caption needs " << need.x << " pixels across, has "
                              << size.x;
    EXPECT_LE(need.y, size.y) << "the caption needs " << need.y << " pixels down, has " << size.y;
  }
}

}  // namespace

void ExpectDialogOnScreen(const ui::Dialog& d, const platform::Rect& work, Checks checks) {
  SCOPED_TRACE("dialog \"" + d.GetWindowText() + "\" (" + std::to_string(d.GetTemplate().id) +
               ")");
  const platform::Rect window = d.GetWindowRect();
  EXPECT_TRUE(Holds(work, window)) << "window " << window.left << "," << window.top << " "
                                   << window.Width() << "x" << window.Height();
  const platform::Size client = d.GetClientSize();
  struct Seen {
    size_t index;
    bool group;
    platform::Rect rect;
  };
  std::vector<Seen> seen;
  const auto closing = [](const ui::ControlState& b) {
    return (b.desc.kind == ui::ControlKind::PushButton ||
            b.desc.kind == ui::ControlKind::DefPushButton) &&
           (b.desc.id == ui::IDOK || b.desc.id == ui::IDCANCEL);
  };
  const std::vector<ui::ControlState>& controls = d.GetControls();
  for (size_t i = 0; i < controls.size(); ++i) {
    const ui::ControlState& c = controls[i];
    if (!c.visible) continue;
    const platform::Rect r = d.GetControlRectAt(i);
    if (r.IsEmpty()) continue;  // a control the window system shows no widget for
    SCOPED_TRACE("control " + std::to_string(c.desc.id) + " \"" + c.desc.text + "\"");
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, client.cx) << "client width " << client.cx;
    EXPECT_LE(r.bottom, client.cy) << "client height " << client.cy;
    const bool group = c.desc.kind == ui::ControlKind::GroupBox;
    for (const Seen& other : seen) {
      const ui::ControlState& o = controls[other.index];
      const bool fine = Apart(r, other.rect) || (other.group && !group && Holds(other.rect, r)) ||
                        (group && !other.group && Holds(r, other.rect));
      EXPECT_TRUE(fine) << "overlaps " << o.desc.id << " \"" << o.desc.text << "\"";
      // OK and Annuler close the whole dialog: they stand in no frame of its options.
      EXPECT_FALSE((other.group && closing(c) && Holds(other.rect, r)) ||
                   (group && closing(o) && Holds(r, other.rect)))
          << "OK or Annuler inside the frame \"" << (group ? c.desc.text : o.desc.text) << "\"";
    }
    seen.push_back({i, group, r});
  }
  // No band of the window left empty (rows stretched past their controls, half a window of
  // nothing): the pixel rows that no control, frames aside, covers, 100 at the most in a run.
  std::vector<bool> covered(static_cast<size_t>(std::max(client.cy, 0)), false);
  for (const Seen& s : seen) {
    if (s.group) continue;
    for (int32_t y = std::max(s.rect.top, 0); y < std::min(s.rect.bottom, client.cy); ++y)
      covered[static_cast<size_t>(y)] = true;
  }
  int32_t band = 0, widest = 0;
  for (bool c : covered) {
    band = c ? 0 : band + 1;
    widest = std::max(widest, band);
  }
  EXPECT_LE(widest, 100) << "an empty band " << widest << " pixels tall in " << client.cy;
  if (!checks.texts) return;
  const wxWindow* top = ui::wx::WxWindowOf(&d);
  ASSERT_NE(top, nullptr) << "the dialog's window";
  ExpectCaptionsFit(*top);
}

}  // namespace layout_check

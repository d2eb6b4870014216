#include <wx/mstream.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/preview_window.h"
#include "ui/wx/wx_backend.h"
#include "ui/wx/wx_internal.h"

namespace ui::wx {

namespace {

constexpr int kButtonIds[] = {
    PreviewWindow::ID_PREVIEW_PRINT,  PreviewWindow::ID_PREVIEW_NEXT,
    PreviewWindow::ID_PREVIEW_PREV,   PreviewWindow::ID_PREVIEW_PAGES,
    PreviewWindow::ID_PREVIEW_ZOOMIN, PreviewWindow::ID_PREVIEW_ZOOMOUT,
    PreviewWindow::ID_PREVIEW_CLOSE,  PreviewWindow::ID_PREVIEW_COLUMNS,
};

// The preview on screen: the tool bar's buttons over the page, drawn by the same code as on
// paper into a picture at the zoom.
class WxPreviewFrame : public wxFrame {
 public:
  explicit WxPreviewFrame(PreviewWindow& preview)
      : wxFrame(nullptr, wxID_ANY, ToWx("Aperçu avant impression"), wxDefaultPosition,
                wxSize(900, 800)),
        m_preview(&preview) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* bar = new wxPanel(this);
    auto* barSizer = new wxBoxSizer(wxHORIZONTAL);
    for (const int id : kButtonIds) {
      auto* button = new wxButton(bar, wxID_ANY, ToWx(preview.GetButtonText(id)));
      button->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { OnButton(id); });
      barSizer->Add(button, 0, wxALL, 2);
      m_buttons.emplace_back(id, button);
    }
    m_pageLabel = new wxStaticText(bar, wxID_ANY, "");
    barSizer->Add(m_pageLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    bar->SetSizer(barSizer);
    sizer->Add(bar, 0, wxEXPAND);
    m_canvas = new wxScrolledWindow(this, wxID_ANY);
    m_canvas->SetBackgroundColour(wxColour(128, 128, 128));
    m_canvas->SetScrollRate(20, 20);
    m_canvas->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
    // The page is drawn for the canvas's size: again whenever the window is resized, once the
    // resizing has settled (a drag sends many sizes).
    m_canvas->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
      event.Skip();
      if (m_renderQueued) return;
      m_renderQueued = true;
      CallAfter([this] {
        m_renderQueued = false;
        if (m_preview && FitHeight() != m_renderedFor) RenderPicture();
      });
    });
    sizer->Add(m_canvas, 1, wxEXPAND);
    SetSizer(sizer);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
      if (m_preview) {
        m_preview->OnCommand(PreviewWindow::ID_PREVIEW_CLOSE);
      } else {
        Destroy();
      }
    });
    preview.SetChangeHandler([this] { OnChanged(); });
    UpdatePage();
  }

  ~WxPreviewFrame() override {
    if (m_preview) m_preview->SetChangeHandler({});
  }

 private:
  void OnButton(int id) {
    if (m_preview) m_preview->OnCommand(id);
  }

  void OnChanged() {
    if (!m_preview) return;
    if (!m_preview->IsOpen()) {
      m_preview->SetChangeHandler({});
      m_preview = nullptr;
      Destroy();
      return;
    }
    UpdatePage();
  }

  void UpdatePage() {
    if (!m_preview) return;
    for (const auto& [id, button] : m_buttons) {
      button->SetLabel(ToWx(m_preview->GetButtonText(id)));
      button->Enable(m_preview->IsCommandEnabled(id));
    }
    RenderPicture();
    // A page may lower the count: the label after the page is drawn.
    m_pageLabel->SetLabel(
        wxString::Format("Page %d / %d", m_preview->GetPage(), m_preview->GetPageCount()));
  }

  // The height that shows the whole sheet inside the canvas at the first zoom step (the other
  // steps draw twice and four times as large); 0 before the canvas has a size.
  int FitHeight() const {
    const wxSize client = m_canvas->GetClientSize();
    const platform::Size sheet = m_preview->GetSheetSize();
    const int height = client.GetHeight() - 2 * kPageGap;
    const int width = client.GetWidth() - 2 * kPageGap;
    if (height <= 0 || width <= 0 || sheet.cx <= 0) return 0;
    return std::min<int>(height, static_cast<int>(int64_t{width} * sheet.cy / sheet.cx));
  }

  // The page shown, drawn at the zoom for the canvas's size now.
  void RenderPicture() {
    m_bitmap = wxBitmap();
    m_renderedFor = FitHeight();
    if (m_renderedFor > 0) {
      if (std::unique_ptr<PdfSurface> page = m_preview->RenderPage(m_renderedFor)) {
        if (const std::optional<std::string> png = page->EncodePng()) {
          wxMemoryInputStream stream(png->data(), png->size());
          wxImage image(stream, wxBITMAP_TYPE_PNG);
          if (image.IsOk()) m_bitmap = wxBitmap(image);
        }
      }
    }
    if (m_bitmap.IsOk()) {
      m_canvas->SetVirtualSize(m_bitmap.GetWidth() + 2 * kPageGap,
                               m_bitmap.GetHeight() + 2 * kPageGap);
    } else {
      m_canvas->SetVirtualSize(0, 0);
    }
    m_canvas->Refresh();
  }

  void OnPaint() {
    wxPaintDC dc(m_canvas);
    // A canvas first painted before it had its size draws the page now.
    if (m_preview && m_renderedFor != FitHeight()) RenderPicture();
    m_canvas->DoPrepareDC(dc);
    if (!m_bitmap.IsOk()) return;
    // Centred across the canvas while it is narrower than the canvas.
    const int spare = m_canvas->GetClientSize().GetWidth() - m_bitmap.GetWidth() - 2 * kPageGap;
    dc.DrawBitmap(m_bitmap, kPageGap + std::max(0, spare / 2), kPageGap);
  }

  static constexpr int kPageGap = 10;  // grey around the sheet

  PreviewWindow* m_preview;
  std::vector<std::pair<int, wxButton*>> m_buttons;
  wxStaticText* m_pageLabel = nullptr;
  wxScrolledWindow* m_canvas = nullptr;
  wxBitmap m_bitmap;
  int m_renderedFor = -1;  // the fit height the picture was drawn for
  bool m_renderQueued = false;
};

}  // namespace

void ShowPreviewWindow(PreviewWindow& preview) {
  auto* frame = new WxPreviewFrame(preview);
  frame->Show();
  frame->Raise();
}

}  // namespace ui::wx

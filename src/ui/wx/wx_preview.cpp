#include <wx/mstream.h>

#include <algorithm>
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
    const int height = std::max(200, m_canvas->GetClientSize().GetHeight() - 20);
    m_bitmap = wxBitmap();
    if (std::unique_ptr<PdfSurface> page = m_preview->RenderPage(height)) {
      if (const std::optional<std::string> png = page->EncodePng()) {
        wxMemoryInputStream stream(png->data(), png->size());
        wxImage image(stream, wxBITMAP_TYPE_PNG);
        if (image.IsOk()) m_bitmap = wxBitmap(image);
      }
    }
    m_pageLabel->SetLabel(
        wxString::Format("Page %d / %d", m_preview->GetPage(), m_preview->GetPageCount()));
    if (m_bitmap.IsOk())
      m_canvas->SetVirtualSize(m_bitmap.GetWidth() + 20, m_bitmap.GetHeight() + 20);
    m_canvas->Refresh();
  }

  void OnPaint() {
    wxPaintDC dc(m_canvas);
    m_canvas->DoPrepareDC(dc);
    if (m_bitmap.IsOk()) dc.DrawBitmap(m_bitmap, 10, 10);
  }

  PreviewWindow* m_preview;
  std::vector<std::pair<int, wxButton*>> m_buttons;
  wxStaticText* m_pageLabel = nullptr;
  wxScrolledWindow* m_canvas = nullptr;
  wxBitmap m_bitmap;
};

}  // namespace

void ShowPreviewWindow(PreviewWindow& preview) {
  auto* frame = new WxPreviewFrame(preview);
  frame->Show();
  frame->Raise();
}

}  // namespace ui::wx

/*
 * Wraps the drawing objects of a report template in designer entities that hit-test, paint and
 * edit them. MakeReportEntity picks the class from the object's kind and hands the object over;
 * the static casts to grid and picture objects rest on that pairing. Lines replace rectangle tests
 * with a walk along their pixels. Pictures and QR codes fetch their image when first asked for it,
 * remember the attempt even when it failed, and share the result with their copies.
 */
#include "designer/report_entities.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "designer/grid_dialogs.h"
#include "designer/property_dialogs.h"
#include "designer/report_entity_settings.h"
#include "designer/text_property_dialogs.h"

namespace {

// Calls `visit` on each pixel of the segment from `a` to `b`, both ends included, until it
// returns true.
template <class Visit>
bool WalkSegment(platform::Point a, platform::Point b, Visit visit) {
  // Widened before subtracting, since the distance between two int32_t values may not fit in one.
  // The longer axis sets the number of steps, so successive pixels differ by at most one in x and
  // in y and leave no gap.
  const int64_t dx = int64_t{b.x} - a.x;
  const int64_t dy = int64_t{b.y} - a.y;
  const int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
  // A segment of no length is its one pixel; `along` would divide by zero.
  if (steps == 0) return visit(a);
  // The nearest pixel at each step, halves away from zero.
  auto along = [steps](int64_t from, int64_t delta, int64_t i) {
    const int64_t n = delta * i;
    // The half takes the sign of n because integer division truncates toward zero. From (0, 0) to
    // (4, 2), step 1 gives y = (2 + 2) / 4 = 1; to (4, -2) it gives (-2 - 2) / 4 = -1, so mirrored
    // lines visit mirrored pixels.
    const int64_t half = n >= 0 ? steps / 2 : -(steps / 2);
    return static_cast<int32_t>(from + (n + half) / steps);
  };
  for (int64_t i = 0; i <= steps; ++i) {
    if (visit(platform::Point{along(a.x, dx, i), along(a.y, dy, i)})) return true;
  }
  return false;
}

platform::Rect Normalised(const platform::Rect& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

// The last path component, after "\" or "/"; the whole path when it has neither.
std::string PictureName(const std::string& path) {
  const size_t at = path.find_last_of("\\/");
  return at == std::string::npos ? path : path.substr(at + 1);
}

}  // namespace

// Lines -------------------------------------------------------------------------------------

CDrawLineEntity::CDrawLineEntity(std::unique_ptr<CDrawObject> object)
    : CDrawEntity(std::move(object)) {
  SetSizeFloor(-1, -1);  // a line may have no length
}

// The direction comes from this object's own corners and the position from `rect`, whose corner
// order is discarded. A line drawn leftwards and downwards turns (10, 10, 50, 30) into left 50,
// top 10, right 10, bottom 30.
platform::Rect CDrawLineEntity::Directed(const platform::Rect& rect) const {
  platform::Rect r = Normalised(rect);
  if (GetRight() < GetLeft()) std::swap(r.left, r.right);
  if (GetBottom() < GetTop()) std::swap(r.top, r.bottom);
  return r;
}

bool CDrawLineEntity::IntersectsRect(const platform::Rect& rect) const {
  const platform::Rect area = Normalised(rect);
  const platform::Rect own = GetPixelBounds();
  const platform::Rect box = Normalised(own);
  // Rejects a segment wholly outside without walking it. The segment includes both its ends while
  // the area excludes its right and bottom edges, hence < on one side and >= on the other.
  if (box.right < area.left || box.left >= area.right || box.bottom < area.top ||
      box.top >= area.bottom) {
    return false;
  }
  // The walk needs the corners as drawn: normalised ones would follow the wrong diagonal of a line
  // that rises to the right.
  return WalkSegment({own.left, own.top}, {own.right, own.bottom},
                     [&area](platform::Point p) { return area.Contains(p); });
}

int32_t CDrawLineEntity::HitTestInRect(platform::Point point, const platform::Rect& rect) const {
  const platform::Rect r = Directed(rect);
  const platform::Rect box = Normalised(r);
  int32_t hit = HIT_OUTSIDE;
  // The box grown by one pixel spares the walk for points out of reach; its margin must not be
  // smaller than the tolerance in the walk.
  if (point.x >= box.left - 1 && point.x <= box.right + 1 && point.y >= box.top - 1 &&
      point.y <= box.bottom + 1) {
    const bool near = WalkSegment({r.left, r.top}, {r.right, r.bottom}, [point](platform::Point p) {
      return std::llabs(int64_t{p.x} - point.x) <= 1 && std::llabs(int64_t{p.y} - point.y) <= 1;
    });
    if (near) hit = HIT_BODY;
  }
  // The handles are tested whatever the walk found, so they take precedence over the body.
  if (GetHandleRect(HIT_BOTTOM_RIGHT, r).Contains(point)) return HIT_BOTTOM_RIGHT;
  if (GetHandleRect(HIT_TOP_LEFT, r).Contains(point)) return HIT_TOP_LEFT;
  return hit;
}

std::optional<ui::Cursor> CDrawLineEntity::CursorForHit(int32_t hit) const {
  if (hit == HIT_BODY || hit == HIT_TOP_LEFT || hit == HIT_BOTTOM_RIGHT) return ui::Cursor::Move;
  return std::nullopt;
}

// Pairs the corners as HitTestInRect does, so the handles are painted where they are hit.
void CDrawLineEntity::PaintHandles(ui::Surface& surface, const platform::Rect& rect) const {
  const platform::Rect r = Directed(rect);
  const platform::Rect handles[] = {GetHandleRect(HIT_TOP_LEFT, r),
                                    GetHandleRect(HIT_BOTTOM_RIGHT, r)};
  surface.FillSolidRects(handles, 0);
}

// Shapes and texts ----------------------------------------------------------------------------

CReportEntityBox::CReportEntityBox(std::unique_ptr<CDrawObject> object)
    : CDrawEntity(std::move(object)) {
  SetSizeFloor(0, 0);
}

CReportEntityEllipse::CReportEntityEllipse(std::unique_ptr<CDrawObject> object)
    : CDrawEntity(std::move(object)) {
  SetSizeFloor(0, 0);
}

CReportEntityLabel::CReportEntityLabel(std::unique_ptr<CDrawObject> object)
    : CDrawEntity(std::move(object)) {
  SetSizeFloor(0, 0);
}

CReportEntityField::CReportEntityField(std::unique_ptr<CDrawObject> object)
    : CDrawEntity(std::move(object)) {
  SetSizeFloor(0, 0);
}

// Grids ---------------------------------------------------------------------------------------

CReportEntityGrid::CReportEntityGrid(std::unique_ptr<CDrawObject> object)
    : CDrawEntity(std::move(object)) {
  SetSizeFloor(0, 0);
}

int32_t CReportEntityGrid::GetColumnPixelWidth(int32_t index) const {
  return DesignerInchesToPixels(GetColumns().at(static_cast<size_t>(index)).width);
}

// The width is kept in inches, so the pixels read back follow the reference resolution: 48 pixels
// set at 96 per inch are 0.5 inch, which reads as 60 at 120 per inch.
void CReportEntityGrid::SetColumnPixelWidth(int32_t index, int32_t pixels) {
  Columns().at(static_cast<size_t>(index)).width = DesignerPixelsToInches(pixels);
}

// Pictures ------------------------------------------------------------------------------------

CReportEntityPicture::CReportEntityPicture(std::unique_ptr<CDrawObject> object)
    : CDrawEntity(std::move(object)) {
  SetSizeFloor(0, 0);
  CDrawPicture& picture = PictureObject();
  // The template reader has read the file it found; the designer holds it here, so that
  // copies for the undo history share it instead of copying its pixels.
  if (const std::optional<ui::Picture>& read = picture.GetPicture()) {
    // `read` refers to the optional inside the template object, so the image is copied out before
    // SetPicture empties it.
    m_image = std::make_shared<const ui::Picture>(*read);
    m_imageRead = picture.GetImagePath();
    m_read = true;
    picture.SetPicture(std::nullopt);
  }
  // A file found in the template's folder in place of the one named: the next save names it.
  const std::string& found = picture.GetImagePath();
  if (!found.empty() && found != picture.GetLinePath()) {
    // This also makes the line path equal to m_imageRead, so GetImage keeps the image already held
    // instead of loading it again.
    picture.SetLinePath(found);
    SetNameText(PictureName(found));
  }
}

// The base makes the copy, which must be of this same class for the cast to hold. With m_read
// copied too, the copy does not retry a file that could not be loaded.
std::unique_ptr<CDrawEntity> CReportEntityPicture::CreateCopy() const {
  std::unique_ptr<CDrawEntity> copy = CDrawEntity::CreateCopy();
  auto& picture = static_cast<CReportEntityPicture&>(*copy);
  picture.m_image = m_image;
  picture.m_imageRead = m_imageRead;
  picture.m_read = m_read;
  return copy;
}

void CReportEntityPicture::SetImagePath(const std::string& path) {
  CDrawPicture& picture = PictureObject();
  if (path == picture.GetLinePath()) return;
  picture.SetImagePath(std::string());  // the designer reads the file itself, when painting
  picture.SetLinePath(path);
  m_image.reset();
  // The path check in GetImage is not enough: going from A to B and back to A between paintings
  // leaves m_imageRead at A with no image, which would pass for a failed read.
  m_read = false;
  SetNameText(PictureName(path));
}

// A failed load leaves a null image marked as read, so later paintings do not try the file again
// until the path changes. The pointer belongs to m_image and must not be kept across SetImagePath.
const ui::Picture* CReportEntityPicture::GetImage() {
  const std::string& path = GetImagePath();
  if (!m_read || m_imageRead != path) {
    m_read = true;
    m_imageRead = path;
    std::optional<ui::Picture> image = LoadTemplatePicture(path);
    m_image = image ? std::make_shared<const ui::Picture>(std::move(*image)) : nullptr;
  }
  return m_image.get();
}

void CReportEntityPicture::Paint(CDesignDC& dc, const platform::Rect& rect) {
  PictureObject().PaintDesign(dc, rect, GetImage());
}

void CReportEntityPicture::FitToImage(int32_t printerDotsPerInch) {
  const ui::Picture* image = GetImage();
  if (image == nullptr) return;
  const int32_t resolution = GetReferenceResolution();
  // With 600 dots per inch and a reference resolution of 96 the ratio is 6.25, so an image 1250
  // pixels wide becomes 200 designer pixels.
  const double ratio = printerDotsPerInch > 0 && resolution > 0
                           ? static_cast<double>(printerDotsPerInch) / resolution
                           : 1.0;
  const platform::Rect bounds = GetPixelBounds();
  const auto width = static_cast<int32_t>(image->width / ratio + 0.5);
  const auto height = static_cast<int32_t>(image->height / ratio + 0.5);
  // The top left corner stays in place; the sums are made in double, where they cannot overflow.
  SetBounds(bounds.left, bounds.top, static_cast<double>(bounds.left) + width,
            static_cast<double>(bounds.top) + height);
}

// QR codes ------------------------------------------------------------------------------------

CReportEntityQRCode::CReportEntityQRCode(std::unique_ptr<CDrawObject> object)
    : CDrawEntity(std::move(object)) {
  SetSizeFloor(0, 0);
}

// Copies the encoding state as well as the image, so a title that could not be encoded is not
// tried again by the copy.
std::unique_ptr<CDrawEntity> CReportEntityQRCode::CreateCopy() const {
  std::unique_ptr<CDrawEntity> copy = CDrawEntity::CreateCopy();
  auto& code = static_cast<CReportEntityQRCode&>(*copy);
  code.m_code = m_code;
  code.m_codeText = m_codeText;
  code.m_encoded = m_encoded;
  return copy;
}

void CReportEntityQRCode::DropCodeImage() {
  m_code.reset();
  m_codeText.clear();
  // This flag is what makes GetCodeImage ask again; EncodeShared may still answer from its table
  // when the text is unchanged.
  m_encoded = false;
}

const ui::Picture* CReportEntityQRCode::GetCodeImage() {
  const std::string& title = GetTitleText();
  // The flag tells "not tried yet" from "tried without result"; comparing texts alone would take
  // an empty title for one already encoded.
  if (!m_encoded || m_codeText != title) {
    m_encoded = true;
    m_codeText = title;
    m_code = EncodeShared(title);
  }
  return m_code.get();
}

std::shared_ptr<const ui::Picture> CReportEntityQRCode::EncodeShared(const std::string& text) {
  // A template repeats a few texts in many codes ("[Bib]"): the codes made last are shared by
  // every object of the same text, on the thread that paints them.
  struct Made {
    std::string text;
    std::shared_ptr<const ui::Picture> code;
  };
  // One table per thread, so no lock is needed. It is a ring: the 17th text encoded replaces the
  // first, however often that one was used, and objects still holding the replaced code keep it
  // alive.
  thread_local std::array<Made, 16> made{};
  thread_local size_t next = 0;
  for (const Made& m : made) {
    // Unused slots hold an empty text, so the null check keeps them from matching one.
    if (m.code != nullptr && m.text == text) return m.code;
  }
  std::optional<ui::Picture> code = MakeQrCodePicture(text);
  // Failures take no slot; each object remembers its own through m_encoded.
  if (!code) return nullptr;
  auto shared = std::make_shared<const ui::Picture>(std::move(*code));
  made[next] = {text, shared};
  next = (next + 1) % made.size();
  return shared;
}

void CReportEntityQRCode::Paint(CDesignDC& dc, const platform::Rect& rect) {
  CDrawQRCode::PaintCode(dc.surface, rect, GetCodeImage());
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<CDrawEntity> MakeReportEntity(std::unique_ptr<CDrawObject> object) {
  // `object` must not be null. Its kind is read here, before a case moves it away.
  switch (object->GetKind()) {
    case REPORT_KIND_LINE: return std::make_unique<CReportEntityLine>(std::move(object));
    case REPORT_KIND_BOX: return std::make_unique<CReportEntityBox>(std::move(object));
    case REPORT_KIND_ELLIPSE: return std::make_unique<CReportEntityEllipse>(std::move(object));
    case REPORT_KIND_LABEL: return std::make_unique<CReportEntityLabel>(std::move(object));
    case REPORT_KIND_FIELD: return std::make_unique<CReportEntityField>(std::move(object));
    case REPORT_KIND_GRID: return std::make_unique<CReportEntityGrid>(std::move(object));
    case REPORT_KIND_PICTURE: return std::make_unique<CReportEntityPicture>(std::move(object));
    case REPORT_KIND_QRCODE: return std::make_unique<CReportEntityQRCode>(std::move(object));
    // A kind without a class of its own still gets a working entity, with the base's behaviour.
    default: return std::make_unique<CDrawEntity>(std::move(object));
  }
}

std::unique_ptr<CDrawPropertyDlg> CReportEntityLine::CreatePropertyDialog() {
  return std::make_unique<CReportLineProperties>(*this);
}

std::unique_ptr<CDrawPropertyDlg> CReportEntityBox::CreatePropertyDialog() {
  return std::make_unique<CReportBoxProperties>(*this);
}

std::unique_ptr<CDrawPropertyDlg> CReportEntityEllipse::CreatePropertyDialog() {
  return std::make_unique<CReportEllipseProperties>(*this);
}

std::unique_ptr<CDrawPropertyDlg> CReportEntityGrid::CreatePropertyDialog() {
  return std::make_unique<CReportGridProperties>(*this);
}

std::unique_ptr<CDrawPropertyDlg> CReportEntityPicture::CreatePropertyDialog() {
  return std::make_unique<CReportPictureProperties>(*this);
}

// Labels and fields share one dialog base: here the text edited is the name, and the title is
// written back as it was read.
std::unique_ptr<CDrawPropertyDlg> CReportEntityLabel::CreatePropertyDialog() {
  return std::make_unique<CReportLabelProperties>(*this);
}

std::unique_ptr<CDrawPropertyDlg> CReportEntityField::CreatePropertyDialog() {
  return std::make_unique<CReportFieldProperties>(*this);
}

// On applying, this dialog sets the title and calls DropCodeImage.
std::unique_ptr<CDrawPropertyDlg> CReportEntityQRCode::CreatePropertyDialog() {
  return std::make_unique<CReportQRCodeProperties>(*this);
}

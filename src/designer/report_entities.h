#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "designer/draw_entity.h"
#include "platform/geometry.h"
#include "reports/draw_objects.h"
#include "ui/picture.h"
#include "ui/surface.h"

// The kinds of drawing object a template holds, as the designer shows and edits them. Each
// wraps the template object its line reads into and paints it as it prints.

/// A straight line: its rectangle is a segment from (left, top) to (right, bottom), in the
/// direction it was drawn, of any length. It is hit near the segment itself and has a handle
/// at each end only.
class CDrawLineEntity : public CDrawEntity {
 public:
  explicit CDrawLineEntity(std::unique_ptr<CDrawObject> object);

  /// True when some pixel of the segment lies in the rectangle.
  bool IntersectsRect(const platform::Rect& rect) const override;
  /// 1 within a pixel of the segment (in x and in y), then the start handle 2, then the end
  /// handle 7, which wins where the two overlap.
  int32_t HitTestInRect(platform::Point point, const platform::Rect& rect) const override;
  std::optional<ui::Cursor> CursorForHit(int32_t hit) const override;
  void PaintHandles(ui::Surface& surface, const platform::Rect& rect) const override;

 private:
  /// The rectangle given, its corners paired the way the line runs.
  platform::Rect Directed(const platform::Rect& rect) const;
};

/// A line of a template: its pen width, style and colour.
class CReportEntityLine : public CDrawLineEntity {
 public:
  using CDrawLineEntity::CDrawLineEntity;

 protected:
  std::unique_ptr<CDrawPropertyDlg> CreatePropertyDialog() override;
};

/// A rectangle with its border and fill; invisible without either, yet still picked.
class CReportEntityBox : public CDrawEntity {
 public:
  explicit CReportEntityBox(std::unique_ptr<CDrawObject> object);

 protected:
  std::unique_ptr<CDrawPropertyDlg> CreatePropertyDialog() override;
};

/// An ellipse inscribed in its rectangle, with the rectangle's border and fill values.
class CReportEntityEllipse : public CDrawEntity {
 public:
  explicit CReportEntityEllipse(std::unique_ptr<CDrawObject> object);

 protected:
  std::unique_ptr<CDrawPropertyDlg> CreatePropertyDialog() override;
};

/// Fixed text: the designer shows its name.
class CReportEntityLabel : public CDrawEntity {
 public:
  explicit CReportEntityLabel(std::unique_ptr<CDrawObject> object);

 protected:
  std::unique_ptr<CDrawPropertyDlg> CreatePropertyDialog() override;
};

/// Text with variables in square brackets: the designer shows its title as typed.
class CReportEntityField : public CDrawEntity {
 public:
  explicit CReportEntityField(std::unique_ptr<CDrawObject> object);

 protected:
  std::unique_ptr<CDrawPropertyDlg> CreatePropertyDialog() override;
};

/// A table: border, column separators, row lines and the columns with their titles.
class CReportEntityGrid : public CDrawEntity {
 public:
  explicit CReportEntityGrid(std::unique_ptr<CDrawObject> object);

  CDrawGrid& Grid() { return static_cast<CDrawGrid&>(Object()); }
  const CDrawGrid& Grid() const { return static_cast<const CDrawGrid&>(Object()); }
  CColumnContainer& Columns() { return Grid().Columns(); }
  const CColumnContainer& GetColumns() const { return Grid().GetColumns(); }
  /// A column's width in whole designer pixels (0: it takes what the others leave).
  int32_t GetColumnPixelWidth(int32_t index) const;
  /// Stores a width given in designer pixels (inches at the reference resolution).
  void SetColumnPixelWidth(int32_t index, int32_t pixels);

 protected:
  std::unique_ptr<CDrawPropertyDlg> CreatePropertyDialog() override;
};

/// An image file in an optional border, stretched or fitted with its proportions kept. The
/// image is read at the first painting and held until the path changes; copies share it.
class CReportEntityPicture : public CDrawEntity {
 public:
  explicit CReportEntityPicture(std::unique_ptr<CDrawObject> object);

  std::unique_ptr<CDrawEntity> CreateCopy() const override;
  void Paint(CDesignDC& dc, const platform::Rect& rect) override;

  CDrawPicture& PictureObject() { return static_cast<CDrawPicture&>(Object()); }
  const CDrawPicture& PictureObject() const { return static_cast<const CDrawPicture&>(Object()); }
  /// The path the template names (and writes).
  const std::string& GetImagePath() const { return PictureObject().GetLinePath(); }
  /// A new path: the image is read again at the next painting and the name becomes the
  /// path's file name. Nothing when the path is the present one.
  void SetImagePath(const std::string& path);
  int32_t GetKeepRatio() const { return PictureObject().GetKeepRatio(); }
  void SetKeepRatio(int32_t keep) { PictureObject().SetKeepRatio(keep); }
  /// Sizes the object so that one image pixel falls on one printer dot: the image's size
  /// divided by (printer dots per inch / reference resolution; 1 without a printer, 0 dots).
  /// Nothing when the image cannot be read.
  void FitToImage(int32_t printerDotsPerInch);
  /// The image read, reading it first when needed; null when none can be read.
  const ui::Picture* GetImage();

 protected:
  std::unique_ptr<CDrawPropertyDlg> CreatePropertyDialog() override;

 private:
  std::shared_ptr<const ui::Picture> m_image;
  std::string m_imageRead;  ///< the path m_image was read from
  bool m_read = false;
};

/// A QR code of the title as typed. The code is made in memory at the first painting and held
/// until the title changes or DropCodeImage; copies share it. A title that cannot be encoded
/// draws nothing.
class CReportEntityQRCode : public CDrawEntity {
 public:
  explicit CReportEntityQRCode(std::unique_ptr<CDrawObject> object);

  std::unique_ptr<CDrawEntity> CreateCopy() const override;
  void Paint(CDesignDC& dc, const platform::Rect& rect) override;
  /// Forgets the code, so that the next painting encodes the title again.
  void DropCodeImage();
  /// The code of the title, encoding it first when needed; null when it cannot be encoded.
  const ui::Picture* GetCodeImage();

 protected:
  std::unique_ptr<CDrawPropertyDlg> CreatePropertyDialog() override;

 private:
  /// The code of a text, shared with the objects that painted the same text last.
  static std::shared_ptr<const ui::Picture> EncodeShared(const std::string& text);

  std::shared_ptr<const ui::Picture> m_code;
  std::string m_codeText;  ///< the text m_code encodes
  bool m_encoded = false;
};

/// The designer's object for a template object of any kind (the line for a line, and so on).
std::unique_ptr<CDrawEntity> MakeReportEntity(std::unique_ptr<CDrawObject> object);

#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "reports/draw_objects.h"

class CTextFile;

/// Section kinds of a template.
enum : int32_t {
  SECTION_BODY = 0,
  SECTION_HEADER = 1,  ///< the first page
  SECTION_FOOTER = 2,  ///< the last page
};

/// One section of a template: its drawing objects, its background and the pages it prints on.
class CContainer {
 public:
  explicit CContainer(int32_t kind = -1) : m_kind(kind) {}

  std::vector<std::unique_ptr<CDrawObject>>& Objects() { return m_objects; }
  const std::vector<std::unique_ptr<CDrawObject>>& Objects() const { return m_objects; }
  const std::string& GetBackground() const { return m_background; }
  void SetBackground(std::string path) { m_background = std::move(path); }
  int32_t GetKind() const { return m_kind; }
  int32_t GetFirstPage() const { return m_firstPage; }
  int32_t GetLastPage() const { return m_lastPage; }
  void SetPages(int32_t first, int32_t last) {
    m_firstPage = first;
    m_lastPage = last;
  }

 private:
  std::vector<std::unique_ptr<CDrawObject>> m_objects;
  std::string m_background;
  int32_t m_kind;
  int32_t m_firstPage = 0;  ///< 0..0 until paginated: page 0 prints a section never paginated
  int32_t m_lastPage = 0;   ///< -1..-1 when it prints on no page
};

using CContainerArray = std::vector<std::unique_ptr<CContainer>>;

/// A print job on a printer, as CReportGenerator::Print drives it.
class CReportPrinter {
 public:
  virtual ~CReportPrinter() = default;
  /// Where the pages are drawn.
  virtual CReportDC& GetDC() = 0;
  /// The printable area in device pixels.
  virtual platform::Size GetPageSize() = 0;
  virtual bool StartDoc(const std::string& name) = 0;
  virtual bool StartPage() = 0;
  virtual bool EndPage() = 0;
  /// Ends the document; false when its output could not be written.
  virtual bool EndDoc() = 0;
  /// Gives the document up after a failure.
  virtual void AbortDoc() = 0;
};

/// Opens the program's default printer without asking, for one job; null when there is none.
using ReportPrinterFactory = std::function<std::unique_ptr<CReportPrinter>(bool landscape)>;
/// Installed by the printing part of the program at start-up.
void SetReportPrinterFactory(ReportPrinterFactory factory);

/// Reads report templates into sections of drawing objects, takes the data of their fields and
/// grids, divides grids into pages and prints them. Reads no competition data.
class CReportGenerator {
 public:
  CReportGenerator();
  virtual ~CReportGenerator();
  CReportGenerator(const CReportGenerator&) = delete;
  CReportGenerator& operator=(const CReportGenerator&) = delete;

  virtual std::string GetFileName() const { return m_docName; }
  /// Names the print jobs; a name already set first clears the template.
  virtual void SetFileName(const std::string& name);
  /// Adds the template file as a body section. True when it has a paper line; without one the
  /// objects are loaded all the same and the error text stays empty.
  [[nodiscard]] virtual bool Load(const std::string& path);
  /// Hands data rows to the grids of that title: a header's first, a footer's last, the body's
  /// in between. False when a row found no grid.
  virtual bool DistributeGridRows(const std::string& title, const std::vector<std::string>& rows);
  /// Sets the text of the first object of that title when it is a field.
  virtual bool SetFieldText(const std::string& title, const std::string& text);
  virtual bool FillGrid(const std::string& title, int32_t rowCount, int32_t columnCount,
                        const std::string& text);
  virtual bool SetGridCell(const std::string& title, int32_t row, int32_t column,
                           const std::string& text);
  /// Deletes every section and forgets the document name.
  virtual void Clear();
  /// Forgets the data put in; the template stays.
  virtual void ClearData();
  /// The whole job on a printer; false when the document or a page could not be started or
  /// the output not written.
  [[nodiscard]] virtual bool Print(CReportPrinter& printer);
  /// The whole job on the program's default printer, when one is installed.
  virtual void PrintToDefaultPrinter();
  /// One page: the background stretched over `dest`, then the objects of the page's section.
  /// `dotsPerInch` 0 takes the device's.
  virtual void PrintPage(CReportDC& dc, const platform::Rect& dest, int32_t dotsPerInch,
                         int32_t page);
  /// Paginates and returns the number of pages.
  virtual int32_t GetPageCount();
  virtual int32_t GetSectionCount() const { return static_cast<int32_t>(m_sections.size()); }
  virtual int32_t GetObjectCount(int32_t section) const;
  virtual std::string GetObjectTitle(int32_t index, int32_t section) const;
  virtual int32_t GetObjectKind(const std::string& title, int32_t section) const;
  virtual int32_t GetGridColumnCount(const std::string& title, int32_t section) const;
  /// Appends the object to the section (which takes it) and returns its index; 0 for a
  /// missing section, the object then dropped.
  virtual int32_t AddObject(std::unique_ptr<CDrawObject> object, int32_t section);
  virtual CDrawObject* GetObject(int32_t index, int32_t section) const;
  virtual bool LoadFromString(const std::string& text, int32_t kind);
  virtual bool LoadFromFile(std::FILE* file, int32_t kind);
  /// The program carries no built-in templates: always false.
  virtual bool LoadFromResource(uint32_t id, int32_t kind);
  virtual bool LoadFromLines(const std::vector<std::string>& lines, int32_t kind);
  [[nodiscard]] virtual bool LoadSection(const std::string& path, int32_t kind);
  /// Upright when the paper is narrower than high (equal sizes lie).
  virtual bool IsPortrait() const { return m_paperWidth < m_paperHeight; }
  virtual void SetErrorText(const std::string& text) { m_errorText = text; }
  virtual CContainerArray& GetSections() { return m_sections; }

  const std::string& GetErrorText() const { return m_errorText; }
  CDrawObject* FindObject(const std::string& title, int32_t section) const;
  bool AddSection(const std::vector<std::string>& lines, int32_t kind);
  bool CanAddSection(int32_t kind) const;
  bool ReadPaperSize(const std::vector<std::string>& lines);
  CContainer* FindSectionForPage(int32_t page) const;
  bool SectionHasEmptyGrid(int32_t section) const;
  void SetSectionGridsFirstPage(int32_t section, int32_t page);
  const std::string& GetTemplateFolder() const { return m_templateFolder; }
  int32_t GetPaperWidth() const { return m_paperWidth; }
  int32_t GetPaperHeight() const { return m_paperHeight; }

 private:
  CDrawGrid* FindGrid(const std::string& title, int32_t section) const;
  /// Reads a text file for Load and LoadSection; the file chooser stands in for an empty path.
  bool ReadLines(const std::string& path, std::vector<std::string>& lines);

  std::string m_docName;
  CContainerArray m_sections;
  std::string m_templateFolder;
  int32_t m_paperWidth = 0;
  int32_t m_paperHeight = 0;
  std::string m_errorText;
};

/// Fills a section from template lines: background lines, then object lines in their order;
/// lines nothing reads are passed over.
void ParseTemplateLines(const std::string& folder, CContainer& section,
                        const std::vector<std::string>& lines);

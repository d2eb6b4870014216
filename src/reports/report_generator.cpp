/*
 * Builds a report from template lines, fills its objects with data by title and prints it page by
 * page. Loading turns the lines into sections of drawing objects, with further bodies slotted in
 * before a footer that stands last. Callers then put in field texts and grid rows; GetPageCount
 * derives the sections' page numbers from those rows, so the data must be in before it runs.
 * PrintPage finds its section by these numbers, and Print does the count itself before the first
 * page. The printer factory is shared by the whole process and guarded by a mutex; the generator's
 * own members have no lock.
 */
#include "reports/report_generator.h"

#include <algorithm>
#include <mutex>

#include "reports/template_format.h"
#include "reports/text_file.h"

namespace {

// A function-local static is built on first use, so a factory can be registered even from another
// file's static initialiser.
std::mutex& FactoryMutex() {
  static std::mutex mutex;
  return mutex;
}

ReportPrinterFactory& Factory() {
  static ReportPrinterFactory factory;
  return factory;
}

}  // namespace

// Setting an empty factory turns PrintToDefaultPrinter into a call that does nothing.
void SetReportPrinterFactory(ReportPrinterFactory factory) {
  std::scoped_lock lock(FactoryMutex());
  Factory() = std::move(factory);
}

// Appends to the section, so objects keep the order of their lines, which is also the order they
// are drawn in. A line that no reader takes is dropped without an error.
void ParseTemplateLines(const std::string& folder, CContainer& section,
                        const std::vector<std::string>& lines) {
  // Numbers are read in the C conventions by our own readers: the process's locale, which
  // the detection threads share, is never switched.
  for (const std::string& line : lines) {
    if (std::optional<std::string> background = ReadBackgroundLine(line)) {
      // The line counts as a background only when its file is found. Otherwise it goes on to the
      // object readers like any other line. With several usable backgrounds the last one stays.
      if (!background->empty()) {
        std::string found = FindTemplateBackground(folder, *background);
        if (!found.empty()) {
          section.SetBackground(std::move(found));
          continue;
        }
      }
    }
    if (std::unique_ptr<CDrawObject> object = ReadTemplateObject(folder, line)) {
      section.Objects().push_back(std::move(object));
    }
  }
}

CReportGenerator::CReportGenerator() = default;

CReportGenerator::~CReportGenerator() { Clear(); }

// A second name starts a new document and drops the sections loaded so far; the first name keeps
// them. Set the name of a further report before loading its sections.
void CReportGenerator::SetFileName(const std::string& name) {
  if (!m_docName.empty()) Clear();
  m_docName = name;
}

bool CReportGenerator::ReadLines(const std::string& path, std::vector<std::string>& lines) {
  CTextFile file;
  if (!file.ReadTextFile(path, lines)) {
    m_errorText = file.GetErrorMessage();
    return false;
  }
  return true;
}

// Adds a body section to those already there. The folder stored here also serves later sections,
// whatever source they come from, to find their pictures. A template without a paper line returns
// false with its section already added and the error text empty.
bool CReportGenerator::Load(const std::string& path) {
  m_errorText.clear();
  m_templateFolder = TemplateFolderPart(path);
  std::vector<std::string> lines;
  if (!ReadLines(path, lines)) return false;
  AddSection(lines, SECTION_BODY);
  return ReadPaperSize(lines);
}

// The first paper line wins. Without one, the size from an earlier template stays in force.
bool CReportGenerator::ReadPaperSize(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (std::optional<std::pair<int32_t, int32_t>> size = ReadPaperLine(line)) {
      m_paperWidth = size->first;
      m_paperHeight = size->second;
      return true;
    }
  }
  return false;
}

// Refuses a second header when one stands first and a second footer when one stands last. Bodies
// are accepted in any number.
bool CReportGenerator::CanAddSection(int32_t kind) const {
  if (m_sections.empty()) return true;
  if (kind == SECTION_HEADER) return m_sections.front()->GetKind() != SECTION_HEADER;
  if (kind == SECTION_FOOTER) return m_sections.back()->GetKind() != SECTION_FOOTER;
  return true;
}

bool CReportGenerator::AddSection(const std::vector<std::string>& lines, int32_t kind) {
  auto section = std::make_unique<CContainer>(kind);
  ParseTemplateLines(m_templateFolder, *section, lines);
  if (section->Objects().empty()) {
    m_sections.push_back(std::move(section));
  } else if (kind == SECTION_HEADER) {
    m_sections.insert(m_sections.begin(), std::move(section));
  } else if (kind == SECTION_FOOTER) {
    m_sections.push_back(std::move(section));
  } else if (!m_sections.empty() && m_sections.back()->GetKind() == SECTION_FOOTER) {
    // A body goes in front of a closing footer: header, body, footer plus a new body gives header,
    // body, new body, footer.
    m_sections.insert(m_sections.end() - 1, std::move(section));
  } else {
    m_sections.push_back(std::move(section));
  }
  return true;
}

// Titles need not be unique: the first match in section order, then object order, is returned, and
// -1 searches every section. The section keeps ownership, so the pointer is dead after Clear.
CDrawObject* CReportGenerator::FindObject(const std::string& title, int32_t section) const {
  const auto search = [&title](const CContainer& c) -> CDrawObject* {
    for (const auto& object : c.Objects()) {
      if (object->GetTitle() == title) return object.get();
    }
    return nullptr;
  };
  if (section == -1) {
    for (const auto& c : m_sections) {
      if (CDrawObject* found = search(*c)) return found;
    }
    return nullptr;
  }
  if (section < 0 || section >= GetSectionCount()) return nullptr;
  return search(*m_sections[static_cast<size_t>(section)]);
}

// The kind is checked after the title search, so an object of another kind with the same title
// earlier in the section hides the grid. The check is also what makes the cast valid.
CDrawGrid* CReportGenerator::FindGrid(const std::string& title, int32_t section) const {
  CDrawObject* object = FindObject(title, section);
  if (!object || object->GetKind() != REPORT_KIND_GRID) return nullptr;
  return static_cast<CDrawGrid*>(object);
}

// Splits the rows in three runs: the first fill the header grid's page, the last go to the footer
// grid and those between to the bodies. Rows are appended, so call ClearData before filling a
// report again.
bool CReportGenerator::DistributeGridRows(const std::string& title,
                                          const std::vector<std::string>& rows) {
  m_errorText.clear();
  if (m_sections.empty()) return true;
  const auto total = static_cast<int32_t>(rows.size());
  CDrawGrid* headerGrid =
      m_sections.front()->GetKind() == SECTION_HEADER ? FindGrid(title, 0) : nullptr;
  // Without a header grid this is 0, and that keeps the loop below from reaching headerGrid while
  // it is null.
  const int32_t headerRows = headerGrid ? headerGrid->GetRowsPerPage() : 0;
  CDrawGrid* bodyGrid = nullptr;
  for (int32_t i = 0; i < GetSectionCount() && !bodyGrid; ++i) {
    if (m_sections[static_cast<size_t>(i)]->GetKind() == SECTION_BODY) bodyGrid = FindGrid(title, i);
  }
  int32_t bodyEnd = total;
  const int32_t last = GetSectionCount() - 1;
  CDrawGrid* footerGrid =
      m_sections.back()->GetKind() == SECTION_FOOTER ? FindGrid(title, last) : nullptr;
  if (footerGrid) {
    // Rows per page are at least 1, so the remainder is always defined.
    if (bodyGrid) {
      // The footer takes the rows that would not fill a whole body page, up to its own capacity.
      // With 50 rows, 10 in the header, 15 per body page and 8 in the footer, the remainder is 40
      // % 15 = 10, so bodyEnd is 50 - 8 = 42: rows 10 to 41 go to the body and 42 to 49 to the
      // footer. A remainder of 0 leaves the footer grid empty, and GetPageCount then gives that
      // section no page.
      const int32_t remainder = (total - headerRows) % bodyGrid->GetRowsPerPage();
      bodyEnd = total - std::min(remainder, footerGrid->GetRowsPerPage());
    } else {
      // With no body grid, header and footer must hold everything between them. For 30 rows with
      // 10 and 8 places, row 10 finds no grid and the call fails.
      bodyEnd = total - footerGrid->GetRowsPerPage();
    }
  }
  for (int32_t i = 0; i < total; ++i) {
    const std::string& row = rows[static_cast<size_t>(i)];
    bool placed = false;
    if (i < headerRows) {
      headerGrid->AddRow(row);
      placed = true;
    } else if (i >= bodyEnd) {
      if (footerGrid) {
        footerGrid->AddRow(row);
        placed = true;
      }
    } else {
      // Every body section with a grid of this title gets its own copy of the row.
      for (int32_t s = 0; s < GetSectionCount(); ++s) {
        if (m_sections[static_cast<size_t>(s)]->GetKind() != SECTION_BODY) continue;
        if (CDrawGrid* grid = FindGrid(title, s)) {
          grid->AddRow(row);
          placed = true;
        }
      }
    }
    // Rows placed before the failure stay in their grids.
    if (!placed) return false;
  }
  return true;
}

bool CReportGenerator::SetFieldText(const std::string& title, const std::string& text) {
  m_errorText.clear();
  CDrawObject* object = FindObject(title, -1);
  if (!object || object->GetKind() != REPORT_KIND_FIELD) return false;
  object->SetText(text);
  return true;
}

// Fills the first object of that title only, unlike DistributeGridRows, which serves several
// sections.
bool CReportGenerator::FillGrid(const std::string& title, int32_t rowCount, int32_t columnCount,
                                const std::string& text) {
  m_errorText.clear();
  CDrawGrid* grid = FindGrid(title, -1);
  if (!grid) return false;
  grid->FillRows(rowCount, columnCount, text);
  return true;
}

bool CReportGenerator::SetGridCell(const std::string& title, int32_t row, int32_t column,
                                   const std::string& text) {
  m_errorText.clear();
  CDrawGrid* grid = FindGrid(title, -1);
  return grid && grid->SetCell(row, column, text);
}

void CReportGenerator::Clear() {
  m_sections.clear();
  m_docName.clear();
}

void CReportGenerator::ClearData() {
  for (const auto& section : m_sections) {
    for (const auto& object : section->Objects()) object->ClearData();
  }
}

// One grid without rows is enough, even when other grids of the section have some.
bool CReportGenerator::SectionHasEmptyGrid(int32_t section) const {
  if (section < 0 || section >= GetSectionCount()) return false;
  for (const auto& object : m_sections[static_cast<size_t>(section)]->Objects()) {
    if (object->GetKind() == REPORT_KIND_GRID &&
        static_cast<const CDrawGrid&>(*object).GetRowCount() == 0)
      return true;
  }
  return false;
}

void CReportGenerator::SetSectionGridsFirstPage(int32_t section, int32_t page) {
  if (section < 0 || section >= GetSectionCount()) return;
  for (const auto& object : m_sections[static_cast<size_t>(section)]->Objects()) {
    if (object->GetKind() == REPORT_KIND_GRID) static_cast<CDrawGrid&>(*object).SetFirstPage(page);
  }
}

// Numbers pages from 1 in section order. A header, a body whose longest grid needs 3 pages and a
// footer get pages 1, 2 to 4 and 5. Run it again after any change to the rows, since the page
// numbers and the body grids' ranges date from the last call.
int32_t CReportGenerator::GetPageCount() {
  int32_t count = 0;
  for (int32_t i = 0; i < GetSectionCount(); ++i) {
    CContainer& section = *m_sections[static_cast<size_t>(i)];
    if (section.GetKind() == SECTION_HEADER) {
      ++count;
      section.SetPages(1, 1);
    } else if (section.GetKind() == SECTION_FOOTER) {
      if (SectionHasEmptyGrid(i)) {
        // No printed page has the number -1, so FindSectionForPage never picks this section and
        // the count does not grow.
        section.SetPages(-1, -1);
      } else {
        ++count;
        section.SetPages(count, count);
      }
    } else {
      // A body without grids still takes one page; with several grids the longest decides.
      int32_t pages = 1;
      for (const auto& object : section.Objects()) {
        if (object->GetKind() == REPORT_KIND_GRID)
          pages = std::max(pages, static_cast<CDrawGrid&>(*object).CountPages());
      }
      if (SectionHasEmptyGrid(i)) {
        section.SetPages(-1, -1);
      } else {
        section.SetPages(count + 1, count + pages);
        count += pages;
      }
    }
    // Grids are told where their section begins, because Draw receives the page number of the
    // whole document.
    SetSectionGridsFirstPage(i, section.GetFirstPage());
  }
  return count;
}

CContainer* CReportGenerator::FindSectionForPage(int32_t page) const {
  CContainer* found = nullptr;
  for (const auto& section : m_sections) {
    if (section->GetFirstPage() <= page && page <= section->GetLastPage()) found = section.get();
  }
  return found;
}

// A resolution of 0 means the device's own. It is stored for the whole process, so two pages must
// not be drawn at the same time. The background comes first so that the objects lie on top of it,
// and one that is gone or does not decode is left out while the objects still print.
void CReportGenerator::PrintPage(CReportDC& dc, const platform::Rect& dest, int32_t dotsPerInch,
                                 int32_t page) {
  SetPrintResolution(dotsPerInch != 0 ? dotsPerInch : dc.dotsPerInch);
  CContainer* section = FindSectionForPage(page);
  if (!section) return;
  if (!section->GetBackground().empty() && TemplateFileExists(section->GetBackground())) {
    if (std::optional<ui::Picture> background = LoadTemplatePicture(section->GetBackground()))
      dc.surface.DrawPictureStretched(dest, *background);
  }
  for (const auto& object : section->Objects()) object->Draw(page, dc);
}

// Pages are counted before the job starts. Once StartDoc has succeeded, a page that fails to start
// or end aborts the whole job.
bool CReportGenerator::Print(CReportPrinter& printer) {
  const int32_t pages = GetPageCount();
  if (!printer.StartDoc(GetFileName())) return false;
  for (int32_t page = 1; page <= pages; ++page) {
    if (!printer.StartPage()) {
      printer.AbortDoc();
      return false;
    }
    const platform::Size size = printer.GetPageSize();
    PrintPage(printer.GetDC(), {0, 0, size.cx, size.cy}, 0, page);
    if (!printer.EndPage()) {
      printer.AbortDoc();
      return false;
    }
  }
  return printer.EndDoc();
}

void CReportGenerator::PrintToDefaultPrinter() {
  ReportPrinterFactory factory;
  {
    std::scoped_lock lock(FactoryMutex());
    // The factory is copied under the lock and called outside it, so a long print job blocks
    // nobody and a factory may itself call SetReportPrinterFactory.
    factory = Factory();
  }
  if (!factory) return;
  // The flag is true for paper wider than high; square paper gives false.
  std::unique_ptr<CReportPrinter> printer = factory(m_paperWidth > m_paperHeight);
  if (!printer) return;
  // A job that could not be written was reported to the user by the printer.
  static_cast<void>(Print(*printer));
}

int32_t CReportGenerator::GetObjectCount(int32_t section) const {
  if (section < 0 || section >= GetSectionCount()) return 0;
  return static_cast<int32_t>(m_sections[static_cast<size_t>(section)]->Objects().size());
}

std::string CReportGenerator::GetObjectTitle(int32_t index, int32_t section) const {
  const CDrawObject* object = GetObject(index, section);
  return object ? object->GetTitle() : std::string();
}

int32_t CReportGenerator::GetObjectKind(const std::string& title, int32_t section) const {
  const CDrawObject* object = FindObject(title, section);
  return object ? object->GetKind() : REPORT_KIND_NONE;
}

// -1 means there is no such grid, which keeps it apart from a grid with 0 columns.
int32_t CReportGenerator::GetGridColumnCount(const std::string& title, int32_t section) const {
  const CDrawObject* object = FindObject(title, section);
  if (!object || object->GetKind() != REPORT_KIND_GRID) return -1;
  return static_cast<const CDrawGrid&>(*object).GetColumnCount();
}

// Takes ownership and returns the object's index in its section. Pointers to the section's other
// objects stay valid, as the vector moves only their owners.
int32_t CReportGenerator::AddObject(std::unique_ptr<CDrawObject> object, int32_t section) {
  if (!object || section < 0 || section >= GetSectionCount()) return 0;
  auto& objects = m_sections[static_cast<size_t>(section)]->Objects();
  objects.push_back(std::move(object));
  return static_cast<int32_t>(objects.size()) - 1;
}

CDrawObject* CReportGenerator::GetObject(int32_t index, int32_t section) const {
  if (section < 0 || section >= GetSectionCount()) return nullptr;
  const auto& objects = m_sections[static_cast<size_t>(section)]->Objects();
  if (index < 0 || static_cast<size_t>(index) >= objects.size()) return nullptr;
  return objects[static_cast<size_t>(index)].get();
}

// A refused section leaves the error text of the previous call in place. Every carriage return is
// removed, not just those at line ends, and empty lines are skipped.
bool CReportGenerator::LoadFromString(const std::string& text, int32_t kind) {
  if (!CanAddSection(kind)) return false;
  m_errorText.clear();
  std::vector<std::string> lines;
  for (std::string& line : SplitText(text, '\n')) {
    std::erase(line, '\r');
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return AddSection(lines, kind);
}

// Reads from the file's current position to its end and leaves closing it to the caller.
bool CReportGenerator::LoadFromFile(std::FILE* file, int32_t kind) {
  if (!CanAddSection(kind) || !file) return false;
  std::string bytes;
  char buffer[65536];
  size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, read);
  // fread returns 0 both at the end and on an error, so ferror has to tell a complete read from a
  // broken one.
  if (std::ferror(file) || bytes.empty()) return false;
  return LoadFromString(bytes, kind);
}

bool CReportGenerator::LoadFromResource(uint32_t, int32_t kind) {
  if (!CanAddSection(kind)) return false;
  return false;
}

bool CReportGenerator::LoadFromLines(const std::vector<std::string>& lines, int32_t kind) {
  if (!CanAddSection(kind)) return false;
  m_errorText.clear();
  return AddSection(lines, kind);
}

// Does not change the template folder: pictures are still looked for where the last Load found its
// template.
bool CReportGenerator::LoadSection(const std::string& path, int32_t kind) {
  if (!CanAddSection(kind)) return false;
  m_errorText.clear();
  std::vector<std::string> lines;
  if (!ReadLines(path, lines)) return false;
  return AddSection(lines, kind);
}

/*
 * Checks how columns and grids are edited through their dialogs, and when an edit reaches the
 * grid. The column dialog is modal, so a test first queues a function with the backend; it plays
 * the user while DoModal, or the click that opens the dialog, is running. The grid dialog stays
 * open after Open returns and is clicked directly. It edits its own list of columns: comparing
 * that list (Rows) with the grid (Titles, WriteLine) shows that OK applies the edits, while Cancel
 * or a refused OK does not. The last test follows the unit through the running application.
 */
#include "designer/grid_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "designer/designer_fixture.h"
#include "designer/draw_entity_container.h"
#include "designer/lumadrex_frame.h"
#include "designer/report_entities.h"
#include "designer/report_entity_settings.h"
#include "reports/template_format.h"

namespace designer_test {
namespace {

using Grid = CReportGridProperties;
using Column = CColumnDialog;

// Red sits in the lowest byte, as in a Windows COLORREF.
constexpr int32_t kGridDialogsRed = 0x0000FF;

TEST(ColumnWidthText, ShownAndReadInEachUnit) {
  // The expected numbers hold at 96 pixels per inch only, and a plain TEST has no fixture to set
  // that. 94 pixels are 94 / 96 x 2.54 = 2.487 centimetres, shown as 2.49.
  SetReferenceResolution(96);
  const struct {
    int32_t pixels, unit;
    const char* shown;
  } shown[] = {
      {94, UNITS_CENTIMETRES, "2.49"},
      {100, UNITS_CENTIMETRES, "2.65"},
      {150, UNITS_CENTIMETRES, "3.97"},
      {0, UNITS_CENTIMETRES, "0.00"},
      {144, UNITS_INCHES, "1.50"},
      {94, UNITS_PIXELS, "94"},
  };
  for (const auto& c : shown) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(FormatColumnWidth(c.pixels, c.unit), c.shown);
  }
  // Reading does not exactly reverse showing: 2.5 centimetres are 94.49 pixels, 94.99 with the
  // half added, so 94 are stored and later shown as 2.49. Pixels get no half, hence 120.7 gives
  // 120. The last number is beyond int32_t and comes back as 100000.
  const struct {
    const char* typed;
    int32_t unit, pixels;
    const char* why;
  } typed[] = {
      {"2.5", UNITS_CENTIMETRES, 94, "96 / 2.54 x 2.5 + 0.5, truncated"},
      {"2,5", UNITS_CENTIMETRES, 94, "a comma before the decimals too"},
      {"1.5", UNITS_INCHES, 144, "inches"},
      {"120.7", UNITS_PIXELS, 120, "pixels are truncated"},
      {"abc", UNITS_CENTIMETRES, 0, "letters read as 0: a zero-width column"},
      {"99999999999", UNITS_PIXELS, 100000, "a huge number stays a whole number"},
  };
  for (const auto& c : typed) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ParseColumnWidth(c.typed, c.unit), c.pixels);
  }
}

class ColumnDialogTest : public DesignerTest {};

TEST_F(ColumnDialogTest, WidthIsShownAndStoredInTheUnit) {
  CColumn column;
  column.title = "Name";
  column.width = DesignerPixelsToInches(94);
  column.justification = 2;
  // The dialog works on this very variable: the checks after DoModal read the new values from it.
  CColumnDialog dialog(column, UNITS_CENTIMETRES);
  // Queued before DoModal, which runs it and returns once it has clicked OK or Cancel. A
  // justification of 2 shows as the right button checked; the click on the centre button stores 1.
  backend.QueueDialog(Column::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Add/edit column");
    EXPECT_EQ(d.GetItemText(Column::IDC_NAME), "Name");
    EXPECT_EQ(d.GetItemText(Column::IDC_WIDTH), "2.49");
    EXPECT_EQ(d.GetCheck(Column::IDC_RIGHT), 1);
    d.SetItemText(Column::IDC_WIDTH, "2.5");
    d.SetItemText(Column::IDC_NAME, "Bib");
    d.UserClick(Column::IDC_CENTER);
    d.UserClick(ui::IDOK);
  });
  ASSERT_EQ(dialog.DoModal(), ui::IDOK);
  EXPECT_EQ(DesignerInchesToPixels(column.width), 94);
  EXPECT_EQ(column.title, "Bib");
  EXPECT_EQ(column.justification, 1);

  // Letters make a zero-width column; Cancel changes nothing.
  CColumnDialog again(column, UNITS_PIXELS);
  backend.QueueDialog(Column::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(Column::IDC_WIDTH), "94");
    d.SetItemText(Column::IDC_WIDTH, "wide");
    d.UserClick(ui::IDCANCEL);
  });
  EXPECT_EQ(again.DoModal(), ui::IDCANCEL);
  EXPECT_EQ(DesignerInchesToPixels(column.width), 94);
  // The same letters with OK this time: they read as 0, and OK accepts that width.
  CColumnDialog letters(column, UNITS_PIXELS);
  backend.QueueDialog(Column::IDD, [](ui::Dialog& d) {
    d.SetItemText(Column::IDC_WIDTH, "wide");
    d.UserClick(ui::IDOK);
  });
  EXPECT_EQ(letters.DoModal(), ui::IDOK);
  EXPECT_EQ(column.width, 0.0);
}

TEST_F(ColumnDialogTest, FontOpensAtWholePointsAndTakesSizeEffectsAndColour) {
  CColumn column;
  column.face = "Arial";
  // Sizes are in tenths of a point: 105 is 10.5 points and opens the chooser at 10, and 14 points
  // chosen there come back as 140.
  column.size = 105;
  column.bold = 1;
  // The half point is dropped where the chooser opens.
  CColumnDialog dialog(column, UNITS_PIXELS);
  EXPECT_EQ(dialog.FontForChooser().pointSize, 10);
  EXPECT_EQ(dialog.FontForChooser().weight, 700);
  EXPECT_EQ(dialog.FontForChooser().face, "Arial");

  // Cancel in the chooser keeps the size.
  backend.QueueDialog(Column::IDD, [this](ui::Dialog& d) {
    // No font stands for Cancel in the chooser. The size must stay 105; it would become 100 if the
    // 10 points of FontForChooser were written back. The answer is queued first because the click
    // opens the chooser.
    backend.QueueFont(std::nullopt);
    d.UserClick(Column::IDC_FONT);
    d.UserClick(ui::IDOK);
  });
  ASSERT_EQ(dialog.DoModal(), ui::IDOK);
  EXPECT_EQ(column.size, 105);
  EXPECT_EQ(column.bold, 1);

  // A choice: 14 points, normal weight, underlined and red.
  CColumnDialog chosen(column, UNITS_PIXELS);
  backend.QueueDialog(Column::IDD, [this](ui::Dialog& d) {
    ui::FontDesc font;
    font.face = "Verdana";
    font.pointSize = 14;
    // A weight of 400 has to clear the bold flag, which the column still carries from the steps
    // above.
    font.weight = 400;
    font.underline = true;
    font.color = kGridDialogsRed;
    backend.QueueFont(font);
    d.UserClick(Column::IDC_FONT);
    d.UserClick(ui::IDOK);
  });
  ASSERT_EQ(chosen.DoModal(), ui::IDOK);
  EXPECT_EQ(column.size, 140);
  EXPECT_EQ(column.face, "Verdana");
  EXPECT_EQ(column.bold, 0);
  EXPECT_EQ(column.underline, 1);
  EXPECT_EQ(column.colour, kGridDialogsRed);
}

/// A grid of the columns A (100 pixels), B (0) and C (150), selected, in a template.
class GridDialogTest : public DesignerTest {
 protected:
  // Widths are given in pixels and stored in inches. B's zero width is allowed as long as it is
  // the only one, so another zero-width column makes the grid invalid.
  GridDialogTest() {
    CDrawEntity* e = container.AddObject(New(REPORT_KIND_GRID, 0.5, 0.5, 4.5, 3.0));
    grid = static_cast<CReportEntityGrid*>(e);
    const struct {
      const char* title;
      int32_t pixels;
    } columns[] = {{"A", 100}, {"B", 0}, {"C", 150}};
    for (const auto& c : columns) {
      CColumn column;
      column.title = c.title;
      column.width = DesignerPixelsToInches(c.pixels);
      grid->Columns().push_back(column);
    }
    grid->SetSelected(true);
    // Building the grid may mark the container as changed, so the flag is cleared last; from here
    // on IsModified tells what the dialog did.
    container.SetModified(false);
  }
  // A missing dialog is reported by an exception because gtest's ASSERT macros need a function
  // that returns void. Showing the dialog a second time leaves an earlier reference usable.
  Grid& Open() {
    grid->ShowPropertyDialog(nullptr, true);
    auto* dialog = dynamic_cast<Grid*>(grid->GetPropertyDialog());
    if (dialog == nullptr) throw std::runtime_error("no grid dialog");
    return *dialog;
  }
  // Read from the list control, so edits not yet applied are included. A row is the title, a tab
  // and the width in the chosen unit.
  static std::vector<std::string> Rows(const ui::Dialog& d) {
    std::vector<std::string> rows;
    for (int32_t i = 0; i < d.GetCount(Grid::IDC_COLUMNS); ++i) {
      rows.push_back(d.GetString(Grid::IDC_COLUMNS, i));
    }
    return rows;
  }
  // Read from the grid and not from the dialog, so it changes only once OK has applied the list.
  std::string Titles() const {
    std::string titles;
    for (const CColumn& c : grid->GetColumns()) titles += c.title;
    return titles;
  }

  CDrawEntityContainer container;
  CReportEntityGrid* grid = nullptr;
};

TEST_F(GridDialogTest, ListsTheColumnsInTheChosenUnit) {
  GetObjectDefaults().SetDisplayUnit(UNITS_CENTIMETRES);
  Grid& d = Open();
  EXPECT_EQ(d.GetTemplate().id, Grid::IDD);
  EXPECT_EQ(d.GetWindowText(), "Data grid properties");
  EXPECT_EQ(Rows(d), (std::vector<std::string>{"A\t2.65", "B\t0.00", "C\t3.97"}));
  EXPECT_EQ(d.GetCurSel(Grid::IDC_UNIT), UNITS_CENTIMETRES);
  EXPECT_EQ(d.GetItemText(Grid::IDC_LINES_PER_INCH), "6");
  ASSERT_EQ(d.GetCount(Grid::IDC_ROW_STYLE), 3);
  EXPECT_EQ(d.GetString(Grid::IDC_ROW_STYLE, 1), "Dashed");
  // The unit list follows the order of the UNITS_ constants, so a constant serves as the row to
  // select. The rows are rewritten at once: 100 pixels go from 2.65 to 100 and then to 1.04 (100 /
  // 96).
  ASSERT_TRUE(d.UserSelect(Grid::IDC_UNIT, UNITS_PIXELS));
  EXPECT_EQ(Rows(d), (std::vector<std::string>{"A\t100", "B\t0", "C\t150"}));
  ASSERT_TRUE(d.UserSelect(Grid::IDC_UNIT, UNITS_INCHES));
  EXPECT_EQ(Rows(d), (std::vector<std::string>{"A\t1.04", "B\t0.00", "C\t1.56"}));
}

TEST_F(GridDialogTest, DraggedLastColumnBecomesFirstOnOkAndOneUndoRevertsIt) {
  const std::string before = grid->WriteLine();
  Grid& d = Open();
  // The press on C, the pointer up over B and A, the release on A.
  ASSERT_TRUE(d.UserListMouse(Grid::IDC_COLUMNS, ui::ListMouse::LeftDown, 2));
  EXPECT_EQ(d.GetCurSel(Grid::IDC_COLUMNS), 2);
  // The last argument is the row under the pointer. The selection goes along with the dragged
  // column, from row 2 to row 0.
  d.UserListMouse(Grid::IDC_COLUMNS, ui::ListMouse::Move, 1);
  d.UserListMouse(Grid::IDC_COLUMNS, ui::ListMouse::Move, 0);
  EXPECT_EQ(d.GetCurSel(Grid::IDC_COLUMNS), 0);
  d.UserListMouse(Grid::IDC_COLUMNS, ui::ListMouse::LeftUp, 0);
  EXPECT_EQ(Rows(d).front().substr(0, 1), "C");
  EXPECT_EQ(d.GetCurSel(Grid::IDC_COLUMNS), 0);
  EXPECT_EQ(Titles(), "ABC");  // only OK gives the order to the grid
  d.UserClick(ui::IDOK);
  EXPECT_FALSE(d.IsWindowVisible());
  EXPECT_EQ(Titles(), "CAB");
  EXPECT_TRUE(container.IsModified());
  ASSERT_EQ(container.GetUndoCount(), 1);
  container.UndoLastChange();
  // Looked up in the container again, so the check does not depend on the grid pointer outliving
  // the undo.
  EXPECT_EQ(container.GetObjectAt(0)->WriteLine(), before);
}

TEST_F(GridDialogTest, PressesThatMoveNothing) {
  Grid& d = Open();
  const std::vector<std::string> rows = Rows(d);
  // A release on the row pressed, and a press below the rows.
  d.UserListMouse(Grid::IDC_COLUMNS, ui::ListMouse::LeftDown, 1);
  d.UserListMouse(Grid::IDC_COLUMNS, ui::ListMouse::LeftUp, 1);
  // With nothing selected and the press on no row (-1) there is nothing to drag, so the move and
  // release over row 0 must leave the order alone.
  d.SetCurSel(Grid::IDC_COLUMNS, -1);
  d.UserListMouse(Grid::IDC_COLUMNS, ui::ListMouse::LeftDown, -1);
  d.UserListMouse(Grid::IDC_COLUMNS, ui::ListMouse::Move, 0);
  d.UserListMouse(Grid::IDC_COLUMNS, ui::ListMouse::LeftUp, 0);
  EXPECT_EQ(Rows(d), rows);
  // Move up and down swap with the neighbour and stop at the ends.
  d.UserSelect(Grid::IDC_COLUMNS, 0);
  d.UserClick(Grid::IDC_MOVE_UP);
  EXPECT_EQ(Rows(d), rows);
  // A changes places with B and stays selected in row 1; the focus goes from the button back to
  // the list.
  d.UserClick(Grid::IDC_MOVE_DOWN);
  EXPECT_EQ(d.GetString(Grid::IDC_COLUMNS, 1), rows[0]);
  EXPECT_EQ(d.GetCurSel(Grid::IDC_COLUMNS), 1);
  EXPECT_EQ(d.GetFocusItem(), Grid::IDC_COLUMNS);
  d.UserClick(ui::IDOK);
  EXPECT_EQ(Titles(), "BAC");
}

TEST_F(GridDialogTest, SecondZeroWidthColumnIsRefusedUntilOneIsDeleted) {
  GetObjectDefaults().SetDisplayUnit(UNITS_PIXELS);
  const std::string before = grid->WriteLine();
  Grid& d = Open();
  // The column dialog accepts a width of 0; the limit of one such column is enforced by the grid
  // dialog's OK. D is added behind C, as row 3, and selected.
  backend.QueueDialog(Column::IDD, [](ui::Dialog& c) {
    c.SetItemText(Column::IDC_NAME, "D");
    c.SetItemText(Column::IDC_WIDTH, "0");
    c.UserClick(ui::IDOK);
  });
  ASSERT_TRUE(d.UserClick(Grid::IDC_ADD));
  EXPECT_EQ(Rows(d).back(), "D\t0");
  EXPECT_EQ(d.GetCurSel(Grid::IDC_COLUMNS), 3);
  // A valid change beside the invalid one: the refused OK must apply neither, and the second OK
  // must still find the 8 in its field.
  d.SetItemText(Grid::IDC_LINES_PER_INCH, "8");
  backend.QueueAnswer(ui::IDOK, "You can only have one zero-width column.");
  d.UserClick(ui::IDOK);
  EXPECT_TRUE(d.IsWindowVisible());
  EXPECT_EQ(grid->WriteLine(), before);
  EXPECT_FALSE(container.IsModified());
  // B goes by the Delete key; OK then applies everything.
  d.UserSelect(Grid::IDC_COLUMNS, 1);
  // C moves up to row 1 and the selection stays at that index. D is now the only column without
  // width, so OK goes through.
  ASSERT_TRUE(d.UserKey(Grid::IDC_COLUMNS, ui::VK_DELETE));
  EXPECT_EQ(d.GetCurSel(Grid::IDC_COLUMNS), 1);
  d.UserClick(ui::IDOK);
  EXPECT_FALSE(d.IsWindowVisible());
  EXPECT_EQ(Titles(), "ACD");
  EXPECT_EQ(grid->Grid().GetLinesPerInch(), 8);
}

TEST_F(GridDialogTest, DeleteThenCancelLeavesTheGridAndTheNextShowingListsItAgain) {
  Grid& d = Open();
  d.UserSelect(Grid::IDC_COLUMNS, 0);
  ASSERT_TRUE(d.UserClick(Grid::IDC_DELETE));
  EXPECT_EQ(d.GetCount(Grid::IDC_COLUMNS), 2);
  d.UserClick(Grid::IDC_ROWS);
  d.UserClick(ui::IDCANCEL);
  EXPECT_EQ(Titles(), "ABC");
  EXPECT_FALSE(container.IsModified());
  // The same dialog is shown again, so d still refers to it; its list and check boxes are filled
  // anew from the grid.
  Open();
  EXPECT_EQ(d.GetCount(Grid::IDC_COLUMNS), 3);
  EXPECT_EQ(d.GetCheck(Grid::IDC_ROWS), grid->Object().Fields().rowLine.on);
}

TEST_F(GridDialogTest, EditingAColumnKeepsTheOrderTheUserGaveTheList) {
  GetObjectDefaults().SetDisplayUnit(UNITS_PIXELS);
  Grid& d = Open();
  d.UserSelect(Grid::IDC_COLUMNS, 2);
  d.UserClick(Grid::IDC_MOVE_UP);  // A C B
  backend.QueueDialog(Column::IDD, [](ui::Dialog& c) {
    EXPECT_EQ(c.GetItemText(Column::IDC_NAME), "C");
    c.SetItemText(Column::IDC_WIDTH, "120");
    c.UserClick(ui::IDOK);
  });
  // The double click edits the selected row, C in row 1. The edited column must go back into that
  // row and not to index 2, its place in the grid, where the list now has B.
  ASSERT_TRUE(d.UserDoubleClick(Grid::IDC_COLUMNS));
  EXPECT_EQ(Rows(d), (std::vector<std::string>{"A\t100", "C\t120", "B\t0"}));
  EXPECT_EQ(d.GetCurSel(Grid::IDC_COLUMNS), 1);
  d.UserClick(ui::IDOK);
  EXPECT_EQ(Titles(), "ACB");
  EXPECT_EQ(grid->GetColumnPixelWidth(1), 120);
}

TEST_F(GridDialogTest, LinesPerInchMustBeAWholeNumberOfAtLeastOne) {
  for (const char* typed : {"abc", "0", "-2", "1.5"}) {
    SCOPED_TRACE(typed);
    const std::string before = grid->WriteLine();
    Grid& d = Open();
    // Switched so that a refused OK which applied part of the dialog would show in the grid's
    // line. Note that 1.5 is refused although it begins with a valid 1.
    d.UserClick(Grid::IDC_BORDER);
    d.SetItemText(Grid::IDC_LINES_PER_INCH, typed);
    backend.QueueAnswer(ui::IDOK, "lines per inch");
    d.UserClick(ui::IDOK);
    EXPECT_TRUE(d.IsWindowVisible());
    EXPECT_EQ(d.GetFocusItem(), Grid::IDC_LINES_PER_INCH);
    EXPECT_EQ(grid->WriteLine(), before);
    EXPECT_FALSE(container.IsModified());
    d.UserClick(ui::IDCANCEL);
  }
}

TEST_F(GridDialogTest, LinesAndTheirDefaultsOnOk) {
  Grid& d = Open();
  d.UserClick(Grid::IDC_DIVIDERS);
  d.SetItemText(Grid::IDC_DIVIDER_WIDTH, "3");
  d.UserSelect(Grid::IDC_DIVIDER_STYLE, 2);
  backend.QueueColor(kGridDialogsRed);
  // Picking a colour also turns the row lines on: IDC_ROWS is checked without having been clicked.
  ASSERT_TRUE(d.UserClick(Grid::IDC_ROW_PICK));
  EXPECT_EQ(d.GetCheck(Grid::IDC_ROWS), 1);
  d.UserClick(ui::IDOK);
  const CDrawObjectFields& f = grid->Object().Fields();
  EXPECT_EQ(f.columnLine.on, 1);
  EXPECT_EQ(DesignerInchesToPixels(f.columnLine.width), 3);
  EXPECT_EQ(f.columnLine.style, 2);
  EXPECT_EQ(f.rowLine.on, 1);
  EXPECT_EQ(f.rowLine.colour, kGridDialogsRed);
  // New grids take the lines; the defaults keep the style the grid had.
  const std::unique_ptr<CDrawEntity> next = CDrawEntity::CreateNew(REPORT_KIND_GRID);
  EXPECT_EQ(next->Object().Fields().columnLine.on, 1);
  EXPECT_EQ(DesignerInchesToPixels(next->Object().Fields().columnLine.width), 3);
  EXPECT_EQ(next->Object().Fields().columnLine.style, 0);
  EXPECT_EQ(next->Object().Fields().rowLine.colour, kGridDialogsRed);
}

class GridDialogViewTest : public DesignerTest {
 protected:
  // EXPECT is used because ASSERT cannot return from a constructor. root is declared before app,
  // so it exists before the application is built and is destroyed after it.
  GridDialogViewTest() { EXPECT_TRUE(app.InitInstance()); }
  testkit::DataRoot root;
  CLumadrexApp app;
};

TEST_F(GridDialogViewTest, ObjectPropertiesOpensItAndInchesReachTheRulers) {
  GetObjectDefaults().SetDisplayUnit(UNITS_CENTIMETRES);
  CChildFrame* child = app.OnFileNew();
  ASSERT_NE(child, nullptr);
  CLumadrexView& view = child->GetView();
  CReportEditor& editor = view.GetEditor();
  editor.AddNewObject(New(REPORT_KIND_GRID, 10, 10, 200, 120));
  CDrawEntity* grid = editor.GetContainer()->GetObjectAt(0);
  // Makes the grid the only selected object, whatever AddNewObject left selected, before the
  // command is sent.
  editor.UnselectAll();
  editor.SelectObject(grid, true);
  ASSERT_TRUE(app.GetMainFrame().UserCommand(32793));
  auto* d = dynamic_cast<Grid*>(grid->GetPropertyDialog());
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->IsWindowVisible());
  EXPECT_EQ(d->GetParent(), &view.GetCanvasWindow());
  ASSERT_TRUE(d->UserSelect(Grid::IDC_UNIT, UNITS_INCHES));
  d->UserClick(ui::IDOK);
  // The unit belongs to the whole designer and not to one grid: OK passes it to both rulers, the
  // corner box and the defaults, from which the next showing takes it.
  EXPECT_EQ(view.GetHorzRuler().GetUnit(), UNITS_INCHES);
  EXPECT_EQ(view.GetVertRuler().GetUnit(), UNITS_INCHES);
  EXPECT_EQ(view.GetCornerBox().GetUnit(), UNITS_INCHES);
  EXPECT_EQ(GetObjectDefaults().GetDisplayUnit(), UNITS_INCHES);
  // The object menu's "Properties..." shows it again, in inches now.
  ASSERT_TRUE(editor.HandleObjectCommand(OBJECT_PROPERTIES));
  EXPECT_TRUE(d->IsWindowVisible());
  EXPECT_EQ(d->GetCurSel(Grid::IDC_UNIT), UNITS_INCHES);
  d->UserClick(ui::IDCANCEL);
}

}  // namespace
}  // namespace designer_test

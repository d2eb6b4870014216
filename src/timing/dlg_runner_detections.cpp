/*
 * Shows one runner's passings in an editable list with lap statistics, and asks in a second window
 * which kinds of detection to correct. The runner window works on a model built by SetRunner:
 * adding or deleting changes the model, then FillList rebuilds m_lines, which both the row source
 * and the painter read by row number. The caller's passings are replaced only when the window
 * closes with OK. SetRunner has to come before DoModal, since the window opens empty without a
 * model. The correction window only displays counts and returns the ticked choices; it changes no
 * detection itself.
 */
#include "timing/dlg_runner_detections.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "controls/app_message_box.h"
#include "detections/chip_table.h"
#include "model/course.h"
#include "model/passings_aside.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"
#include "ui/surface.h"

namespace {

constexpr char kRunnerDetectionsSettings[] = "Settings";
// This option and the handicap one are read in the constructor with 1 as the fallback, so both
// start switched on when nothing is stored, and are written back by SaveSettings.
constexpr char kRunnerTimesKey[] = "UseIntermediateRunnerChronos";
constexpr char kHandicapKey[] = "UseIntermediateWithHandicap";
constexpr ui::Color kRunnerDetectionsMaskColor = ui::Rgb(0, 0, 255);

// The printer lives in a function-local static, built at the first call, so it can be installed
// during the start-up of another module without depending on initialization order.
RunnerDetectionSheetPrinter& SheetPrinter() {
  static RunnerDetectionSheetPrinter printer;
  return printer;
}

ui::DialogTemplate RunnerDetectionsTemplate() {
  using D = CDlgRunnerDetections;
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = "Détections du coureur";
  t.size = {330, 250};
  // After the style, each entry gives a grid row, a column, a column span and a row span, then a
  // rectangle. "Supprimer", for instance, sits on row 4, column 3, one cell wide. Group boxes
  // share their first row with the controls they surround.
  t.controls = {
      {ControlKind::Static, D::IDC_NAME, "", 0, 0, 0, 4, 1, {7, 7, 323, 19}},
      {ControlKind::Static, D::IDC_IDENTIFIER, "", 0, 1, 0, 2, 1, {7, 21, 180, 29}},
      {ControlKind::Static, D::IDC_HANDICAP, "", 0, 1, 2, 2, 1, {185, 21, 323, 29}},
      {ControlKind::Static, -1, "Temps enregistrés", 0, 2, 0, 4, 1, {7, 32, 200, 40}},
      {ControlKind::ListControl, D::IDC_LIST, "", ui::CS_MULTISEL | ui::CS_EXPAND, 3, 0, 4, 1,
       {7, 42, 323, 160}},
      {ControlKind::PushButton, D::IDC_DELETE, "Supprimer", 0, 4, 3, 1, 1, {263, 163, 323, 177}},
      {ControlKind::GroupBox, -1, "Ajout de détection ", 0, 5, 0, 4, 2, {7, 180, 323, 222}},
      {ControlKind::Static, -1, "Détecteur :", 0, 5, 0, 1, 1, {13, 192, 60, 200}},
      {ControlKind::Edit, D::IDC_DETECTOR, "", 0, 5, 1, 1, 1, {62, 190, 140, 202}},
      {ControlKind::Static, -1, "Temps :", 0, 5, 2, 1, 1, {150, 192, 190, 200}},
      {ControlKind::Edit, D::IDC_TIME, "", 0, 5, 3, 1, 1, {192, 190, 270, 202}},
      {ControlKind::Static, D::IDC_BIB_LABEL, "Dossard :", 0, 6, 0, 1, 1, {13, 208, 60, 216}},
      {ControlKind::Edit, D::IDC_BIB, "", ui::CS_NUMBER, 6, 1, 1, 1, {62, 206, 140, 218}},
      {ControlKind::PushButton, D::IDC_ADD, "Ajouter", 0, 6, 3, 1, 1, {272, 205, 318, 219}},
      {ControlKind::GroupBox, -1, "Nettoyage de détections... ", 0, 7, 0, 4, 1,
       {7, 225, 323, 248}},
      {ControlKind::PushButton, D::IDC_CLEAN_START, "...sur ligne de départ", 0, 7, 0, 2, 1,
       {13, 233, 160, 245}},
      {ControlKind::PushButton, D::IDC_CLEAN_FINISH, "...sur ligne d'arrivée", 0, 7, 2, 2, 1,
       {165, 233, 318, 245}},
      {ControlKind::GroupBox, -1, " Stats ", 0, 8, 0, 4, 1, {7, 250, 323, 272}},
      {ControlKind::Static, -1, "Moyenne :", 0, 8, 0, 1, 1, {13, 259, 60, 267}},
      {ControlKind::Edit, D::IDC_AVERAGE, "", ui::CS_READONLY | ui::CS_CENTER, 8, 1, 1, 1,
       {62, 257, 140, 269}},
      {ControlKind::Static, -1, "Meilleur tour :", 0, 8, 2, 1, 1, {150, 259, 200, 267}},
      {ControlKind::Edit, D::IDC_BEST_LAP, "", ui::CS_READONLY | ui::CS_CENTER, 8, 3, 1, 1,
       {202, 257, 280, 269}},
      {ControlKind::GroupBox, -1, " Temps utilisés ", 0, 9, 0, 4, 3, {7, 274, 323, 310}},
      {ControlKind::RadioButton, D::IDC_DETECTOR_TIMES,
       "Afficher les heures de passage pour les détections", ui::CS_GROUP, 9, 0, 4, 1,
       {13, 282, 318, 290}},
      {ControlKind::RadioButton, D::IDC_RUNNER_TIMES, "Afficher les temps du coureur", 0, 10, 0,
       4, 1, {13, 291, 318, 299}},
      {ControlKind::CheckBox, D::IDC_USE_HANDICAP, "Prendre en compte le handicap coureur", 0, 11,
       0, 4, 1, {25, 300, 318, 308}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 12, 1, 1, 1, {150, 313, 200, 327}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 12, 2, 1, 1, {205, 313, 255, 327}},
      {ControlKind::PushButton, D::IDC_PRINT, "Imprimer", 0, 12, 3, 1, 1, {260, 313, 323, 327}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(RunnerDetectionsTemplate);

// Four blocks of the same shape: a title with its count, a check box, then a greyed explanation.
// OnInitDialog fills the counts and decides which boxes can be ticked.
ui::DialogTemplate CorrectionTemplate() {
  using D = CDlgRunnerDetectionsCorrection;
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = "Correction de détections";
  t.size = {330, 250};
  t.controls = {
      {ControlKind::Static, -1, "Détections sur lignes de départ", 0, 0, 0, 1, 1, {7, 7, 200, 19}},
      {ControlKind::Static, D::IDC_USELESS_STARTS, "0", 0, 0, 1, 1, 1, {205, 7, 260, 19}},
      {ControlKind::CheckBox, D::IDC_REMOVE_STARTS, "Supprimer ces détections inutiles", 0, 1, 0,
       2, 1, {15, 21, 300, 31}},
      {ControlKind::Static, -1,
       "Seule la dernière détection d'un coureur sur la ligne de départ est prise en compte. "
       "Les autres détections sont inutiles.",
       ui::CS_GREYED, 2, 0, 2, 1, {15, 33, 323, 49}},
      {ControlKind::Static, -1, "Détections de départ antérieures au départ de la course", 0, 3, 0,
       1, 1, {7, 55, 200, 67}},
      {ControlKind::Static, D::IDC_EARLY_STARTS, "0", 0, 3, 1, 1, 1, {205, 55, 260, 67}},
      {ControlKind::CheckBox, D::IDC_ALIGN_STARTS,
       "Aligner ces détections sur le départ de la course", 0, 4, 0, 2, 1, {15, 69, 300, 79}},
      {ControlKind::Static, -1,
       "Lors du calcul du temps réel, une détection antérieure au départ sera ignorée, et "
       "l'heure de départ prise en compte sera l'heure de départ de la course.",
       ui::CS_GREYED, 5, 0, 2, 1, {15, 81, 323, 97}},
      {ControlKind::Static, -1, "Détections sur lignes d'arrivée", 0, 6, 0, 1, 1, {7, 103, 200, 115}},
      {ControlKind::Static, D::IDC_USELESS_ARRIVALS, "0", 0, 6, 1, 1, 1, {205, 103, 260, 115}},
      {ControlKind::CheckBox, D::IDC_REMOVE_ARRIVALS, "Supprimer ces détections inutiles", 0, 7,
       0, 2, 1, {15, 117, 300, 127}},
      {ControlKind::Static, -1,
       "Seule la première détection d'un coureur sur la ligne d'arrivée est prise en compte. "
       "Les autres détections sont inutiles.",
       ui::CS_GREYED, 8, 0, 2, 1, {15, 129, 323, 145}},
      {ControlKind::Static, -1, "Détections sur lignes intermédiaires", 0, 9, 0, 1, 1,
       {7, 151, 200, 163}},
      {ControlKind::Static, D::IDC_EXTRA_INTERMEDIATES, "0", 0, 9, 1, 1, 1, {205, 151, 260, 163}},
      {ControlKind::CheckBox, D::IDC_REMOVE_INTERMEDIATES,
       "Supprimer ces détections intermédiaires inutiles", 0, 10, 0, 2, 1, {15, 165, 300, 175}},
      {ControlKind::Static, -1,
       "Les détections au-dessus du maximum de détections autorisées sont inutiles et peuvent "
       "être supprimées.",
       ui::CS_GREYED, 11, 0, 2, 1, {15, 177, 323, 193}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 12, 0, 1, 1, {210, 228, 260, 242}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 12, 1, 1, 1, {265, 228, 323, 242}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(CorrectionTemplate);

// The text of a line's lap: "+" before a gap that is not negative, "*" after the best lap.
std::string LapText(const CIntermDetectionItem& line) {
  // A line that is not counted shows its text untouched, with neither sign nor star.
  if (line.bNotCounted) return line.strLap;
  char text[64];
  // A best lap of "1:02" gives "+1:02*", while "-0:05" keeps its own sign and gives "-0:05 ". The
  // trailing space holds the place of the star; GetCellText trims it. The buffer cuts the result
  // at 63 characters.
  std::snprintf(text, sizeof text, line.strLap.rfind('-', 0) == 0 ? "%s%c" : "+%s%c",
                line.strLap.c_str(), line.bBest ? '*' : ' ');
  return text;
}

std::string LineNumberText(int32_t number) { return std::to_string(number) + ">"; }
std::string BibText(int32_t bib) { return "n°" + std::to_string(bib); }

// A warning wins over the best-lap colour when a line carries both marks.
ui::Color LineColor(const CIntermDetectionItem& line) {
  if (line.bWarning) return CDlgRunnerDetections::kWarningColor;
  if (line.bBest) return CDlgRunnerDetections::kBestLapColor;
  return ui::Rgb(0, 0, 0);
}

}  // namespace

// An open window takes the change into account at its next UpdateButtons, which is where the print
// button tests for a printer.
void SetRunnerDetectionSheetPrinter(RunnerDetectionSheetPrinter printer) {
  SheetPrinter() = std::move(printer);
}

// ---------------------------------------------------------------------------------------------
// The list's lines: their texts and colours, and their drawing.

class CDlgRunnerDetections::LineSource : public ui::ListRowSource {
 public:
  // Only the reference is kept here. The dialog builds this object in its own initializer list, so
  // nothing may be read from it at this point.
  explicit LineSource(const CDlgRunnerDetections& dlg) : m_dlg(dlg) {}
  std::string GetCellText(int32_t row, int32_t) const override {
    // The row count of the list and m_lines are set one after the other in FillList, so a row
    // outside the vector is answered with an empty text rather than an invalid access.
    if (row < 0 || row >= static_cast<int32_t>(m_dlg.m_lines.size())) return {};
    const CIntermDetectionItem& line = m_dlg.m_lines[static_cast<size_t>(row)];
    // The whole line is one text, whatever the column asked for, such as "3> A : 10:02:11 +1:02*
    // n°12".
    std::string text = LineNumberText(line.nIndex) + " " + line.strDetector + " : " +
                       line.strTime + " " + LapText(line);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // -1 stands for a line without a bib of its own; the number is then left out.
    if (line.nBib != -1) text += " " + BibText(line.nBib);
    return text;
  }
  // A selected line swaps its colours: white text on the line's own colour, so a warning or a best
  // lap can still be told apart under the selection. For an unknown row, text and back are left as
  // they were.
  bool GetCellColors(int32_t row, int32_t, bool selected, ui::Color& text,
                     ui::Color& back) const override {
    if (row < 0 || row >= static_cast<int32_t>(m_dlg.m_lines.size())) return false;
    const ui::Color color = LineColor(m_dlg.m_lines[static_cast<size_t>(row)]);
    const ui::Color white = ui::Rgb(255, 255, 255);
    text = selected ? white : color;
    back = selected ? color : white;
    return true;
  }

 private:
  const CDlgRunnerDetections& m_dlg;
};

// Draws the same fields as GetCellText, in the same order, but at fixed places so that they line
// up from row to row. A field added to one of the two has to be added to the other.
class CDlgRunnerDetections::LinePainter : public ui::ListPainter {
 public:
  explicit LinePainter(const CDlgRunnerDetections& dlg) : m_dlg(dlg) {}
  // Returning true without drawing leaves the header blank; OnInitDialog hides it as well.
  bool PaintHeader(ui::Surface&, const ui::ListControl&, const platform::Rect&) override {
    return true;
  }
  bool PaintCell(ui::Surface& surface, const ui::ListControl& list, int32_t row, int32_t,
                 const platform::Rect& cell, bool selected) override {
    if (row < 0 || row >= static_cast<int32_t>(m_dlg.m_lines.size())) return false;
    const CIntermDetectionItem& line = m_dlg.m_lines[static_cast<size_t>(row)];
    // Places in average character widths, from the line's left edge.
    constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The alphabet has 52 letters, so a text 364 pixels wide gives w = 7 and a half width h = 3.
    // The minimum of 1 keeps the columns apart if the measured extent is under 52.
    const int32_t w = std::max(list.GetTextExtent(kAlphabet).cx / 52, 1);
    const int32_t h = w / 2;
    const int32_t x0 = cell.left;
    ui::Color text = 0;
    ui::Color back = 0;
    // The colours come from the row source, so that drawing and source cannot disagree about
    // selection, warning or best lap.
    m_dlg.m_source->GetCellColors(row, 0, selected, text, back);
    // The first four and a half widths, 31 pixels when w = 7, stay white even on a selected row,
    // so the start or finish mark keeps the same background.
    surface.FillSolidRect({x0, cell.top, x0 + 4 * w + h, cell.bottom}, ui::Rgb(255, 255, 255));
    surface.FillSolidRect({x0 + 4 * w + h, cell.top, cell.right, cell.bottom}, back);
    const MaskedBitmap* mark = nullptr;
    // The finish mark is tested first, so a line that meets both conditions shows the finish mark
    // alone.
    if (line.HasFinishMark())
      mark = &m_dlg.m_finishMark;
    else if (line.IsStartLine())
      mark = &m_dlg.m_startMark;
    // A bitmap that failed to load only costs the mark; the rest of the line is still drawn.
    if (mark != nullptr && mark->IsLoaded()) MaskedBitmapDraw(*mark, surface, x0 + h, cell.top + 2);
    const ui::Color oldText = surface.SetTextColor(text);
    // Text is drawn without its own background, so it does not paint over the fills above.
    const bool oldOpaque = surface.SetBkOpaque(false);
    // Takes a start column and a span in character widths. With w = 7 and h = 3, put(8, 17) covers
    // x0 + 59 to x0 + 178. A span of 0 runs to the right edge of the cell.
    const auto put = [&](int32_t from, int32_t span, const std::string& s) {
      const platform::Rect at{x0 + from * w + h, cell.top,
                              span > 0 ? x0 + (from + span) * w + h : cell.right, cell.bottom};
      surface.DrawText(s, at, ui::DT_LEFT | ui::DT_VCENTER | ui::DT_SINGLELINE);
    };
    put(4, 4, LineNumberText(line.nIndex));
    put(8, 17, line.strDetector);
    put(26, 4, " : ");
    put(30, 15, line.strTime);
    put(46, 14, LapText(line));
    if (line.nBib != -1) put(61, 0, BibText(line.nBib));
    // The surface goes on to be used for other drawing, so its background mode and text colour are
    // put back as they were found.
    surface.SetBkOpaque(oldOpaque);
    surface.SetTextColor(oldText);
    // The dotted frame marks the focused row, which need not be a selected one in a
    // multiple-selection list. It comes last so that the fills do not cover it.
    if (row == list.GetFocusedRow()) {
      const ui::Pen oldPen = surface.SelectPen({ui::Rgb(0, 0, 0), 1, ui::PenStyle::Dot});
      const ui::Brush oldBrush = surface.SelectBrush({0, true});
      surface.DrawRectangle(cell);
      surface.SelectBrush(oldBrush);
      surface.SelectPen(oldPen);
    }
    return true;
  }

 private:
  const CDlgRunnerDetections& m_dlg;
};

// ---------------------------------------------------------------------------------------------
// CDlgRunnerDetections

CDlgRunnerDetections::CDlgRunnerDetections()
    : ui::Dialog(RunnerDetectionsTemplate()),
      m_bShowRunnerTimes(GetSettingInt(kRunnerDetectionsSettings, kRunnerTimesKey, 1) != 0),
      m_bUseHandicap(GetSettingInt(kRunnerDetectionsSettings, kHandicapKey, 1) != 0),
      m_source(std::make_unique<LineSource>(*this)),
      m_painter(std::make_unique<LinePainter>(*this)) {
  // The time and bib edits only refresh the add button, while the detector edit goes through the
  // capitals step first.
  On(IDC_TIME, ui::Notify::TextChanged, [this] { OnEditChanged(); });
  On(IDC_BIB, ui::Notify::TextChanged, [this] { OnEditChanged(); });
  On(IDC_DETECTOR, ui::Notify::TextChanged, [this] { OnDetectorChanged(); });
  OnClicked(IDC_ADD, [this] { OnAdd(); });
  OnClicked(IDC_DELETE, [this] { OnDelete(); });
  // Both cleaning buttons replace the user's selection with the lines the model finds useless,
  // then take the ordinary deletion path. When the model finds none, the selection is empty and
  // OnDelete returns without touching anything.
  OnClicked(IDC_CLEAN_START, [this] {
    SelectLines(m_model ? m_model->SelectUselessStarts() : std::vector<int32_t>{});
    OnDelete();
  });
  OnClicked(IDC_CLEAN_FINISH, [this] {
    SelectLines(m_model ? m_model->SelectUselessFinishes() : std::vector<int32_t>{});
    OnDelete();
  });
  OnClicked(IDC_DETECTOR_TIMES, [this] { OnTimesMode(); });
  OnClicked(IDC_RUNNER_TIMES, [this] { OnTimesMode(); });
  OnClicked(IDC_USE_HANDICAP, [this] { OnHandicapOption(); });
  OnClicked(IDC_PRINT, [this] { OnPrint(); });
}

CDlgRunnerDetections::~CDlgRunnerDetections() {
  // The list may outlive the painter and the source in the window's teardown.
  if (ui::ControlState* c = Find(IDC_LIST); c != nullptr && c->list) {
    c->list->SetPainter(nullptr);
    c->list->SetRowSource(nullptr);
    // The callback captures this, so it must not stay in a list that survives the dialog.
    c->list->onSelectionChanged = nullptr;
  }
}

// Builds a new model, dropping the edits of a previous one. Call it before DoModal: OnInitDialog
// reads the runner, the relay state and the lines from the model.
void CDlgRunnerDetections::SetRunner(const CRunner& runner,
                                     const std::vector<CIntermChrono>& passings) {
  m_model = std::make_unique<CRunnerDetectionsModel>(runner, passings);
  std::vector<CIntermChrono> notCounted;
  {
    // The detection thread sets passings aside: copied under the lock.
    CDocLocker lock("OnRunnerDetections");
    // The lock covers this copy alone; the model receives the passings afterwards by move, once
    // the detection thread is free to go on.
    notCounted = GetPassingsAside(runner);
  }
  m_model->SetNotCounted(std::move(notCounted));
  // The model keeps its own copy of both display options, so each change in the window has to be
  // passed on to it, as here and in the option handlers.
  m_model->SetShowRunnerTimes(m_bShowRunnerTimes);
  m_model->SetUseHandicap(m_bUseHandicap);
}

const std::vector<CIntermChrono>& CDlgRunnerDetections::GetPassings() const {
  // A static empty vector gives the returned reference something lasting to point to when there is
  // no model. Otherwise the reference belongs to the model and ends with it, so callers copy what
  // they want to keep.
  static const std::vector<CIntermChrono> kNone;
  return m_model ? m_model->GetPassings() : kNone;
}

bool CDlgRunnerDetections::OnInitDialog() {
  ui::ListControl& list = GetList(IDC_LIST);
  list.SetHeaderVisible(false);
  list.SetFixedRowHeight(kLineHeight);
  // Needed by SelectLines, which adds rows to the selection one at a time, and by deletion of
  // several lines at once.
  list.SetMultipleSelection(true);
  constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const int32_t w = std::max(list.GetTextExtent(kAlphabet).cx / 52, 1);
  list.DeleteAllColumns();
  // One column carries the whole line, and the painter divides it. It is 72 widths wide because
  // the bib starts at 61 and needs room after it.
  list.InsertColumn(0, {"", 72 * w, ui::ListAlign::Left, 0});
  // The source and the painter have to be in place before FillList gives the list its row count.
  list.SetRowSource(m_source.get());
  list.SetPainter(m_painter.get());
  list.onSelectionChanged = [this] { UpdateButtons(); };

  FillList();
  // The results are dropped on purpose: PaintCell checks IsLoaded before drawing either mark.
  static_cast<void>(MaskedBitmapLoadResourceMasked(m_startMark, 196, kRunnerDetectionsMaskColor));
  static_cast<void>(MaskedBitmapLoadResourceMasked(m_finishMark, 295, kRunnerDetectionsMaskColor));

  CheckRadioButton(IDC_DETECTOR_TIMES, IDC_RUNNER_TIMES,
                   m_bShowRunnerTimes ? IDC_RUNNER_TIMES : IDC_DETECTOR_TIMES);
  CheckButton(IDC_USE_HANDICAP, m_bUseHandicap ? 1 : 0);
  // The handicap only matters when runner times are shown, so its box follows that choice here and
  // in OnTimesMode.
  EnableItem(IDC_USE_HANDICAP, m_bShowRunnerTimes);
  const bool relay = m_model && m_model->IsRelay();
  // Outside a relay the passings belong to a single bib, so there is none to type.
  EnableItem(IDC_BIB, relay);
  EnableItem(IDC_BIB_LABEL, relay);
  list.ClearSelection();
  // The edits start empty; OnEditChanged enables the button once the model accepts their contents.
  EnableItem(IDC_ADD, false);

  // The labels are attached to their controls before the font and text calls below.
  m_name.SubclassDlgItem(IDC_NAME, *this);
  m_identifier.SubclassDlgItem(IDC_IDENTIFIER, *this);
  m_handicap.SubclassDlgItem(IDC_HANDICAP, *this);
  m_name.SetFontBold(true).SetFontSize(12);
  if (m_model) {
    const CRunner& runner = m_model->GetRunner();
    m_name.SetText(runner.m_strFirstName + " " + runner.m_strLastName + " " +
                   "[#" + std::to_string(runner.m_nBib) + "]");
    m_handicap.SetText("Handicap : " + runner.GetHandicap().Format());
    std::string id = "ID : " + runner.Details().m_strRunnerId;
    std::string chip;
    // The chip code is added only when a chip table is loaded and the lookup for this bib
    // succeeds, giving "ID : 45 - DAGID : " followed by the code. Otherwise the ID stands alone.
    if (GetChipTableSize() > 0 && GetChipCodeForBib(runner.m_nBib, chip) != 0)
      id += " - DAGID : " + chip;
    m_identifier.SetText(id);
  }
  CenterWindow();
  UpdateButtons();
  return true;
}

// Every change of passings or of display mode ends here. Rows and m_lines must match one to one,
// since drawing, selection and deletion use the row number as an index.
void CDlgRunnerDetections::FillList() {
  ui::ListControl& list = GetList(IDC_LIST);
  m_lines = m_model ? m_model->BuildLines() : std::vector<CIntermDetectionItem>{};
  {
    ui::ListPaintLock paint(list);
    // The selection holds row numbers of the previous lines, which may now point to other
    // passings, so it is cleared before the new count is set.
    list.ClearSelection();
    list.SetItemCount(static_cast<int32_t>(m_lines.size()));
    list.RedrawAll();
  }
  const LapStatistics stats = m_model ? m_model->ComputeLapStatistics() : LapStatistics{};
  // No lap: nothing to average.
  SetItemText(IDC_AVERAGE, stats.nLapCount > 0 ? stats.average.Format() : std::string());
  SetItemText(IDC_BEST_LAP, stats.nLapCount > 0 ? stats.best.Format() : std::string());
  UpdateButtons();
}

void CDlgRunnerDetections::UpdateButtons() {
  // Guards the calls that come when the list control does not exist, as GetList needs it.
  if (!Find(IDC_LIST)) return;
  EnableItem(IDC_DELETE, GetList(IDC_LIST).GetSelectedCount() > 0);
  EnableItem(IDC_CLEAN_START, m_model && m_model->CanCleanStartLine());
  EnableItem(IDC_CLEAN_FINISH, m_model && m_model->CanCleanFinishLine());
  // Printing needs both an installed printer and passings that have not been edited since the
  // window was created.
  EnableItem(IDC_PRINT, m_bPrintable && SheetPrinter() != nullptr);
}

void CDlgRunnerDetections::OnDetectorChanged() {
  // The identifier edit writes capitals, as the detectors are named.
  if (!m_bUpperCasing) {
    std::string text = GetItemText(IDC_DETECTOR);
    std::string upper = text;
    MakeUpperAnsi(upper);
    // Rewriting only on a real difference leaves the edit and its caret alone when the text is
    // already in capitals.
    if (upper != text) {
      // SetItemText can raise the text-changed notification again; the flag makes that nested call
      // skip the conversion.
      m_bUpperCasing = true;
      // Read before the text is replaced and put back after, so that typing in the middle of a
      // name does not move the caret.
      const platform::Point sel = GetEditSel(IDC_DETECTOR);
      SetItemText(IDC_DETECTOR, upper);
      SetEditSel(IDC_DETECTOR, sel.x, sel.y);
      m_bUpperCasing = false;
    }
  }
  OnEditChanged();
}

// The model judges the three texts together, so a change in one edit can enable or disable the
// button because of the other two.
void CDlgRunnerDetections::OnEditChanged() {
  EnableItem(IDC_ADD, m_model && m_model->CanAdd(GetItemText(IDC_TIME), GetItemText(IDC_DETECTOR),
                                                 GetItemText(IDC_BIB)));
}

void CDlgRunnerDetections::OnAdd() {
  if (!m_model) return;
  // A refused entry returns with the three edits untouched, so the user can correct it. Only an
  // added passing goes on to clear them and refill the list.
  switch (m_model->AddPassing(GetItemText(IDC_TIME), GetItemText(IDC_DETECTOR),
                              GetItemText(IDC_BIB))) {
    case AddPassingResult::InvalidTime:
      static_cast<void>(AppMessageBoxOwned(this, LoadResString(32904, "Temps invalide !"), ui::MB_OK));
      return;
    case AddPassingResult::UnknownDetector:
      static_cast<void>(AppMessageBoxOwned(
          this,
          LoadResString(32936, "Le détecteur saisi ne concerne pas la course du coureur !"),
          ui::MB_OK));
      return;
    case AddPassingResult::InvalidBib:
      static_cast<void>(
          AppMessageBoxOwned(this, LoadResString(32905, "Numéro de dossard invalide !"), ui::MB_OK));
      return;
    case AddPassingResult::Added:
      break;
  }
  SetItemText(IDC_TIME, "");
  SetItemText(IDC_DETECTOR, "");
  SetItemText(IDC_BIB, "");
  EnableItem(IDC_ADD, false);
  // The sheet prints the stored passings: it no longer shows what the window does.
  m_bPrintable = false;
  FillList();
}

void CDlgRunnerDetections::SelectLines(const std::vector<int32_t>& lines) {
  ui::ListControl& list = GetList(IDC_LIST);
  list.ClearSelection();
  // The lines are indexes into the m_lines built by the last FillList, and are used directly as
  // list rows.
  for (int32_t line : lines) list.SelectRow(line, true);
}

void CDlgRunnerDetections::OnDelete() {
  if (!m_model) return;
  const std::vector<int32_t> selected = GetList(IDC_LIST).GetSelectedRows();
  if (selected.empty()) return;
  // Removes the passings from the model only; closing with "Annuler" leaves the caller's vector as
  // it was.
  m_model->DeleteLines(selected);
  m_bPrintable = false;
  FillList();
}

void CDlgRunnerDetections::OnTimesMode() {
  // One handler serves both radio buttons: the state of the runner-times button alone decides the
  // mode.
  m_bShowRunnerTimes = GetCheck(IDC_RUNNER_TIMES) != 0;
  CheckRadioButton(IDC_DETECTOR_TIMES, IDC_RUNNER_TIMES,
                   m_bShowRunnerTimes ? IDC_RUNNER_TIMES : IDC_DETECTOR_TIMES);
  EnableItem(IDC_USE_HANDICAP, m_bShowRunnerTimes);
  if (m_model) m_model->SetShowRunnerTimes(m_bShowRunnerTimes);
  // The mode changes the text of the lines and possibly the statistics, so the list is rebuilt,
  // which also drops the selection.
  FillList();
}

void CDlgRunnerDetections::OnHandicapOption() {
  m_bUseHandicap = GetCheck(IDC_USE_HANDICAP) != 0;
  if (m_model) m_model->SetUseHandicap(m_bUseHandicap);
  FillList();
}

void CDlgRunnerDetections::OnPrint() {
  // Repeats the conditions of UpdateButtons, because the printer receives the runner and not the
  // edited passings.
  if (m_model && m_bPrintable && SheetPrinter()) SheetPrinter()(m_model->GetRunner());
}

void CDlgRunnerDetections::SaveSettings() {
  // The second option is written only if the first one was, so a failing store is reported once
  // instead of twice.
  if (!WriteSettingInt(kRunnerDetectionsSettings, kHandicapKey, m_bUseHandicap ? 1 : 0))
    ReportSettingNotSaved(kRunnerDetectionsSettings, kHandicapKey);
  else if (!WriteSettingInt(kRunnerDetectionsSettings, kRunnerTimesKey, m_bShowRunnerTimes ? 1 : 0))
    ReportSettingNotSaved(kRunnerDetectionsSettings, kRunnerTimesKey);
}

void CDlgRunnerDetections::OnOK() {
  SaveSettings();
  EndDialog(ui::IDOK);
}

// Cancelling discards the edits of the passings but still keeps the two display options.
void CDlgRunnerDetections::OnCancel() {
  SaveSettings();
  EndDialog(ui::IDCANCEL);
}

// ---------------------------------------------------------------------------------------------
// CDlgRunnerDetectionsCorrection

CDlgRunnerDetectionsCorrection::CDlgRunnerDetectionsCorrection()
    : ui::Dialog(CorrectionTemplate()) {}

bool CDlgRunnerDetectionsCorrection::OnInitDialog() {
  // Pairs each count label with its check box, in the same order as the counts below. Both arrays
  // are read with the same index, so a new kind goes at the same place in each.
  const std::pair<int32_t, int32_t> kinds[4] = {
      {IDC_USELESS_STARTS, IDC_REMOVE_STARTS},
      {IDC_EARLY_STARTS, IDC_ALIGN_STARTS},
      {IDC_USELESS_ARRIVALS, IDC_REMOVE_ARRIVALS},
      {IDC_EXTRA_INTERMEDIATES, IDC_REMOVE_INTERMEDIATES},
  };
  const int32_t counts[4] = {m_counts.nUselessStarts, m_counts.nEarlyStarts,
                             m_counts.nUselessArrivals, m_counts.nExtraIntermediates};
  for (size_t i = 0; i < 4; ++i) {
    m_labels[i].SubclassDlgItem(kinds[i].first, *this);
    m_labels[i].SetFontBold(true).SetFontSize(12).SetText(std::to_string(counts[i]));
    // Nothing of that kind: nothing to tick.
    CheckButton(kinds[i].second, counts[i] > 0 ? 1 : 0);
    // A kind with no detection is shown unticked and disabled, so OnOK reads it as not chosen. The
    // others are ticked from the start, and the user unticks what should stay.
    EnableItem(kinds[i].second, counts[i] > 0);
  }
  return true;
}

// The choice is filled only on this path, so it must not be read after a cancel.
void CDlgRunnerDetectionsCorrection::OnOK() {
  m_choice.bRemoveUselessStarts = GetCheck(IDC_REMOVE_STARTS) != 0;
  m_choice.bAlignEarlyStarts = GetCheck(IDC_ALIGN_STARTS) != 0;
  m_choice.bRemoveUselessArrivals = GetCheck(IDC_REMOVE_ARRIVALS) != 0;
  m_choice.bRemoveExtraIntermediates = GetCheck(IDC_REMOVE_INTERMEDIATES) != 0;
  EndDialog(ui::IDOK);
}

// ---------------------------------------------------------------------------------------------

bool RunRunnerDetectionsDialog(const CRunner& runner, std::vector<CIntermChrono>& passings) {
  CDlgRunnerDetections dlg;
  dlg.SetRunner(runner, passings);
  // On any other result than OK the passings are left exactly as they were received.
  if (dlg.DoModal() != ui::IDOK) return false;
  // Copied while dlg still exists, since GetPassings returns a reference into its model.
  passings = dlg.GetPassings();
  return true;
}

bool RunDetectionsCorrectionDialog(const DetectionCorrectionCounts& counts,
                                   DetectionCorrectionChoice& choice) {
  CDlgRunnerDetectionsCorrection dlg;
  // The counts have to be set before DoModal, because OnInitDialog reads them once to fill the
  // labels and the boxes.
  dlg.SetCounts(counts);
  // A false return means that choice has not been written, so the caller should act on it only
  // after true.
  if (dlg.DoModal() != ui::IDOK) return false;
  choice = dlg.GetChoice();
  return true;
}

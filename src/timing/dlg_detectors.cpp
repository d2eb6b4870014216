/*
 * Edits the detectors of one race on working copies and hands them back when the user confirms.
 * m_work holds the entries, m_lines holds their indexes in display order, and m_current is the
 * index of the entry shown in the fields. An edit goes from the fields through
 * ApplyCurrentDetector into m_work, after which SortLines rebuilds m_lines and the selection is
 * set again. m_bFilling and m_bSelecting mute the handlers while the code itself changes fields or
 * selection. The document and race must be set before SetDetectors, and SetDetectors must run
 * before the dialog opens.
 */
#include "timing/dlg_detectors.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "controls/run_position.h"
#include "detections/dlg_doz_recal.h"
#include "dialogs/dlg_select_course.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/start_reference.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/text_encoding.h"
#include "services/text_utils.h"
#include "timing/dlg_intermediate_detector.h"
#include "ui/dialog_templates.h"
#include "ui/list_control.h"
#include "ui/surface.h"

namespace {

constexpr ui::Color kDetectorsMaskColor = ui::Rgb(0, 0, 255);
constexpr ui::Color kDetectorsWhite = ui::Rgb(255, 255, 255);
constexpr ui::Color kDetectorsBlack = ui::Rgb(0, 0, 0);
// Stands in for an empty handicap field when the fields are applied.
constexpr char kDetectorsZeroTime[] = "00:00:00.00";

// Where the dialog stood when it last closed in this run.
CRunPosition g_detectorsPlace;

// The points label and field start hidden, and OnInitDialog shows them when g_bHaveDetectorPoints
// is set. Only the first of the four role buttons carries CS_GROUP, so the four belong to one
// group although a push button sits among them.
ui::DialogTemplate DetectorsTemplate() {
  using D = CDlgDetectors;
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = "Configuration Système de Détection";
  t.size = {330, 260};
  t.controls = {
      {ControlKind::Static, -1, "Détecteurs installés", 0, 0, 0, 3, 1, {7, 7, 200, 15}},
      {ControlKind::ListControl, D::IDC_LIST, "", ui::CS_EXPAND, 1, 0, 3, 4, {7, 17, 250, 120}},
      {ControlKind::PushButton, D::IDC_ADD, "Ajouter", 0, 1, 3, 1, 1, {258, 17, 323, 31}},
      {ControlKind::PushButton, D::IDC_DELETE, "Supprimer", 0, 2, 3, 1, 1, {258, 35, 323, 49}},
      {ControlKind::PushButton, D::IDC_IMPORT, "Importer...", 0, 3, 3, 1, 1, {258, 53, 323, 67}},
      {ControlKind::Static, -1, "Identification :", 0, 5, 0, 1, 1, {7, 126, 70, 134}},
      {ControlKind::Edit, D::IDC_IDENTIFIER, "", 0, 5, 1, 1, 1, {72, 124, 150, 136}},
      {ControlKind::Static, D::IDC_POINTS_LABEL, "Points", ui::CS_HIDDEN, 5, 2, 1, 1,
       {160, 126, 200, 134}},
      {ControlKind::Edit, D::IDC_POINTS, "", ui::CS_CENTER | ui::CS_HIDDEN, 5, 3, 1, 1,
       {200, 124, 240, 136}},
      {ControlKind::Static, -1, "Handicap :", 0, 6, 0, 1, 1, {7, 142, 70, 150}},
      {ControlKind::Edit, D::IDC_HANDICAP, "", 0, 6, 1, 1, 1, {72, 140, 150, 152}},
      {ControlKind::PushButton, D::IDC_REALIGN, "Recalage sur coureur...", 0, 6, 2, 2, 1,
       {160, 139, 260, 153}},
      {ControlKind::RadioButton, D::IDC_START_MARK, "Partant / Non Partant", ui::CS_GROUP, 7, 0,
       2, 1, {7, 160, 120, 168}},
      {ControlKind::RadioButton, D::IDC_START, "Départ", 0, 7, 2, 1, 1, {125, 160, 180, 168}},
      {ControlKind::RadioButton, D::IDC_INTERMEDIATE, "Intermédiaire", 0, 8, 0, 1, 1,
       {7, 172, 80, 180}},
      {ControlKind::PushButton, D::IDC_PARAMETERS, "Paramètres..", 0, 8, 1, 1, 1,
       {82, 170, 140, 182}},
      {ControlKind::RadioButton, D::IDC_FINISH, "Arrivée", 0, 8, 2, 1, 1, {145, 172, 200, 180}},
      {ControlKind::Static, -1, "Delta minimum entre\n2 détections successives :", 0, 9, 0, 1, 1,
       {7, 190, 110, 206}},
      {ControlKind::Edit, D::IDC_MIN_DELTA, "", 0, 9, 1, 1, 1, {112, 192, 150, 204}},
      {ControlKind::Static, -1, "secondes", 0, 9, 2, 1, 1, {152, 194, 200, 202}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 10, 2, 1, 1, {210, 238, 260, 252}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 10, 3, 1, 1, {265, 238, 323, 252}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(DetectorsTemplate);

// The list's order: start marks, starts, intermediates, finishes, anything else.
int RoleRank(const CDozDetector& d) {
  // The role is tested as bits and the first match wins: a detector with the start mark bit ranks
  // 0 whatever else is set. The rest of the dialog uses these ranks as role codes, so changing a
  // number here means changing every comparison with it.
  if ((d.m_wRole & CDozDetector::kRoleStartMark) != 0) return 0;
  if (d.IsStart()) return 1;
  if (d.IsIntermediate()) return 2;
  if (d.IsFinish()) return 3;
  return 4;
}

// Intermediates by distance; then, within a role, by identifier byte by byte.
bool ListsBefore(const CDozDetector& a, const CDozDetector& b) {
  // With intermediates at 5 km and 10 km, the 5 km one comes first whatever the identifiers. Two
  // at 10 km named "20" and "3" stay in that order, since the comparison is by byte and not by
  // number.
  const int ra = RoleRank(a);
  const int rb = RoleRank(b);
  if (ra != rb) return ra < rb;
  // The distances are compared exactly. A tolerance here could make the order inconsistent, which
  // std::stable_sort does not allow.
  if (ra == 2 && a.m_dFirstDistance != b.m_dFirstDistance)
    return a.m_dFirstDistance < b.m_dFirstDistance;
  return a.m_strId.compare(b.m_strId) < 0;
}

// A whole number as the points field takes it: blanks around, a sign, digits and nothing else.
bool ParsePoints(std::string_view text, int32_t& value) {
  const std::string trimmed(TrimWhiteSpace(text));
  if (trimmed.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  const long long v = std::strtoll(trimmed.c_str(), &end, 10);
  // Refuses text without digits, text with a tail such as "12a", and numbers outside 32 bits:
  // 3000000000 fits a long long but is turned down here. On failure the caller's value is left as
  // it was.
  if (end == trimmed.c_str() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
    return false;
  value = static_cast<int32_t>(v);
  return true;
}

// Unlike ParsePoints, this can write to value and still return false: "2x" leaves 2 there. Callers
// should parse into a local, as OnOK does, and use it only on success.
bool DetectorsParseSeconds(std::string_view text, double& value) {
  const std::string trimmed(TrimWhiteSpace(text));
  if (trimmed.empty()) return false;
  char* end = nullptr;
  value = std::strtod(trimmed.c_str(), &end);
  return end != trimmed.c_str() && *end == '\0';
}

// %g keeps six significant digits and drops trailing zeros, so 2.50 shows as "2.5" and 10.0 as
// "10".
std::string FormatSeconds(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string RoleText(const CDozDetector& d) {
  switch (RoleRank(d)) {
    case 0:
      return g_bLangFR ? "<Grille dép.>" : "<Start Mark>";
    case 1:
      return LoadResString(33125, "DEPART");
    case 2:
      return FormatDecimal5(d.m_dFirstDistance) + " km";
    case 3:
      return LoadResString(33126, "ARRIVEE");
    default:
      return {};
  }
}

// Average character width of the list's font.
int32_t AverageCharWidth(const ui::ListControl& list) {
  // The alphabet has 52 letters, so a text 364 pixels wide gives 7. The floor of 1 keeps the
  // column widths computed from it above zero.
  constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return std::max(list.GetTextExtent(kAlphabet).cx / 52, 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The list's lines: texts and colours from the working detectors, the role icon painted.

class CDlgDetectors::LineSource : public ui::ListRowSource {
 public:
  // The list holds no texts of its own: a cell is looked up in the dialog when the list asks for
  // it. A changed entry therefore needs a redraw, not an update of the list's contents.
  explicit LineSource(const CDlgDetectors& dlg) : m_dlg(dlg) {}
  std::string GetCellText(int32_t row, int32_t subItem) const override {
    return m_dlg.GetLineCellText(row, subItem);
  }
  bool GetCellColors(int32_t row, int32_t, bool selected, ui::Color& text,
                     ui::Color& back) const override {
    // GetLineDetector throws on a bad index, so the row is checked first.
    if (row < 0 || row >= m_dlg.GetLineCount()) return false;
    const bool passings = m_dlg.GetLineDetector(row).m_bHasPassingsMark != 0;
    const ui::Color mark = passings ? kPassingsColor : kSelectionColor;
    // A detector with passings keeps its own colour in both states: coloured text on white when
    // unselected, white text on that colour when selected.
    text = selected ? kDetectorsWhite : (passings ? kPassingsColor : kDetectorsBlack);
    back = selected ? mark : kDetectorsWhite;
    return true;
  }

 private:
  const CDlgDetectors& m_dlg;
};

class CDlgDetectors::LinePainter : public ui::ListPainter {
 public:
  explicit LinePainter(const CDlgDetectors& dlg) : m_dlg(dlg) {}
  bool PaintHeader(ui::Surface&, const ui::ListControl&, const platform::Rect&) override {
    return true;
  }
  bool PaintCell(ui::Surface& surface, const ui::ListControl& list, int32_t row, int32_t index,
                 const platform::Rect& cell, bool) override {
    if (row < 0 || row >= m_dlg.GetLineCount()) return false;
    // Only the icon column is painted here. False leaves the other cells to the list, with the
    // texts and colours of LineSource.
    if (list.GetColumn(index).subItem != kCellIcon) return false;
    // The icon's background stays white even on the selected line.
    surface.FillSolidRect(cell, kDetectorsWhite);
    const CDozDetector& d = m_dlg.GetLineDetector(row);
    const MaskedBitmap* mark = nullptr;
    // An intermediate that counts laps gets the finish icon too, since it does the work of a
    // finish. Start marks and plain intermediates have an empty cell.
    if (RoleRank(d) == 3 || (RoleRank(d) == 2 && d.IsLapDetector()))
      mark = &m_dlg.m_finishMark;
    else if (RoleRank(d) == 1)
      mark = &m_dlg.m_startMark;
    // OnInitDialog ignores the result of loading the icons, so an icon that failed to load leaves
    // the cell blank here.
    if (mark != nullptr && mark->IsLoaded())
      MaskedBitmapDraw(*mark, surface, cell.left + AverageCharWidth(list) / 2, cell.top + 2);
    return true;
  }

 private:
  const CDlgDetectors& m_dlg;
};

// ---------------------------------------------------------------------------------------------

CDlgDetectors::CDlgDetectors()
    : ui::Dialog(DetectorsTemplate()),
      m_source(std::make_unique<LineSource>(*this)),
      m_painter(std::make_unique<LinePainter>(*this)) {
  OnClicked(IDC_ADD, [this] { OnAdd(); });
  OnClicked(IDC_DELETE, [this] { OnDelete(); });
  OnClicked(IDC_IMPORT, [this] { OnImport(); });
  OnClicked(IDC_PARAMETERS, [this] { OnParameters(); });
  OnClicked(IDC_REALIGN, [this] { OnRealign(); });
  // One handler serves the four roles, because ApplyCurrentDetector reads the buttons to find out
  // which one is checked.
  for (int32_t id : {IDC_START_MARK, IDC_START, IDC_INTERMEDIATE, IDC_FINISH})
    OnClicked(id, [this] { OnRole(); });
  // These run on each change of text, while the user is still typing. Changes made by code have to
  // be wrapped in m_bFilling, or they are taken for the user's.
  for (int32_t id : {IDC_IDENTIFIER, IDC_HANDICAP, IDC_POINTS})
    On(id, ui::Notify::TextChanged, [this, id] { OnFieldChanged(id); });
}

CDlgDetectors::~CDlgDetectors() {
  // The list may outlive the painter and the source in the window's teardown.
  if (ui::ControlState* c = Find(IDC_LIST); c != nullptr && c->list) {
    c->list->SetPainter(nullptr);
    c->list->SetRowSource(nullptr);
    // Both callbacks capture this dialog, so they must go as well.
    c->list->onSelectionChanged = nullptr;
    c->list->onDoubleClick = nullptr;
  }
}

void CDlgDetectors::ForgetPosition() { g_detectorsPlace.Forget(); }

// Loads the working copies and the untouched m_given, which OnOK compares with the result.
// OnImport calls it again while the dialog is open, and has to call FillList afterwards.
void CDlgDetectors::SetDetectors(const std::vector<CDozDetector>& detectors, int32_t count,
                                 double distance) {
  // The count is held between 0 and the smaller of kMaxDetectors and the vector's size: a count of
  // 5 with 3 detectors becomes 3.
  count = std::clamp<int32_t>(count, 0,
                              std::min<int32_t>(kMaxDetectors, static_cast<int32_t>(detectors.size())));
  m_work.assign(static_cast<size_t>(count), CDozDetector());
  m_given.assign(static_cast<size_t>(count), CDozDetector());
  std::unordered_set<std::string> ids;
  for (int32_t i = 0; i < count; ++i) {
    m_work[static_cast<size_t>(i)].CopyFrom(detectors[static_cast<size_t>(i)]);
    m_given[static_cast<size_t>(i)].CopyFrom(detectors[static_cast<size_t>(i)]);
    ids.insert(m_work[static_cast<size_t>(i)].m_strId);
  }
  m_startReference.Clear();
  if (m_pRace != nullptr) {
    CDocLocker lock("OnDefineDetectors");
    if (m_pRace->HasStartTime()) m_startReference = GetStartReference(m_pRace->m_startTime);
  }
  // An unset reference becomes the race's start reference in m_work only; m_given keeps it unset.
  // Start marks are skipped because they have no time of their own in this dialog.
  for (CDozDetector& d : m_work) {
    if (!d.m_referenceTime.IsSet() && (d.m_wRole & CDozDetector::kRoleStartMark) == 0)
      d.m_referenceTime = m_startReference;
  }
  // One pass over the runners finds every identifier the race already has passings at.
  if (m_pDoc != nullptr && m_pRace != nullptr && count > 0) {
    std::unordered_set<std::string> found;
    {
      CDocLocker lock("OnDefineDetectors");
      for (const auto& runner : m_pDoc->GetRunnerList()) {
        // Passings of runners in other races do not count, even at a detector with the same
        // identifier.
        if (runner->m_pCourse != m_pRace) continue;
        for (const auto& passing : runner->m_passings)
          if (ids.count(passing->m_strDetector) != 0) found.insert(passing->m_strDetector);
        // found holds only identifiers taken from ids, so equal sizes mean that all are found and
        // the remaining runners can be skipped. Both are sets, so a duplicated identifier counts
        // once on either side.
        if (found.size() == ids.size()) break;
      }
    }
    // Overwrites the marks that came with the copies. This matters for an import, where they
    // belong to the other race.
    for (CDozDetector& d : m_work) d.m_bHasPassingsMark = found.count(d.m_strId) != 0 ? 1 : 0;
  }
  m_dDistance = distance;
  m_bModified = false;
  // No lines exist until FillList sorts the entries, so GetDetectors would return a count of 0
  // before then.
  m_lines.clear();
  m_current = -1;
}

// Gives the detectors in display order, not in the order of m_work. The vector is grown to at
// least kMaxDetectors, so the caller must go by count: elements beyond it are leftovers or
// defaults. The result tells whether the detectors are to be taken as modified.
bool CDlgDetectors::GetDetectors(std::vector<CDozDetector>& detectors, int32_t& count) const {
  count = static_cast<int32_t>(m_lines.size());
  if (detectors.size() < static_cast<size_t>(kMaxDetectors)) detectors.resize(kMaxDetectors);
  for (size_t i = 0; i < m_lines.size(); ++i)
    detectors[i].CopyFrom(m_work[static_cast<size_t>(m_lines[i])]);
  return m_bModified;
}

// Goes from line to entry through m_lines. Both lookups use at(), so a bad line throws instead of
// reading outside the vectors.
const CDozDetector& CDlgDetectors::GetLineDetector(int32_t line) const {
  return m_work.at(static_cast<size_t>(m_lines.at(static_cast<size_t>(line))));
}

std::string CDlgDetectors::GetLineCellText(int32_t line, int32_t cell) const {
  if (line < 0 || line >= GetLineCount()) return {};
  const CDozDetector& d = GetLineDetector(line);
  const bool startMark = RoleRank(d) == 0;
  switch (cell) {
    case kCellRole:
      return RoleText(d);
    case kCellIdentifier:
      return d.m_strId;
    case kCellPoints:
      // A start mark carries neither points nor a time, so both cells stay empty for it.
      if (!g_bHaveDetectorPoints || startMark) return {};
      return std::to_string(d.m_nPoints) + " pts";
    case kCellTime:
      return startMark ? std::string() : d.m_referenceTime.Format();
    default:
      return {};
  }
}

bool CDlgDetectors::OnInitDialog() {
  g_detectorsPlace.Place(*this);
  static_cast<void>(MaskedBitmapLoadResourceMasked(m_startMark, 196, kDetectorsMaskColor));
  static_cast<void>(MaskedBitmapLoadResourceMasked(m_finishMark, 295, kDetectorsMaskColor));
  const std::pair<int32_t, std::pair<int, const char*>> tips[] = {
      {IDC_ADD, {33670, "Ajouter un détecteur"}},
      {IDC_DELETE, {33671, "Supprimer le détecteur sélectionné"}},
      {IDC_IMPORT, {33672, "Importer tous les détecteurs d'une autre course"}},
      {IDC_REALIGN,
       {33673,
        "Redéfinir le handicap du détecteur\nen se basant sur le premier passage\nd'un coureur "
        "sur ce détecteur."}},
      {IDC_PARAMETERS,
       {33674,
        "Définir le paramétrage avancé du détecteur\nintermédiaire : nombre de passages,\n"
        "distance depuis le départ, etc."}},
  };
  for (const auto& [id, text] : tips) {
    // The look is read, changed and written back so that the control's other attributes survive.
    ui::ControlLook look = GetControlLook(id);
    look.tooltip = LoadResString(text.first, text.second);
    SetControlLook(id, look);
  }
  const bool points = g_bHaveDetectorPoints;
  ShowItem(IDC_POINTS_LABEL, points);
  ShowItem(IDC_POINTS, points);

  ui::ListControl& list = GetList(IDC_LIST);
  list.SetHeaderVisible(false);
  list.SetFixedRowHeight(kLineHeight);
  list.SetMultipleSelection(false);
  // Column widths are multiples of this width, so they follow the font. At 7 pixels the icon
  // column is 21 + 3 = 24 wide.
  const int32_t w = AverageCharWidth(list);
  list.DeleteAllColumns();
  // The last value names the cell for GetLineCellText and PaintCell. Cells are told apart by it
  // and not by position, since the time column is number 3 or 4 depending on whether points are
  // shown.
  list.InsertColumn(0, {"", 3 * w + w / 2, ui::ListAlign::Left, kCellIcon});
  list.InsertColumn(1, {"", 14 * w, ui::ListAlign::Left, kCellRole});
  // Without the points column the identifier gets more room: at 7 pixels a character, 91 instead
  // of 63.
  list.InsertColumn(2, {"", (points ? 8 : 12) * w + w, ui::ListAlign::Left, kCellIdentifier});
  if (points) list.InsertColumn(3, {"", 7 * w + w, ui::ListAlign::Left, kCellPoints});
  list.InsertColumn(list.GetColumnCount(), {"", 100 * w, ui::ListAlign::Left, kCellTime});
  list.SetRowSource(m_source.get());
  list.SetPainter(m_painter.get());
  // Selection changes made by SortLines and SelectLine are ignored here; their callers run
  // OnSelChangeList themselves when they need it.
  list.onSelectionChanged = [this] {
    if (!m_bSelecting) OnSelChangeList();
  };
  // A double click comes here for any role, and OnParameters turns away those that are not
  // intermediates.
  list.onDoubleClick = [this](int32_t) { OnParameters(); };

  SetItemText(IDC_MIN_DELTA, FormatSeconds(m_dMinDelta));
  FillList();
  // A realigned time and a new race start belong to one opening of the dialog, so both are emptied
  // here.
  m_strRealign.clear();
  m_newRaceStart.reset();
  SetWindowText(GetTemplate().caption + " - " + (m_pRace != nullptr ? m_pRace->m_strName : ""));
  return false;
}

// Sorts indexes and leaves m_work in place, so an entry keeps its index when its line moves. With
// a finish at 0 and a start at 1, m_lines becomes {1, 0}. Equal entries keep the order of m_work.
// The selected row may stand for another entry afterwards, so callers select again.
void CDlgDetectors::SortLines() {
  m_lines.resize(m_work.size());
  for (size_t i = 0; i < m_work.size(); ++i) m_lines[i] = static_cast<int32_t>(i);
  std::stable_sort(m_lines.begin(), m_lines.end(), [this](int32_t a, int32_t b) {
    return ListsBefore(m_work[static_cast<size_t>(a)], m_work[static_cast<size_t>(b)]);
  });
  ui::ListControl& list = GetList(IDC_LIST);
  // Changing the item count can disturb the selection, and that must not reach OnSelChangeList
  // while the lines are being rebuilt.
  m_bSelecting = true;
  list.SetItemCount(GetLineCount());
  m_bSelecting = false;
  list.RedrawAll();
}

// The way back from an entry index to its line after a sort; -1 when the entry has no line.
int32_t CDlgDetectors::LineOfEntry(int32_t entry) const {
  const auto it = std::find(m_lines.begin(), m_lines.end(), entry);
  return it == m_lines.end() ? -1 : static_cast<int32_t>(it - m_lines.begin());
}

// A negative line only clears the selection. m_current is not touched, so the caller sets it or
// runs OnSelChangeList afterwards.
void CDlgDetectors::SelectLine(int32_t line) {
  ui::ListControl& list = GetList(IDC_LIST);
  m_bSelecting = true;
  list.ClearSelection();
  if (line >= 0) {
    list.SelectRow(line, true);
    list.SetFocusedRow(line);
    list.EnsureVisible(line);
  }
  m_bSelecting = false;
}

int32_t CDlgDetectors::GetSelectedLine() const {
  const ui::ControlState* c = Find(IDC_LIST);
  if (c == nullptr || !c->list) return -1;
  const int32_t line = c->list->GetFirstSelectedRow();
  // A row beyond the current lines counts as no selection, so callers may index m_lines with any
  // result that is not negative.
  return line >= 0 && line < GetLineCount() ? line : -1;
}

void CDlgDetectors::FillList() {
  // Without the flag, clearing these fields would run OnFieldChanged and apply the blanks to the
  // entry still current.
  m_bFilling = true;
  SetItemText(IDC_IDENTIFIER, "");
  SetItemText(IDC_HANDICAP, "");
  SetItemText(IDC_POINTS, "");
  m_bFilling = false;
  m_current = -1;
  SortLines();
  if (!m_lines.empty()) {
    SelectLine(0);
    OnSelChangeList();
    EnableItem(IDC_IDENTIFIER, true);
    SetFocusItem(IDC_IDENTIFIER);
    SetEditSel(IDC_IDENTIFIER, 0, -1);
  } else {
    SelectLine(-1);
    OnSelChangeList();
  }
  // Has to come after the lines above: they enable the identifier, and a detector with passings
  // must have it locked again.
  UpdateControls();
}

// Brings fields and buttons in line with the selected row. It overwrites the fields without
// applying them, so text that ApplyCurrentDetector has not accepted is lost when the selection
// moves.
void CDlgDetectors::OnSelChangeList() {
  const int32_t line = GetSelectedLine();
  if (line < 0) {
    for (int32_t id : {IDC_START_MARK, IDC_START, IDC_INTERMEDIATE, IDC_FINISH}) {
      CheckButton(id, 0);
      EnableItem(id, false);
    }
    m_bFilling = true;
    SetItemText(IDC_HANDICAP, "");
    SetItemText(IDC_IDENTIFIER, "");
    SetItemText(IDC_POINTS, "0");
    m_bFilling = false;
    m_current = -1;
    UpdateControls();
    return;
  }
  // m_current comes first because UpdateControls reads it. ShowDetector follows UpdateControls and
  // again sets the handicap and points fields by role.
  m_current = m_lines[static_cast<size_t>(line)];
  UpdateControls();
  ShowDetector(m_current);
  GetList(IDC_LIST).RedrawAll();
  // With passings the identifier is locked, so it is not given the focus.
  if (m_work[static_cast<size_t>(m_current)].m_bHasPassingsMark == 0) {
    SetFocusItem(IDC_IDENTIFIER);
    SetEditSel(IDC_IDENTIFIER, 0, -1);
  }
}

// Fills the fields from one entry, or with neutral values when entry is negative. The flag must be
// cleared on both ways out, or later typing would be ignored.
void CDlgDetectors::ShowDetector(int32_t entry) {
  m_bFilling = true;
  if (entry < 0) {
    SetItemText(IDC_IDENTIFIER, "");
    SetItemText(IDC_HANDICAP, "");
    SetItemText(IDC_POINTS, "0");
    CheckButton(IDC_START_MARK, 1);
    for (int32_t id : {IDC_START, IDC_INTERMEDIATE, IDC_FINISH}) CheckButton(id, 0);
    m_bFilling = false;
    return;
  }
  const CDozDetector& d = m_work[static_cast<size_t>(entry)];
  SetItemText(IDC_IDENTIFIER, d.m_strId);
  SetItemText(IDC_HANDICAP, d.m_referenceTime.Format());
  SetItemText(IDC_POINTS, std::to_string(d.m_nPoints));
  int32_t button = 0;
  switch (RoleRank(d)) {
    case 0: button = IDC_START_MARK; break;
    case 1: button = IDC_START; break;
    case 2: button = IDC_INTERMEDIATE; break;
    case 3: button = IDC_FINISH; break;
    default: break;
  }
  // A detector without a known role leaves the buttons as they were.
  if (button != 0) {
    for (int32_t id : {IDC_START_MARK, IDC_START, IDC_INTERMEDIATE, IDC_FINISH})
      CheckButton(id, id == button ? 1 : 0);
    EnableItem(IDC_HANDICAP, button != IDC_START_MARK);
    EnableItem(IDC_POINTS, button != IDC_START_MARK);
  }
  m_bFilling = false;
}

// Sets the state for any selection first, then narrows it by role, then by passings. A detector
// with passings loses its identifier, role and delete controls, while its handicap and points
// follow the role alone.
void CDlgDetectors::UpdateControls() {
  const bool selected = GetSelectedLine() >= 0 && m_current >= 0;
  for (int32_t id : {IDC_IDENTIFIER, IDC_HANDICAP, IDC_START_MARK, IDC_START, IDC_INTERMEDIATE,
                     IDC_FINISH, IDC_DELETE})
    EnableItem(id, selected);
  EnableItem(IDC_ADD, true);
  EnableItem(IDC_IMPORT, true);
  EnableItem(IDC_MIN_DELTA, true);
  EnableItem(IDC_PARAMETERS, false);
  EnableItem(IDC_POINTS, false);
  EnableItem(IDC_REALIGN, selected);
  if (!selected) return;
  const CDozDetector& d = m_work[static_cast<size_t>(m_current)];
  if (RoleRank(d) == 2) {
    EnableItem(IDC_PARAMETERS, true);
    EnableItem(IDC_POINTS, true);
  } else if (RoleRank(d) == 0) {
    EnableItem(IDC_HANDICAP, false);
  } else {
    EnableItem(IDC_POINTS, true);
  }
  // The passings already made at a detector name it: it keeps its identifier, line and role.
  const bool free = d.m_bHasPassingsMark == 0;
  for (int32_t id : {IDC_IDENTIFIER, IDC_DELETE, IDC_START_MARK, IDC_START, IDC_INTERMEDIATE,
                     IDC_FINISH})
    EnableItem(id, free);
}

// Commits the fields to the current entry, re-sorts, and selects the entry again. With complain
// false it fails silently, which suits typing, where a value may be half written. With no current
// entry there is nothing to commit, and that counts as success.
bool CDlgDetectors::ApplyCurrentDetector(bool complain) {
  if (m_current < 0 || m_current >= static_cast<int32_t>(m_work.size())) return true;
  // Every field is read and checked first: the detector takes all of them or none.
  std::string timeText(TrimWhiteSpace(GetItemText(IDC_HANDICAP)));
  if (timeText.empty()) {
    timeText = kDetectorsZeroTime;
    // The field is rewritten while the user may be in it; the flag keeps that from calling this
    // method again through OnFieldChanged.
    m_bFilling = true;
    SetItemText(IDC_HANDICAP, timeText);
    m_bFilling = false;
  }
  CChrono reference;
  if (!reference.ParseAuto(timeText)) {
    if (complain) ShowControlBalloonText(*this, LoadResString(32904, "Temps invalide !"), IDC_HANDICAP);
    return false;
  }
  CDozDetector& d = m_work[static_cast<size_t>(m_current)];
  // The old role stays if no button is checked, which is how an entry of unknown role is kept as
  // it is.
  uint16_t role = d.m_wRole;
  if (GetCheck(IDC_START_MARK) != 0)
    role = CDozDetector::kRoleStartMark;
  else if (GetCheck(IDC_START) != 0)
    role = CDozDetector::kRoleStart;
  else if (GetCheck(IDC_INTERMEDIATE) != 0)
    role = CDozDetector::kRoleIntermediate;
  else if (GetCheck(IDC_FINISH) != 0)
    role = CDozDetector::kRoleArrival;
  int32_t points = 0;
  if (!ParsePoints(GetItemText(IDC_POINTS), points)) {
    if (complain)
      ShowControlBalloonText(
          *this, g_bLangFR ? "Entrez un nombre entier." : "Please enter an integer.", IDC_POINTS);
    return false;
  }
  d.m_wRole = role;
  // Starts and finishes take their distance from the role: in a 10 km race, 0 and 10. An
  // intermediate keeps what it had, so a finish turned into an intermediate stays at 10 until its
  // parameters are changed.
  if (role == CDozDetector::kRoleStartMark || role == CDozDetector::kRoleStart)
    d.m_dFirstDistance = 0.0;
  else if (role == CDozDetector::kRoleArrival)
    d.m_dFirstDistance = m_dDistance;
  d.m_strId = GetItemText(IDC_IDENTIFIER);
  d.m_nPoints = points;
  d.m_referenceTime = reference;
  // The line moves where the new values sort it.
  const int32_t entry = m_current;
  SortLines();
  // The entry's index is still valid after the sort, but its line may not be, so the line is
  // looked up again.
  SelectLine(LineOfEntry(entry));
  m_current = entry;
  return true;
}

void CDlgDetectors::OnFieldChanged(int32_t id) {
  if (m_bFilling) return;
  if (id == IDC_IDENTIFIER) {
    // The identifier is written in capitals, as the timing hardware names its lines.
    const std::string text = GetItemText(IDC_IDENTIFIER);
    std::string upper = text;
    MakeUpperAnsi(upper);
    if (upper != text) {
      // Replacing the text can move the caret, so the selection is kept and put back. Otherwise
      // typing in the middle of an identifier would jump.
      const platform::Point sel = GetEditSel(IDC_IDENTIFIER);
      m_bFilling = true;
      SetItemText(IDC_IDENTIFIER, upper);
      SetEditSel(IDC_IDENTIFIER, sel.x, sel.y);
      m_bFilling = false;
    }
  }
  m_bModified = true;
  // An invalid field leaves the entry with its last good values. OnOK applies the fields again and
  // then complains.
  static_cast<void>(ApplyCurrentDetector(false));
  // A typed handicap may be the true start of the race, so AskRaceStart gets it on OK. It is read
  // after the apply, when an emptied field already shows the zero time.
  if (id == IDC_HANDICAP) m_strRealign = GetItemText(IDC_HANDICAP);
}

void CDlgDetectors::OnRole() {
  m_bModified = true;
  if (m_current < 0) return;
  static_cast<void>(ApplyCurrentDetector(false));
  // The role decides whether points, handicap and parameters are open, so the controls follow once
  // the entry has its new role.
  UpdateControls();
}

void CDlgDetectors::OnAdd() {
  if (GetLineCount() >= kMaxDetectors) {
    static_cast<void>(AppMessageBoxOwned(
        this,
        LoadResString(33122, "Le nombre maximum de systèmes de détection est atteint !"),
        ui::MB_OK | ui::MB_ICONWARNING));
    return;
  }
  // The fields are about to show the new detector, so the current one is committed first; a bad
  // value stops the addition.
  if (!ApplyCurrentDetector(true)) return;
  CDozDetector d;
  // The first detector is a finish at the full distance. Later ones start as intermediates
  // halfway, so in a 10 km race at 5 km, and are meant to be adjusted.
  if (m_lines.empty()) {
    d.m_strId = g_strClassicDetector.empty() ? std::string("31") : g_strClassicDetector;
    d.m_dFirstDistance = m_dDistance;
    d.m_wRole = CDozDetector::kRoleArrival;
  } else {
    d.m_strId = "20";
    d.m_dFirstDistance = m_dDistance / 2;
    d.m_wRole = CDozDetector::kRoleIntermediate;
  }
  d.m_nPoints = 0;
  d.m_referenceTime = m_startReference;
  m_work.push_back(d);
  // New entries go to the end of m_work, so existing indexes remain valid. The line is found only
  // after the sort.
  const int32_t entry = static_cast<int32_t>(m_work.size()) - 1;
  SortLines();
  SelectLine(LineOfEntry(entry));
  m_current = entry;
  ShowDetector(entry);
  OnSelChangeList();
  EnableItem(IDC_IDENTIFIER, true);
  SetFocusItem(IDC_IDENTIFIER);
  SetEditSel(IDC_IDENTIFIER, 0, -1);
  m_bModified = true;
}

void CDlgDetectors::OnDelete() {
  m_bModified = true;
  const int32_t line = GetSelectedLine();
  if (line < 0) return;
  const int32_t entry = m_lines[static_cast<size_t>(line)];
  // Erasing shifts the later entries down by one, so m_current and m_lines are both out of date.
  // They are reset and rebuilt before anything reads them.
  m_work.erase(m_work.begin() + entry);
  m_current = -1;
  SortLines();
  SelectLine(m_lines.empty() ? -1 : std::max(line - 1, 0));
  OnSelChangeList();
  UpdateControls();
}

void CDlgDetectors::OnParameters() {
  m_bModified = true;
  const int32_t line = GetSelectedLine();
  if (line < 0 || !ApplyCurrentDetector(true)) return;
  // The line is asked for again because ApplyCurrentDetector may have moved it.
  const int32_t entry = m_lines[static_cast<size_t>(GetSelectedLine())];
  CDozDetector& d = m_work[static_cast<size_t>(entry)];
  if (!d.IsIntermediate()) return;
  CDlgIntermediateDetector dlg;
  dlg.SetDetector(d);
  if (dlg.DoModal(this) != ui::IDOK) return;
  // Writes straight into the working entry. It happens only after OK, so cancelling the inner
  // dialog leaves the entry alone.
  dlg.GetDetector(d);
  m_current = entry;
  // Its distance may have changed: the commit puts the line back in its place.
  static_cast<void>(ApplyCurrentDetector(true));
  ShowDetector(entry);
  UpdateControls();
}

void CDlgDetectors::OnImport() {
  // Replaces the whole list with the detectors of another race, after a choice and a confirmation.
  // The document is locked only for short reads and never while a dialog is open, so what was read
  // has to be checked again afterwards.
  if (m_pDoc == nullptr) return;
  std::vector<CCourse*> races;
  {
    CDocLocker lock("OnDefineDetectors");
    for (const auto& race : m_pDoc->GetRaceList())
      if (race.get() != m_pRace && race->GetDetectorCount() > 0) races.push_back(race.get());
  }
  if (races.empty()) {
    static_cast<void>(AppMessageBoxOwned(
        this, LoadResString(33482, "Aucune autre course n'a été définie avec des détecteurs !"),
        ui::MB_OK | ui::MB_ICONINFORMATION));
    return;
  }
  CDlgSelectCourse chooser;
  chooser.m_pRaces = &races;
  chooser.m_bSingleChoice = true;
  chooser.m_bAllRacesEntry = false;
  chooser.m_pChosen = nullptr;
  if (chooser.DoModal(this) != ui::IDOK || chooser.m_pChosen == nullptr) return;
  const CCourse* source = chooser.m_pChosen;
  std::string name;
  {
    CDocLocker lock("OnDefineDetectors");
    // The name is copied under the lock because the question below is shown after its release.
    name = source->m_strName;
  }
  if (AppMessageBoxOwned(this,
                         FormatResString(33481,
                                         "Tous vos détecteurs vont être réinitialisés avec ceux "
                                         "définis pour la course\n\t%s\nVoulez-vous continuer?",
                                         name.c_str()),
                         ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
    return;
  std::vector<CDozDetector> detectors;
  int32_t count = 0;
  {
    // The race chosen may have gone meanwhile: nothing to import then.
    CDocLocker lock("OnDefineDetectors");
    bool present = false;
    // Looks for the pointer among the present races before following it. Presence and copy share
    // one lock, so the race cannot be removed between them by code that takes the same lock.
    for (const auto& race : m_pDoc->GetRaceList()) present = present || race.get() == source;
    if (!present) return;
    count = source->GetDetectorCount();
    for (int32_t i = 0; i < count; ++i) detectors.push_back(source->GetDetector(i));
  }
  // The edited race keeps its own distance, for its finish lines too; the passings marks are
  // its own.
  SetDetectors(detectors, count, m_dDistance);
  // A finish copied from a 21 km race would sit at 21; in a 10 km race it is brought back to 10.
  // Intermediates keep their distance, and CheckDetectors refuses those beyond the finish.
  for (CDozDetector& d : m_work)
    if (RoleRank(d) == 3) d.m_dFirstDistance = m_dDistance;
  // Comes after SetDetectors, which clears the flag and makes the imported detectors the new
  // m_given. Set earlier, the import would not count as a change.
  m_bModified = true;
  FillList();
}

// Sets the handicap through a dialog given the document, the race and a copy of the detector. A
// field that cannot be applied is no obstacle, since the result replaces the handicap anyway.
void CDlgDetectors::OnRealign() {
  static_cast<void>(ApplyCurrentDetector(false));
  const int32_t line = GetSelectedLine();
  if (line < 0 || m_pDoc == nullptr || m_pRace == nullptr) return;
  const int32_t entry = m_lines[static_cast<size_t>(line)];
  // The new handicap is derived from a runner's passing at this detector, so there must be one.
  if (m_work[static_cast<size_t>(entry)].m_bHasPassingsMark == 0) {
    static_cast<void>(AppMessageBoxOwned(
        this,
        LoadResString(33123,
                      "La redéfinition d'un handicap de détecteur de cette façon n'est possible "
                      "que si la course a des détections sur ce détecteur !"),
        ui::MB_OK | ui::MB_ICONWARNING));
    return;
  }
  const CDozDetector detector = m_work[static_cast<size_t>(entry)];
  CDlgDozRecal dlg(*m_pDoc, *m_pRace, detector);
  if (dlg.DoModal(this) != ui::IDOK) return;
  m_bFilling = true;
  SetItemText(IDC_HANDICAP, dlg.m_strResult);
  m_bFilling = false;
  // The fields still show this entry, so applying them stores the new time in the right place.
  m_current = entry;
  m_bModified = true;
  static_cast<void>(ApplyCurrentDetector(true));
  // OnFieldChanged was muted above, so the time is handed to AskRaceStart by hand.
  m_strRealign = dlg.m_strResult;
  OnSelChangeList();
}

// Refuses an intermediate beyond the finish and a repeated identifier. Unusual numbers of starts
// or finishes are only questioned, and the first "no" returns to the dialog. An empty list passes
// without a question.
bool CDlgDetectors::CheckDetectors() {
  if (m_lines.empty()) return true;
  int32_t starts = 0;
  int32_t finishes = 0;
  int32_t lapFinishes = 0;
  for (int32_t entry : m_lines) {
    const CDozDetector& d = m_work[static_cast<size_t>(entry)];
    // Only intermediates are tested. One exactly at the race distance is accepted.
    if (RoleRank(d) == 2 && d.m_dFirstDistance > m_dDistance) {
      static_cast<void>(AppMessageBoxOwned(
          this, LoadResString(33117, "Un détecteur est défini après la ligne d'Arrivée !"),
          ui::MB_OK | ui::MB_ICONWARNING));
      return false;
    }
    if (RoleRank(d) == 1) ++starts;
    if (RoleRank(d) == 3) ++finishes;
    // Lap intermediates are counted apart: with no plain finish, one of them is enough to avoid
    // the question about a missing finish.
    if (RoleRank(d) == 2 && d.IsLapDetector()) ++lapFinishes;
  }
  const auto ask = [this](int id, const char* text) {
    return AppMessageBoxOwned(this, LoadResString(id, text),
                              ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
  };
  if (starts >= 2 &&
      !ask(33118, "Plusieurs détecteurs sont définis sur la ligne de Départ !\nEst-ce normal ?"))
    return false;
  if (finishes >= 2 &&
      !ask(33119, "Plusieurs détecteurs sont définis sur la ligne d'Arrivée !\nEst-ce normal ?"))
    return false;
  if (finishes >= 1 && lapFinishes >= 1 &&
      !ask(33340,
           "Un détecteur d'arrivée a été défini ainsi que des détecteurs intermédiaires faisant "
           "office de détecteur d'arrivée !\nEst-ce normal ?"))
    return false;
  if (finishes == 0 && lapFinishes == 0 &&
      !ask(33120, "Aucun détecteur n'est défini sur la ligne d'Arrivée !\nEst-ce normal ?"))
    return false;
  // Compares each pair once. The list is limited to kMaxDetectors, so this stays cheap.
  for (size_t i = 0; i < m_lines.size(); ++i) {
    for (size_t j = i + 1; j < m_lines.size(); ++j) {
      if (m_work[static_cast<size_t>(m_lines[i])].m_strId ==
          m_work[static_cast<size_t>(m_lines[j])].m_strId) {
        static_cast<void>(AppMessageBoxOwned(
            this, LoadResString(33121, "Au moins 2 détecteurs ont le même identifiante !"),
            ui::MB_OK | ui::MB_ICONWARNING));
        return false;
      }
    }
  }
  return true;
}

// Offers to move the race start to the handicap typed or realigned in this session. The answer
// goes only into m_newRaceStart for the caller to apply, and stays empty when the user declines.
// Every path returns true, so the question cannot hold up OK.
bool CDlgDetectors::AskRaceStart() {
  m_newRaceStart.reset();
  if (m_strRealign.empty() || m_pRace == nullptr) return true;
  CChrono start;
  {
    CDocLocker lock("OnDefineDetectors");
    // The start is copied so that the lock is free before the question appears.
    start = m_pRace->m_startTime;
  }
  const std::string startText = start.FormatClockTimeFraction();
  // A handicap equal to the present start, compared as text, needs no question.
  if (m_strRealign == startText) return true;
  CChrono g;
  CChrono f;
  // If either text cannot be read as a time, there is no gap to work out and the start is left
  // alone.
  if (!g.ParseHundredths(startText) || !f.ParseHundredths(m_strRealign)) return true;
  char text[1024];
  if (start.IsSet()) {
    if (g_bLangFR)
      std::snprintf(text, sizeof text,
                    "L'heure de départ de la course était %s\nIl semblerait qu'elle soit en fait "
                    "partie à %s\n\nSouhaitez-vous également modifier l'heure de départ de la "
                    "course ?",
                    startText.c_str(), m_strRealign.c_str());
    else
      std::snprintf(text, sizeof text,
                    "The race was started at %s\nIt seems it started in fact at %s\n\nDo you "
                    "also want to change the race departure time?\n",
                    startText.c_str(), m_strRealign.c_str());
    // Moved by the gap the start day's clocks show between the two times: a start moved
    // across the hour summer time begins or ends moves by an hour less or more, and one moved
    // across midnight (23:59 in fact 00:01) by the few minutes between them.
    if (AppMessageBoxOwned(this, text, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES) {
      const CClockReading at(start);
      // Only the difference is added to the old start: 10:00:00 with a handicap of 10:00:05 moves
      // it 5 seconds later.
      m_newRaceStart = start + (NearestClockReading(at, CTimeOfDay(f)).Get() -
                                ClockReadingAtTimeOfDay(at, CTimeOfDay(g)).Get());
    }
  } else {
    if (g_bLangFR)
      std::snprintf(text, sizeof text,
                    "La course n'est pas encore démarrée.\n\nSouhaitez-vous démarrer maintenant "
                    "la course,\net recaler son départ à %s ?\n\nNote : les ajouts et "
                    "suppressions de détecteurs\nsont ensuite interdites sur les courses "
                    "démarrées.",
                    m_strRealign.c_str());
    else
      std::snprintf(text, sizeof text,
                    "The race was not yet started.\n\nDo you want to start the race now,\nand "
                    "set its departure time to %s ?\n\nNote that its not possible to add or "
                    "remove\ndetection lines when a race is started.",
                    m_strRealign.c_str());
    // The start typed is just past or just ahead: the one nearest to now.
    if (AppMessageBoxOwned(this, text, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES)
      m_newRaceStart = NearestClockReading(CClockReading::Now(), CTimeOfDay(f)).Get();
  }
  return true;
}

void CDlgDetectors::OnOK() {
  // Parsed into a local so that m_dMinDelta changes only once all the checks have passed.
  double delta = 0.0;
  if (!DetectorsParseSeconds(GetItemText(IDC_MIN_DELTA), delta)) {
    ShowControlBalloonText(*this, g_bLangFR ? "Entrez un nombre." : "Please enter a number.",
                           IDC_MIN_DELTA);
    return;
  }
  // The last edit is committed before the checks, since they look at m_work and not at the fields.
  // The race start is asked about only after them, so a refused OK does not raise that question.
  if (!ApplyCurrentDetector(true) || !CheckDetectors()) return;
  static_cast<void>(AskRaceStart());
  m_dMinDelta = delta;
  // Catches changes the handlers did not flag. Lines are compared in display order with m_given in
  // its original order, so detectors that came in unsorted can count as modified too. An equal
  // count is needed before the loop can index m_given.
  if (m_lines.size() != m_given.size()) m_bModified = true;
  for (size_t i = 0; i < m_lines.size() && !m_bModified; ++i) {
    if (!m_work[static_cast<size_t>(m_lines[i])].IsSameAs(m_given[i])) m_bModified = true;
  }
  g_detectorsPlace.Remember(*this);
  EndDialog(ui::IDOK);
}

void CDlgDetectors::OnCancel() {
  // The working copies are simply dropped, but an accepted race start has to be emptied.
  m_newRaceStart.reset();
  g_detectorsPlace.Remember(*this);
  EndDialog(ui::IDCANCEL);
}

bool RunDetectorsDialog(CRimboDoc& doc, CCourse& race, DetectorsDialogValues& values) {
  CDlgDetectors dlg;
  // Document and race go in first: SetDetectors uses them to find the start reference and the
  // existing passings.
  dlg.SetDoc(&doc);
  dlg.SetRace(&race);
  dlg.m_dMinDelta = values.dMinDetectionInterval;
  dlg.SetDetectors(values.detectors, values.nCount, values.dDistance);
  // On cancel nothing in values has been touched.
  if (dlg.DoModal() != ui::IDOK) return false;
  // Also rewrites the detectors and their count. The flag speaks for the detectors: a new minimum
  // interval alone does not set it, so the caller has to look at that value separately.
  values.bModified = dlg.GetDetectors(values.detectors, values.nCount);
  values.dMinDetectionInterval = dlg.m_dMinDelta;
  values.newRaceStart = dlg.GetNewRaceStart();
  return true;
}

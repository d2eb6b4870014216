/*
 * Estimates a race's federation points from a text file of rules and shows them in a dialog. The
 * rules go into two tables shared by the whole program, read at the first calculation and kept
 * until they are freed or loaded again. ComputeFfaPoints() walks the runners once: each finisher
 * counts toward participation, and those whose time matches a sport row add to the sport total and
 * to a breakdown by label. The dialog runs that calculation when it opens and when its check box
 * is clicked, then copies the breakdown into sorted rows that feed both the list and the export.
 */
#include "federation/ffa_points.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "controls/app_message_box.h"
#include "document/doc_format.h"
#include "federation/federation_files.h"
#include "model/course.h"
#include "model/runner.h"
#include "platform/files.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "services/window_helpers.h"
#include "ui/dialog_templates.h"
#include "ui/list_control.h"
#include "ui/ui_types.h"

namespace {

// A longer line comes back in pieces, each counted as a line and judged by its own first letter.
constexpr size_t kPointsLineChars = 1023;

// Both tables keep the order of the file, and the lookups depend on it: among overlapping
// participation rows the last wins, among sport rows of equal points the first.
struct PointsTables {
  std::vector<std::unique_ptr<CPartItem>> parts;
  std::vector<std::unique_ptr<CSportItem>> sports;
  // Read once a run, found or not.
  bool read = false;
};

PointsTables& Tables() {
  static PointsTables tables;
  return tables;
}

// The flag, not the size of the tables, decides: a missing or empty file is not opened again for
// every runner.
void ReadTablesOnce() {
  if (!Tables().read) LoadPointsTables();
}

// The cast matters for accented letters: a negative char passed to isspace is undefined behaviour.
bool FfaPointsIsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The fields of a points line, read as scanf reads "%d", "%lf" and "%s": blanks first, then the
// value; a value that does not read stops the reading.
class FieldReader {
 public:
  // Only a view is held, so the text must outlive the reader.
  explicit FieldReader(std::string_view text) : m_text(text) {}

  void SkipBlanks() {
    while (m_pos < m_text.size() && FfaPointsIsBlank(m_text[m_pos])) ++m_pos;
  }
  // Reads as far as the digits go: "12abc" gives 12 and leaves "abc" for the next field. On
  // failure only the blanks are consumed. Testing the limit after every digit also keeps the
  // 64-bit sum from overflowing; -2147483648 is refused, since its digits alone exceed INT32_MAX.
  bool Int(int32_t& value) {
    SkipBlanks();
    size_t i = m_pos;
    bool negative = false;
    if (i < m_text.size() && (m_text[i] == '-' || m_text[i] == '+')) negative = m_text[i++] == '-';
    const size_t digits = i;
    int64_t number = 0;
    while (i < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[i])) != 0) {
      number = number * 10 + (m_text[i] - '0');
      // A number beyond 32 bits is no number of this file.
      if (number > INT32_MAX) return false;
      ++i;
    }
    // No digit at all, or a sign standing alone, is no number.
    if (i == digits) return false;
    value = static_cast<int32_t>(negative ? -number : number);
    m_pos = i;
    return true;
  }
  bool Real(double& value) {
    SkipBlanks();
    // strtod needs a terminated string, which a view does not promise, hence the copy. The decimal
    // sign it accepts follows the C locale.
    const std::string rest(m_text.substr(m_pos));
    char* end = nullptr;
    value = std::strtod(rest.c_str(), &end);
    if (end == rest.c_str()) return false;
    m_pos += static_cast<size_t>(end - rest.c_str());
    return true;
  }
  bool Token(std::string& value) {
    SkipBlanks();
    size_t i = m_pos;
    while (i < m_text.size() && !FfaPointsIsBlank(m_text[i])) ++i;
    if (i == m_pos) return false;
    value.assign(m_text.substr(m_pos, i - m_pos));
    m_pos = i;
    return true;
  }
  std::string_view Rest() const { return m_text.substr(m_pos); }
  void SetPos(size_t pos) { m_pos = pos; }

 private:
  std::string_view m_text;
  size_t m_pos = 0;
};

void ShowSyntaxError(int lineNumber, const std::string& line) {
  AppMessageBox(FormatString("Erreur de syntaxe fichier FFAPoints.txt\nLigne %d\n%s", lineNumber,
                             line.c_str()),
                ui::MB_OK | ui::MB_ICONWARNING);
}

// The caller has checked the leading P, which is dropped here. "P 51 100 20" gives 20 points for
// 51 to 100 finishers; text after the third number is ignored. The row joins the table only once
// all three numbers are read.
void ReadParticipationLine(std::string_view line, int lineNumber) {
  FieldReader reader(line.substr(1));
  auto item = std::make_unique<CPartItem>();
  if (!reader.Int(item->m_nLowest) || !reader.Int(item->m_nHighest) ||
      !reader.Int(item->m_nPoints)) {
    ShowSyntaxError(lineNumber, std::string(line));
    return;
  }
  Tables().parts.push_back(std::move(item));
}

// Reads an optional quoted label, then sex flag, distance, time and points, then an optional
// category list. With a time that ParseAuto() accepts, S "R4" 1 10 0:40:00 12 C5-9 becomes: label
// R4, men, 10 km, 12 points, categories 5 to 9.
void ReadSportLine(std::string_view line, int lineNumber) {
  FieldReader reader(line.substr(1));
  reader.SkipBlanks();
  std::string label;
  std::string_view rest = reader.Rest();
  if (!rest.empty() && rest.front() == '"') {
    const size_t close = rest.find('"', 1);
    // The closing quote's index counts the opening one: in "R4" it is 3, so the label takes 2
    // characters and 4 are consumed. Without a closing quote the label swallows the line, the
    // reader is left empty and the line is reported as a syntax error.
    label.assign(rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    const size_t consumed = close == std::string_view::npos ? rest.size() : close + 1;
    reader = FieldReader(rest.substr(consumed));
  } else {
    reader = FieldReader(rest);
  }
  int32_t sexFlag = 0, points = 0;
  double distance = 0.0;
  std::string timeText;
  if (!reader.Int(sexFlag) || !reader.Real(distance) || !reader.Token(timeText) ||
      !reader.Int(points)) {
    ShowSyntaxError(lineNumber, std::string(line));
    return;
  }
  CChrono limit;
  if (!limit.ParseAuto(timeText)) {
    AppMessageBox(FormatString("Erreur de syntaxe fichier FFAPoints.txt\nLigne %d\nTemps invalide: %s",
                               lineNumber, timeText.c_str()),
                  ui::MB_OK | ui::MB_ICONWARNING);
    return;
  }
  auto item = std::make_unique<CSportItem>();
  // The file's flag runs opposite to the member: 0 in the file is stored as 1 (women), any other
  // number as 0 (men).
  item->m_nSex = sexFlag == 0 ? 1 : 0;
  item->m_dDistance = distance;
  item->m_timeLimit = limit;
  item->m_strLabel = std::string(TrimWhiteSpace(label));
  item->m_nPoints = points;
  // The category list follows the four values: a label such as "10 km Cadets" holds a capital
  // C of its own, and is no list.
  const std::string_view after = reader.Rest();
  // The result is dropped because a malformed list has already shown its message; the row is still
  // added, with the ranges stored before the fault. Without a C the row has no ranges and applies
  // to every category.
  if (const size_t c = after.find('C'); c != std::string_view::npos)
    static_cast<void>(item->ParseCategories(after.substr(c + 1)));
  Tables().sports.push_back(std::move(item));
}

}  // namespace

// One pass over the text, with a hyphen moving the number read so far into the lower bound and a
// separator storing the range. For "5-9, 12" the comma stores 5 to 9 and the end of the text
// stores 12 to 12. An entry without digits counts as 0.
bool CSportItem::ParseCategories(std::string_view text) {
  m_ranges.fill({0, 0});
  m_nRangeCount = 0;
  const auto invalid = [] {
    AppMessageBox("Liste de catégories invalide pour le calcul des points",
                  ui::MB_OK | ui::MB_ICONWARNING);
    return false;
  };
  int32_t value = 0;
  int32_t lowest = 0;
  bool open = false;
  // The loop runs one step past the end, where a null character stands in as the separator that
  // closes the last entry.
  for (size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : '\0';
    if (c == ' ') continue;
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      // Tested at each digit, so the value never grows past five digits and cannot overflow.
      if (value > kMaxCategoryNumber) return invalid();
    } else if (c == '-') {
      // A second hyphen within one entry, as in "5-9-12", makes the list malformed.
      if (open) return invalid();
      lowest = value;
      value = 0;
      open = true;
    } else if (c == ',' || c == ';' || c == '/' || c == '\0') {
      if (!open) lowest = value;
      // Entries past the last range are read and left out.
      if (m_nRangeCount < kMaxRanges) m_ranges[static_cast<size_t>(m_nRangeCount++)] = {lowest, value};
      value = 0;
      open = false;
    }
  }
  // A range written backwards, such as "9-5", is turned into 5 to 9; AppliesToCategory() relies on
  // the lower bound coming first.
  for (int32_t r = 0; r < m_nRangeCount; ++r) {
    auto& range = m_ranges[static_cast<size_t>(r)];
    if (range.second < range.first) std::swap(range.first, range.second);
  }
  return true;
}

bool CSportItem::AppliesToCategory(int32_t category) const {
  if (m_nRangeCount == 0) return true;
  for (int32_t r = 0; r < m_nRangeCount; ++r) {
    const auto& range = m_ranges[static_cast<size_t>(r)];
    if (category >= range.first && category <= range.second) return true;
  }
  return false;
}

void LoadPointsTables() { LoadPointsTables(GetDataFolder() + "/Data/FFAPoints.txt"); }

void LoadPointsTables(const std::string& path) {
  FreePointsTables();
  // Set after FreePointsTables(), which clears it, and before the file is opened, so that a
  // missing file counts as read.
  Tables().read = true;
  CFederationTextFile file(path);
  if (!file.IsOpen()) return;
  std::string line;
  int lineNumber = 0;
  while (file.ReadLine(line, kPointsLineChars)) {
    // Skipped lines are counted too, so the number in an error box matches the line's place in the
    // file.
    ++lineNumber;
    // The line feed counts, as it always did: a line of one letter alone is no line.
    if (line.size() < 2) continue;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty()) continue;
    // Lines that begin with any other character are passed over silently, which leaves room for
    // remarks.
    if (line.front() == 'P')
      ReadParticipationLine(line, lineNumber);
    else if (line.front() == 'S')
      ReadSportLine(line, lineNumber);
  }
}

void FreePointsTables() {
  Tables().parts.clear();
  Tables().sports.clear();
  Tables().read = false;
}

// These two getters do not load the file: the tables stay empty until a load or a calculation has
// run. The items they give access to are destroyed by the next load or free.
const std::vector<std::unique_ptr<CPartItem>>& GetPartItems() { return Tables().parts; }
const std::vector<std::unique_ptr<CSportItem>>& GetSportItems() { return Tables().sports; }

int32_t GetParticipationPoints(int32_t finishers) {
  ReadTablesOnce();
  int32_t points = 0;
  // The loop does not stop at a match: with rows 1-50 for 10 points and 40-100 for 20, 45
  // finishers get 20.
  for (const auto& row : Tables().parts)
    if (finishers >= row->m_nLowest && finishers <= row->m_nHighest) points = row->m_nPoints;
  return points;
}

int32_t GetSportPoints(uint16_t sex, double distance, const CChrono& time, int32_t category,
                       std::string& label) {
  label.clear();
  if (sex > 1) return 0;
  ReadTablesOnce();
  int32_t best = 0;
  for (const auto& row : Tables().sports) {
    if (row->m_nSex != static_cast<int16_t>(sex)) continue;
    // The distances must be exactly equal: a race of 42.195 does not match a row of 42.2.
    if (row->m_dDistance != distance && row->m_dDistance != 0.0) continue;
    if (!(time <= row->m_timeLimit)) continue;
    // Strictly more points are needed to replace the best row, so the first of equal rows keeps
    // its label. As the best starts at 0, a row worth 0 or less is never chosen.
    if (row->m_nPoints <= best) continue;
    if (!row->AppliesToCategory(category)) continue;
    best = row->m_nPoints;
    label = row->m_strLabel;
  }
  return best;
}

// The two totals are reset before any early return, but the breakdown is only added to, so the
// caller passes it empty. Two runners worth 12 points each under one label give one line with 24
// points and a count of 2.
int ComputeFfaPoints(const CCourse* race, const CRunnerList& runners, int32_t& participation,
                     int32_t& sport, CSportPointList& breakdown, bool licensedOnly) {
  participation = 0;
  sport = 0;
  if (race == nullptr) return 1;
  if (!race->HasStartTime()) return 2;
  ReadTablesOnce();
  int32_t finishers = 0;
  for (const auto& runner : runners) {
    // The race is compared by identity, so the runners must refer to the very object passed in,
    // not to an equal copy.
    if (runner->m_pCourse != race || !runner->HasOfficialTime()) continue;
    if (runner->m_bStopped != 0 || runner->m_bDisqualified != 0) continue;
    if (licensedOnly && runner->Details().m_strLicense.empty()) continue;
    // Counted before the time is looked at: a finisher who earns no sport points still counts
    // toward participation.
    ++finishers;
    // The limits are whole seconds: the time is compared without its hundredths. A finish
    // before the start gives no time, and no points.
    CChrono time;
    if (!time.ParseAuto(runner->GetRaceTimeSecondsText(""))) continue;
    std::string label;
    // Category numbers in the file are one higher than GetCategory() gives: a runner for whom it
    // returns 4 is matched as 5.
    const int32_t points =
        GetSportPoints(runner->m_wSex, race->m_dDistance, time, runner->GetCategory() + 1, label);
    if (points == 0) continue;
    sport += points;
    auto line = std::find_if(breakdown.begin(), breakdown.end(),
                             [&label](const auto& item) { return item->m_strLabel == label; });
    if (line == breakdown.end()) {
      breakdown.push_back(std::make_unique<CSportPointItem>());
      breakdown.back()->m_strLabel = label;
      // push_back may have moved the storage, so the iterator is taken afresh.
      line = breakdown.end() - 1;
    }
    (*line)->m_nPoints += points;
    ++(*line)->m_nCount;
  }
  // Participation depends on the full number of finishers, so it is looked up only after the loop.
  participation = GetParticipationPoints(finishers);
  return 0;
}

namespace {

using DlgFfaPoints = CDlgFfaPoints;

// The export chooser opens where the last export of the run went.
std::string g_strExportFolder;

// The fields with an id and an empty text are filled in by Compute().
ui::DialogTemplate FfaPointsTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgFfaPoints::IDD;
  t.caption = "Points FFA";
  t.size = {280, 250};
  t.controls = {
      {ControlKind::Static, DlgFfaPoints::IDC_RACE, "", ui::CS_EXPAND, 0, 0, 4, 1, {7, 7, 273, 15}},
      {ControlKind::Static, -1, "Points de Participation :", 0, 1, 0, 2, 1, {7, 20, 120, 28}},
      {ControlKind::Static, DlgFfaPoints::IDC_PARTICIPATION, "", 0, 1, 2, 1, 1, {125, 20, 180, 28}},
      {ControlKind::Static, -1, "Points Sportifs :", 0, 2, 0, 2, 1, {7, 32, 120, 40}},
      {ControlKind::Static, DlgFfaPoints::IDC_SPORT, "", 0, 2, 2, 1, 1, {125, 32, 180, 40}},
      {ControlKind::Static, -1, "TOTAL Points :", 0, 3, 0, 2, 1, {7, 44, 120, 52}},
      {ControlKind::Static, DlgFfaPoints::IDC_TOTAL, "", 0, 3, 2, 1, 1, {125, 44, 180, 52}},
      {ControlKind::CheckBox, DlgFfaPoints::IDC_LICENSED_ONLY, "Limiter aux coureurs licenciés", 0, 4, 0, 4,
       1, {7, 58, 200, 68}},
      {ControlKind::ListControl, DlgFfaPoints::IDC_LIST, "", ui::CS_EXPAND, 5, 0, 4, 8, {7, 72, 273, 170}},
      {ControlKind::Static, -1,
       "Les résultats des calculs ci-dessous ne sont bien sûr donnés qu'à titre indicatif.", 0,
       13, 0, 4, 1, {7, 174, 273, 184}},
      {ControlKind::Static, -1,
       "Les informations fournies ici  dépendent du contenu de votre fichier FFAPoints.txt.\n"
       "Un total de 0 points peut simplement signifier que la distance de votre course n'est pas "
       "prise en compte dans ce fichier.",
       0, 14, 0, 4, 3, {7, 186, 273, 222}},
      {ControlKind::PushButton, DlgFfaPoints::IDC_EXPORT, "Exporter...", 0, 17, 2, 1, 1, {165, 229, 215, 243}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 17, 3, 1, 1, {219, 229, 273, 243}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(FfaPointsTemplate);

// The longest value, -2147483648, takes 11 characters and the terminator, so 16 are enough.
std::string FfaPointsNumber(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return text;
}

}  // namespace

CDlgFfaPoints::CDlgFfaPoints() : ui::Dialog(FfaPointsTemplate()) {
  OnClicked(IDC_LICENSED_ONLY, [this] { Compute(); });
  OnClicked(IDC_EXPORT, [this] { OnExport(); });
}

void CDlgFfaPoints::ForgetExportFolder() { g_strExportFolder.clear(); }

bool CDlgFfaPoints::OnInitDialog() {
  // Ticked before Compute() runs below, since the calculation reads the box: the first figures
  // cover licensed runners only.
  CheckButton(IDC_LICENSED_ONLY, 1);
  ui::ListControl& list = GetList(IDC_LIST);
  list.SetRowSource(&m_rowSource);
  list.SetMultipleSelection(false);
  if (list.GetColumnCount() == 0) {
    // A third of the list's width less 7, and at least 1: a width of 300 gives columns of 93.
    const int32_t width = std::max(1, GetControlRect(IDC_LIST).Width() / 3 - 7);
    list.InsertColumn(0, {"Catégorie", width, ui::ListAlign::Left, 0});
    list.InsertColumn(1, {"Nb", width, ui::ListAlign::Right, 1});
    list.InsertColumn(2, {"Points FFA", width, ui::ListAlign::Right, 2});
  }
  Compute();
  return true;
}

// Rebuilds everything shown from the race and the state of the check box. The result code is not
// needed: with no race or no start time the totals are 0 and the list is empty.
void CDlgFfaPoints::Compute() {
  m_breakdown.clear();
  int32_t participation = 0, sport = 0;
  // An empty list stands in when no runners were set, so a reference can be passed without a copy.
  static const CRunnerList none;
  static_cast<void>(ComputeFfaPoints(m_pRace, m_pRunners ? *m_pRunners : none, participation,
                                     sport, m_breakdown,
                                     GetCheck(IDC_LICENSED_ONLY) != 0));
  SetItemText(IDC_PARTICIPATION, FfaPointsNumber(participation));
  SetItemText(IDC_SPORT, FfaPointsNumber(sport));
  SetItemText(IDC_TOTAL, FfaPointsNumber(participation + sport));
  SetItemText(IDC_RACE, m_pRace ? m_pRace->m_strName : std::string());
  m_rows.clear();
  for (const auto& line : m_breakdown) m_rows.push_back({line->m_strLabel, line->m_nCount, line->m_nPoints});
  // The breakdown comes in the order the labels were first met. The sort compares characters, not
  // numbers, so "R10" comes before "R2".
  std::stable_sort(m_rows.begin(), m_rows.end(),
                   [](const Row& a, const Row& b) { return a.label < b.label; });
  ui::ListControl& list = GetList(IDC_LIST);
  // Set once the rows are complete, because the list fetches its cells from them through
  // GetRowText().
  list.SetItemCount(static_cast<int32_t>(m_rows.size()));
  list.RedrawAll();
}

// A row outside the list gives an empty text; any column other than 0 and 1 gives the points.
std::string CDlgFfaPoints::GetRowText(int32_t row, int32_t subItem) const {
  if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) return {};
  const Row& r = m_rows[static_cast<size_t>(row)];
  switch (subItem) {
    case 0:
      return r.label;
    case 1:
      return FfaPointsNumber(r.count);
    default:
      return FfaPointsNumber(r.points);
  }
}

// Exports the rows in their displayed order, as tab-separated text built whole in memory before
// the single write.
bool CDlgFfaPoints::ExportRows(const std::string& path) const {
  std::string text = "Label\tNombre\tPoints\n";
  for (const Row& r : m_rows) text += FormatString("%s\t%d\t%d\n", r.label.c_str(), r.count, r.points);
  return platform::ReplaceFileAtomically(path, text);
}

void CDlgFfaPoints::OnExport() {
  // Empty means that no export has been started in this run, or that ForgetExportFolder() was
  // called.
  if (g_strExportFolder.empty()) g_strExportFolder = GetProgramFolder();
  std::string path;
  if (!PromptForFile(path, g_strExportFolder, false, LoadResString(32847, "Exporter sous..."),
                     "*.txt", "*.txt", 0))
    return;
  const size_t slash = path.find_last_of('/');
  // The dot is searched for after the last slash only, so one in a folder name does not pass for
  // an extension: "/runs.2/points" gets ".txt", while "/runs/points.csv" stays as it is.
  if (path.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) path += ".txt";
  if (!ExportRows(path))
    AppMessageBox(FormatResString(33228, "Erreur création de fichier\n%s", path.c_str()),
                  ui::MB_OK | ui::MB_ICONWARNING);
}

// Only the breakdown is emptied here and in OnCancel(); the rows are copies, so GetRows() and
// ExportRows() still work after the dialog has closed.
void CDlgFfaPoints::OnOK() {
  m_breakdown.clear();
  EndDialog(ui::IDOK);
}

void CDlgFfaPoints::OnCancel() {
  m_breakdown.clear();
  EndDialog(ui::IDCANCEL);
}

/*
 * Counts one race's registered and arrived runners under a category or club filter and a sex
 * filter, and shows the figures with the best performance. Picking a mode refills the choice list
 * and then runs Compute; a new choice or sex runs Compute too. Compute turns the selections into a
 * filter, has CountParticipation walk the runners and writes the results to the controls. Mode,
 * filters and window place live in one file-wide record that outlasts the dialog. The race pointer
 * may outlive its race, so HasRace compares it with the document's races, under the lock, before
 * it is read.
 */
#include "dialogs/dlg_stats.h"

#include <cstdio>
#include <string>

#include "document/rimbo_doc.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "services/doc_locker.h"
#include "services/res_strings.h"
#include "ui/dialog_templates.h"

namespace {

// What the dialog keeps for the run of the program.
struct StatsMemory {
  bool byClub = false;
  int32_t sexFilter = 0;
  // Index in the category list: 0 stands for all categories, n for table index n - 1. Club mode
  // leaves it alone, so going back to categories finds the earlier choice again.
  int32_t category = 0;
  CRunPosition position;
};
StatsMemory g_stats;

// The order is the filter value that KeptBySex and CategorySexOfFilter switch on, so a reordered
// entry would filter by the wrong sex.
constexpr const char* kSexFilters[] = {"Indifférent", "Masculin", "Féminin", "Mixte"};

ui::DialogTemplate StatsTemplate() {
  using ui::ControlKind;
  using D = CDlgStats;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = "Statistiques";
  t.size = {230, 226};
  t.controls = {
      {ControlKind::RadioButton, D::IDC_BY_CATEGORY, "&Catégories", ui::CS_GROUP, 0, 0, 1, 1,
       {10, 8, 80, 18}},
      {ControlKind::RadioButton, D::IDC_BY_CLUB, "&Clubs", 0, 0, 1, 1, 1, {90, 8, 150, 18}},
      {ControlKind::ComboDropList, D::IDC_CHOICE, "", ui::CS_EXPAND, 1, 0, 2, 1,
       {10, 22, 220, 100}},
      {ControlKind::Static, -1, "Sexe :", 0, 2, 0, 1, 1, {10, 40, 60, 48}},
      {ControlKind::ComboDropList, D::IDC_SEX, "", 0, 2, 1, 1, 1, {70, 38, 150, 90}},
      {ControlKind::Static, -1, "Nombre d'inscrits :", 0, 3, 0, 1, 1, {10, 58, 90, 66}},
      {ControlKind::Static, D::IDC_REGISTERED, "", 0, 3, 1, 1, 1, {95, 58, 160, 66}},
      {ControlKind::Static, -1, "Nombre d'arrivés :", 0, 4, 0, 1, 1, {10, 70, 90, 78}},
      {ControlKind::Static, D::IDC_ARRIVED, "", 0, 4, 1, 1, 1, {95, 70, 160, 78}},
      {ControlKind::Static, -1, "Soit :", 0, 5, 0, 1, 1, {10, 82, 90, 90}},
      {ControlKind::Static, D::IDC_SHARE, "", 0, 5, 1, 1, 1, {95, 82, 160, 90}},
      {ControlKind::GroupBox, -1, "Meilleure performance", 0, 6, 0, 2, 5, {5, 96, 225, 186}},
      {ControlKind::Static, -1, "Nom :", 0, 6, 0, 1, 1, {10, 108, 60, 116}},
      {ControlKind::Static, D::IDC_BEST_NAME, "", ui::CS_EXPAND, 6, 1, 1, 1, {65, 108, 220, 116}},
      // Laid out with the longer of its two texts.
      {ControlKind::Static, D::IDC_BEST_LABEL, "Catégorie :", 0, 7, 0, 1, 1, {10, 120, 60, 128}},
      {ControlKind::Static, D::IDC_BEST_GROUP, "", ui::CS_EXPAND, 7, 1, 1, 1, {65, 120, 220, 128}},
      {ControlKind::Static, -1, "Temps :", 0, 8, 0, 1, 1, {10, 132, 60, 140}},
      {ControlKind::Static, D::IDC_BEST_TIME, "", 0, 8, 1, 1, 1, {65, 132, 220, 140}},
      {ControlKind::Static, -1, "Moyenne :", 0, 9, 0, 1, 1, {10, 144, 60, 152}},
      {ControlKind::Static, D::IDC_BEST_AVERAGE, "", 0, 9, 1, 1, 1, {65, 144, 220, 152}},
      {ControlKind::Static, -1, "Clt général :", 0, 10, 0, 1, 1, {10, 156, 60, 164}},
      {ControlKind::Static, D::IDC_BEST_RANK, "", 0, 10, 1, 1, 1, {65, 156, 220, 164}},
      {ControlKind::Static, D::IDC_TIME_KIND, "TEMPS OFFICIELS", ui::CS_CENTER, 11, 0, 2, 1,
       {10, 190, 220, 198}},
      {ControlKind::DefPushButton, ui::IDOK, "Quitter", 0, 12, 1, 1, 1, {170, 206, 220, 220}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(StatsTemplate);

// The sex whose category names the filter shows: every sex and men show the men's names.
uint16_t CategorySexOfFilter(int32_t filter) {
  switch (filter) {
    case 2:
      return 1;
    case 3:
      return 2;
    default:
      return 0;
  }
}

// Filter values sit one above the sex they keep, since 0 is taken by "no filter": 2 keeps sex 1. A
// value outside 1 to 3 keeps everybody.
bool KeptBySex(uint16_t sex, int32_t filter) {
  switch (filter) {
    case 1:
      return sex == 0;
    case 2:
      return sex == 1;
    case 3:
      return sex == 2;
    default:
      return true;
  }
}

// The race is still one of the competition's (read under the lock).
bool HasRace(const CRimboDoc& doc, const CCourse* race) {
  for (const auto& course : doc.GetRaceList())
    if (course.get() == race) return true;
  return false;
}

}  // namespace

ParticipationCount CountParticipation(const CRunnerList& runners, const CCourse* race,
                                      const ParticipationFilter& filter) {
  ParticipationCount count;
  for (const auto& runner : runners) {
    if (runner->m_pCourse != race) continue;
    // The two modes exclude each other: by club the category is ignored, and by category the club
    // is. A null club matches the runners whose team pointer is null.
    if (filter.byClub) {
      if (runner->m_pTeam != filter.club) continue;
    } else if (filter.category != 0 && filter.category != runner->GetCategory() + 1) {
      continue;
    }
    if (!KeptBySex(runner->m_wSex, filter.sexFilter)) continue;
    ++count.registered;
    if (!runner->IsClassified()) continue;
    ++count.arrived;
    // The strict comparison keeps the earlier runner on a tie: with times of 10:00, 9:30 and 9:30,
    // the second runner stays the best.
    if (count.best == nullptr || runner->GetOfficialTime() < count.best->GetOfficialTime())
      count.best = runner.get();
  }
  return count;
}

std::string ParticipationShareText(int32_t arrived, int32_t registered) {
  // Zero registered would make 0 / 0, which prints as a NaN.
  if (registered == 0) return {};
  char text[32];
  // Padded to four characters before the percent sign: 1 of 20 gives " 5.0%", 1 of 3 gives "33.3%"
  // and 3 of 3 the wider "100.0%".
  std::snprintf(text, sizeof text, "%4.1f%%",
                static_cast<double>(arrived) * 100.0 / static_cast<double>(registered));
  return text;
}

CDlgStats::CDlgStats() : ui::Dialog(StatsTemplate()) {
  OnClicked(IDC_BY_CATEGORY, [this] { OnByCategory(); });
  OnClicked(IDC_BY_CLUB, [this] { OnByClub(); });
  On(IDC_CHOICE, ui::Notify::SelChanged, [this] { Compute(); });
  On(IDC_SEX, ui::Notify::SelChanged, [this] {
    // The category names follow the sex shown; the chosen index stays.
    if (GetCheck(IDC_BY_CLUB) == 0) {
      // Saved first, because FillCategories empties the list and then selects this index again.
      // The sex must be stored before that call as well, as it decides which names are listed.
      g_stats.category = GetCurSel(IDC_CHOICE) >= 0 ? GetCurSel(IDC_CHOICE) : 0;
      g_stats.sexFilter = GetCurSel(IDC_SEX);
      FillCategories();
    }
    Compute();
  });
}

void CDlgStats::ForgetState() { g_stats = StatsMemory{}; }

bool CDlgStats::OnInitDialog() {
  // The sex list is filled and selected before a mode is chosen: both mode methods end in Compute,
  // which stores the sex it finds selected and would reset the remembered one to 0 without a
  // selection.
  for (const char* item : kSexFilters) AddString(IDC_SEX, item);
  SetCurSel(IDC_SEX, g_stats.sexFilter);
  if (g_stats.byClub)
    OnByClub();
  else
    OnByCategory();
  g_stats.position.Place(*this);
  std::string name;
  std::string kind;
  if (m_pDoc != nullptr && m_pRace != nullptr) {
    CDocLocker lock("OnStats");
    if (HasRace(*m_pDoc, m_pRace)) {
      name = m_pRace->m_strName;
      // Without detectors, or when the race is gone, kind stays empty and the template's "TEMPS
      // OFFICIELS" remains.
      if (m_pRace->HasDetectors()) {
        kind = m_pRace->IsTimedFromDetector() ? LoadResString(32938, "TEMPS CALCULES")
                                              : LoadResString(32939, "TEMPS OFFICIELS");
        if (m_pRace->IsFromStart())
          kind += " " + LoadResString(32940, "AU DEPART");
        else if (m_pRace->IsToArrival())
          kind += " " + LoadResString(32941, "A L'ARRIVEE");
      }
    }
  }
  SetWindowText(LoadResString(32942, "Participations") + " - " + name);
  if (!kind.empty()) SetItemText(IDC_TIME_KIND, kind);
  return true;
}

void CDlgStats::OnByCategory() {
  g_stats.byClub = false;
  // The button must be set before Compute, which takes the mode from it and not from g_stats.
  CheckRadioButton(IDC_BY_CATEGORY, IDC_BY_CLUB, IDC_BY_CATEGORY);
  SetItemText(IDC_BEST_LABEL, LoadResString(32944, "Club") + " :");
  FillCategories();
  Compute();
}

void CDlgStats::FillCategories() {
  ResetContent(IDC_CHOICE);
  AddString(IDC_CHOICE, LoadResString(32945, "TOUTES CATEGORIES"));
  const uint16_t sex = CategorySexOfFilter(g_stats.sexFilter);
  if (m_pDoc != nullptr && m_pRace != nullptr) {
    CDocLocker lock("OnStats");
    if (HasRace(*m_pDoc, m_pRace)) {
      const CCategoryTable& table = m_pRace->GetCategories(m_pDoc->GetCategories());
      // Names are added in table order after the entry for all categories, so table index 4 lands
      // at list index 5, the number CountParticipation compares with the runner's category + 1.
      for (int i = 0; i < CCategoryTable::kCategoryCount; ++i)
        AddString(IDC_CHOICE, table.GetName(sex, i));
    }
  }
  SetCurSel(IDC_CHOICE, g_stats.category);
}

void CDlgStats::OnByClub() {
  g_stats.byClub = true;
  CheckRadioButton(IDC_BY_CATEGORY, IDC_BY_CLUB, IDC_BY_CLUB);
  SetItemText(IDC_BEST_LABEL, LoadResString(32943, "Catégorie") + " :");
  // The window's list takes the clubs in one go: there may be thousands.
  const ui::ItemsUpdate update(*this, IDC_CHOICE);
  ResetContent(IDC_CHOICE);
  // The first entry stands for the runners without club.
  AddString(IDC_CHOICE, "<" + GetIndividualString() + ">");
  // Item data 0 reads back as a null club pointer, which is what a runner without club holds.
  SetItemData(IDC_CHOICE, 0, 0);
  if (m_pDoc != nullptr) {
    CDocLocker lock("OnStats");
    for (const auto& team : m_pDoc->GetTeamList()) {
      const int32_t index = AddString(IDC_CHOICE, team->m_strName);
      SetItemData(IDC_CHOICE, index, reinterpret_cast<intptr_t>(team.get()));
    }
  }
  // The club choice is not remembered: entering this mode starts at the runners without club.
  SetCurSel(IDC_CHOICE, 0);
  Compute();
}

void CDlgStats::Compute() {
  ParticipationFilter filter;
  filter.byClub = GetCheck(IDC_BY_CLUB) != 0;
  filter.sexFilter = GetCurSel(IDC_SEX) >= 0 ? GetCurSel(IDC_SEX) : 0;
  g_stats.sexFilter = filter.sexFilter;
  const int32_t chosen = GetCurSel(IDC_CHOICE);
  if (filter.byClub) {
    if (chosen < 0) return;
    // Only compared with the runners' clubs, never read: a club gone meanwhile counts nobody.
    filter.club = reinterpret_cast<const CTeam*>(GetItemData(IDC_CHOICE, chosen));
  } else {
    filter.category = chosen >= 0 ? chosen : 0;
    g_stats.category = filter.category;
  }
  ParticipationCount count;
  // A blank replaces an earlier best performance when nobody in the new selection has arrived.
  std::string name = " ";
  std::string group = " ";
  std::string time = " ";
  std::string average = " ";
  std::string rank = " ";
  if (m_pDoc != nullptr && m_pRace != nullptr) {
    // Short: the detections wait only for this walk over the runners.
    CDocLocker lock("OnStats");
    if (HasRace(*m_pDoc, m_pRace)) {
      count = CountParticipation(m_pDoc->GetRunnerList(), m_pRace, filter);
      // The best runner belongs to the document's list, so its texts are copied out before the
      // lock is released; the controls are written after that.
      if (const CRunner* best = count.best) {
        name = best->m_strLastName + " " + best->m_strFirstName;
        group = filter.byClub ? best->GetCategoryName(m_pDoc->GetCategories())
                              : best->GetTeamName();
        time = best->GetRaceTimeText("??:??:??.??");
        average = best->GetAverageText();
        rank = best->GetGeneralRankText(false);
      }
    }
  }
  SetItemText(IDC_ARRIVED, std::to_string(count.arrived));
  SetItemText(IDC_REGISTERED, std::to_string(count.registered));
  SetItemText(IDC_SHARE, ParticipationShareText(count.arrived, count.registered));
  SetItemText(IDC_BEST_NAME, name);
  SetItemText(IDC_BEST_GROUP, group);
  SetItemText(IDC_BEST_TIME, time);
  SetItemText(IDC_BEST_AVERAGE, average);
  SetItemText(IDC_BEST_RANK, rank);
}

// Only the place is left to store: mode, sex and category went into g_stats as they changed.
void CDlgStats::OnOK() {
  g_stats.position.Remember(*this);
  EndDialog(ui::IDOK);
}

void CDlgStats::OnCancel() {
  g_stats.position.Remember(*this);
  EndDialog(ui::IDCANCEL);
}

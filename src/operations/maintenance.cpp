// Maintenance commands over the registrations and the arrivals. Each asks first and works
// under the competition lock afterwards, but the arrivals repair: its window runs with the
// lock held, so that detections wait until the arrivals are rebuilt.

#include "operations/maintenance.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "controls/app_message_box.h"
#include "detections/servers.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "federation/first_names.h"
#include "model/category_table.h"
#include "model/coul_item.h"
#include "model/pushed_time.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "ui/services.h"

namespace {

ArrivalsRepairWindowFactory g_repairWindowFactory;

constexpr uint32_t kMaintenanceDangerous = ui::MB_ICONERROR | ui::MB_DEFBUTTON2;

bool MaintenanceConfirm(int id, const char* text, uint32_t style) {
  return AppMessageBox(LoadResString(id, text), style | ui::MB_YESNO) == ui::IDYES;
}

std::string SexLabel(uint16_t sex) {
  if (sex == 0) return LoadResString(32999, "Masc.");
  if (sex == 2) return LoadResString(33315, "Mixte");
  return LoadResString(33000, "Fém.");
}

std::string UpperCase(std::string text) {
  MakeUpperAnsi(text);
  return text;
}

}  // namespace

int32_t FindBirthYearCategory(const CCategoryTable& table, uint16_t sex, uint16_t birthYear) {
  const int32_t year = birthYear < 100 ? birthYear + 1900 : birthYear;
  for (int32_t j = 0; j < 25; ++j) {
    int32_t from = table.GetYearFrom(sex, j);
    int32_t to = table.GetYearTo(sex, j);
    if (from == 0 && to == 0) continue;
    if (from == 0) from = -14000;
    if (to == 0) to = 14000;
    if (from <= year && year <= to) return j;
  }
  return -1;
}

int32_t ReassignCategories(const CRunnerList& runners, const CCategoryTable& competitionTable,
                           std::string& changes) {
  int32_t count = 0;
  for (const auto& runner : runners) {
    const CCategoryTable& table = runner->GetCategoryTable(competitionTable);
    if (!table.UseBirthYears() || runner->m_wBirthYear == 0) continue;
    const int32_t category = FindBirthYearCategory(table, runner->m_wSex, runner->m_wBirthYear);
    if (category < 0 || category == runner->GetCategory()) continue;
    runner->SetCategory(static_cast<uint16_t>(category));
    ++count;
    if (count <= 3) {
      char bib[16];
      std::snprintf(bib, sizeof bib, "%03d", runner->m_nBib);
      changes += "-  " + runner->m_strLastName + " " + runner->m_strFirstName + " (" + bib + ")\n";
    } else if (count == 4) {
      changes += "-  etc...\n";
    }
  }
  return count;
}

void CRimboDoc::OnRecomputeCategories() {
  if (!MaintenanceConfirm(33230,
               "Cette fonction va réaffecter toutes les catégories\ndes coureurs en fonction de "
               "leur année de naissance !\nEtes vous certain ?",
               kMaintenanceDangerous))
    return;
  int32_t count = 0;
  std::string changes;
  {
    ui::WaitCursor wait;
    CDocLocker lock("OnRecomputeCategories");
    NoteManyRunnersChanged();
    count = ReassignCategories(m_runners, m_categories, changes);
    if (count > 0) SetModifiedFlag();
  }
  static_cast<void>(RefreshViewIfShowing(0));
  if (count > 0)
    static_cast<void>(
        AppMessageBox(FormatResString(33241, "Coureurs ayant changé de catégorie : %d\n%s", count,
                                      changes.c_str()),
                      ui::MB_ICONINFORMATION));
  else
    static_cast<void>(AppMessageBox(LoadResString(33240, "Aucun coureur n'a changé de catégorie."),
                                    ui::MB_ICONINFORMATION));
}

void CRimboDoc::CheckFirstNames() {
  const bool anomaliesOnly =
      AppMessageBox(LoadResString(33246,
                                  "Souhaitez-vous limiter ce parcours des prénoms aux "
                                  "anomalies détectées ?"),
                    ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
  // The questions come one after the other without the lock: the runners are read from a copy
  // taken under it, and a sex is changed under it on a runner still in the competition.
  struct Entry {
    CRunner* runner;
    std::string firstName;
    std::string lastName;
    uint16_t sex;
    int32_t bib;
  };
  std::vector<Entry> entries;
  {
    CDocLocker lock("CheckFirstNames");
    entries.reserve(m_runners.size());
    for (const auto& r : m_runners)
      entries.push_back(
          {r.get(), UpperCase(r->m_strFirstName), r->m_strLastName, r->m_wSex, r->m_nBib});
  }
  for (const Entry& e : entries) {
    switch (CheckFirstNameSex(e.firstName, e.sex)) {
      case 2: {
        if (anomaliesOnly) break;
        const int answer = AppMessageBox(
            FormatResString(33250,
                            "Votre base de données de prénoms ne connait pas\n\"%s\"\n"
                            "Souhaitez-vous l'ajouter en tant que prénom %s ?",
                            e.firstName.c_str(), SexLabel(e.sex).c_str()),
            ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION);
        if (answer == ui::IDCANCEL) return;
        if (answer == ui::IDYES) static_cast<void>(AddFirstName(e.firstName, e.sex));
        break;
      }
      case 3: {
        const int answer = AppMessageBox(
            FormatResString(33248,
                            "Votre base de données de prénoms indique que\n\"%s\" est un prénom "
                            "%s\nCela ne correspond pas au sexe de %s (n° %d)\nEtes vous sûr que "
                            "les informations saisies soient correctes ?",
                            e.firstName.c_str(), SexLabel(e.sex == 0 ? 1 : 0).c_str(),
                            e.lastName.c_str(), e.bib),
            ui::MB_YESNOCANCEL | ui::MB_ICONWARNING);
        if (answer == ui::IDCANCEL) return;
        if (answer == ui::IDYES) {
          static_cast<void>(AddFirstName(e.firstName, e.sex));
          break;
        }
        if (!MaintenanceConfirm(33249, "Souhaitez-vous que Rimbo change ce coureur de sexe ?", 0))
          break;
        CDocLocker lock("CheckFirstNames");
        const auto found = std::find_if(m_runners.begin(), m_runners.end(),
                                        [&e](const auto& r) { return r.get() == e.runner; });
        // A runner deleted meanwhile, or whose sex changed meanwhile, is left as it is.
        if (found == m_runners.end() || (*found)->m_wSex != e.sex) break;
        (*found)->m_wSex = static_cast<uint16_t>(1 - e.sex);
        // The sex is saved with the competition: the change must not be lost at closing.
        SetModifiedFlag();
        break;
      }
      case 4:
        static_cast<void>(AppMessageBox(
            LoadResString(33247, "Aucun fichier de prénoms n'a été trouvé..."), ui::MB_OK));
        return;
      default:
        break;
    }
  }
}

void CRimboDoc::OnDelpushedtimes() {
  if (!MaintenanceConfirm(33232,
               "Cette opération vide la liste des tops chronos enregistrés !\nEtes vous certain ?",
               kMaintenanceDangerous))
    return;
  {
    CDocLocker lock("OnDelpushedtimes");
    // The reserved times point into the pushed times: they go first.
    m_reservedTimes.clear();
    m_pushedTimes.clear();
    SetModifiedFlag();
  }
  if (m_pWindows) m_pWindows->FocusList();
}

void SetArrivalsRepairWindowFactory(ArrivalsRepairWindowFactory factory) {
  g_repairWindowFactory = std::move(factory);
}

namespace {

// Some reserved time still points to a pushed time of the list.
bool HasReservedPushedTimes(const CPushedTimeList& pushed, const CReservedChronoList& reserved) {
  return std::any_of(reserved.begin(), reserved.end(), [&pushed](const auto& r) {
    return std::any_of(pushed.begin(), pushed.end(),
                       [&r](const auto& p) { return p.get() == r->m_pPushedTime; });
  });
}

// New detection clients are refused while the object lives.
struct RepairFlag {
  RepairFlag() { SetArrivalsRepairRunning(true); }
  ~RepairFlag() { SetArrivalsRepairRunning(false); }
  RepairFlag(const RepairFlag&) = delete;
  RepairFlag& operator=(const RepairFlag&) = delete;
};

// The repair window is reachable for the pushed times while the object lives.
struct OpenRepairWindow {
  explicit OpenRepairWindow(IArrivalsRepairWindow* window) { g_pOpenRepairWindow = window; }
  ~OpenRepairWindow() { g_pOpenRepairWindow = nullptr; }
  OpenRepairWindow(const OpenRepairWindow&) = delete;
  OpenRepairWindow& operator=(const OpenRepairWindow&) = delete;
};

void RefuseReservedTimes() {
  static_cast<void>(AppMessageBox(
      LoadResString(33245,
                    "La réorganisation des arrivées ne prend pas\nen compte les temps "
                    "réservés.\nAffectez des dossards aux temps que vous avez\nréservés avant "
                    "de procéder à la réorganisation\ntotale des arrivées..."),
      ui::MB_OK));
}

}  // namespace

void CRimboDoc::OnRepair() {
  bool reserved = false;
  {
    CDocLocker lock("OnRepair");
    reserved = HasReservedPushedTimes(m_pushedTimes, m_reservedTimes);
  }
  if (reserved) {
    RefuseReservedTimes();
    return;
  }
  // The flag goes up before the clients are closed: a client reconnecting at once is refused.
  RepairFlag flag;
  if (GetDetectionClientCount() > 0) {
    if (AppMessageBox(LoadResString(33370,
                                    "Il y a des clients de détections connectés.\nLes "
                                    "déconnecter et poursuivre ?"),
                      ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
      return;
    static_cast<void>(CloseAllDetectionClients());
  }
  if (!g_repairWindowFactory) return;
  std::optional<CDocLocker> lock(std::in_place, "OnRepair");
  // A time reserved while the question was on screen blocks the repair as well.
  if (HasReservedPushedTimes(m_pushedTimes, m_reservedTimes)) {
    lock.reset();
    RefuseReservedTimes();
    return;
  }
  // The lock stays held while the window is open: detections wait for the rebuilt arrivals.
  std::unique_ptr<IArrivalsRepairWindow> window = g_repairWindowFactory(*this);
  if (!window) return;
  OpenRepairWindow open(window.get());
  const ui::QuestionHoldingCompetition meant("the arrivals repair");
  static_cast<void>(window->DoModal());
}

int CompareLaneItems(const CCoulItem& a, const CCoulItem& b) {
  const auto key = [](const CCoulItem& i) {
    return std::make_tuple(i.m_wSeries, i.m_wLane, i.m_wPlace);
  };
  const auto ka = key(a);
  const auto kb = key(b);
  return ka < kb ? -1 : kb < ka ? 1 : 0;
}

int32_t CRimboDoc::RefreshImpCoul() {
  const size_t count = m_laneItems.size();
  if (count == 0) return 0;
  CCoulItemList kept;
  try {
    kept.reserve(count);
  } catch (const std::bad_alloc&) {
    static_cast<void>(AppMessageBox(
        "Error #80001\nCan't allocate memory for CRimboDoc::RefreshImpCoul", ui::MB_OK));
    return 0;
  }
  std::sort(m_laneItems.begin(), m_laneItems.end(),
            [](const auto& a, const auto& b) { return CompareLaneItems(*a, *b) < 0; });
  for (size_t i = 0; i < count; ++i) {
    // A run of equal items ends in its last one, used when any of the run was.
    if (i + 1 < count && *m_laneItems[i] == *m_laneItems[i + 1]) {
      if (m_laneItems[i]->m_bEntered != 0)
        m_laneItems[i + 1]->m_bEntered = m_laneItems[i]->m_bEntered;
      continue;
    }
    kept.push_back(std::move(m_laneItems[i]));
  }
  m_laneItems = std::move(kept);
  return static_cast<int32_t>(count);
}

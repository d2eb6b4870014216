/*
 * Validates a runner entry before it is accepted, as an ordered list of functions that take the
 * runner dialog. Each returns true to let the entry pass, or false to refuse it, after a balloon
 * or a message box. Some also write to the entry: they trim text, store the category or fill in
 * the licence, and later checks rely on that. Document data is read under CDocLocker, which is
 * released before anything is shown to the user.
 */
#include "dialogs/runner_checks.h"

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "dialogs/dlg_runner.h"
#include "dialogs/runner_field_rules.h"
#include "document/rimbo_doc.h"
#include "federation/first_names.h"
#include "model/course.h"
#include "model/reference_lists.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "ui/services.h"

namespace {

constexpr const char* kNoRace = "Un coureur doit être associé à une course !";
constexpr const char* kBibTaken = "Numéro de dossard déja affecté à un autre coureur !";
constexpr const char* kNamesRequired = "La saisie du nom et du prénom est obligatoire !";
constexpr const char* kUnknownLicense = "??????";

}  // namespace

bool HasOtherRunnerWithBib(const CRimboDoc& doc, int32_t bib, const CRunner* self) {
  // Bib 0 stands for no bib, so several runners may have it.
  if (bib == 0) return false;
  for (const auto& runner : doc.GetRunnerList())
    if (runner.get() != self && runner->m_nBib == bib) return true;
  return false;
}

// Bib 0 is asked about only when typed in a range.
bool IsBibExcluded(std::string_view text, int32_t bib) {
  // The text has to parse as a whole first: one that does not excludes no bib at all.
  std::vector<std::pair<int32_t, int32_t>> all;
  if (!ParseExcludedBibText(text, all)) return false;
  size_t at = 0;
  // The `<=` lets a text that ends in a separator yield one last empty entry, which the digit test
  // skips. With "12,,40" the entries are "12", an empty one and "40".
  while (at <= text.size()) {
    size_t end = text.find_first_of(",;/", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view entry = text.substr(at, end - at);
    at = end + 1;
    if (entry.find_first_of("0123456789") == std::string_view::npos) continue;
    std::vector<std::pair<int32_t, int32_t>> range;
    if (!ParseExcludedBibText(entry, range)) continue;
    for (const auto& [first, last] : range)
      if (first <= bib && bib <= last) return true;
  }
  return false;
}

// The balloon first, then the keyboard, so that the timekeeper types the right value at once.
void RefuseRunnerField(ui::Dialog& dlg, int stringId, const char* text, int32_t controlId) {
  ShowControlBalloonText(dlg, LoadResString(stringId, text), controlId);
  // A disabled or hidden control gets the balloon but not the keyboard focus.
  if (!dlg.IsItemEnabled(controlId) || !dlg.IsItemVisible(controlId)) return;
  dlg.SetFocusItem(controlId);
  const ui::ControlState* field = dlg.Find(controlId);
  // Only an edit field has text to select; 0 to -1 takes all of it, so that typing replaces the
  // refused value.
  if (field != nullptr && field->desc.kind == ui::ControlKind::Edit)
    dlg.SetEditSel(controlId, 0, -1);
}

void RefuseNoRace(ui::Dialog& dlg) { RefuseRunnerField(dlg, 32993, kNoRace, CDlgRunner::IDC_RACE); }

// A locked bib is opened again: the operator must be able to type another one.
void RefuseBibTaken(ui::Dialog& dlg) {
  RefuseRunnerField(dlg, 32995, kBibTaken, CDlgRunner::IDC_BIB);
  // The call above leaves a disabled field without focus, so focus and selection are set again
  // once it is enabled.
  dlg.EnableItem(CDlgRunner::IDC_BIB, true);
  dlg.SetFocusItem(CDlgRunner::IDC_BIB);
  dlg.SetEditSel(CDlgRunner::IDC_BIB, 0, -1);
}

std::vector<RunnerEntryCheck>& GetRunnerEntryChecks() {
  // Built on the first call and handed out by reference: what a caller adds or removes stays in
  // force for the rest of the run. DefaultRunnerEntryChecks gives a fresh list instead.
  static std::vector<RunnerEntryCheck> checks = DefaultRunnerEntryChecks();
  return checks;
}

std::vector<RunnerEntryCheck> DefaultRunnerEntryChecks() {
  // The order matters. The last name is trimmed before it is tested, the race is required before
  // its excluded bibs and start are consulted, and the chosen category is stored before it is
  // compared with the birth date.
  std::vector<RunnerEntryCheck> checks;
  // A birth date gives the category and tells namesakes apart: it must read as one.
  checks.emplace_back([](CDlgRunner& dlg) {
    // Trims the entry itself, so the later checks see the trimmed date too. An empty date is
    // accepted.
    TrimBlanks(dlg.Entry().birthDate);
    int day = 0, month = 0, year = 0;
    if (dlg.Entry().birthDate.empty() || ParseDate(dlg.Entry().birthDate, day, month, year))
      return true;
    RefuseRunnerField(dlg, 33378, "Date de naissance invalide (jj/mm/aaaa) !",
                      CDlgRunner::IDC_BIRTH_DATE);
    return false;
  });
  // A runner is found by name in every list: no name, no runner.
  checks.emplace_back([](CDlgRunner& dlg) {
    TrimBlanks(dlg.Entry().lastName);
    if (!dlg.Entry().lastName.empty()) return true;
    RefuseRunnerField(dlg, 32994, kNamesRequired, CDlgRunner::IDC_LAST_NAME);
    return false;
  });
  checks.emplace_back([](CDlgRunner& dlg) {
    const CRimboDoc* doc = dlg.GetDocument();
    // The first name is compulsory only when the document says so; without a document it is
    // optional.
    if (doc == nullptr || doc->m_bFirstNameRequired == 0) return true;
    // Only the test ignores the blanks; the entry keeps the name as typed.
    if (!TrimWhiteSpace(dlg.Entry().firstName).empty()) return true;
    RefuseRunnerField(dlg, 32994, kNamesRequired, CDlgRunner::IDC_FIRST_NAME);
    return false;
  });
  // Two runners of one bib would share their detections.
  checks.emplace_back([](CDlgRunner& dlg) {
    CRimboDoc* doc = dlg.GetDocument();
    bool taken = false;
    if (doc != nullptr) {
      // The lock covers just the search: the block ends before RefuseBibTaken touches the dialog.
      CDocLocker lock("NewRunner");
      taken = HasOtherRunnerWithBib(*doc, dlg.Entry().bib, dlg.GetEditedRunner());
    }
    if (!taken) return true;
    RefuseBibTaken(dlg);
    return false;
  });
  checks.emplace_back([](CDlgRunner& dlg) {
    if (dlg.Entry().race != nullptr) return true;
    RefuseNoRace(dlg);
    return false;
  });
  // The race's excluded bibs: bib 0 included, since a range may start at 0. The race's own
  // ranges are left alone (detections read them); the text is read again here.
  checks.emplace_back([](CDlgRunner& dlg) {
    const CCourse* race = dlg.Entry().race;
    if (race == nullptr) return true;
    std::string text;
    {
      CDocLocker lock("NewRunner");
      // A copy of the text is taken under the lock, so the question below can wait for its answer
      // with the document unlocked.
      text = race->m_strExcludedBibs;
    }
    // An excluded bib is not a final refusal: answering Yes accepts it.
    if (!IsBibExcluded(text, dlg.Entry().bib)) return true;
    return AppMessageBox(LoadResString(32996,
                                       "Ce numéro de dossard semble incompatible avec votre "
                                       "course\nAccepter cependant ?"),
                         ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
  });
  // The first-names list: an unknown name may be learned, a name of the other sex confirmed.
  checks.emplace_back([](CDlgRunner& dlg) {
    const std::string& name = dlg.Entry().firstName;
    if (name.empty()) return true;
    const auto sex = static_cast<uint16_t>(dlg.Entry().sex);
    switch (CheckFirstNameSex(name, sex)) {
      // Name not in the list: Yes adds it with the sex entered, No accepts the runner without
      // adding, Cancel returns to the dialog. A failed addition does not block the entry.
      case 2: {
        const int answer = AppMessageBox(
            LoadResString(32991,
                          "La base de données de prénoms dont vous disposez ne connait pas ce "
                          "prénom\nSouhaitez-vous l'ajouter ?"),
            ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION);
        if (answer == ui::IDCANCEL) return false;
        if (answer == ui::IDYES) static_cast<void>(AddFirstName(name, sex));
        return true;
      }
      // Name known for another sex: only Yes accepts, and it also adds the name with the sex
      // entered, whereas No refuses the entry.
      case 3: {
        const int answer = AppMessageBox(
            LoadResString(32990,
                          "La base de données de prénoms dont vous disposez indique que ce prénom "
                          "ne correspond pas au sexe indiqué\nEtes vous sûr que les informations "
                          "saisies soient correctes ?"),
            ui::MB_YESNO | ui::MB_ICONQUESTION);
        if (answer != ui::IDYES) return false;
        static_cast<void>(AddFirstName(name, sex));
        return true;
      }
      default:
        return true;
    }
  });
  // Namesakes born the same day, in any race: asked once for each.
  checks.emplace_back([](CDlgRunner& dlg) {
    CRimboDoc* doc = dlg.GetDocument();
    if (doc == nullptr) return true;
    const CRunnerEntry& e = dlg.Entry();
    // Works on copies, so the entry keeps the case and blanks the user typed.
    std::string last = e.lastName, first = e.firstName;
    MakeUpperAnsi(last);
    MakeUpperAnsi(first);
    TrimBlanks(last);
    TrimBlanks(first);
    int day = 0, month = 0, year = 0;
    // A missing or unreadable date becomes 0/0/0, also clearing what a failed parse may have left.
    // Such an entry then matches only namesakes whose three date fields are 0.
    if (e.birthDate.empty() || !ParseDate(e.birthDate, day, month, year)) day = month = year = 0;
    int32_t matches = 0;
    {
      CDocLocker lock("NewRunner");
      for (const auto& runner : doc->GetRunnerList()) {
        // The runner being edited would otherwise be reported as its own namesake.
        if (runner.get() == dlg.GetEditedRunner()) continue;
        if (runner->m_wBirthYear == year && runner->m_wBirthMonth == month &&
            runner->m_wBirthDay == day && EqualsTrimmedUpperAnsi(runner->m_strLastName, last) &&
            EqualsTrimmedUpperAnsi(runner->m_strFirstName, first))
          ++matches;
      }
    }
    // Matches are counted under the lock and asked about after it is released. With two namesakes
    // the box appears up to twice, and the first answer other than OK refuses the entry.
    for (int32_t i = 0; i < matches; ++i) {
      const int answer = AppMessageBox(
          LoadResString(32997,
                        "Un coureur de votre base de données porte déjà ce nom\net ce prénom, a "
                        "la même année de naissance et est\ninscrit dans la même course !\n   "
                        "Appuyez sur OK pour valider cette coïncidence\n   Appuyez sur Annuler "
                        "s'il s'agit d'un doublon\n"),
          ui::MB_OKCANCEL | ui::MB_ICONQUESTION);
      if (answer != ui::IDOK) return false;
    }
    return true;
  });
  // This one never refuses; it only tidies the licence number, before a later check may replace
  // it.
  checks.emplace_back([](CDlgRunner& dlg) {
    TrimBlanks(dlg.Entry().license);
    return true;
  });
  // A typed time counts from the race's start: a race that has not started cannot have one.
  checks.emplace_back([](CDlgRunner& dlg) {
    const std::string& text = dlg.Entry().timeText;
    // No time, or a zero one, needs no started race, so this exit comes before the race is looked
    // at.
    if (IsZeroOrEmptyTime(text)) return true;
    const CCourse* race = dlg.Entry().race;
    // A missing race is treated like one that has not started.
    if (race == nullptr || !race->HasStartTime()) {
      AppMessageBox(
          LoadResString(32998,
                        "La course de ce coureur n'est pas encore partie !\nOn ne peut lui "
                        "affecter un temps !"),
          ui::MB_OK | ui::MB_ICONEXCLAMATION);
      return false;
    }
    // Parsed only to prove that the text is readable; the value is dropped and the entry keeps its
    // text.
    CChrono time;
    if (time.ParseAuto(TrimWhiteSpace(text))) return true;
    RefuseRunnerField(dlg, 32937, "Temps invalide\nLe format est hh:mm:ss.ct ou hh.mm.ss.ct",
                      CDlgRunner::IDC_TIME);
    return false;
  });
  checks.emplace_back([](CDlgRunner& dlg) {
    // A negative index means that nothing is selected. Otherwise the position in the list becomes
    // the entry's category, which the last check compares.
    const int32_t category = dlg.GetCurSel(CDlgRunner::IDC_CATEGORY);
    if (category >= 0) {
      dlg.Entry().category = category;
      return true;
    }
    RefuseRunnerField(dlg, 32302, "Sélectionnez une catégorie...", CDlgRunner::IDC_CATEGORY);
    return false;
  });
  // A licence held whose number nobody knows.
  checks.emplace_back([](CDlgRunner& dlg) {
    if (dlg.GetCheck(CDlgRunner::IDC_LICENSE_WITHOUT_NUMBER) == 0) return true;
    dlg.Entry().license = kUnknownLicense;
    // The control is updated along with the entry, so both hold the same text if a later check
    // sends the user back to the dialog.
    dlg.SetItemText(CDlgRunner::IDC_LICENSE, kUnknownLicense);
    return true;
  });
  checks.emplace_back([](CDlgRunner& dlg) {
    int32_t index = -1;
    // Passes when no category can be computed or when it equals the chosen one. If 3 was chosen
    // and the birth date gives 5, the user is asked, and Yes keeps 3.
    if (!dlg.ComputeCategoryFromBirthDate(index) || index == dlg.Entry().category) return true;
    const std::string text =
        LoadResString(33375,
                      "L'année de naissance de ce coureur semble incompatible avec sa course...") +
        "\n" + LoadResString(33376, "Valider quand même la saisie ?");
    return AppMessageBox(text, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
  });
  return checks;
}

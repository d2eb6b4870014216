/*
 * Shows and edits a RankingSettings copy in a modal dialog built from code on a grid of cells.
 * EditRankingSettingsInDialog fills m_values and runs the dialog; OnInitDialog spreads the values
 * over the controls, the change handlers grey what the current choices make irrelevant, and OnOK
 * checks the numbers before writing anything back. List positions are translated to stored codes
 * through two tables whose order must match the order in which the strings are added. The window
 * position and the installed column dialog are shared by successive openings.
 */
#include "dialogs/dlg_classements.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "controls/run_position.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"

namespace {

using DlgClassements = CDlgClassements;

// The attributes tell the compiler that the result is one of the two arguments, so printf-style
// format checking can look through the call.
__attribute__((format_arg(1))) __attribute__((format_arg(2))) const char* ClassementsLang(const char* en,
                                                                              const char* fr) {
  return g_bLangFR ? fr : en;
}

// Lives outside the dialog object, which is created anew for each opening: OnInitDialog places the
// window from it, and OnOK and OnCancel both store into it.
CRunPosition g_classementsPosition;

std::function<void(CRimboDoc&)>& PrintColumnsDialog() {
  // A function-local static is built on the first call, so the setter can run before this file's
  // other globals are initialised. An empty function means that no column dialog is installed.
  static std::function<void(CRimboDoc&)> dialog;
  return dialog;
}

// Criterion codes of the entries of "Classer par", and tie-break codes of the entries of "Si
// égalité de points, classer par" (the rank of the counted runner in the high byte).
constexpr uint16_t kRankByCodes[] = {1, 2, 32, 4, 16, 8};
// Both tables are indexed by list position, so their order must follow the AddString calls in
// OnInitDialog. For example, 3584 is 14 * 256, stands at position 4 and belongs to
// "Avant-Dernier". kRankByPoints below is also a list position, not a code: the stored code for
// "Points" is 2.
constexpr uint16_t kTieBreakCodes[] = {0, 256, 512, 768, 3584, 3840};
constexpr int32_t kRankByPoints = 1;

// The dialog's cells: 4 columns of 82 units, rows of 13 units.
platform::Rect Cell(int32_t row, int32_t col, int32_t span = 1) {
  // The 4 units taken off the right edge leave a gap between neighbours, and a height of 11 in a
  // row of 13 does the same vertically. Cell(1, 2, 2) gives left 171, top 17, right 331, bottom
  // 28.
  return {7 + col * 82, 4 + row * 13, 7 + (col + span) * 82 - 4, 4 + row * 13 + 11};
}

// Controls are added row by row; a group box is added before the controls that lie inside it and
// shares its first row with them. Adding a row means shifting the row numbers below it, the group
// heights and the dialog's size.
ui::DialogTemplate ClassementsTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgClassements::IDD;
  t.caption = "Paramétrage des Classements";
  t.size = {339, 297};
  // The row and column are stored beside the rectangle computed from them, so the two descriptions
  // of a control's place agree. The rectangle is one row high whatever `rows` says.
  const auto add = [&t](ControlKind kind, int32_t id, const char* text, int32_t row, int32_t col,
                        int32_t span = 1, int32_t rows = 1, uint32_t style = 0) {
    t.controls.push_back({kind, id, text, style, row, col, span, rows, Cell(row, col, span)});
  };
  const auto group = [&t](const char* text, int32_t row, int32_t rows) {
    // Cell gives a box of one row, so the bottom is recomputed for the whole group. With row 0 and
    // 7 rows it runs from 4 to 95, which is exactly where the group at row 7 starts.
    platform::Rect r = Cell(row, 0, 4);
    r.bottom = r.top + rows * 13;
    t.controls.push_back({ControlKind::GroupBox, -1, text, 0, row, 0, 4, rows, r});
  };
  using K = ControlKind;
  group("Tous classements", 0, 7);
  add(K::CheckBox, DlgClassements::IDC_COLOR_PRINTING, "Imprimer en couleur", 0, 0);
  add(K::CheckBox, DlgClassements::IDC_UNDERLINED, "Soulignage", 0, 1);
  add(K::CheckBox, DlgClassements::IDC_HIGHLIGHTED, "Surlignage", 0, 2);
  add(K::PushButton, DlgClassements::IDC_COLUMNS_CONTENT, "Contenu...", 0, 3);
  add(K::CheckBox, DlgClassements::IDC_ROUND_UP, "Arrondir à la seconde supérieure", 1, 0, 2);
  add(K::CheckBox, DlgClassements::IDC_PRINT_ORGANISATION, "Imprimer l'organisme", 1, 2, 2);
  add(K::CheckBox, DlgClassements::IDC_PRINT_ORIGIN, "Imprimer [origine] dans le nom du club", 2, 0,
      2);
  add(K::CheckBox, DlgClassements::IDC_PRINT_LICENCE, "Imprimer le n° de licence", 2, 2, 2);
  add(K::CheckBox, DlgClassements::IDC_PRINT_AVERAGE, "Imprimer la moyenne", 3, 0, 2);
  add(K::CheckBox, DlgClassements::IDC_AVERAGE_AS_PACE, "Moyennes en Temps au Km", 3, 2, 2);
  add(K::CheckBox, DlgClassements::IDC_OFFER_ORGANISATION, "Proposer une sélection de l'organisme",
      4, 0, 4);
  add(K::CheckBox, DlgClassements::IDC_HIDE_REFUSED_NAMES,
      "Masquer les noms de coureurs qui ne veulent pas apparaître dans les impressions", 5, 0, 4);
  add(K::Static, -1, "Prise en compte des coureurs suivants ", 6, 0);
  add(K::CheckBox, DlgClassements::IDC_INCLUDE_STOPPED, "Intégrer les abandons", 6, 1);
  add(K::CheckBox, DlgClassements::IDC_INCLUDE_DISQUALIFIED, "Intégrer les disqualifiés", 6, 2);
  add(K::CheckBox, DlgClassements::IDC_INCLUDE_NON_STARTERS, "Intégrer les non-partants", 6, 3);
  group(" Classement Général ", 7, 1);
  add(K::CheckBox, DlgClassements::IDC_SEPARATE_SEXES, "Séparer hommes, femmes et mixtes", 7, 0, 4);
  group(" Classement par catégorie ", 8, 2);
  add(K::CheckBox, DlgClassements::IDC_LIMIT_CATEGORIES, "Limité à ", 8, 0);
  add(K::Edit, DlgClassements::IDC_CATEGORY_LIMIT, "", 8, 1, 1, 1, ui::CS_NUMBER);
  add(K::Static, -1, "coureurs / catégorie", 8, 2, 2);
  add(K::CheckBox, DlgClassements::IDC_PAGE_BREAK, "Saut de page entre chaque catégorie", 9, 0, 4);
  group(" Classement par équipe ", 10, 10);
  add(K::ComboDropList, DlgClassements::IDC_TEAM_KIND, "", 10, 0, 2);
  add(K::Static, -1, "Nombre de coureurs...", 10, 2, 2);
  add(K::Static, DlgClassements::IDC_TEAM_LABEL, "...par équipe :", 11, 0);
  add(K::Edit, DlgClassements::IDC_TEAM_COUNT, "", 11, 1, 1, 1, ui::CS_NUMBER);
  add(K::Static, DlgClassements::IDC_MIXED_LABEL, "...par équipe mixte :", 11, 2);
  add(K::Edit, DlgClassements::IDC_MIXED_COUNT, "", 11, 3, 1, 1, ui::CS_NUMBER);
  add(K::Static, DlgClassements::IDC_MEN_LABEL, "...par équipe masculine :", 12, 0);
  add(K::Edit, DlgClassements::IDC_MEN_COUNT, "", 12, 1, 1, 1, ui::CS_NUMBER);
  add(K::Static, DlgClassements::IDC_WOMEN_LABEL, "...par équipe féminine :", 12, 2);
  add(K::Edit, DlgClassements::IDC_WOMEN_COUNT, "", 12, 3, 1, 1, ui::CS_NUMBER);
  // The two radio buttons stand for one choice. The handlers read IDC_GROUP_EXTRA alone and take
  // "not ticked" as replacements.
  add(K::RadioButton, DlgClassements::IDC_GROUP_EXTRA, "Les grouper en équipes", 13, 0, 2, 1,
      ui::CS_GROUP);
  add(K::RadioButton, DlgClassements::IDC_EXTRA_AS_REPLACEMENTS, "En faire des remplaçants", 13, 2,
      2);
  add(K::Static, DlgClassements::IDC_REPLACEMENTS_LABEL, "Nombre de remplaçants :", 14, 2);
  add(K::Edit, DlgClassements::IDC_REPLACEMENTS, "", 14, 3, 1, 1, ui::CS_NUMBER);
  add(K::Static, -1, "Classer par", 15, 0);
  add(K::ComboDropList, DlgClassements::IDC_RANK_BY, "", 15, 1, 2);
  add(K::Static, DlgClassements::IDC_TIE_BREAK_LABEL, "Si égalité de points, classer par", 16, 0);
  add(K::ComboDropList, DlgClassements::IDC_TIE_BREAK, "", 16, 1, 2);
  add(K::Static, DlgClassements::IDC_POINTS_SOURCE_LABEL, "Points des coureurs apportés par", 17,
      0);
  add(K::ComboDropList, DlgClassements::IDC_POINTS_SOURCE, "", 17, 1, 2);
  add(K::CheckBox, DlgClassements::IDC_LIMIT_TEAMS, "Limité à ", 18, 0);
  add(K::Edit, DlgClassements::IDC_TEAM_LIMIT, "", 18, 1, 1, 1, ui::CS_NUMBER);
  add(K::Static, -1, "équipes", 18, 2);
  add(K::DefPushButton, ui::IDOK, "OK", 20, 2);
  add(K::PushButton, ui::IDCANCEL, "Annuler", 20, 3);
  return t;
}
RIMBO_DIALOG_TEMPLATE(ClassementsTemplate);

// The check boxes and the values they show.
std::vector<std::pair<int32_t, int32_t*>> CheckBoxes(RankingSettings& v) {
  // The pointers lead into `v`, so the list must not outlive it. OnInitDialog reads through them
  // and OnOK writes through them: a flag listed here is both loaded and saved, with no other code
  // to change.
  return {{DlgClassements::IDC_ROUND_UP, &v.roundUpToSecond},
          {DlgClassements::IDC_PRINT_ORGANISATION, &v.printMarker},
          {DlgClassements::IDC_PRINT_ORIGIN, &v.printOriginInClubName},
          {DlgClassements::IDC_PRINT_LICENCE, &v.printLicenceNumber},
          {DlgClassements::IDC_PRINT_AVERAGE, &v.printAverage},
          {DlgClassements::IDC_AVERAGE_AS_PACE, &v.averageAsPace},
          {DlgClassements::IDC_OFFER_ORGANISATION, &v.offerMarkerSelection},
          {DlgClassements::IDC_INCLUDE_STOPPED, &v.includeGaveUp},
          {DlgClassements::IDC_INCLUDE_DISQUALIFIED, &v.includeDisqualified},
          {DlgClassements::IDC_INCLUDE_NON_STARTERS, &v.includeNonStarters},
          {DlgClassements::IDC_HIDE_REFUSED_NAMES, &v.hideNamesRefusingPublication},
          {DlgClassements::IDC_SEPARATE_SEXES, &v.separateSexes},
          {DlgClassements::IDC_PAGE_BREAK, &v.pageBreakBetweenCategories}};
}

// Kept apart from CheckBoxes because these fields are bool and not int32_t, so one list of
// pointers cannot hold both.
std::vector<std::pair<int32_t, bool*>> PrintingBoxes(RankingSettings& v) {
  return {{DlgClassements::IDC_COLOR_PRINTING, &v.colorPrinting},
          {DlgClassements::IDC_UNDERLINED, &v.underlinedPrinting},
          {DlgClassements::IDC_HIGHLIGHTED, &v.highlightedPrinting}};
}


}  // namespace

void SetPrintColumnsDialog(std::function<void(CRimboDoc&)> dialog) {
  // Replaces whatever was installed before. It has to happen before the dialog opens to have the
  // button enabled, since OnInitDialog decides that once.
  PrintColumnsDialog() = std::move(dialog);
}

CDlgClassements::CDlgClassements() : ui::Dialog(ClassementsTemplate()) {
  // Both radio buttons lead to the same handler, which looks at the resulting state and not at
  // which one was clicked. OnInitDialog calls the list and limit handlers itself to set the
  // initial state.
  On(IDC_TEAM_KIND, ui::Notify::SelChanged, [this] { OnTeamKindChange(); });
  On(IDC_RANK_BY, ui::Notify::SelChanged, [this] { OnRankByChange(); });
  OnClicked(IDC_LIMIT_CATEGORIES, [this] { OnLimitCategories(); });
  OnClicked(IDC_LIMIT_TEAMS, [this] { OnLimitTeams(); });
  OnClicked(IDC_GROUP_EXTRA, [this] { OnExtraRunners(); });
  OnClicked(IDC_EXTRA_AS_REPLACEMENTS, [this] { OnExtraRunners(); });
  OnClicked(IDC_COLUMNS_CONTENT, [this] { OnColumnsContent(); });
}

bool CDlgClassements::OnInitDialog() {
  g_classementsPosition.Place(*this);
  RankingSettings& v = m_values;
  // The position in this list is the stored teamGenderMode itself: 0 all together, 1 separate, 2
  // mixed teams. No code table stands between them, so reordering the strings would change the
  // meaning of saved settings.
  for (const char* kind : {"Tous genres confondus", "Séparer Hommes, Femmes et Mixtes",
                           "Equipes Mixtes (Hommes + Femmes)"})
    AddString(IDC_TEAM_KIND, kind);
  // Same order as kRankByCodes.
  for (const char* criterion :
       {"Temps", "Points", "Passages", "Premier Arrivé", "Avant-Dernier", "Dernier Arrivé"})
    AddString(IDC_RANK_BY, criterion);
  // Same order as kTieBreakCodes.
  for (const char* tieBreak :
       {ClassementsLang("Team time", "Temps équipe"), ClassementsLang("1st arrived", "1er arrivé"),
        ClassementsLang("2nd arrived", "2ème arrivé"), ClassementsLang("3rd arrived", "3eme arrivé"),
        ClassementsLang("Last but One", "Avant-Dernier"), ClassementsLang("Last Arrived", "Dernier arrivé")})
    AddString(IDC_TIE_BREAK, tieBreak);
  // Position 0 is the general rank and position 1 the rank by sex; the selection below and OnOK
  // both rely on it.
  AddString(IDC_POINTS_SOURCE, ClassementsLang("Their General Rank", "Leur classement général"));
  AddString(IDC_POINTS_SOURCE, ClassementsLang("Their Sex Rank", "Leur classement par sexe"));

  // A stored limit of 0 means no limit: the box is left unticked and the edit offers 3 as a
  // starting value. A stored 10 ticks the box and shows 10.
  CheckButton(IDC_LIMIT_CATEGORIES, v.categoryRankLimit != 0 ? 1 : 0);
  SetItemInt(IDC_CATEGORY_LIMIT, v.categoryRankLimit != 0 ? v.categoryRankLimit : 3);
  CheckButton(IDC_LIMIT_TEAMS, v.teamRankLimit != 0 ? 1 : 0);
  SetItemInt(IDC_TEAM_LIMIT, v.teamRankLimit != 0 ? v.teamRankLimit : 3);
  // Looks up the position of the stored code: teamSortKind 4 is found at index 3, "Premier
  // Arrivé". A code that is not in the table selects nothing here, and OnOK keeps the stored value
  // as long as no entry is selected.
  for (size_t i = 0; i < std::size(kRankByCodes); ++i)
    if (kRankByCodes[i] == v.teamSortKind) SetCurSel(IDC_RANK_BY, static_cast<int32_t>(i));
  for (size_t i = 0; i < std::size(kTieBreakCodes); ++i)
    if (kTieBreakCodes[i] == v.teamTieBreak) SetCurSel(IDC_TIE_BREAK, static_cast<int32_t>(i));
  SetCurSel(IDC_POINTS_SOURCE, v.pointsFromGeneralRank != 0 ? 0 : 1);
  // Only extraRunnersAsTeams decides which radio button is ticked; extraRunnersAsSubstitutes is
  // not read, though OnOK writes both.
  const bool replacements = v.extraRunnersAsTeams == 0;
  EnableItem(IDC_REPLACEMENTS_LABEL, replacements);
  EnableItem(IDC_REPLACEMENTS, replacements);

  for (const auto& [id, value] : CheckBoxes(v)) CheckButton(id, *value != 0 ? 1 : 0);
  for (const auto& [id, value] : PrintingBoxes(v)) CheckButton(id, *value ? 1 : 0);
  SetItemInt(IDC_TEAM_COUNT, v.teamRunnerCount);
  SetItemInt(IDC_MEN_COUNT, v.menTeamRunnerCount);
  SetItemInt(IDC_WOMEN_COUNT, v.womenTeamRunnerCount);
  SetItemInt(IDC_MIXED_COUNT, v.mixedTeamRunnerCount);
  SetItemInt(IDC_REPLACEMENTS, v.substituteCount);
  CheckButton(IDC_GROUP_EXTRA, replacements ? 0 : 1);
  CheckButton(IDC_EXTRA_AS_REPLACEMENTS, replacements ? 1 : 0);

  // The template's captions must be saved before OnTeamKindChange runs below, because it rewrites
  // the labels from these members. Called earlier, it would blank them.
  m_strTeamLabel = GetItemText(IDC_TEAM_LABEL);
  m_strMenLabel = GetItemText(IDC_MEN_LABEL);
  m_strWomenLabel = GetItemText(IDC_WOMEN_LABEL);
  m_strMixedLabel = GetItemText(IDC_MIXED_LABEL);

  // A stored mode outside 0 to 2 falls back to the first entry, so there is a valid selection for
  // OnTeamKindChange to work from.
  SetCurSel(IDC_TEAM_KIND, v.teamGenderMode >= 0 && v.teamGenderMode <= 2 ? v.teamGenderMode : 0);
  // Run by hand so that the greyed controls match the values just loaded. They come after the
  // selections and ticks because they read them back from the controls.
  OnTeamKindChange();
  OnRankByChange();
  OnLimitCategories();
  OnLimitTeams();
  // The focus went to a limit edit when its box is ticked: the first control takes it back.
  SetFocusItem(IDC_COLOR_PRINTING);
  // The button needs both an installed dialog and a document to pass to it.
  EnableItem(IDC_COLUMNS_CONTENT, static_cast<bool>(PrintColumnsDialog()) && m_pDoc != nullptr);
  return false;
}

void CDlgClassements::OnTeamKindChange() {
  const int32_t kind = GetCurSel(IDC_TEAM_KIND);
  // Kind 0 uses the single team count, kind 1 uses the men, women and mixed counts, and kind 2
  // uses the team count as the total with the men and women counts as minimums. Without a
  // selection every one of these controls is greyed.
  const bool single = kind == 0 || kind == 2;
  const bool byGender = kind == 1 || kind == 2;
  EnableItem(IDC_TEAM_COUNT, single);
  EnableItem(IDC_TEAM_LABEL, single);
  for (const int32_t id : {IDC_MEN_COUNT, IDC_WOMEN_COUNT, IDC_MEN_LABEL, IDC_WOMEN_LABEL})
    EnableItem(id, byGender);
  EnableItem(IDC_MIXED_COUNT, kind == 1);
  EnableItem(IDC_MIXED_LABEL, kind == 1);
  SetItemText(IDC_TEAM_LABEL, m_strTeamLabel);
  SetItemText(IDC_MIXED_LABEL, m_strMixedLabel);
  // In mixed teams the two edits change meaning from a team size to a minimum, so their captions
  // change too; the other kinds bring back the saved captions.
  if (kind == 2) {
    SetItemText(IDC_MEN_LABEL, ClassementsLang("...min men count:", "... nb hommes minimum :"));
    SetItemText(IDC_WOMEN_LABEL, ClassementsLang("...min women count:", "... nb femmes minimum :"));
  } else {
    SetItemText(IDC_MEN_LABEL, m_strMenLabel);
    SetItemText(IDC_WOMEN_LABEL, m_strWomenLabel);
  }
}

void CDlgClassements::OnRankByChange() {
  // Compares list positions. The tie-break and the source of points matter only when teams are
  // ranked by points; greying them leaves their selections in place, and OnOK still saves them.
  const bool points = GetCurSel(IDC_RANK_BY) == kRankByPoints;
  for (const int32_t id :
       {IDC_TIE_BREAK, IDC_TIE_BREAK_LABEL, IDC_POINTS_SOURCE, IDC_POINTS_SOURCE_LABEL})
    EnableItem(id, points);
}

void CDlgClassements::OnLimitCategories() {
  const bool limited = GetCheck(IDC_LIMIT_CATEGORIES) != 0;
  EnableItem(IDC_CATEGORY_LIMIT, limited);
  // Ticking the box takes the user straight to the number with all its text selected, so typing
  // replaces it. This also happens when OnInitDialog calls the handler.
  if (limited) {
    SetFocusItem(IDC_CATEGORY_LIMIT);
    SetEditSel(IDC_CATEGORY_LIMIT, 0, -1);
  }
}

void CDlgClassements::OnLimitTeams() {
  const bool limited = GetCheck(IDC_LIMIT_TEAMS) != 0;
  EnableItem(IDC_TEAM_LIMIT, limited);
  if (limited) {
    SetFocusItem(IDC_TEAM_LIMIT);
    SetEditSel(IDC_TEAM_LIMIT, 0, -1);
  }
}

void CDlgClassements::OnExtraRunners() {
  // The number of replacements has a meaning only when extra runners are not grouped into further
  // teams.
  const bool replacements = GetCheck(IDC_GROUP_EXTRA) == 0;
  EnableItem(IDC_REPLACEMENTS_LABEL, replacements);
  EnableItem(IDC_REPLACEMENTS, replacements);
}

void CDlgClassements::OnColumnsContent() {
  // The called dialog receives the document itself and not m_values, so neither OK nor Cancel here
  // has a part in what it does. The conditions of the button are tested again before the call.
  if (PrintColumnsDialog() && m_pDoc != nullptr) PrintColumnsDialog()(*m_pDoc);
}

void CDlgClassements::Refuse(int32_t id, const std::string& text, bool balloon) {
  // The refused edit may be greyed, such as the men count while all kinds are ranked together. It
  // is enabled first so that it can take the focus and be corrected.
  EnableItem(id, true);
  SetFocusItem(id);
  SetEditSel(id, 0, -1);
  if (balloon)
    ShowControlBalloonText(*this, text, id);
  else
    static_cast<void>(AppMessageBox(text, ui::MB_ICONEXCLAMATION));
}

bool CDlgClassements::ReadCount(int32_t id, int32_t low, int32_t high, int32_t& value) {
  // `value` is passed straight to the parser and may hold a number out of range after a refusal,
  // so callers must drop it when the result is false.
  if (ParseWholeNumber(GetItemText(id), value) && value >= low && value <= high) return true;
  Refuse(id, MakeIntegerRangeText(low, high), false);
  return false;
}

void CDlgClassements::OnOK() {
  // The numbers first: nothing is taken while one of them is refused.
  int32_t team = 0;
  int32_t men = 0;
  int32_t women = 0;
  int32_t mixed = 0;
  int32_t replacementCount = 0;
  // All five counts are checked, including those greyed for the current team kind, because all of
  // them are saved. The || chain stops at the first refusal, so the user gets one message at a
  // time. The upper bound of 250 also keeps the casts to uint16_t below lossless.
  if (!ReadCount(IDC_TEAM_COUNT, 2, 250, team) || !ReadCount(IDC_MEN_COUNT, 1, 250, men) ||
      !ReadCount(IDC_WOMEN_COUNT, 1, 250, women) || !ReadCount(IDC_MIXED_COUNT, 2, 250, mixed) ||
      !ReadCount(IDC_REPLACEMENTS, 0, 250, replacementCount))
    return;
  int32_t categoryLimit = 0;
  // With the box unticked the limit stays 0, which is stored as "no limit", and the edit's text is
  // not looked at.
  if (GetCheck(IDC_LIMIT_CATEGORIES) != 0) {
    // Two steps give two messages: 70000 fails the range, which is that of the uint16_t field,
    // while 2 passes it and then gets the balloon about the minimum of 3.
    if (!ReadCount(IDC_CATEGORY_LIMIT, 0, 65535, categoryLimit)) return;
    if (categoryLimit < 3) {
      Refuse(IDC_CATEGORY_LIMIT,
             LoadResString(32874,
                           "Le nombre de coureurs pour le classement par catégorie\nne peut être "
                           "inférieur à 3 !"),
             true);
      return;
    }
  }
  int32_t teamLimit = 0;
  if (GetCheck(IDC_LIMIT_TEAMS) != 0) {
    // Same two steps as for categories, but with a minimum of 2 teams.
    if (!ReadCount(IDC_TEAM_LIMIT, 0, 65535, teamLimit)) return;
    if (teamLimit < 2) {
      Refuse(IDC_TEAM_LIMIT,
             ClassementsLang("The number of ranked teams cannot be less than 2!",
                  "Le nombre d'équipes classées ne peut être inférieur à 2 !"),
             true);
      return;
    }
  }
  const int32_t kind = GetCurSel(IDC_TEAM_KIND);
  const bool replacements = GetCheck(IDC_GROUP_EXTRA) == 0;
  // For mixed teams the total must have room for both minimums: 3 men and 2 women need at least 5,
  // so a team of 4 is refused and one of 5 passes. The other kinds do not relate these counts to
  // each other.
  if (kind == 2 && team < men + women) {
    Refuse(IDC_TEAM_COUNT,
           ClassementsLang("Team runner count is not compatible with\nthe minimum male and female runner "
                "counts",
                "Nombre total de coureur incompatible avec\nles nombres minimum d'hommes et de "
                "femmes"),
           true);
    return;
  }
  // Mixed teams take no replacements. The user can get past this by entering 0 or by choosing to
  // group the extra runners.
  if (kind == 2 && replacements && replacementCount > 0) {
    Refuse(IDC_REPLACEMENTS,
           ClassementsLang("You cannot ask for replacement runners\nin mixed teams ranking",
                "Vous ne pouvez demander des remplaçants\ndans les classement par équipe mixtes"),
           true);
    return;
  }
  RankingSettings& v = m_values;
  // First write to m_values; every check that can refuse lies above this line and has to stay
  // there.
  for (const auto& [id, value] : CheckBoxes(v)) *value = GetCheck(id) != 0 ? 1 : 0;
  for (const auto& [id, value] : PrintingBoxes(v)) *value = GetCheck(id) != 0;
  v.teamRunnerCount = static_cast<uint16_t>(team);
  v.menTeamRunnerCount = static_cast<uint16_t>(men);
  v.womenTeamRunnerCount = static_cast<uint16_t>(women);
  v.mixedTeamRunnerCount = static_cast<uint16_t>(mixed);
  v.substituteCount = replacementCount;
  // The two flags are written as opposites, so exactly one of them is 1 after OK.
  v.extraRunnersAsTeams = replacements ? 0 : 1;
  v.extraRunnersAsSubstitutes = replacements ? 1 : 0;
  v.categoryRankLimit = static_cast<uint16_t>(categoryLimit);
  v.teamRankLimit = static_cast<uint16_t>(teamLimit);
  // A negative position means that nothing is selected. The stored value is then kept, which also
  // avoids indexing the code tables with -1.
  if (kind >= 0) v.teamGenderMode = kind;
  if (const int32_t i = GetCurSel(IDC_RANK_BY); i >= 0) v.teamSortKind = kRankByCodes[i];
  if (const int32_t i = GetCurSel(IDC_TIE_BREAK); i >= 0) v.teamTieBreak = kTieBreakCodes[i];
  if (const int32_t i = GetCurSel(IDC_POINTS_SOURCE); i >= 0)
    v.pointsFromGeneralRank = i == 0 ? 1 : 0;
  g_classementsPosition.Remember(*this);
  EndDialog(ui::IDOK);
}

void CDlgClassements::OnCancel() {
  // The position is remembered on Cancel as well as on OK, while m_values is left as it was
  // loaded.
  g_classementsPosition.Remember(*this);
  EndDialog(ui::IDCANCEL);
}

bool EditRankingSettingsInDialog(CRimboDoc& doc, RankingSettings& settings) {
  CDlgClassements dlg;
  // The document must be set before DoModal, since OnInitDialog enables "Contenu..." according to
  // it.
  dlg.SetDoc(&doc);
  dlg.m_values = settings;
  // On any result other than IDOK the edited copy is dropped with the dialog and `settings` is
  // untouched.
  if (dlg.DoModal() != ui::IDOK) return false;
  settings = dlg.m_values;
  return true;
}

/*
 * Turns constant tables into the column descriptors of the runner, race and club lists. Each
 * builder walks its table in order and passes every row through the two MakeDesc overloads: the
 * first loads the texts, the second turns the width into a rule and fetches the header picture.
 * Two titles can't come from a plain string id, the nation and the planned start, so their
 * builders make them apart, and the runner list then gains 25 columns labelled by the caller.
 * Nothing is kept between calls: labels and language are read from the globals on each build, so a
 * change to them shows once the columns are built again.
 */
#include "mainwindow/main_view_columns.h"

#include <cstdio>

#include "model/ori_desc.h"
#include "services/globals.h"
#include "services/list_images.h"
#include "services/res_strings.h"

namespace {

constexpr int32_t kLeft = 0;
constexpr int32_t kRight = 1;
constexpr int32_t kCentre = 2;

// How a column's menu name is made from its title: none (the title itself), the title and a
// string ("Clt  / Classement"), or the title twice.
enum class ColumnMenuName { None, String, Twice };

// One column of a list, as data: the title is one string, or two joined by a blank.
struct ColumnRow {
  // Identifies the column apart from its place: the row's position in the table sets the order of
  // the built columns, so id 14 comes fourth in the runner list. Ids must stay unique within a
  // table.
  int32_t id;
  // String id of the title, with the text beside it handed to LoadResString as the default. 0
  // marks a row whose title its builder supplies.
  int titleId;
  const char* title;
  int titleId2;  // 0: none
  const char* title2;
  ColumnMenuName menu;
  int menuId;
  const char* menuText;
  int32_t align;
  // Multiplied by the caller's unit, except -2, which passes through as it is.
  int32_t width;  // character units; -2 the header cell's width
  bool shown;
  // Reaches the descriptor inverted, as its last constructor argument.
  bool fixed;
  bool sortable;
  int32_t picture;  // bitmap resource of the header picture; 0 none
};

// The ids here run from 0 to 38 without a gap, though out of order; the user fields continue from
// 39.
constexpr ColumnRow kRunnerRows[] = {
    {0, 33036, "Clt", 0, "", ColumnMenuName::String, 24, "Classement", kRight, 6, true, true, true, 0},
    {1, 33035, "Nom - Prénom", 0, "", ColumnMenuName::None, 0, "", kLeft, 25, true, true, true, 0},
    {2, 33039, "Doss.", 0, "", ColumnMenuName::None, 0, "", kRight, 7, true, true, true, 0},
    {14, 33067, "Source", 0, "", ColumnMenuName::None, 0, "", kLeft, 9, true, true, false, 295},
    {15, 33055, "Pass.", 0, "", ColumnMenuName::None, 0, "", kLeft, 3, true, true, true, 0},
    {16, 33424, "Détections", 0, "", ColumnMenuName::String, 33426, "Nombre total de détections", kLeft, 4,
     true, false, true, 291},
    {19, 33040, "Temps", 0, "", ColumnMenuName::None, 0, "", kLeft, 10, true, false, true, 0},
    {23, 33036, "Clt", 33046, "Cat", ColumnMenuName::String, 32924, "Classement par Catégorie", kRight, 10,
     true, false, true, 0},
    {30, 33275, "Organisme", 0, "", ColumnMenuName::None, 0, "", kLeft, 15, true, false, true, 0},
    {31, 33042, "Club", 0, "", ColumnMenuName::None, 0, "", kLeft, 15, true, false, true, 0},
    {32, 33043, "Course", 0, "", ColumnMenuName::None, 0, "", kLeft, 15, true, false, true, 0},
    {3, 33071, "Qualifié", 0, "", ColumnMenuName::None, 0, "", kLeft, 3, false, false, true, 0},
    {4, 33391, "Disqualifié", 0, "", ColumnMenuName::None, 0, "", kLeft, 3, false, false, true, 0},
    {5, 33393, "Abandon", 0, "", ColumnMenuName::None, 0, "", kLeft, 3, false, false, true, 0},
    {17, 33423, "Détecté sur ligne de départ", 0, "", ColumnMenuName::None, 0, "", kLeft, 3, false, false,
     true, 294},
    {18, 33429, "Partant", 0, "", ColumnMenuName::None, 0, "", kLeft, 3, false, false, true, 310},
    {20, 33068, "Handicap", 0, "", ColumnMenuName::None, 0, "", kLeft, 10, false, false, true, 0},
    {21, 33474, "Pénalité", 0, "", ColumnMenuName::None, 0, "", kLeft, 10, false, false, true, 0},
    {22, 33475, "Pénalité Auto", 0, "", ColumnMenuName::None, 0, "", kLeft, 10, false, false, true, 0},
    {24, 33036, "Clt", 33047, "Sx", ColumnMenuName::String, 33427, "Classement par Sexe", kRight, 10, false,
     false, true, 0},
    {25, 33046, "Cat", 0, "", ColumnMenuName::String, 32336, "Catégorie", kCentre, 5, false, false, true, 0},
    {26, 33047, "Sx", 0, "", ColumnMenuName::String, 33425, "Sexe", kCentre, 3, false, false, true, 0},
    {27, 33044, "Né", 0, "", ColumnMenuName::String, 33428, "Année de naissance", kCentre, 3, false, false,
     true, 0},
    {28, 33379, "Date Naiss.", 0, "", ColumnMenuName::String, 33440, "Date de naissance", kCentre, 10, false,
     false, true, 0},
    // Row 24, the nation, is made apart: its labels come from the nations file.
    {29, 0, "", 0, "", ColumnMenuName::None, 0, "", kCentre, 3, false, false, true, 0},
    {11, 33038, "Licence", 0, "", ColumnMenuName::Twice, 0, "", kCentre, 3, false, false, true, 0},
    {12, 33418, "Type Licence", 0, "", ColumnMenuName::Twice, 0, "", kCentre, 3, false, false, true, 0},
    {13, 33415, "Pass Compétition", 0, "", ColumnMenuName::Twice, 0, "", kCentre, 3, false, false, true, 0},
    {33, 33436, "Ville", 0, "", ColumnMenuName::None, 0, "", kLeft, 15, false, false, true, 0},
    {34, 32504, "Téléphone", 0, "", ColumnMenuName::None, 0, "", kLeft, 15, false, false, true, 0},
    {35, 32505, "eMail", 0, "", ColumnMenuName::None, 0, "", kLeft, 15, false, false, true, 0},
    {36, 33439, "Sponsor", 0, "", ColumnMenuName::None, 0, "", kLeft, 15, false, false, true, 0},
    {37, 33473, "Det.Points", 0, "", ColumnMenuName::None, 0, "", kLeft, 5, false, false, true, 0},
    {38, 28, "D'intérêt", 0, "", ColumnMenuName::None, 0, "", kLeft, 5, false, false, true, 338},
    {6, 33051, "Payé", 0, "", ColumnMenuName::None, 0, "", kCentre, 3, false, false, true, 0},
    {7, 33052, "Invité", 0, "", ColumnMenuName::None, 0, "", kCentre, 3, false, false, true, 0},
    {8, 33356, "Payé ou Invité", 0, "", ColumnMenuName::None, 0, "", kCentre, 3, false, false, true, 0},
    {9, 33267, "C.Med.", 0, "", ColumnMenuName::None, 0, "", kCentre, 3, false, false, true, 0},
    {10, 32400, "Auth. Publ.", 0, "", ColumnMenuName::None, 0, "", kCentre, 3, false, false, true, 0},
};
// A position in kRunnerRows counted from 0, not an id: the row there has id 29. Adding, removing
// or moving a row above it means changing this number too, or another column would take the
// nation's labels; the size check below would not notice a move.
constexpr int32_t kNationRow = 24;
constexpr int32_t kFirstUserFieldId = 39;
constexpr int32_t kUserFieldCount = 25;
// 39 table rows and 25 user fields. Only the total is checked, not the ids or the order.
static_assert(std::size(kRunnerRows) + kUserFieldCount == kRunnerColumnCount);

constexpr ColumnRow kClubRows[] = {
    {0, 33042, "Club", 0, "", ColumnMenuName::None, 0, "", kLeft, 30, true, true, true, 0},
    {1, 33049, "Code", 0, "", ColumnMenuName::None, 0, "", kLeft, 10, true, false, true, 0},
    {2, 33074, "Remarques", 0, "", ColumnMenuName::None, 0, "", kLeft, 15, true, false, true, 0},
    {3, 33072, "Arrivés", 0, "", ColumnMenuName::None, 0, "", kLeft, 15, true, false, true, 0},
    {4, 33810, "Inclus dans le classement par équipe", 0, "", ColumnMenuName::None, 0, "", kLeft, 10, true,
     false, true, 0},
};
static_assert(std::size(kClubRows) == kClubColumnCount);

// Ids and positions part after the seventh row: id 9 stands before 7 and 8.
constexpr ColumnRow kRaceRows[] = {
    {0, 33043, "Course", 0, "", ColumnMenuName::None, 0, "", kLeft, 30, true, true, true, 0},
    {1, 33073, "Distance", 0, "", ColumnMenuName::None, 0, "", kLeft, 12, true, true, true, 0},
    {2, 32324, "Inscrits", 0, "", ColumnMenuName::None, 0, "", kLeft, 10, true, false, true, 0},
    {3, 32319, "Arrivés", 0, "", ColumnMenuName::None, 0, "", kLeft, 10, true, false, true, 0},
    {4, 32351, "Partants", 0, "", ColumnMenuName::None, 0, "", kLeft, 10, true, false, true, 0},
    {5, 32501, "Abandons", 0, "", ColumnMenuName::None, 0, "", kLeft, 10, true, false, true, 0},
    {6, 32502, "Disqualifiés", 0, "", ColumnMenuName::None, 0, "", kLeft, 10, true, false, true, 0},
    {9, 32503, "Détecteurs", 0, "", ColumnMenuName::None, 0, "", kLeft, 15, true, false, true, 0},
    // Row 8, the planned start, has a title in the program's language rather than a string.
    {7, 0, "", 0, "", ColumnMenuName::None, 0, "", kLeft, -2, true, false, true, 0},
    {8, 33074, "Remarques", 0, "", ColumnMenuName::None, 0, "", kLeft, -2, true, false, true, 0},
};
static_assert(std::size(kRaceRows) == kRaceColumnCount);

// The one place where a descriptor is made. The title and menu text arrive ready, so the columns
// with computed labels share it with the table rows.
CAppListColumnDesc MakeDesc(int32_t id, const std::string& title, const std::string& menu,
                            int32_t align, int32_t width, int32_t unit, bool shown, bool fixed,
                            bool sortable, int32_t picture) {
  // With a unit of 7, a width of 25 gives 175. The -2 must skip the product, or it would become
  // -14 and no longer be recognisable as the header-width rule.
  const float rule = width == -2 ? -2.0F : static_cast<float>(width * unit);
  // Picture 0 means no lookup at all, and the descriptor gets a null image. The width argument is
  // 0 because the width is carried by widthRule, set just below.
  CAppListColumnDesc desc(id, title, menu, align, 0, picture != 0 ? GetListImage(picture) : nullptr,
                          -1, sortable, !fixed);
  desc.widthRule = rule;
  desc.shownByDefault = shown;
  return desc;
}

// Loads a table row's texts, then hands over to the overload above. It must not be given the
// nation or planned start rows, whose title id is 0.
CAppListColumnDesc MakeDesc(const ColumnRow& row, int32_t unit) {
  std::string title = LoadResString(row.titleId, row.title);
  // Joined before the menu name is made, so that the name holds both parts: "Clt" and "Cat" give
  // "Clt Cat  / Classement par Catégorie".
  if (row.titleId2 != 0) title += " " + LoadResString(row.titleId2, row.title2);
  // Stays empty for ColumnMenuName::None.
  std::string menu;
  if (row.menu == ColumnMenuName::String)
    menu = title + "  / " + LoadResString(row.menuId, row.menuText);
  if (row.menu == ColumnMenuName::Twice) menu = title + "  / " + title;
  return MakeDesc(row.id, title, menu, row.align, row.width, unit, row.shown, row.fixed,
                  row.sortable, row.picture);
}

}  // namespace

// These names are literals that bypass the string resources, so they are the same in every
// language. Any value other than races or clubs gets the runner list's name.
const char* GetMainListName(int32_t viewType) {
  switch (viewType) {
    case kViewRaces:
      return "Course";
    case kViewClubs:
      return "Team";
    default:
      return "DozRunner";
  }
}

// The table's columns come first, then the user fields, numbered by their index in `userFields`.
std::vector<CAppListColumnDesc> BuildRunnerColumns(int32_t unit,
                                                   const std::array<COriDesc, 25>& userFields) {
  std::vector<CAppListColumnDesc> columns;
  columns.reserve(kRunnerColumnCount);
  int32_t index = 0;
  for (const ColumnRow& row : kRunnerRows) {
    // The index advances on every row, the nation's included, since the increment is part of the
    // test.
    if (index++ == kNationRow) {
      // The short and long labels fall back separately, so a nations file that gives only one of
      // them still yields a full menu name. With neither, the defaults are "Nat" and "Nat  /
      // Nationalité".
      const std::string shortLabel = g_strNationShortLabel.empty() ? LoadResString(33037, "Nat")
                                                                   : g_strNationShortLabel;
      const std::string longLabel = g_strNationLongLabel.empty()
                                        ? LoadResString(33420, "Nationalité")
                                        : g_strNationLongLabel;
      columns.push_back(MakeDesc(row.id, shortLabel, shortLabel + "  / " + longLabel, row.align,
                                 row.width, unit, row.shown, row.fixed, row.sortable, 0));
      continue;
    }
    columns.push_back(MakeDesc(row, unit));
  }
  // The count must not exceed the array's 25 entries, as the indexing below is unchecked.
  for (int32_t n = 0; n < kUserFieldCount; ++n) {
    char number[16];
    // Numbered from 1 while the ids count from 0: index 0 is "#U1" with id 39, index 24 is "#U25"
    // with id 63.
    std::snprintf(number, sizeof number, "#U%d", n + 1);
    const std::string& label = userFields[static_cast<size_t>(n)].m_strLabel;
    const std::string title = label.empty() ? number : label;
    // The number stays in the menu name even when the field has a label: the third field labelled
    // "Taille" has the title "Taille" and the menu name "#U3 / Taille". The parentheses make a
    // std::string first, because two character pointers can't be added.
    const std::string menu = label.empty() ? std::string(number) : number + (" / " + label);
    // User fields start hidden, and all share the same width, centring and sortability.
    columns.push_back(MakeDesc(kFirstUserFieldId + n, title, menu, kCentre, 6, unit, false, false,
                               true, 0));
  }
  return columns;
}

std::vector<CAppListColumnDesc> BuildRaceColumns(int32_t unit) {
  std::vector<CAppListColumnDesc> columns;
  for (const ColumnRow& row : kRaceRows) {
    // Found by its zero title id rather than by position, so this row may move within the table
    // freely.
    if (row.titleId == 0) {
      const std::string title = g_bLangFR ? "Départ prévu" : "Planned departure";
      columns.push_back(MakeDesc(row.id, title, "", row.align, row.width, unit, true, false,
                                 true, 0));
      continue;
    }
    columns.push_back(MakeDesc(row, unit));
  }
  return columns;
}

// Every club title is a string resource, so no row needs separate handling.
std::vector<CAppListColumnDesc> BuildClubColumns(int32_t unit) {
  std::vector<CAppListColumnDesc> columns;
  for (const ColumnRow& row : kClubRows) columns.push_back(MakeDesc(row, unit));
  return columns;
}

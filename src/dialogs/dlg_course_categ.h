#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dialogs/category_editor.h"
#include "model/category_table.h"
#include "ui/dialog.h"

class CRimboDoc;

/// "Catégories spécifiques à une course": whether a race ranks with the competition's categories
/// or with its own, and its own table edited. Works on the race dialog's working copy.
class CDlgCourseCateg : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 213;
  static constexpr int32_t IDC_COURSE_NAME = 1353;
  static constexpr int32_t IDC_USE_COMPETITION = 1354;
  static constexpr int32_t IDC_USE_OWN = 1355;

  CDlgCourseCateg();

  /// The document whose categories the race uses without its own.
  void SetDoc(const CRimboDoc* doc);
  /// The competition's table directly (a document's or a test's); kept, not copied.
  void SetCompetitionCategories(const CCategoryTable* table) { m_pCompetition = table; }

  /// In: the race's name and the competition date ("YYYYMMDD" or empty).
  std::string m_strCourseName;
  std::string m_strRefDate;
  /// In: the race's own table, or none. After OK: the new own table, or none; the one received
  /// is released. After Cancel: untouched.
  std::unique_ptr<CCategoryTable> m_pOwnCategories;

  CCategoryEditor& Editor() { return *m_pEditor; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void OnUseCompetitionCategories();
  void OnUseRaceCategories();

  const CCategoryTable* m_pCompetition = nullptr;
  std::unique_ptr<CCategoryEditor> m_pEditor;
};

/// Opens the race categories dialog on the race dialog's working own table. True on OK, when
/// `ownTable` holds what the race now has (none: the competition's categories).
bool EditRaceCategories(const std::string& courseName, const CCategoryTable& competition,
                        const std::string& refDate, std::unique_ptr<CCategoryTable>& ownTable);

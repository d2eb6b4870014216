#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "federation/licensee_list.h"
#include "model/fede_runner.h"
#include "ui/dialog.h"
#include "ui/list_control.h"

class CRimboDoc;

/// "Fichiers de coureurs": the licensees of one federation file, searched by name, from which
/// the runner dialog fills a runner. The list stays loaded between two openings. The box of
/// licensees is virtual: 150,000 records cost no items, only the rows on screen are asked for.
class CDlgFedeList : public ui::Dialog, private ui::ListRowSource {
 public:
  static constexpr int32_t IDD = 128;
  static constexpr int32_t IDC_LIST = 1080;
  static constexpr int32_t IDC_SEARCH = 1081;
  static constexpr int32_t IDC_COUNT = 1071;
  static constexpr int32_t IDC_PHASE_LOAD = 1088;
  static constexpr int32_t IDC_PHASE_SORT = 1090;
  static constexpr int32_t IDC_PHASE_FILL = 1091;
  static constexpr int32_t IDC_FILES = 1092;
  static constexpr int32_t IDC_LAST_NAME = 1082;
  static constexpr int32_t IDC_FIRST_NAME = 1083;
  static constexpr int32_t IDC_BIRTH_DATE = 1084;
  static constexpr int32_t IDC_LICENSE = 178;
  static constexpr int32_t IDC_CLUB = 1086;
  static constexpr int32_t IDC_SEX = 1087;
  static constexpr int32_t IDC_DEPARTMENT = 1089;
  static constexpr int32_t IDC_ADDRESS = 1093;
  static constexpr int32_t IDC_CLUB_CODE = 1094;
  static constexpr int32_t IDC_NATION = 1245;
  static constexpr int32_t IDC_RUNNER_ID = 1290;
  static constexpr int32_t IDC_LICENSE_TYPE = 179;
  static constexpr int32_t IDC_MASTER_CLUB = 1172;
  static constexpr int32_t IDC_FILTER = 1243;
  static constexpr int32_t IDC_IMPORT_ADDRESS = 1428;

  static constexpr uint32_t kLoadTimer = 2720;
  static constexpr uint32_t kSearchTimer = 2721;
  static constexpr uint32_t kInitialSearchTimer = 2722;
  static constexpr uint32_t kLoadDelayMs = 200;
  static constexpr uint32_t kSearchDelayMs = 300;
  static constexpr uint32_t kInitialSearchDelayMs = 400;
  /// Height of a licensee's row, whatever the font.
  static constexpr int32_t kRowHeight = 16;

  CDlgFedeList();
  ~CDlgFedeList() override;

  /// The competition whose column headers a ".cal" file is read with.
  void SetDoc(CRimboDoc* doc) { m_pDoc = doc; }
  /// The text searched once the dialog is open (empty: none).
  void SetInitialSearch(std::string text) { m_strInitialSearch = std::move(text); }
  /// The licence number of the licensee to select once the list is shown (empty: none).
  void SetLicenseToSelect(std::string license) { m_strLicenseToSelect = std::move(license); }

  /// After OK: the licensee chosen (a copy), its birth date as text, and whether its address is
  /// to be taken too ("Importer l'adresse du coureur s'il en a une").
  const CFedeRunner& GetResult() const { return m_result; }
  const std::string& GetResultBirthDate() const { return m_strResultBirthDate; }
  bool GetImportAddress() const { return m_bImportAddress; }
  /// After Cancel: the text of the search edit.
  const std::string& GetResultLastName() const { return m_result.m_strLastName; }

  /// The licensee list box's rows, colours and texts as the box shows them.
  std::string GetCellText(int32_t row, int32_t subItem) const override;
  bool GetCellColors(int32_t row, int32_t subItem, bool selected, ui::Color& text,
                     ui::Color& back) const override;

  /// The next dialog opens centred again (tests).
  static void ForgetPosition();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnTimer(uint32_t id) override;
  void OnDestroy() override;

 private:
  void OnFileChange();
  void OnMasterClub();
  void OnFilter();
  void OnLoadTimer();
  void OnSearchTimer(bool initial);
  /// The licensee list and its box emptied, the phase texts shown greyed, the load timer
  /// started.
  void StartReload();
  void ShowPhases(bool show);
  void ResetDetails();
  void ShowDetails(int32_t row);
  /// Selects a row and scrolls so that at most `above` rows stand over it.
  void SelectRow(int32_t row, int32_t above);
  void SaveSettings(bool withImportAddress);
  const CFedeRunner* RunnerAt(int32_t row) const;

  CRimboDoc* m_pDoc = nullptr;
  std::string m_strInitialSearch;
  std::string m_strLicenseToSelect;
  /// The offered files' paths, in the order of the file list.
  std::vector<std::string> m_paths;
  std::string m_strSelectedFile;
  /// The search text kept over a change of file, put back once the list is loaded.
  std::optional<std::string> m_savedSearch;
  bool m_bNoFile = false;
  bool m_bUseMasterTeams = true;
  bool m_bImportAddress = true;
  CFedeRunner m_result;
  std::string m_strResultBirthDate;
};

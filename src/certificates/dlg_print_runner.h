#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "certificates/runner_selection.h"
#include "model/runner_list.h"
#include "operations/document_dialogs.h"
#include "ui/dialog.h"

class CCourse;
class CRimboDoc;
class CRunner;

/// "Impression Fiches Individuelles Coureurs": prints one sheet per chosen runner from a
/// rich-text model or a report template, and starts the template designer. It opens at once:
/// the runners it prints are copies made when "Imprimer" is pressed (ranked and marked under a
/// short competition lock, then released); the competition stays free while it is open and
/// while it prints.
class CDlgPrintRunner : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 219;
  static constexpr int32_t IDC_MODEL = 1365;
  static constexpr int32_t IDC_BROWSE = 1366;
  static constexpr int32_t IDC_NEW_TEMPLATE = 1655;
  static constexpr int32_t IDC_EDIT_MODEL = 1656;
  static constexpr int32_t IDC_ALL = 1360;
  static constexpr int32_t IDC_BIBS = 1361;
  static constexpr int32_t IDC_RANGES = 1363;
  static constexpr int32_t IDC_RANGES_HINT = 1368;
  static constexpr int32_t IDC_RACE = 1028;
  static constexpr int32_t IDC_CLUB = 1029;
  static constexpr int32_t IDC_MEN = 1053;
  static constexpr int32_t IDC_WOMEN = 1054;
  static constexpr int32_t IDC_MIXED = 1059;
  static constexpr int32_t IDC_LICENSED = 1055;
  static constexpr int32_t IDC_UNLICENSED = 1056;
  static constexpr int32_t IDC_ARRIVED = 1060;
  static constexpr int32_t IDC_NOT_ARRIVED = 1061;
  static constexpr int32_t IDC_STOPPED = 1320;
  static constexpr int32_t IDC_DISQUALIFIED = 1319;
  static constexpr int32_t IDC_ORGANISATION = 1257;
  static constexpr int32_t IDC_SPONSOR = 1333;
  /// The settings section of the remembered models.
  static constexpr const char* kModelsSection = "Models";
  static constexpr int32_t kMaxModels = 10;

  CDlgPrintRunner();
  ~CDlgPrintRunner() override;

  /// The competition (its races, clubs, organisations, sponsors; the print), and what makes
  /// the copies of the runners offered, in the order they print, at each "Imprimer".
  void SetDoc(CRimboDoc* doc) { m_pDoc = doc; }
  void SetRunnerCopier(RunnerSheetCopier makeCopies) { m_makeCopies = std::move(makeCopies); }
  /// Presets: a bib (0 none), a range text, a race to preselect.
  void SetBib(int32_t bib) { m_nBib = bib; }
  void SetBibRanges(const std::string& ranges) { m_strRanges = ranges; }
  void SetRace(CCourse* race) { m_pRace = race; }
  void SetOrganisation(const std::string& text) { m_strOrganisation = text; }
  void SetSponsor(const std::string& text) { m_strSponsor = text; }

  /// The template designer started by "Nouveau..." and "Editer..."; empty: "Lumadrex" in the
  /// program's folder.
  static void SetDesignerProgram(std::string path);
  static std::string GetDesignerProgram();
  /// The arguments that start the designer on a new template or on `model`.
  static std::vector<std::string> NewTemplateCommand();
  static std::vector<std::string> EditTemplateCommand(const std::string& model);
  /// The place and browse folder of the run are chosen anew (tests start a fresh run).
  static void ForgetPosition();

  const std::string& GetModel() const { return m_strModel; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void ShowRangeChoice();
  void AddEntry(int32_t id, const std::string& text, intptr_t value) {
    SetItemData(id, AddString(id, text), value);
  }
  void OnBrowse();
  void OnNewTemplate();
  void OnEditModel();
  void RememberModels();
  /// The filter of the dialog's choices; false (told) when the choices are not complete.
  bool ReadFilter(RunnerFilter& filter);

  CRimboDoc* m_pDoc = nullptr;
  RunnerSheetCopier m_makeCopies;
  // The copies of the last "Imprimer": the print reads them after the dialog has ended.
  CRunnerList m_copies;
  int32_t m_nBib = 0;
  std::string m_strRanges;
  CCourse* m_pRace = nullptr;
  std::string m_strOrganisation;
  std::string m_strSponsor;
  std::string m_strModel;
};

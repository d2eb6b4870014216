#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "controls/label_st.h"
#include "dialogs/category_editor.h"
#include "operations/settings_commands.h"
#include "ui/dialog.h"
#include "ui/picture.h"

class CRimboDoc;

/// "Paramètres de la compétition": the competition's name, town, postal code and date, its
/// categories, the default nation, whether a first name is required and the lists' colour. It
/// works on the command's copies; only the runner-information definitions reach the competition
/// while it is open, when their own dialog ends with OK.
class CDlgCompetParams : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 121;
  static constexpr int32_t IDC_NAME = 109;
  static constexpr int32_t IDC_TOWN = 120;
  static constexpr int32_t IDC_POSTAL_CODE = 1216;
  static constexpr int32_t IDC_DATE = 1341;
  static constexpr int32_t IDC_NATION_LABEL = 1644;
  static constexpr int32_t IDC_NATION = 1175;
  static constexpr int32_t IDC_FIRST_NAME = 1513;
  static constexpr int32_t IDC_RUNNER_INFO = 1532;
  static constexpr int32_t IDC_SPONSORS = 1028;
  static constexpr int32_t IDC_COLOUR = 1019;
  static constexpr int32_t IDC_LOGO = 1325;
  /// The program's logo and its size.
  static constexpr int32_t IDB_LOGO = 315;

  CDlgCompetParams();

  /// The competition whose runner-information definitions the dialog edits (may be null).
  void SetDoc(CRimboDoc* doc) { m_pDoc = doc; }

  /// In and out: the values edited, categories included.
  CompetitionSettings m_values;

  CCategoryEditor& Editor() { return *m_pEditor; }
  /// The position the dialog reopens at, for the run; forgotten by tests.
  static void ForgetPosition();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnPaintArea(int32_t id, ui::Surface& surface) override;

 private:
  void OnRunnerInfo();
  void OnBackgroundColour();
  /// The colour dialog on the edited colour; true when one was chosen (shown at once).
  bool ChooseBackgroundColour();
  void SavePosition();
  /// A refusal: the balloon at the control, which gets the focus with its text selected.
  void Refuse(int32_t stringId, const char* text, int32_t id);

  CRimboDoc* m_pDoc = nullptr;
  std::unique_ptr<CCategoryEditor> m_pEditor;
  CColorStatic m_colour;
  ui::Picture m_logo;
};

/// The competition dialog on the command's copies; true on OK.
bool EditCompetitionSettingsInDialog(CRimboDoc& doc, CompetitionSettings& values);

#pragma once

#include <cstdint>
#include <string>

#include "controls/prompt_edit.h"
#include "ui/dialog.h"

class CRimboDoc;

/// "Sponsors": the pictures printed across the top and the bottom of every page of the lists,
/// their heights in millimetres and their alignment. The values belong to the workstation (the
/// settings file), not to the competition: the caller gives them and takes them back.
class CDlgSponsors : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 140;
  static constexpr int32_t IDC_TOP_FILE = 1128;
  static constexpr int32_t IDC_TOP_LEFT = 1129;
  static constexpr int32_t IDC_TOP_CENTRE = 1130;
  static constexpr int32_t IDC_TOP_RIGHT = 1131;
  static constexpr int32_t IDC_TOP_BROWSE = 1132;
  static constexpr int32_t IDC_TOP_HEIGHT = 1503;
  static constexpr int32_t IDC_BOTTOM_FILE = 1133;
  static constexpr int32_t IDC_BOTTOM_BROWSE = 1134;
  static constexpr int32_t IDC_BOTTOM_LEFT = 1135;
  static constexpr int32_t IDC_BOTTOM_CENTRE = 1136;
  static constexpr int32_t IDC_BOTTOM_RIGHT = 1137;
  static constexpr int32_t IDC_BOTTOM_HEIGHT = 1504;
  /// The picture of the path edits' button, which empties the path.
  static constexpr int32_t kClearIcon = 295;

  CDlgSponsors();

  std::string m_strTopFile;
  std::string m_strBottomFile;
  /// -1 left, 0 centre, 1 right; another value checks no button and comes back unchanged.
  int32_t m_nTopAlign = -1;
  int32_t m_nBottomAlign = -1;
  int32_t m_nTopHeight = 12;
  int32_t m_nBottomHeight = 12;

  /// Forgets the folders the two file choosers last opened in (a new run).
  static void ForgetFolders();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnBrowse(int32_t editId, std::string& path, std::string& folder);
  void SetAlign(int32_t first, int32_t value, int32_t& align);
  bool CheckEdge(int32_t heightId, int32_t fileId, const std::string& path, int32_t& height);

  CIconEdit m_topEdit;
  CIconEdit m_bottomEdit;
};

/// The banner settings of the workstation in the sponsors dialog ("Sponsors..." of the
/// competition parameters): read from the settings, written back on OK. True on OK.
bool RunSponsorsDialog(CRimboDoc& doc);

/*
 * Lets the user edit the five shared exchange folders and saves them as one set.
 * OnSharedDirectories reads the stored folders into the dialog's array, runs the dialog and writes
 * the array back after OK. Inside the dialog the array and the edits are matched by index through
 * kEdits and kBrowseButtons, so one order holds for settings, edits and buttons. The layout is
 * computed from two tables, and the three frame pictures are drawn pixel by pixel when the dialog
 * opens.
 */
#include "dialogs/dlg_directories.h"

#include <optional>
#include <utility>
#include <string>

#include "controls/app_message_box.h"
#include "controls/folder_chooser.h"
#include "operations/shared_folders.h"
#include "services/globals.h"
#include "ui/dialog_templates.h"
#include "ui/picture.h"

namespace {

using DlgDirectories = CDlgDirectories;

// Builds the layout by walking `groups` and, inside each, its slice of `rows`. The display order
// here differs from the order of kEdits; that does no harm because controls are found by id, not
// by position.
ui::DialogTemplate DirectoriesTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgDirectories::IDD;
  t.caption = "Répertoires d'import / export";
  t.size = {300, 236};
  // Three frames from the top: the copy of the competition file, the times, the exit lanes.
  // Each frame has its picture; above each folder, the mode of the station that uses it. The
  // labels keep one width, so that the folders of the three frames line up.
  const struct {
    const char* note;
    const char* label;
    int32_t edit;
    int32_t browse;
  } rows[] = {{"Fonctionnement dans tous les modes", "Répertoire\nCOPIE disque externe :",
               DlgDirectories::IDC_EXP_DISK, DlgDirectories::IDC_BROWSE_EXP_DISK},
              {"Fonctionnement en mode CHRONO", "Répertoire\nEXPORT des temps :",
               DlgDirectories::IDC_EXP_TIMES, DlgDirectories::IDC_BROWSE_EXP_TIMES},
              {"Fonctionnement en mode Saisie des ARRIVEES", "Répertoire\nIMPORT des temps :",
               DlgDirectories::IDC_IMP_TIMES, DlgDirectories::IDC_BROWSE_IMP_TIMES},
              {"Fonctionnement en mode COULOIR", "Répertoire\nEXPORT des couloirs :",
               DlgDirectories::IDC_EXP_COUL, DlgDirectories::IDC_BROWSE_EXP_COUL},
              {"Fonctionnement en mode NORMAL", "Répertoire\nIMPORT des couloirs :",
               DlgDirectories::IDC_IMP_COUL, DlgDirectories::IDC_BROWSE_IMP_COUL}};
  // The frames: their picture and the folders (of `rows`) they hold.
  const struct {
    // `first` and `count` select a run of `rows`: {1, 2} takes rows[1] and rows[2]. The runs must
    // follow one another and cover the table, or a folder would have no edit on screen.
    int32_t picture;
    size_t first;
    size_t count;
  } groups[] = {{DlgDirectories::IDC_PICTURE_DISK, 0, 1}, {DlgDirectories::IDC_PICTURE_TIMES, 1, 2},
                {DlgDirectories::IDC_PICTURE_LANES, 3, 2}};
  // `row` is the grid line and `top` the vertical coordinate; both run on across the frames.
  int32_t row = 0;
  int32_t top = 4;
  for (const auto& g : groups) {
    // 8 units of margin plus 32 per folder: 40 for one folder, 72 for two. With the gap of 4 the
    // frames start at 4, 48 and 124, and the last ends at 196, above the buttons at 215.
    const int32_t height = 8 + static_cast<int32_t>(g.count) * 32;
    // The frame spans two grid lines per folder and does not advance `row`, so its contents share
    // those lines.
    t.controls.push_back({ControlKind::GroupBox, -1, "", 0, row, 0, 5,
                          static_cast<int32_t>(g.count) * 2, {7, top, 293, top + height}});
    t.controls.push_back({ControlKind::Picture, g.picture, "", ui::CS_FIXEDSIZE, row, 0, 1, 2,
                          {12, top + 8, 32, top + 28}});
    for (size_t i = g.first; i < g.first + g.count; ++i) {
      const auto& r = rows[i];
      // `i` counts through the whole table, so the position in the frame is i - g.first: rows[2]
      // in the second frame gives 48 + 8 + 32 = 88.
      const int32_t y = top + 8 + static_cast<int32_t>(i - g.first) * 32;
      t.controls.push_back(
          {ControlKind::Static, -1, r.note, ui::CS_GREYED, row, 2, 2, 1, {114, y, 274, y + 8}});
      // The note takes one grid line; the label, edit and button share the next.
      ++row;
      t.controls.push_back(
          {ControlKind::Static, -1, r.label, ui::CS_FIXEDSIZE, row, 1, 1, 1, {36, y + 10, 112, y + 28}});
      t.controls.push_back(
          {ControlKind::Edit, r.edit, "", 0, row, 2, 2, 1, {114, y + 12, 274, y + 26}});
      t.controls.push_back(
          {ControlKind::PushButton, r.browse, "...", 0, row, 4, 1, 1, {277, y + 12, 289, y + 26}});
      ++row;
    }
    top += height + 4;
  }
  t.controls.push_back(
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, row, 2, 1, 1, {182, 215, 234, 229}});
  t.controls.push_back(
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, row, 3, 1, 1, {241, 215, 293, 229}});
  return t;
}

// The frames' pictures, 32 by 32: a disk drive, a stopwatch, the lanes of a finish.
ui::Picture GroupPicture(int32_t id) {
  constexpr int32_t kSide = 32;
  ui::Picture p;
  p.width = p.height = kSide;
  // Alpha 0 everywhere: pixels not drawn below stay transparent.
  p.argb.assign(kSide * kSide, 0x00000000);
  const auto put = [&p](int32_t x, int32_t y, uint32_t colour) {
    if (x >= 0 && y >= 0 && x < kSide && y < kSide) p.argb[static_cast<size_t>(y) * kSide + x] = colour;
  };
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      if (id == DlgDirectories::IDC_PICTURE_DISK) {
        if (y >= 10 && y < 24 && x >= 2 && x < 30)
          put(x, y, (y == 10 || y == 23 || x == 2 || x == 29) ? 0xFF303030 : 0xFF9AA0A8);
        if (y >= 19 && y < 21 && x >= 22 && x < 26) put(x, y, 0xFF22CC22);
      } else if (id == DlgDirectories::IDC_PICTURE_TIMES) {
        // Doubled coordinates put the centre between pixels, at (15.5, 17.5), without fractions.
        // The limits are doubled too: 24 is a radius of 12, 21 one of 10.5, and the ring between
        // them is the dark rim.
        const int32_t dx = 2 * x - 31;
        const int32_t dy = 2 * y - 35;
        const int32_t d = dx * dx + dy * dy;
        if (d <= 24 * 24) put(x, y, d >= 21 * 21 ? 0xFF303030 : 0xFFFFFFFF);
        if (y >= 1 && y < 5 && x >= 14 && x < 18) put(x, y, 0xFF303030);
      } else {
        if (x % 8 == 1) put(x, y, 0xFFFFFFFF);
        else if (y >= 4 && y < 28) put(x, y, 0xFFC0502A);
      }
    }
  }
  // The hand goes up from y = 17 to y = 10. It is drawn after the loop, since the white face would
  // otherwise cover part of it.
  if (id == DlgDirectories::IDC_PICTURE_TIMES)
    for (int32_t i = 0; i < 8; ++i) put(16, 17 - i, 0xFFCC2222);
  return p;
}
RIMBO_DIALOG_TEMPLATE(DirectoriesTemplate);

}  // namespace

CDlgDirectories::CDlgDirectories() : ui::Dialog(DirectoriesTemplate()) {
  // `i` is captured by value because the handler runs long after the loop has ended.
  for (size_t i = 0; i < kBrowseButtons.size(); ++i)
    OnClicked(kBrowseButtons[i], [this, i] { OnBrowse(i); });
}

bool CDlgDirectories::OnInitDialog() {
  for (int32_t id : {IDC_PICTURE_DISK, IDC_PICTURE_TIMES, IDC_PICTURE_LANES}) {
    // The look is read, changed and set again, so that its other attributes are kept.
    ui::ControlLook look = GetControlLook(id);
    look.picture = GroupPicture(id);
    SetControlLook(id, std::move(look));
  }
  for (size_t i = 0; i < kEdits.size(); ++i) SetItemText(kEdits[i], m_folders[i]);
  return true;
}

void CDlgDirectories::OnOK() {
  for (size_t i = 0; i < kEdits.size(); ++i) m_folders[i] = GetItemText(kEdits[i]);
  EndDialog(ui::IDOK);
}

// The folder chooser opens at the edit's folder; what was typed in the other edits stays.
void CDlgDirectories::OnBrowse(size_t index) {
  // All five edits are read first because all five are rewritten below; without this, text typed
  // since the dialog opened would be replaced by older values. If no folder is chosen, the same
  // texts go back.
  for (size_t i = 0; i < kEdits.size(); ++i) m_folders[i] = GetItemText(kEdits[i]);
  if (const std::optional<std::string> folder = ChooseFolder(m_folders[index]))
    m_folders[index] = *folder;
  for (size_t i = 0; i < kEdits.size(); ++i) SetItemText(kEdits[i], m_folders[i]);
}

void OnSharedDirectories() {
  CDlgDirectories dlg;
  dlg.m_folders = ReadSharedFolders();
  // On Cancel the dialog's array is dropped with it, including folders picked with the browse
  // buttons.
  if (dlg.DoModal() != ui::IDOK) return;
  if (!WriteSharedFolders(dlg.m_folders))
    AppMessageBox(g_bLangFR ? "Les répertoires d'import / export n'ont pas pu être enregistrés."
                            : "The import / export folders could not be saved.",
                  ui::MB_ICONEXCLAMATION);
}

#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "controls/prompt_edit.h"
#include "platform/geometry.h"
#include "ui/dialog.h"

/// "Recherche de coureur": the small tool window of the runner search. It searches nothing
/// itself: the beginning of a name or a bib, upper-cased, and the direction go to the main
/// view, which moves its selection. One tool serves the whole run; Escape only hides it.
class CDlgFindRunnerTool : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 30724;
  static constexpr int32_t IDC_TEXT = 109;
  static constexpr int32_t IDC_FIND_NEXT = 1516;
  static constexpr int32_t IDC_DOWN = 1514;
  static constexpr int32_t IDC_UP = 1515;
  static constexpr int32_t IDI_FIND = 297;

  /// Hands a search to the main view (a copy of the text, true downward); does nothing
  /// without a main view.
  using SearchPoster = std::function<void(std::string text, bool forward)>;

  explicit CDlgFindRunnerTool(SearchPoster poster);

  /// Creates the window, centred horizontally over `anchor` (screen coordinates).
  bool Create(ui::Window* parent, const platform::Rect& anchor);
  /// Shows the window with an empty edit that has the focus.
  void Show();

 protected:
  bool OnInitDialog() override;
  void OnOK() override { OnFindNext(); }
  /// Escape hides the tool; the next search command shows it again, empty.
  void OnCancel() override { ShowWindow(false); }

 private:
  void OnFindNext();

  SearchPoster m_poster;
  CIconEdit m_edit;
  platform::Rect m_anchor{};
};

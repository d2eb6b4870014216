#pragma once

#include <cstdint>
#include <string>

#include "ui/dialog.h"

class CRimboDoc;

/// The five lines of a runner's identity card.
struct RunnerCardLines {
  std::string name;
  std::string club;
  std::string category;
  std::string race;
  std::string record;
};

/// The card of the runner with that bib: "?????????" and four empty lines when there is none.
/// Reads the runners under a short lock.
RunnerCardLines GetRunnerCardLines(const CRimboDoc& doc, int32_t bib);

/// "Identité coureur": the commentator's quick look-up. A bib and Enter show the runner's
/// name, club, category, race and record; the bib is selected again for the next one, and
/// Escape closes. It changes nothing.
class CDlgRunnerInfo : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 222;
  static constexpr int32_t IDC_BIB = 1381;
  static constexpr int32_t IDC_NAME = 1082;
  static constexpr int32_t IDC_CLUB = 1086;
  static constexpr int32_t IDC_CATEGORY = 1382;
  static constexpr int32_t IDC_RACE = 1383;
  static constexpr int32_t IDC_RECORD = 1411;

  CDlgRunnerInfo();

  void SetDoc(const CRimboDoc* doc) { m_pDoc = doc; }

 protected:
  bool OnInitDialog() override;
  /// The look-up: the dialog stays open.
  void OnOK() override;

 private:
  const CRimboDoc* m_pDoc = nullptr;
};

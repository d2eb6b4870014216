#pragma once

#include <cstdint>
#include <optional>

#include "model/runner_list.h"
#include "operations/document_dialogs.h"
#include "ui/dialog.h"

class CRimboDoc;

/// "Permutation de termps": the two bibs whose runners exchange their official times and
/// passings (all, or the last of each when they have several), and their bibs too when the
/// box is ticked. The window checks and asks with the competition free, reading the runners
/// under the lock "OnPermute"; it changes nothing itself: on OK its decision is in
/// GetRequest(), which the caller applies under the lock, to the runners found again.
class CDlgPermute : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 161;
  static constexpr int32_t IDC_FIRST = 179;
  static constexpr int32_t IDC_SECOND = 180;
  static constexpr int32_t IDC_SWAP_BIBS = 1399;

  CDlgPermute();

  /// Bibs proposed at opening (0: none).
  void SetBibs(int32_t first, int32_t second) {
    m_nFirstBib = first;
    m_nSecondBib = second;
  }
  void SetRunnerList(const CRunnerList* runners) { m_pRunners = runners; }
  void SetDocument(CRimboDoc* doc) { m_pDoc = doc; }
  const PermuteRequest& GetRequest() const { return m_request; }
  static void ForgetPlace();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void FocusField(int32_t id);

  const CRunnerList* m_pRunners = nullptr;
  CRimboDoc* m_pDoc = nullptr;
  int32_t m_nFirstBib = 0;
  int32_t m_nSecondBib = 0;
  PermuteRequest m_request;
};

/// Opens the permutation window on the document's runners; its decision, nothing on Cancel.
std::optional<PermuteRequest> RunPermuteDialog(CRimboDoc& doc, int32_t first, int32_t second);

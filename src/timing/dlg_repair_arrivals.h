#pragma once

#include <cstdint>
#include <string>

#include "operations/maintenance.h"
#include "timing/repair_lists.h"
#include "ui/dialog.h"
#include "ui/list_control.h"

class CRimboDoc;

/// "Réorganisation totale des arrivées": rebuilds the finish of one race timed without chips
/// from the times in time order and the bibs in finish order, side by side; OK writes the
/// pairing into the race. It runs inside the arrivals-repair command, which holds the
/// competition lock "OnRepair" for the whole run (detections wait) and stands it in
/// g_pOpenRepairWindow, so that the times pushed meanwhile come to it.
class CDlgRepairArrivals : public ui::Dialog, public IArrivalsRepairWindow {
 public:
  static constexpr int32_t IDD = 141;
  static constexpr int32_t IDC_RACE = 1028;
  static constexpr int32_t IDC_TIMES = 1136;
  static constexpr int32_t IDC_BIBS = 1135;
  static constexpr int32_t IDC_TIME = 194;
  static constexpr int32_t IDC_BIB = 195;
  static constexpr int32_t IDC_INSERT_TIME = 1138;
  static constexpr int32_t IDC_REPLACE_TIME = 1144;
  static constexpr int32_t IDC_DELETE_TIME = 1137;
  static constexpr int32_t IDC_DUPLICATE_TIME = 1145;
  static constexpr int32_t IDC_SHIFT_TIMES = 1146;
  static constexpr int32_t IDC_INSERT_BEFORE = 1140;
  static constexpr int32_t IDC_INSERT_AFTER = 1143;
  static constexpr int32_t IDC_BIB_UP = 1393;
  static constexpr int32_t IDC_BIB_DOWN = 1394;
  static constexpr int32_t IDC_DELETE_BIB = 1139;
  static constexpr int32_t IDC_COHERENCE = 1141;
  static constexpr int32_t IDC_SYNCHRONIZE = 1142;
  static constexpr int32_t IDC_TIME_COUNT = 142;
  static constexpr int32_t IDC_BIB_COUNT = 143;
  static constexpr uint32_t kCheckTimer = 7412;
  static constexpr uint32_t kDeleteAllTimer = 8559;
  static constexpr int32_t kRowHeight = 16;
  static constexpr ui::Color kRed = ui::Rgb(192, 0, 0);
  static constexpr ui::Color kGrey = ui::Rgb(128, 128, 128);
  static constexpr ui::Color kNavy = ui::Rgb(0, 0, 128);

  explicit CDlgRepairArrivals(CRimboDoc& doc);
  ~CDlgRepairArrivals() override;

  /// The modal run.
  int DoModal() override { return ui::Dialog::DoModal(); }
  /// Times pushed while the window is open (the competition lock is held already).
  void AddTimes(int32_t count, const CChrono& time) override;

  const CRepairLists& GetLists() const { return m_lists; }
  /// The duplicate-bib check: false after showing the first pair, whose first bib is selected.
  bool CheckDuplicateBibs();
  /// The "Synchroniser" state of the run (not saved); the place of the window is forgotten too.
  static void ForgetRunState();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnTimer(uint32_t id) override;

 private:
  // The rows of one of the two lists, drawn from the model.
  class Rows : public ui::ListRowSource {
   public:
    Rows(const CDlgRepairArrivals& owner, bool times) : m_owner(owner), m_bTimes(times) {}
    std::string GetCellText(int32_t row, int32_t subItem) const override;
    bool GetCellColors(int32_t row, int32_t subItem, bool selected, ui::Color& text,
                       ui::Color& back) const override;

   private:
    const CDlgRepairArrivals& m_owner;
    bool m_bTimes;
  };

  bool IsCrossMode() const;
  void SetUpList(int32_t id, Rows& rows);
  void UpdateControls();
  /// Both lists drawn again from the model; `timeRow`/`bibRow` selected (-1: none).
  void RefreshLists();
  void ShowRefusal(const CRepairLists::Result& result);
  void AfterTimeEdit(const CRepairLists::Result& result, int32_t top = -1);
  void AfterBibEdit(const CRepairLists::Result& result);
  void OnInsertTime();
  void OnReplaceTime();
  void OnDeleteTime();
  void OnDuplicateTime();
  void OnShiftTimes();
  void InsertBibAt(int32_t index);
  void OnInsertBefore();
  void OnInsertAfter();
  void OnBibUp();
  void OnBibDown();
  void OnDeleteBib();
  void OnCoherence();
  void OnSynchronize();
  void OnSelChangeTimes();
  void OnSelChangeBibs();
  void OnSelChangeRace();
  /// Mirrors the selection and the top row of one list in the other.
  void SyncSelection(bool fromTimes);
  CCourse* GetComboRace() const;
  void SelectComboRace(const CCourse* race);
  /// The main list ranks again; the competition is marked changed.
  void RefreshMainView();
  void Close(int32_t code);

  CRimboDoc& m_doc;
  CRepairLists m_lists;
  Rows m_timeRows{*this, true};
  Rows m_bibRows{*this, false};
  std::string m_strNumberSign;
  bool m_bSyncing = false;
};

/// Installs the window into the arrivals-repair command.
void InstallArrivalsRepairWindow();

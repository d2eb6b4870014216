#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/dialog.h"

class CPrPerso;
class CRimboDoc;

/// "Imprimer > Impression Personnalisée > Définition..." (Ctrl+P).
constexpr int32_t ID_USER_PRINT_DEFINITION = 32814;

/// The print-column window of a user print ("Contenu..."): it lives in a folder above this
/// one and is installed at start-up. Given every definition in the dialog's order and the one
/// to edit, it edits that one's own columns and orientation in place; true on OK.
using UserPrintColumnsDialog =
    std::function<bool(CRimboDoc& doc, const std::vector<CPrPerso*>& prints, CPrPerso& edited)>;
void SetUserPrintColumnsDialog(UserPrintColumnsDialog dialog);
/// The installed window, or an empty function.
const UserPrintColumnsDialog& GetUserPrintColumnsDialog();

/// The time-alteration window of a user print ("Ajouter / Déduire des temps..."): given the
/// print's name as title and its split expression, it rewrites the expression and returns true
/// on OK. Installed at start-up.
using UserPrintTimesDialog =
    std::function<bool(CRimboDoc& doc, const std::string& title, std::string& expression)>;
void SetUserPrintTimesDialog(UserPrintTimesDialog dialog);
const UserPrintTimesDialog& GetUserPrintTimesDialog();

/// "Définition d'impressions personnalisées": the user prints of the competition created,
/// renamed, edited and deleted on private copies. The competition changes only when the caller
/// takes the copies after OK.
class CDlgUserDefinedPrinting : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 166;
  static constexpr int32_t IDC_LIST = 1067;
  static constexpr int32_t IDC_ADD = 1068;
  static constexpr int32_t IDC_DELETE = 1069;
  static constexpr int32_t IDC_TITLE = 1065;
  static constexpr int32_t IDC_MARKER = 1257;
  static constexpr int32_t IDC_SPONSOR = 1333;
  static constexpr int32_t IDC_KIND = 1446;
  static constexpr int32_t IDC_SORT = 1444;
  static constexpr int32_t IDC_LIMIT = 1467;
  static constexpr int32_t IDC_CONTENTS = 1549;
  static constexpr int32_t IDC_START = 1134;
  static constexpr int32_t IDC_START_PASS = 1267;
  static constexpr int32_t IDC_START_SPIN = 1268;
  static constexpr int32_t IDC_FINISH = 1135;
  static constexpr int32_t IDC_FINISH_PASS = 1269;
  static constexpr int32_t IDC_FINISH_SPIN = 1270;
  static constexpr int32_t IDC_ALTER_TIMES = 1471;
  static constexpr int32_t IDC_ALTERED_ICON = 1472;
  static constexpr int32_t IDC_FIRST_AS_START = 1395;
  static constexpr int32_t IDC_RELAY_TEAM = 1473;
  static constexpr int32_t IDC_RELAY_INDEX = 1474;
  static constexpr int32_t IDC_RELAY_DETECTED = 1475;
  static constexpr int32_t IDC_RELAY_INDEX_EDIT = 1439;
  static constexpr int32_t IDC_RELAY_INDEX_SPIN = 1440;
  // The filter boxes.
  static constexpr int32_t IDC_MEN = 1053;
  static constexpr int32_t IDC_WOMEN = 1054;
  static constexpr int32_t IDC_MIXED = 1059;
  static constexpr int32_t IDC_LICENSED = 1055;
  static constexpr int32_t IDC_UNLICENSED = 1056;
  static constexpr int32_t IDC_ARRIVED = 1060;
  static constexpr int32_t IDC_NOT_ARRIVED = 1061;
  static constexpr int32_t IDC_STOPPED = 1320;
  static constexpr int32_t IDC_DISQUALIFIED = 1319;
  static constexpr int32_t IDC_WITH_START = 1062;
  static constexpr int32_t IDC_WITHOUT_START = 1063;
  static constexpr int32_t IDC_WITH_CERTIFICATE = 1057;
  static constexpr int32_t IDC_WITHOUT_CERTIFICATE = 1058;
  static constexpr int32_t IDC_PAID = 1119;
  static constexpr int32_t IDC_NOT_PAID = 1070;
  static constexpr int32_t IDC_INVITED = 1173;
  static constexpr int32_t IDC_NOT_INVITED = 1066;
  static constexpr int32_t IDC_STARTER = 1120;
  static constexpr int32_t IDC_NON_STARTER = 1071;

  /// Each filter box and the bit of the print's flags it sets.
  struct FilterBox {
    int32_t id;
    int32_t bit;
  };
  static const std::vector<FilterBox>& FilterBoxes();
  /// The kind bits ("Liste", "Classement") and the sort bits, by entry.
  static constexpr int32_t kKindBits[2] = {0x10000000, 0x20000000};
  static constexpr int32_t kSortBits[6] = {0x100000, 0x200000,  0x400000,
                                           0x800000, 0x1000000, 0x2000000};
  /// The relay choice that prints the detected member.
  static constexpr int32_t kRelayDetected = 8559;
  static constexpr size_t kMaxDefinitions = 30;
  static constexpr size_t kMaxTitle = 119;
  /// The words stored for the fixed start and finish entries, whatever the language shown.
  static constexpr const char* kStoredNone = "<Aucun>";
  static constexpr const char* kStoredStart = "Départ";
  static constexpr const char* kStoredFinish = "Arrivée";

  CDlgUserDefinedPrinting();
  ~CDlgUserDefinedPrinting() override;

  /// The competition whose races, markers and sponsors fill the lists.
  void SetDocument(CRimboDoc* doc) { m_pDoc = doc; }
  /// The definitions to edit, copied when the dialog opens.
  void SetDefinitionList(const std::vector<std::unique_ptr<CPrPerso>>* list) { m_pList = list; }
  /// After OK: the definitions in alphabetical order of their names, for the caller to put in
  /// the competition's place.
  std::vector<std::unique_ptr<CPrPerso>> TakeDefinitions();

  /// The six switches of the timing controls for a sort entry (-1: none) of a definition.
  struct Switches {
    bool startList = false;
    bool startPass = false;
    bool finishList = false;
    bool finishPass = false;
    bool firstAsStart = false;
    bool icon = false;
  };
  static Switches SwitchesForSort(int32_t sortEntry, const CPrPerso& print);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  bool IsTimingAvailable() const;
  void EnableTimingControls(const Switches& s);
  void FillDetectorLists(const std::string& start, const std::string& finish);
  void ShowDefinition(CPrPerso* print);
  bool ReadControls(CPrPerso& print);
  bool StoreCurrent();
  int32_t EntryOf(const CPrPerso* print) const;
  int32_t ReAddEntry(CPrPerso* print);
  int32_t SelectedSortEntry() const;
  std::string StoredText(int32_t listId, int32_t entry) const;
  void ApplyStartSelection();
  void ApplyFinishSelection();
  void OnAdd();
  void OnDelete();
  void OnSelChangeList();
  void OnDblClkList();
  void OnChangeTitle();
  void OnSelChangeSort();
  void OnAlterTimes();
  void OnContents();
  void OnRelay(int32_t id);

  CRimboDoc* m_pDoc = nullptr;
  const std::vector<std::unique_ptr<CPrPerso>>* m_pList = nullptr;
  std::vector<std::unique_ptr<CPrPerso>> m_working;
  std::vector<std::unique_ptr<CPrPerso>> m_result;
  /// The detector named by the finish entry "Arrivée <name>", when the list has one.
  std::string m_strFinishAtName;
  CPrPerso* m_pCurrent = nullptr;
  /// A stored start or finish that the lists do not offer: kept as it was unless another entry
  /// is chosen.
  std::string m_strUnknownStart;
  std::string m_strUnknownFinish;
  bool m_bLoading = false;
};

/// The definitions command: the dialog on the competition's user prints; after OK the
/// competition's list is replaced, with the competition held, and marked modified. True on OK.
bool OnUserDefinedPrintDefinition(CRimboDoc& doc);

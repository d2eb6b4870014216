#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "federation/federation_files.h"
#include "platform/geometry.h"
#include "ui/dialog.h"

class CFFATeam;

/// The main window's place on screen, for the federation dialogs that open centred on it the
/// first time; none (or no call installed): they centre on the screen.
using FederationMainWindowCall = std::function<std::optional<platform::Rect>()>;
void SetFederationMainWindowCall(FederationMainWindowCall call);

/// The rectangle the federation dialogs centre on the first time: the main window, else the
/// screen.
platform::Rect GetFederationCentreArea();

/// The line a club shows in the club chooser: "[%s]   %06ld    %s" with its department (the
/// second and third digits of the six-digit number when it begins with 0, else the first two),
/// its number and its name.
std::string FederationClubLine(const CFFATeam& club);

/// "Liste des Clubs de la Fédération": picks a club of the federation's club list for a club of
/// the competition. The search runs over each club's whole line, so a number or a department
/// finds the club too.
class CDlgFedeTeam : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 179;
  static constexpr int32_t IDC_LIST = 1220;
  static constexpr int32_t IDC_SEARCH = 1221;
  /// Refills the list this long after the last key in the search edit.
  static constexpr uint32_t kSearchTimer = 8343;
  static constexpr uint32_t kSearchDelayMs = 800;

  CDlgFedeTeam();

  /// The text searched first: its first 255 characters, without ".", accents folded and
  /// upper-cased ("St.-Malo" searches "ST-MALO").
  void SetSearchText(const std::string& text);
  const std::string& GetSearchText() const { return m_strSearch; }
  /// After OK: the club's number written on six digits, and its name.
  const std::string& GetResultCode() const { return m_strResultCode; }
  const std::string& GetResultName() const { return m_strResultName; }
  /// Where the club files are looked for (the computer's folders unless told otherwise).
  void SetFolders(std::optional<FederationFolders> folders) { m_folders = std::move(folders); }

  /// The next chooser opens centred again (tests).
  static void ForgetPosition();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnTimer(uint32_t id) override;

 private:
  /// Lists the clubs whose line holds the search text; returns how many.
  int32_t FillList();

  std::string m_strSearch;
  std::string m_strResultCode;
  std::string m_strResultName;
  std::optional<FederationFolders> m_folders;
};

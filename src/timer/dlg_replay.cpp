/*
 * Replays a detection file to the timing link, one formatted line per list item. LoadReplayFile
 * fills the list box from m_records, and the list's selection is the replay position: SendCurrent
 * sends the selected record and moves the selection on. Play arms a timer whose handler sends one
 * or three lines and arms it again while m_bPlaying holds; Send Next raises that flag for a single
 * line. Messages are pumped between lines, so a click can change the flag or the selection in the
 * middle of a replay. UpdateReplayStatus then derives the text and the buttons from the count, the
 * selection and the flag.
 */
#include "timer/dlg_replay.h"

#include <utility>

#include "services/sounds.h"
#include "services/window_helpers.h"
#include "timer/timer_services.h"
#include "timer/timing_link.h"
#include "timer/trace_log.h"
#include "timer/winkestrum_app.h"
#include "timer/winkestrum_dlg.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"
#include "ui/surface.h"

namespace vantorix {

namespace {

using R = CDlgReplay;

struct Frequency {
  const char* text;
  int32_t ms;
};
// The rows are added to the combo in this order, each with its delay as item data; the default
// item below is an index into this table, so a row inserted before it shifts the default.
constexpr Frequency kFrequencies[] = {
    {"50 par seconde", 20},         {"20 par seconde", 50},
    {"10 par seconde", 100},        {"5 par seconde", 200},
    {"2 par seconde", 500},         {"Une par seconde", 1000},
    {"Toutes les 2 secondes", 2000}, {"Toutes les 5 secondes", 5000},
    {"Toutes les 10 secondes", 10000}, {"Toutes les 20 secondes", 20000},
    {"Toutes les 30 secondes", 30000},
};
constexpr int32_t kDefaultFrequencyItem = 5;  // "Une par seconde"

// Rounds of pending messages let through between two lines.
constexpr int32_t kPumpRounds = 5;

ui::DialogTemplate ReplayTemplate() {
  using ui::ControlKind;
  using ui::CS_CENTER;
  using ui::CS_EXPAND;
  using ui::CS_FIXEDSIZE;
  ui::DialogTemplate t;
  t.id = R::IDD;
  t.caption = LangText("Rejouer des fichiers de détections", "Replay detection files");
  t.size = {300, 250};
  t.controls = {
      {ControlKind::Static, -1, "Fichier de détections :", 0, 0, 0, 1, 1, {7, 9, 80, 19}},
      {ControlKind::Edit, R::IDC_PATH, "", 0, 0, 1, 2, 1, {85, 7, 270, 21}},
      {ControlKind::PushButton, R::IDC_BROWSE, "...", 0, 0, 3, 1, 1, {273, 7, 293, 21}},
      {ControlKind::Static, -1, "Fréquence du replay :", 0, 1, 0, 1, 1, {7, 28, 80, 38}},
      {ControlKind::ComboDropList, R::IDC_FREQUENCY, "", 0, 1, 1, 1, 1, {85, 26, 185, 100}},
      {ControlKind::CheckBox, R::IDC_TURBO, "Turbo (x3)", 0, 1, 2, 1, 1, {195, 26, 270, 38}},
      {ControlKind::ListBox, R::IDC_DETECTIONS, "", CS_EXPAND, 2, 0, 4, 1, {7, 45, 293, 180}},
      {ControlKind::PushButton, R::IDC_REWIND, "Rembobiner", 0, 3, 0, 1, 1, {7, 188, 67, 204}},
      {ControlKind::Static,
       R::IDC_INFO,
       "",
       CS_CENTER | CS_FIXEDSIZE,
       3,
       1,
       1,
       2,
       {72, 186, 172, 236}},
      {ControlKind::PushButton, R::IDC_PLAY, "Jouer", 0, 3, 2, 1, 1, {177, 188, 232, 204}},
      {ControlKind::PushButton,
       R::IDC_SEND_NEXT,
       "Envoyer Suivante",
       0,
       3,
       3,
       1,
       1,
       {237, 188, 293, 204}},
      {ControlKind::PushButton, R::IDC_PAUSE, "Pause", 0, 4, 2, 1, 1, {177, 210, 232, 226}},
      {ControlKind::PushButton, ui::IDCANCEL, "Fermer", 0, 4, 3, 1, 1, {237, 210, 293, 226}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(ReplayTemplate);

// The folder of the previous choice in this run.
std::string& ChosenFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

CDlgReplay::CDlgReplay(CWinKestrumDlg& main) : ui::Dialog(ReplayTemplate()), m_main(main) {
  OnClicked(IDC_PLAY, [this] { OnPlay(); });
  OnClicked(IDC_SEND_NEXT, [this] { OnSendNext(); });
  OnClicked(IDC_PAUSE, [this] { OnPause(); });
  OnClicked(IDC_REWIND, [this] { OnRewind(); });
  OnClicked(IDC_BROWSE, [this] { OnBrowse(); });
  On(IDC_FREQUENCY, ui::Notify::SelChanged, [this] { OnFrequencyChanged(); });
}

// Stops the load and play timers so that none fires for a destroyed window.
CDlgReplay::~CDlgReplay() { ui::KillTimers(this); }

bool CDlgReplay::OnInitDialog() {
  // Columns: the position, the source and the bib, each as wide as its zeros and 10 more.
  {
    std::unique_ptr<ui::Surface> surface = ui::CreateMeasureSurface();
    // Pixel width of four horizontal dialog units, at least 1 because it divides below. It turns
    // measured pixels into dialog units: with four = 7, six zeros 42 pixels wide give 42 * 4 / 7 =
    // 24, so the first stop is 34 and the second 68.
    const int32_t four = std::max(MapDialogUnits({4, 0}).cx, 1);
    const int32_t w6 = surface->GetTextExtent("000000").cx * 4 / four;
    const int32_t w7 = surface->GetTextExtent("0000000").cx * 4 / four;
    ui::ControlLook look = GetControlLook(IDC_DETECTIONS);
    const int32_t first = w6 + 10;
    const int32_t second = first + w6 + 10;
    look.tabStops = {first, second, second + w7 + 10};
    SetControlLook(IDC_DETECTIONS, std::move(look));
  }

  m_strPath = ReadSettingString("Replay", "ReplayFile", m_strPath);
  m_nFrequencyMs = ReadSettingInt("Replay", "ReplayFreqMs", m_nFrequencyMs);
  // Writing back what was just read puts the defaults into the settings when the keys were absent.
  if (!WriteSettingString("Replay", "ReplayFile", m_strPath) ||
      !WriteSettingInt("Replay", "ReplayFreqMs", m_nFrequencyMs))
    LogLine(0, "Impossible d'écrire le fichier de configuration " + GetSettingsFile());

  int32_t selected = -1;
  for (const Frequency& f : kFrequencies) {
    const int32_t item = AddString(IDC_FREQUENCY, f.text);
    SetItemData(IDC_FREQUENCY, item, f.ms);
    if (f.ms == m_nFrequencyMs && selected < 0) selected = item;
  }
  SetCurSel(IDC_FREQUENCY, selected >= 0 ? selected : kDefaultFrequencyItem);

  SetItemText(IDC_PATH, m_strPath);
  CheckButton(IDC_TURBO, 0);
  m_bPlaying = false;
  SetTimer(IDT_LOAD, 50);
  return true;
}

void CDlgReplay::OnTimer(uint32_t id) {
  if (id == IDT_LOAD) {
    // Stopped at its first tick, so the file is loaded once and not at every 50 ms.
    KillTimer(IDT_LOAD);
    SetItemText(IDC_PATH, m_strPath);
    LoadReplayFile(m_strPath);
    UpdateReplayStatus();
  } else if (id == IDT_PLAY) {
    OnPlayTimer();
  }
}

void CDlgReplay::LoadReplayFile(const std::string& path) {
  // The items hold raw pointers into m_records, so the list is emptied before the records are
  // released.
  ResetContent(IDC_DETECTIONS);
  m_records.clear();
  // No file chosen yet (the window's first opening): nothing to load, nothing to complain of.
  if (path.empty()) {
    EnableItem(IDC_PLAY, false);
    EnableItem(IDC_PAUSE, false);
    return;
  }
  // The loader's texts go to the information field while it reads; the callers' UpdateReplayStatus
  // replaces them afterwards.
  CReplayLoad load = LoadDetectionFile(path, [this](const std::string& text) {
    SetItemText(IDC_INFO, text);
  });
  if (!load.m_bOpened) {
    const std::string text =
        LangText("Erreur ouverture fichier ", "Error opening file : ") + m_strPath;
    LogLine(0, text);
    static_cast<void>(KestrumMessageBox(text, kProgramName, ui::MB_OK | ui::MB_ICONWARNING, this));
  } else {
    m_records = std::move(load.m_records);
    {
      // The inner block ends the update before the first item is selected.
      ui::ItemsUpdate update(*this, IDC_DETECTIONS);
      int32_t position = 1;
      for (const auto& record : m_records) {
        const int32_t item = AddString(IDC_DETECTIONS, record->FormatListText(position++));
        // The item borrows the record; m_records keeps ownership and must not change while the
        // items are listed.
        SetItemData(IDC_DETECTIONS, item, reinterpret_cast<intptr_t>(record.get()));
      }
    }
    SetCurSel(IDC_DETECTIONS, m_records.empty() ? -1 : 0);
  }
  EnableItem(IDC_PLAY, load.m_bOpened);
  EnableItem(IDC_PAUSE, false);
}

void CDlgReplay::UpdateReplayStatus() {
  const CReplayStatus s =
      GetReplayStatus(GetCount(IDC_DETECTIONS), GetCurSel(IDC_DETECTIONS), m_bPlaying);
  SetItemText(IDC_INFO, s.m_strText);
  // An optional without a value leaves its controls as they are; the other buttons are set at each
  // call.
  if (s.m_bPlay) EnableItem(IDC_PLAY, *s.m_bPlay);
  EnableItem(IDC_SEND_NEXT, s.m_bSendNext);
  EnableItem(IDC_PAUSE, s.m_bPause);
  EnableItem(IDC_REWIND, s.m_bRewind);
  if (s.m_bFrequencyAndList) {
    EnableItem(IDC_FREQUENCY, *s.m_bFrequencyAndList);
    EnableItem(IDC_DETECTIONS, *s.m_bFrequencyAndList);
  }
}

bool CDlgReplay::SendCurrent() {
  // Also ends a turbo group: when Pause was handled while the previous line's messages were
  // pumped, the next call stops here.
  if (!m_bPlaying) return false;
  const int32_t selection = GetCurSel(IDC_DETECTIONS);
  if (selection < 0) return false;
  const auto* record = reinterpret_cast<const CDetection*>(GetItemData(IDC_DETECTIONS, selection));
  if (record == nullptr) return false;
  // The command is a copy, so the record is no longer needed once messages are pumped below.
  const std::string command = record->FormatCommand();
  LogLine(75, "Replay >>> " + EscapeLineBreaks(command));
  if (!IsTimingLinkConnected()) {
    LogLine(0, "Disconnected...");
    return false;
  }
  if (!SendTimingLinkLine(command)) {
    LogLine(0, "Error sending command");
    return false;
  }
  // After the last item the selection becomes -1: with 3 items, index 2 gives 3 < 3, false. The
  // next call then finds no selection and returns false, which ends the replay. The selection
  // moves before the pumping, so a Rewind clicked there is not overwritten.
  SetCurSel(IDC_DETECTIONS, selection + 1 < GetCount(IDC_DETECTIONS) ? selection + 1 : -1);
  for (int32_t i = 0; i < kPumpRounds; ++i) ui::PumpMessages();
  return true;
}

void CDlgReplay::OnPlayTimer() {
  // The timer is used as a single shot: it is stopped before sending and armed again at the end,
  // so the delay runs from the end of the sends and this tick does not repeat while messages are
  // pumped.
  KillTimer(IDT_PLAY);
  // Turbo sends three lines per tick and leaves the delay alone: at 1000 ms, about three lines a
  // second.
  const int32_t sends = GetCheck(IDC_TURBO) != 0 ? 3 : 1;
  for (int32_t i = 0; i < sends; ++i) {
    if (!SendCurrent()) {
      m_bPlaying = false;
      break;
    }
  }
  UpdateReplayStatus();
  if (m_bPlaying) {
    for (int32_t i = 0; i < kPumpRounds; ++i) ui::PumpMessages();
    // A Pause clicked meanwhile stops the replay.
    if (m_bPlaying) SetTimer(IDT_PLAY, static_cast<uint32_t>(m_nFrequencyMs));
    return;
  }
  // Reached when the replay stopped while this tick was sending: no line left, a send that failed,
  // or a Pause. Without turbo, a list of 4 lines ends at the fifth tick, the one that finds no
  // selection.
  static_cast<void>(PlayWaveResource(134));
}

void CDlgReplay::AskDirectConnection() {
  // Nothing is returned to the callers: after a "No" they carry on, and SendCurrent refuses the
  // line because the link is down.
  if (IsTimingLinkConnected()) return;
  if (KestrumMessageBox(LangText("Activer la connexion directe maintenant ?",
                              "Enter direct connection now?"),
                     kProgramName, ui::MB_YESNO | ui::MB_ICONQUESTION, this) == ui::IDYES)
    m_main.ActivateDirectConnection();
}

void CDlgReplay::OnPlay() {
  AskDirectConnection();
  m_bPlaying = true;
  // The first line leaves after one full delay, not at the click.
  SetTimer(IDT_PLAY, static_cast<uint32_t>(m_nFrequencyMs));
  UpdateReplayStatus();
}

void CDlgReplay::OnSendNext() {
  AskDirectConnection();
  // While a replay runs, its timer does the sending and this click adds no line.
  if (m_bPlaying) return;
  // SendCurrent refuses to send unless the flag is set; no timer is armed, so one line goes out.
  m_bPlaying = true;
  static_cast<void>(SendCurrent());
  m_bPlaying = false;
  // The count and the buttons follow the line sent.
  UpdateReplayStatus();
}

void CDlgReplay::OnPause() {
  LogLine(0, "Replay >>> Pause");
  // Both are needed: the flag stops a tick already sending and keeps it from arming the timer
  // again, and the kill cancels a tick still to come.
  m_bPlaying = false;
  KillTimer(IDT_PLAY);
  UpdateReplayStatus();
}

void CDlgReplay::OnRewind() {
  // The playing flag is left alone, so a running replay continues from the first line.
  SetCurSel(IDC_DETECTIONS, GetCount(IDC_DETECTIONS) > 0 ? 0 : -1);
  UpdateReplayStatus();
}

void CDlgReplay::OnFrequencyChanged() {
  const int32_t item = GetCurSel(IDC_FREQUENCY);
  if (item < 0) return;
  m_nFrequencyMs = static_cast<int32_t>(GetItemData(IDC_FREQUENCY, item));
  if (!WriteSettingInt("Replay", "ReplayFreqMs", m_nFrequencyMs))
    LogLine(0, "Impossible d'écrire le fichier de configuration " + GetSettingsFile());
  // Armed again at once, so the new delay counts from the change and not from the next tick.
  if (m_bPlaying) SetTimer(IDT_PLAY, static_cast<uint32_t>(m_nFrequencyMs));
}

void CDlgReplay::OnBrowse() {
  // A copy is edited, so cancelling the prompt leaves the current path and list untouched.
  std::string path = m_strPath;
  if (!PromptForFile(path, ChosenFolder(), true, LangText("Fichier d'import", "Import file"),
                     LangText("Fichier de détections (*.doz)", "Detection file (*.doz)"), "*.doz",
                     OFN_FILEMUSTEXIST))
    return;
  m_strPath = path;
  SetItemText(IDC_PATH, m_strPath);
  LoadReplayFile(m_strPath);
  // The path is stored whether or not the file could be opened.
  if (!WriteSettingString("Replay", "ReplayFile", m_strPath))
    LogLine(0, "Impossible d'écrire le fichier de configuration " + GetSettingsFile());
  UpdateReplayStatus();
}

void CDlgReplay::OnCancel() {
  ShowWindow(false);
  EndDialog(ui::IDCANCEL);
  // The keys typed next are a bib again, not a click on the button that opened the window.
  m_main.OnReplayClosed();
}

}  // namespace vantorix

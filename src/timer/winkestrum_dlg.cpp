/*
 * Runs the timing window: times and bibs become entries in m_capture, and their detection lines go
 * out over the timing link. PushTime makes a time; RecordDetection gives a bib to a waiting time,
 * or makes one itself in the automatic mode. When connected the line is sent at once; otherwise
 * the entry stays and is offered on the link bar after the next connection. Link and joystick
 * threads reach the window by posted calls, so its state needs no lock. Rows of the times list
 * match m_capture's entries index for index, and RefreshCaptureControls brings the controls in
 * line after a change.
 */
#include "timer/winkestrum_dlg.h"

#include <cstdio>
#include <utility>

#include "controls/balloon_help.h"
#include "platform/files.h"
#include "platform/joystick.h"
#include "platform/process.h"
#include "services/masked_bitmap.h"
#include "services/res_strings.h"
#include "services/sounds.h"
#include "timer/about_dlg.h"
#include "timer/dlg_replay.h"
#include "timer/dlg_config.h"
#include "timer/dlg_joystick.h"
#include "timer/dlg_link_bar.h"
#include "timer/timer_services.h"
#include "timer/winkestrum_app.h"
#include "timer/winkestrum_tips.h"
#include "ui/dialog_templates.h"
#include "ui/list_control.h"
#include "ui/menu.h"
#include "ui/services.h"
#include "ui/surface.h"
#include "ui/ui_types.h"

namespace vantorix {

namespace {

using D = CWinKestrumDlg;

// The transparent colour of the buttons' bitmaps.
constexpr ui::Color kBitmapTransparent = 0xC0C0C0;

// Items of the trace level list, as the resource holds them.
constexpr const char* kLevelItems[] = {"  0    [Minimum]", " 25   [Faible]", " 50   [Moyen]",
                                       " 75   [Fort]", "100  [Maximum]"};

// Builds the window's layout. After the styles come the grid row, the grid column, the columns
// spanned and the rows spanned, then the rectangle: the traces, at 6, 0, 5, 5, start in row 6,
// column 0 and cover five columns and five rows. Ids 1 and 2 are the customary OK and Cancel ids,
// so OnOK records a detection and OnCancel quits.
ui::DialogTemplate KestrumTemplate() {
  using ui::ControlKind;
  using ui::CS_CENTER;
  using ui::CS_DISABLED;
  using ui::CS_EXPAND;
  using ui::CS_FIXEDSIZE;
  using ui::CS_HIDDEN;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = "Vantorix";
  t.size = {535, 300};
  t.resizable = true;
  t.minMaxBoxes = true;
  // Grid: the capture on the left, the summary in the middle, the commands on the right, the
  // traces across the bottom. The configuration waits for its part of the program: shown, not
  // yet usable. RefreshCaptureControls enables the capture's commands. The summary is as wide as
  // its rows' columns with their longest text (a status, or the ranks of a runner far down a big
  // race) need in the list's font.
  t.controls = {
      {ControlKind::Edit, D::IDC_BIB, "", CS_CENTER, 0, 0, 2, 1, {7, 7, 97, 27}},
      {ControlKind::PushButton,
       D::IDC_PUSH_TIME,
       "Enregistrer\nun temps",
       CS_DISABLED,
       0,
       2,
       1,
       1,
       {102, 7, 162, 27}},
      {ControlKind::DefPushButton,
       1,
       "Enregistrer\ndétection",
       0,
       0,
       3,
       2,
       1,
       {167, 7, 247, 27}},
      {ControlKind::PushButton,
       D::IDC_CONFIGURATION,
       "Configuration...",
       0,
       0,
       5,
       1,
       1,
       {445, 7, 528, 21}},
      {ControlKind::ListBox, D::IDC_TIMES, "", CS_DISABLED, 1, 0, 2, 5, {7, 32, 97, 150}},
      {ControlKind::PushButton,
       D::IDC_DELETE_TIME,
       "Supprimer temps",
       CS_DISABLED,
       1,
       2,
       1,
       1,
       {102, 32, 162, 46}},
      {ControlKind::Static,
       D::IDC_LAST_DETECTION,
       "Dernière détection enregistrée : %s",
       CS_FIXEDSIZE,
       1,
       3,
       2,
       1,
       {167, 32, 325, 44}},
      {ControlKind::PushButton,
       D::IDC_FORGET_ALL,
       "Oublier toutes les détections enregistrées !!!...",
       CS_DISABLED,
       1,
       5,
       1,
       1,
       {445, 26, 528, 46}},
      {ControlKind::ListControl, D::IDC_SUMMARY, "", CS_EXPAND, 2, 2, 3, 3, {102, 50, 440, 132}},
      {ControlKind::PushButton,
       D::IDC_EXPORT,
       "Exporter toutes les détections enregistrées",
       CS_DISABLED,
       2,
       5,
       1,
       1,
       {445, 51, 528, 71}},
      {ControlKind::Static,
       D::IDC_COUNTER,
       "",
       CS_CENTER | CS_FIXEDSIZE,
       3,
       5,
       1,
       1,
       {445, 76, 528, 94}},
      {ControlKind::PushButton,
       D::IDC_REPLAY,
       "Rejouer des\nfichiers\nde détections",
       0,
       4,
       5,
       1,
       1,
       {445, 92, 528, 122}},
      {ControlKind::PushButton,
       D::IDC_CLEAR_SUMMARY,
       "^^^ Effacer ces traces",
       0,
       5,
       2,
       1,
       1,
       {102, 136, 182, 150}},
      {ControlKind::Static,
       D::IDC_ROLLOVER_LABEL,
       "+ 24h",
       CS_HIDDEN | CS_FIXEDSIZE,
       5,
       3,
       1,
       1,
       {190, 136, 240, 150}},
      {ControlKind::Picture,
       D::IDC_ROLLOVER_ICON,
       "",
       CS_HIDDEN | CS_FIXEDSIZE,
       5,
       4,
       1,
       1,
       {245, 134, 265, 152}},
      {ControlKind::CheckBox,
       D::IDC_DIRECT_CONNECTION,
       "Connexion Directe",
       0,
       5,
       5,
       1,
       1,
       {445, 128, 528, 160}},
      {ControlKind::ListBox, D::IDC_TRACES, "", CS_EXPAND, 6, 0, 5, 5, {7, 165, 440, 280}},
      {ControlKind::PushButton, 2, "Quitter", 0, 6, 5, 1, 1, {445, 166, 528, 186}},
      {ControlKind::PushButton,
       D::IDC_CLEAR_TRACES,
       "<<< Effacer ces traces",
       0,
       7,
       5,
       1,
       1,
       {445, 192, 528, 206}},
      {ControlKind::Static,
       D::IDC_LEVEL_LABEL,
       "Niveau de traces :",
       0,
       8,
       5,
       1,
       1,
       {445, 212, 528, 222}},
      {ControlKind::ComboDropList, D::IDC_LEVEL, "", 0, 9, 5, 1, 1, {445, 224, 528, 236}},
      {ControlKind::Static,
       D::IDC_CLOCK_OFFSET,
       "",
       CS_FIXEDSIZE,
       10,
       5,
       1,
       1,
       {445, 262, 528, 276}},
      {ControlKind::PushButton, D::IDC_HELP, "?", 0, 11, 0, 1, 1, {7, 284, 27, 298}},
      {ControlKind::Static, D::IDC_VERSION, kVersionText, 0, 11, 1, 3, 1, {32, 286, 200, 296}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(KestrumTemplate);

// The detection as the trace shows it: the tabs as commas.
std::string ReplaceTabs(std::string text) {
  for (char& c : text)
    if (c == '\t') c = ',';
  return text;
}

// The label's template with the bib in place of its "%s" (a bib is never a format).
std::string ReplaceFirstArgument(std::string format, std::string_view value) {
  const size_t at = format.find("%s");
  if (at != std::string::npos) format.replace(at, 2, value);
  return format;
}

// Gives an empty picture when the bitmap cannot be loaded, so callers assign the result without a
// check and the button then keeps its text alone.
ui::Picture ButtonPicture(int32_t bitmap) {
  MaskedBitmap image;
  if (!MaskedBitmapLoadResourceMasked(image, bitmap, kBitmapTransparent)) return {};
  return image.GetPicture();
}

// The clock offset grows by this at each Ctrl+click, and is cleared past the last step.
const CChrono kClockOffsetStep(5 * 60, 0);
const CChrono kClockOffsetMost(30 * 60, 0);

}  // namespace

// The window as the joystick poller's receiver: called on the poller's thread, it posts the
// message to the user-interface thread. A message still on its way when the window is gone is
// dropped there.
class CWinKestrumDlg::JoystickSink : public CJoystickSink {
 public:
  explicit JoystickSink(CWinKestrumDlg& wnd) : m_wnd(&wnd), m_alive(std::make_shared<bool>(true)) {}
  ~JoystickSink() override { *m_alive = false; }
  void PostJoystickMessage(uint32_t message, uint32_t wParam, uint32_t lParam) override {
    // The closure takes its own share of the flag, so it can still read it once the sink is
    // destroyed; the window pointer is used only while the flag is true. The sink is destroyed on
    // the thread that runs the closures, so the flag cannot change between the test and the call.
    ui::PostToUiThread([wnd = m_wnd, alive = m_alive, message, wParam, lParam] {
      if (*alive) wnd->OnJoystickMessage(message, wParam, lParam);
    });
  }

 private:
  CWinKestrumDlg* m_wnd;
  std::shared_ptr<bool> m_alive;  // read and cleared on the user-interface thread only
};

// The summary list 1013: one column the width of the list, each row drawn by DrawSummaryRow.
class CWinKestrumDlg::SummaryView : public ui::ListRowSource, public ui::ListPainter {
 public:
  // Keeps a reference to the rows, not a copy: they must outlive the view. The list learns of
  // added or removed rows only through SetItemCount, which AddSummaryRow and OnClearSummary call.
  explicit SummaryView(const CSummaryRows& rows) : m_rows(rows) {}
  std::string GetCellText(int32_t row, int32_t) const override {
    // The list may ask for a row the store no longer holds, for instance between the clearing of
    // the store and the new item count; it then gets an empty text.
    if (row < 0 || static_cast<size_t>(row) >= m_rows.GetCount()) return {};
    const CSummaryItem& item = m_rows.GetRow(static_cast<size_t>(row));
    // A bib of 0 stands for no bib and gives no digits, so the text then begins with the
    // separating space.
    return (item.m_nBib != 0 ? std::to_string(item.m_nBib) : std::string()) + " " +
           item.m_strName + " " + item.m_strTime + " " + item.m_strPassage + " " + item.m_strText;
  }
  bool PaintHeader(ui::Surface&, const ui::ListControl&, const platform::Rect&) override {
    return false;
  }
  bool PaintCell(ui::Surface& surface, const ui::ListControl& list, int32_t row, int32_t,
                 const platform::Rect& cell, bool) override {
    if (row < 0 || static_cast<size_t>(row) >= m_rows.GetCount()) return true;
    DrawSummaryRow(surface, cell, m_rows.GetRow(static_cast<size_t>(row)), list.GetFont());
    return true;
  }

 private:
  const CSummaryRows& m_rows;
};

// Only binds the handlers; looks, texts and state are set in OnInitDialog, once the controls
// exist. The buttons with ids 1 and 2 are not bound here, being served by OnOK and OnCancel.
CWinKestrumDlg::CWinKestrumDlg(CWinKestrumApp& app) : CResizeDialog(KestrumTemplate()), m_app(app) {
  On(IDC_LEVEL, ui::Notify::SelChanged, [this] { OnLevelChanged(); });
  OnClicked(IDC_CLEAR_TRACES, [this] { OnClearTraces(); });
  OnClicked(IDC_DIRECT_CONNECTION, [this] { OnDirectConnection(); });
  OnClicked(IDC_CLEAR_SUMMARY, [this] { OnClearSummary(); });
  OnClicked(IDC_REPLAY, [this] { OnReplay(); });
  OnClicked(IDC_PUSH_TIME, [this] { PushTime(); });
  OnClicked(IDC_DELETE_TIME, [this] { RemoveTimeEntry(); });
  OnClicked(IDC_FORGET_ALL, [this] { ForgetAllDetections(); });
  OnClicked(IDC_EXPORT, [this] { ExportAllDetections(); });
  On(IDC_BIB, ui::Notify::TextChanged, [this] { OnBibChanged(); });
  OnClicked(IDC_CONFIGURATION, [this] { OnConfiguration(); });
  OnClicked(IDC_HELP, [this] { OnHelp(); });
  OnClicked(IDC_CLOCK_OFFSET, [this] { OnClockOffsetClick(); });
  // Selecting a row in one of these lists refreshes the commands that depend on the selection and
  // returns the keyboard to the bib edit, so the next digits typed still make a bib.
  for (const int32_t list : {IDC_TIMES, IDC_TRACES, IDC_SUMMARY})
    On(list, ui::Notify::SelChanged, [this] { RefreshCaptureControls(); });
}

// The child windows go first, while their parent still exists. Then the sources of callbacks stop:
// the joystick, the timers, whose closures hold this window, and the link, whose thread is waited
// for. The link and trace registrations are cleared last, so that nothing reports to a window that
// is gone. OnCancel has already run some of these steps; repeating them does nothing.
CWinKestrumDlg::~CWinKestrumDlg() {
  if (m_pReplay) m_pReplay->DestroyWindow();
  m_pReplay.reset();
  if (m_pLinkBar) m_pLinkBar->DestroyWindow();
  m_pLinkBar.reset();
  StopJoystick();
  ui::KillTimers(this);
  CloseTimingLink();
  SetTimingLinkWindow(nullptr);
  SetTraceWindow(nullptr);
}

bool CWinKestrumDlg::OnInitDialog() {
  MaskedBitmap programIcon;
  if (MaskedBitmapLoadIconResource(programIcon, 128)) SetIcon(programIcon.GetPicture());

  ui::ControlLook bib = GetControlLook(IDC_BIB);
  bib.bold = true;
  bib.points = 18;
  SetControlLook(IDC_BIB, bib);

  SetLogWinLevel(ReadSettingInt("Settings", "LogWinLevel", kDefaultLogWinLevel));
  SetLogFileLevel(ReadSettingInt("Settings", "LogFileLevel", kDefaultLogFileLevel));
  const std::string replayFile = ReadSettingString("Replay", "ReplayFile", "");
  const int32_t replayFreqMs = ReadSettingInt("Replay", "ReplayFreqMs", 100);
  // The values just read are written back, defaults included, so that the settings file shows
  // them. A failure is only remembered here and is traced further down, once the trace list can
  // receive the line.
  const bool written = WriteSettingInt("Settings", "LogWinLevel", GetLogWinLevel()) &&
                       WriteSettingInt("Settings", "LogFileLevel", GetLogFileLevel()) &&
                       WriteSettingString("Replay", "ReplayFile", replayFile) &&
                       WriteSettingInt("Replay", "ReplayFreqMs", replayFreqMs);
  for (const char* item : kLevelItems) AddString(IDC_LEVEL, item);
  SelectLevelItem();

  ui::ControlLook link = GetControlLook(IDC_DIRECT_CONNECTION);
  link.pushLike = true;
  link.picture = ButtonPicture(kLinkOffBitmap);
  SetControlLook(IDC_DIRECT_CONNECTION, link);
  ui::ControlLook help = GetControlLook(IDC_HELP);
  help.picture = ButtonPicture(138);
  SetControlLook(IDC_HELP, help);
  m_wideTips.SetMaxTipWidth(400);
  m_wideTips.SetDisplayTime(15000);
  m_tips.SetDisplayTime(30000);
  m_tips.AddTool(*this, IDC_ROLLOVER_ICON, RolloverTipText());
  m_tips.AddTool(*this, IDC_CONFIGURATION, DetectorTipText());
  m_tips.AddTool(*this, 1, DetectorTipText());
  m_tips.AddTool(*this, IDC_HELP, HelpTipText());

  // The captions made by the layout serve as templates and must be read before they are
  // overwritten: the "%s" label is emptied until a first detection, the connection button gets the
  // host as a second line, and RefreshCaptureControls below replaces the record button's caption.
  m_strLastDetectionTemplate = GetItemText(IDC_LAST_DETECTION);
  SetItemText(IDC_LAST_DETECTION, "");
  m_strDirectConnectionTemplate = GetItemText(IDC_DIRECT_CONNECTION);
  SetItemText(IDC_DIRECT_CONNECTION,
              m_strDirectConnectionTemplate + "\n" + m_app.GetSettings().m_strHost);
  SetItemText(IDC_VERSION, kVersionText);
  m_strRecordTemplate = GetItemText(1);

  MaskedBitmap rolloverIcon;
  if (MaskedBitmapLoadIconResource(rolloverIcon, 182)) {
    ui::ControlLook look = GetControlLook(IDC_ROLLOVER_ICON);
    look.picture = rolloverIcon.GetPicture();
    SetControlLook(IDC_ROLLOVER_ICON, look);
  }
  for (const int32_t id : {IDC_ROLLOVER_LABEL, IDC_CLOCK_OFFSET}) {
    ui::ControlLook look = GetControlLook(id);
    look.textColor = id == IDC_ROLLOVER_LABEL ? ui::Color{0x000080} : ui::Color{0x008000};
    look.bold = true;
    look.points = 12;
    // The offset label is a static text; this makes it take the clicks OnClockOffsetClick waits
    // for.
    look.clickable = id == IDC_CLOCK_OFFSET;
    SetControlLook(id, look);
  }

  // One object serves as both the text source and the painter of the summary. It is made before
  // the list gets its pointers and must stay alive as long as the list uses them.
  m_pSummaryView = std::make_unique<SummaryView>(m_summary);
  ui::ListControl& summary = GetList(IDC_SUMMARY);
  summary.SetRowSource(m_pSummaryView.get());
  summary.SetPainter(m_pSummaryView.get());
  summary.SetHeaderVisible(false);
  summary.SetFixedRowHeight(kSummaryRowHeight);
  summary.InsertColumn(0, {"", 2000, ui::ListAlign::Left, 0});

  // Registered before the first trace, so that the start line appears in the list and not in the
  // log file alone.
  SetTraceWindow(this);
  SetTimingLinkWindow(this);
  LogLine(0, std::string(LangText("Démarrage Vantorix - ", "Start Vantorix - ")) + kVersionText);

  const CKestrumSettings& settings = m_app.GetSettings();
  // The capture gets its settings before RefreshCaptureControls, which asks it for the state of
  // the commands and for the record button's caption.
  m_capture.SetUseDozInputTime(settings.m_bUseDozInputTime);
  m_capture.SetForbidDuplicates(settings.m_bForbidDuplicates);
  m_capture.SetDetectorId(settings.m_strDetectorId);
  m_capture.OpenRunDetectionFile(m_app.GetRunDetectionFile());
  RefreshCaptureControls();
  UpdateRolloverIndicator();
  // Twice a second this notices midnight for the indicator. PushTime and RecordDetection make the
  // same check themselves, so a time taken between two ticks just after midnight still gets the
  // right day count.
  ui::SetTimer(this, IDT_ROLLOVER, 500, [this] {
    m_app.GetRollover().CheckMidnightRollover();
    UpdateRolloverIndicator();
  });
  if (!written) LogLine(0, "Impossible d'écrire le fichier de configuration " + GetSettingsFile());
  StartJoystick();
  InstallKeyboardHook();
  m_clockOffset.Clear();
  ShowClockOffset();
  // The controls are anchored as they stand now, with their captions, pictures and fonts: the
  // record button names its detector on a third line, and the window keeps room for it.
  CResizeDialog::OnInitDialog();
  return false;
}

// Finds the item whose leading number is the level in force: " 25   [Faible]" reads as 25. A level
// from the settings file that matches no item, such as 60, shows the second item, while this
// method leaves the level itself alone.
void CWinKestrumDlg::SelectLevelItem() {
  for (int32_t i = 0; i < GetCount(IDC_LEVEL); ++i) {
    int level = 0;
    if (std::sscanf(GetString(IDC_LEVEL, i).c_str(), "%d", &level) == 1 &&
        level == GetLogWinLevel()) {
      SetCurSel(IDC_LEVEL, i);
      return;
    }
  }
  SetCurSel(IDC_LEVEL, 1);
}

void CWinKestrumDlg::OnLevelChanged() {
  const int32_t selection = GetCurSel(IDC_LEVEL);
  int level = 0;
  // No selection, or an item that does not begin with a number, changes nothing.
  if (selection < 0 || std::sscanf(GetString(IDC_LEVEL, selection).c_str(), "%d", &level) != 1)
    return;
  LogLine(0, LangText("+ Niveau de traces mis à ", "+ Log level set to ") + std::to_string(level));
  // The new level holds for this run even when the settings file cannot be written; that failure
  // is traced and nothing is undone.
  SetLogWinLevel(level);
  if (!WriteSettingInt("Settings", "LogWinLevel", level))
    LogLine(0, "Impossible d'écrire le fichier de configuration " + GetSettingsFile());
  // The focus goes back to the bib edit: the next digits typed are a bib, not a level.
  RefreshCaptureControls();
}

void CWinKestrumDlg::OnClearTraces() {
  ResetContent(IDC_TRACES);
  static_cast<void>(PlayWaveResource(134));
}

void CWinKestrumDlg::UpdateRolloverIndicator() {
  const CMidnightRollover& rollover = m_app.GetRollover();
  const bool shown = rollover.IsIndicatorShown();
  if (shown) SetItemText(IDC_ROLLOVER_LABEL, rollover.GetIndicatorText());
  ShowItem(IDC_ROLLOVER_ICON, shown);
  ShowItem(IDC_ROLLOVER_LABEL, shown);
}

void CWinKestrumDlg::SetLinkImage(int32_t bitmap) {
  // Remembered so that OnLinkBarClick can tell whether the light still shows the notice the
  // timekeeper has just acknowledged.
  m_nLinkImage = bitmap;
  ui::ControlLook look = GetControlLook(IDC_DIRECT_CONNECTION);
  look.picture = ButtonPicture(bitmap);
  SetControlLook(IDC_DIRECT_CONNECTION, look);
}

// Follows the box as the click left it. Checking starts the thread with the current host, port and
// wait; this does nothing when a thread already runs. Unchecking waits for the thread's end, and a
// kLinkEnded heard afterwards finds the box unchecked, which OnLinkState takes for a wanted
// disconnection and not for a loss.
void CWinKestrumDlg::OnDirectConnection() {
  const bool checked = GetCheck(IDC_DIRECT_CONNECTION) != 0;
  if (m_bOutOfOrderNotice) {
    // The timekeeper acts on the link: the notice of its stop was seen.
    m_bOutOfOrderNotice = false;
    m_tips.SetToolText(*this, IDC_DIRECT_CONNECTION, "");
    UpdateLinkBar();
  }
  SetLinkImage(checked ? kLinkConnectedBitmap : kLinkOffBitmap);
  if (!checked) {
    CloseTimingLink();
    return;
  }
  const CKestrumSettings& settings = m_app.GetSettings();
  StartTimingLinkThread(settings.m_strHost, settings.m_nPort, settings.m_nReconnectSeconds);
}

void CWinKestrumDlg::ActivateDirectConnection() {
  // The box is checked first, since OnDirectConnection reads its state to choose between starting
  // and closing.
  CheckButton(IDC_DIRECT_CONNECTION, 1);
  OnDirectConnection();
}

void CWinKestrumDlg::OnReplay() {
  // Made once; each click shows it again, a replay in progress going on.
  if (!m_pReplay) {
    m_pReplay = std::make_unique<CDlgReplay>(*this);
    if (!m_pReplay->Create(this)) return;
  }
  m_pReplay->ShowWindow(true);
}

// Runs once, 300 ms after a connection, which may have dropped meanwhile, hence the test. The
// first request that does not leave ends the series, and a request is traced only once it has
// left. The answers come back through OnLinkLine.
void CWinKestrumDlg::SendRequests() {
  if (!IsTimingLinkConnected()) return;
  for (const char* request : {"GetMode()", "GetCompetitionName()", "GetFilename()", "GetVersion()",
                              "GetPrintableVersion()", "GetDetectorList()"}) {
    if (!SendTimingLinkLine(request)) break;
    LogSent(request);
  }
}

void CWinKestrumDlg::OnLinkLine(std::string line) {
  // Traced before it is decoded, so that the line stands in the trace ahead of anything its
  // decoding logs.
  LogReceived(EscapeLinkText(line));
  DecodeReplyLine(line, this);
  // A late answer: the link may answer again, and fewer detections wait.
  if (m_bNotAnswering || m_nShownWaiting > 0) WatchAnswers();
}

// Passes the capture's own text through while no detection waits. Otherwise it makes two lines: 12
// recorded and 3 waiting give "12 recorded" above "3 unanswered" in English. The French words for
// the recorded ones agree with the count.
std::string CWinKestrumDlg::CounterText(const std::string& recorded) const {
  if (m_nShownWaiting <= 0) return recorded;
  // The counter has room for two short lines: the detections recorded, then those waiting.
  const int32_t count = RecordedDetectionList().CountRecordedDetections();
  return std::to_string(count) +
         (g_bLangFR ? (count > 1 ? " enregistrées" : " enregistrée") : " recorded") + "\n" +
         std::to_string(m_nShownWaiting) + LangText(" sans réponse", " unanswered");
}

void CWinKestrumDlg::ShowWaitingAnswers(int32_t waiting) {
  // The watch calls this at each look, so an unchanged number leaves the control alone. The new
  // number must be stored before the text is built, because CounterText reads it from the member.
  if (waiting == m_nShownWaiting) return;
  m_nShownWaiting = waiting;
  SetItemText(IDC_COUNTER,
              CounterText(CCapture::CounterText(RecordedDetectionList().CountRecordedDetections())));
}

void CWinKestrumDlg::LookAtAnswers() {
  // The watch keeps its own clock, advanced by one period at each tick and independent of changes
  // to the computer's time. Ages are therefore as coarse as the period.
  m_nWatchMs += kAnswerWatchMs;
  // The lines written since the last look are stamped with this one.
  const uint64_t last = GetLastWrittenLine();
  if (m_writtenMarks.empty() || last > m_writtenMarks.back().line)
    m_writtenMarks.push_back({last, m_nWatchMs});
  WatchAnswers();
}

int64_t CWinKestrumDlg::OldestUnansweredAge() {
  const uint64_t oldest = IsTimingLinkConnected() ? GetOldestUnansweredLine() : 0;
  if (oldest == 0) {
    m_writtenMarks.clear();
    // No line waits. The value -1 lies below both limits in WatchAnswers, so it never raises the
    // warning and ends one that is shown.
    return -1;
  }
  while (!m_writtenMarks.empty() && m_writtenMarks.front().line < oldest)
    m_writtenMarks.pop_front();
  // Written since the last look.
  if (m_writtenMarks.empty()) return 0;
  return static_cast<int64_t>(m_nWatchMs - m_writtenMarks.front().watchMs);
}

void CWinKestrumDlg::WatchAnswers() {
  ShowWaitingAnswers(IsTimingLinkConnected() ? GetUnansweredDetectionCount() : 0);
  // The oldest line waiting is judged from the moment it was written: a server that answers
  // each line late, or slower than the lines come, shows as not answering too. Once shown, it
  // stays so until no line waits or the oldest is clearly younger than the limit.
  const int64_t age = OldestUnansweredAge();
  if (m_bNotAnswering) {
    // The margin keeps the light from flickering when ages hover around the limit: the warning
    // begins at 15000 ms but ends only once the age is below 15000 less the margin.
    if (age < kLinkAnswerLimitMs - kAnsweringAgainMarginMs) ShowLinkAnswering();
    return;
  }
  if (age < kLinkAnswerLimitMs) return;
  // The connection stays: what was written waits for its answer, and comes back to send again
  // should the connection end.
  m_bNotAnswering = true;
  SetLinkImage(kLinkNotAnsweringBitmap);
  m_tips.SetToolText(*this, IDC_DIRECT_CONNECTION, LinkNotAnsweringTipText());
  const std::string waiting = std::to_string(GetUnansweredDetectionCount());
  // The 15 s is written out in both texts and must be changed together with kLinkAnswerLimitMs.
  LogLine(0, LangText("$$$ Rimbo ne répond pas depuis 15 s (détections en attente de réponse : ",
                      "$$$ Rimbo has not answered for 15 s (detections waiting for an answer: ") +
                 waiting + ")");
}

void CWinKestrumDlg::ShowLinkAnswering() {
  m_bNotAnswering = false;
  m_tips.SetToolText(*this, IDC_DIRECT_CONNECTION, "");
  SetLinkImage(IsTimingLinkConnected() ? kLinkConnectedBitmap : kLinkOffBitmap);
  // At level 80 this line passes neither default level (50 for the window, 75 for the file),
  // whereas the warning it ends is traced at level 0.
  LogLine(80, LangText("+ Rimbo répond à nouveau", "+ Rimbo answers again"));
}

// Keeps the light, the timers and the box in step with the link. A connection starts the answer
// watch and the delayed requests; its end stops all the timers that work on the link, and the box
// decides how the end is told. Each state finishes with RefreshCaptureControls, which also brings
// the link bar up to date.
void CWinKestrumDlg::OnLinkState(int32_t state, bool retrying) {
  switch (state) {
    case kLinkAttemptStarts:
      SetLinkImage(kLinkConnectingBitmap);
      break;
    case kLinkConnected:
      LogLine(80, LangText("+ Connexion à Rimbo effectuée avec succès",
                           "+ Connection to Rimbo successful"));
      // A resend refused because the link had dropped is forgotten here, as the question below
      // offers the stored detections again.
      m_bResendRefused = false;
      SetLinkImage(kLinkConnectedBitmap);
      static_cast<void>(PlayWaveResource(132));
      m_writtenMarks.clear();
      ui::SetTimer(this, IDT_ANSWER_WATCH, kAnswerWatchMs, [this] { LookAtAnswers(); });
      // The requests go 300 ms after the connection and the question about stored detections
      // follows at 500 ms, so the requests normally leave ahead of any resent line.
      ui::SetOneShotTimer(this, IDT_REQUESTS, 300, [this] { SendRequests(); });
      if (m_capture.FindPendingDetection() >= 0)
        ui::SetOneShotTimer(this, IDT_RESEND_QUESTION, 500, [this] { AskResend(); });
      break;
    case kLinkEnded:
      // These timers suppose a connection. A timer left running would ask or send on a link that
      // is gone, or meet the next connection before its own delays have passed.
      ui::KillTimer(this, IDT_REQUESTS);
      ui::KillTimer(this, IDT_RESEND_QUESTION);
      // Withdraws the question from the bar, as a yes could send nothing now; the next connection
      // asks again while detections are still stored.
      m_bResendAsked = false;
      ui::KillTimer(this, IDT_RESEND);
      ui::KillTimer(this, IDT_REFUSED_RESEND);
      ui::KillTimer(this, IDT_ANSWER_WATCH);
      if (m_bNotAnswering) {
        m_bNotAnswering = false;
        m_tips.SetToolText(*this, IDC_DIRECT_CONNECTION, "");
      }
      // What was unanswered comes back to the list of the detections to send.
      ShowWaitingAnswers(0);
      SetLinkImage(kLinkOffBitmap);
      // Another attempt follows by itself, so the box stays checked and there is neither sound nor
      // alert. The controls are still refreshed after the switch.
      if (retrying) break;
      // The exchange stands first in the condition so that the flag is cleared even when the box
      // is already unchecked; left set, it would make a later ordinary loss look like a stop for
      // disorder.
      if (std::exchange(m_bStoppingOutOfOrder, false) &&
          GetCheck(IDC_DIRECT_CONNECTION) != 0) {
        // rimbo32 answered out of order again on the connection made again for it: nothing
        // more goes by itself. The light and the bar tell it until the timekeeper saw it.
        CheckButton(IDC_DIRECT_CONNECTION, 0);
        static_cast<void>(PlayWaveResource(129));
        m_bOutOfOrderNotice = true;
        const std::string text = OutOfOrderNoticeText();
        LogAlert(text, false);
        SetLinkImage(kLinkNotAnsweringBitmap);
        m_tips.SetToolText(*this, IDC_DIRECT_CONNECTION, text);
      } else if (GetCheck(IDC_DIRECT_CONNECTION) != 0) {
        // The connection was lost: the timekeeper checks the box again.
        CheckButton(IDC_DIRECT_CONNECTION, 0);
        static_cast<void>(PlayWaveResource(129));
        const char* text =
            LangText("Rimbo : Perte de connexion directe !", "Rimbo : Direct connection lost!");
        // No message box, here or above: a box would take the keyboard, and the digits and Return
        // of the next bib would answer it. The balloon and the sound call for attention instead.
        LogAlert(text, false);
        ShowBalloonAtControl("Attention", text, IDC_DIRECT_CONNECTION, *this);
      } else {
        static_cast<void>(PlayWaveResource(134));
        LogLine(80, LangText("+ Déconnexion de Rimbo...", "+ Deconnection from Rimbo..."));
      }
      break;
    default:
      break;
  }
  RefreshCaptureControls();
}

void CWinKestrumDlg::OnLinkUnanswered(std::vector<std::string> lines) {
  // Taken and cleared before the early return: the flag concerns this one report, and must not
  // make the lines of a connection that ends later look refused for now.
  const bool forNow = std::exchange(m_bRefusedForNow, false);
  // Puts the lines back among the entries to send. Zero means that none was put back, so neither
  // the list nor the timers need to change.
  if (m_capture.ReturnUnsentLines(lines) == 0) return;
  // Refused while connected (detections suspended, rimbo32 started again and its competition
  // not open yet): the resend stops, and the oldest is offered again every few seconds; once
  // one is taken (the timekeeper resumed the server, opened the competition), the others
  // follow. Those of a connection that ended wait for the next connection's question.
  ui::KillTimer(this, IDT_RESEND);
  if (forNow && IsTimingLinkConnected())
    ui::SetTimer(this, IDT_REFUSED_RESEND, kRefusedResendMs, [this] { ResendOldestRefused(); });
  // The selection is kept as a row number while an entry still stands at that row; otherwise the
  // rebuilt list has none selected.
  const int32_t selection = GetCurSel(IDC_TIMES);
  ShowTimeEntries(selection < m_capture.GetEntryCount() ? selection : -1);
  RefreshCaptureControls();
}

void CWinKestrumDlg::OnLinkDetectionTaken() {
  // KillTimer tells whether the slow retry was running, and without it there is nothing to do, so
  // ordinary answers cost nothing here. When it was, the server takes detections again and the
  // others follow, one every 50 ms.
  if (!ui::KillTimer(this, IDT_REFUSED_RESEND)) return;
  if (m_capture.FindPendingDetection() >= 0 && IsTimingLinkConnected())
    ui::SetTimer(this, IDT_RESEND, 50, [this] { ResendNext(); });
}

// Offers a single detection per tick while the server refuses them, rather than the whole store.
// The timer ends itself when nothing is left or the link is gone; OnLinkDetectionTaken ends it
// once a detection is accepted.
void CWinKestrumDlg::ResendOldestRefused() {
  if (m_capture.FindPendingDetection() < 0 || !IsTimingLinkConnected()) {
    ui::KillTimer(this, IDT_REFUSED_RESEND);
    return;
  }
  ResendNext();
}

void CWinKestrumDlg::AskResend() {
  // Tested again because half a second has passed since the timer was set: the link may have
  // dropped, or the entries may have been deleted.
  if (!IsTimingLinkConnected() || m_capture.FindPendingDetection() < 0) return;
  // Asked on the bar: the keys typed meanwhile stay the bib's, only a click answers.
  m_bResendAsked = true;
  LogLine(80, LangText("+ Détections stockées : envoi proposé sur la barre de liaison",
                       "+ Stored detections: sending offered on the link bar"));
  UpdateLinkBar();
}

void CWinKestrumDlg::OnLinkBarClick(int32_t id) {
  // A window manager gives the bar the keyboard with the click: hidden, it gives it back to
  // this window, and shown again (UpdateLinkBar) it takes none.
  if (m_pLinkBar) m_pLinkBar->ShowWindow(false);
  if (id == CDlgLinkBar::IDC_SEEN) {
    m_bOutOfOrderNotice = false;
    m_tips.SetToolText(*this, IDC_DIRECT_CONNECTION, "");
    // Only the light of the notice is put out: if another picture has replaced it, or a connection
    // is up and may itself be showing "not answering", the light stays.
    if (m_nLinkImage == kLinkNotAnsweringBitmap && !IsTimingLinkConnected())
      SetLinkImage(kLinkOffBitmap);
    RefreshCaptureControls();
    return;
  }
  // The question is taken by the first answer. A click that arrives after it was withdrawn, for
  // instance by the end of the link, neither sends nor settles anything.
  if (!std::exchange(m_bResendAsked, false)) {
    RefreshCaptureControls();
    return;
  }
  if (id == CDlgLinkBar::IDC_YES) {
    if (IsTimingLinkConnected()) {
      // One detection per tick, not a loop over the store: the window goes on handling keys and
      // answers between two lines.
      ui::SetTimer(this, IDT_RESEND, 50, [this] { ResendNext(); });
    } else {
      // The link dropped before the window heard of it: told on the bar, which takes no key,
      // never by a box that the next bib's digits and Return would answer. The stored ones are
      // offered again at the next connection.
      m_bResendRefused = true;
      LogLine(0, LangText("$$$ Envoi des détections stockées : ", "$$$ Stored detections: ") +
                     ResendRefusedText());
    }
  } else {
    // Declined: the stored ones stay for later, and no longer hold the link's lines one at a
    // time should they be those rimbo32 answered out of order.
    SettleTimingLinkLines(PendingDetectionCommands());
  }
  RefreshCaptureControls();
}

std::string CWinKestrumDlg::ResendRefusedText() {
  return LangText("La connection a été refusée...", "Connection has been refused...");
}

// Gives the lines of the entries that have a bib; an entry without one is a time still waiting and
// has no line yet. They are built by DetectionCommand, as when they are sent, so that the link can
// recognise them.
std::vector<std::string> CWinKestrumDlg::PendingDetectionCommands() const {
  std::vector<std::string> lines;
  for (int32_t i = 0; i < m_capture.GetEntryCount(); ++i) {
    const CDozResult& record = m_capture.GetEntry(i);
    if (!record.m_strBib.empty()) lines.push_back(CCapture::DetectionCommand(record));
  }
  return lines;
}

// In French both noun and participle agree with the count ("2 détections gardées"); in English
// only the noun does ("2 detections kept").
std::string CWinKestrumDlg::OutOfOrderNoticeText() const {
  const int32_t kept = m_capture.CountPendingDetections();
  const char* plural = kept > 1 ? "s" : "";
  return LangText("rimbo32 répond dans le désordre : liaison arrêtée, ",
                  "rimbo32 answers out of order: link stopped, ") +
         std::to_string(kept) + LangText(" détection", " detection") + plural +
         LangText(" gardée", " kept") + (g_bLangFR ? plural : "");
}

// Rebuilds the bar from the current state and can be called at any time. The first line is the
// notice of a stop or, failing that, the count of stored detections; the second is the question or
// the refusal. With no line to show the bar is hidden, and once nothing is stored, question and
// refusal are dropped.
void CWinKestrumDlg::UpdateLinkBar() {
  const int32_t stored = m_capture.CountPendingDetections();
  if (stored == 0) m_bResendAsked = false;
  std::string text;
  const auto line = [&text](const std::string& more) {
    if (!text.empty()) text += "\n";
    text += more;
  };
  if (m_bOutOfOrderNotice) {
    line(OutOfOrderNoticeText());
  } else if (stored > 0) {
    const char* plural = stored > 1 ? "s" : "";
    line(std::to_string(stored) +
         (g_bLangFR ? std::string(" détection") + plural + " stockée" + plural + " non envoyée" +
                          plural
                    : std::string(" stored detection") + plural + " not sent"));
  }
  if (stored == 0) m_bResendRefused = false;
  if (m_bResendAsked)
    line(LangText("Désirez vous envoyer maintenant les détections stockées ?",
                  "Do you want to send now detections that have not been yet sent?"));
  else if (m_bResendRefused)
    line(ResendRefusedText());
  if (text.empty()) {
    if (m_pLinkBar && m_pLinkBar->IsWindowVisible()) m_pLinkBar->ShowWindow(false);
    return;
  }
  // Noted before the bar is created or shown, because only a bar coming into view is placed. One
  // already visible gets its new text and stays where it stands.
  const bool place = !m_pLinkBar || !m_pLinkBar->IsWindowVisible();
  if (!m_pLinkBar) {
    m_pLinkBar = std::make_unique<CDlgLinkBar>([this](int32_t id) { OnLinkBarClick(id); });
    if (!m_pLinkBar->Create(this)) {
      // A bar that could not be created is discarded, so that the next update tries again and does
      // not use a window that does not exist.
      m_pLinkBar.reset();
      return;
    }
  }
  m_pLinkBar->Tell(text, m_bResendAsked, m_bOutOfOrderNotice);
  if (!place) return;
  // Beside the direct connection's button, on its left.
  const platform::Rect button = GetControlRect(IDC_DIRECT_CONNECTION);
  const platform::Point at = ClientToScreen({button.left, (button.top + button.bottom) / 2});
  // Read after Tell, so that the place is worked out with the bar's present text. For a button
  // whose left edge is at x 900 and middle at y 400, a bar of 300 by 80 goes to left 596 and top
  // 360, ending 4 short of the button.
  const platform::Rect bar = m_pLinkBar->GetWindowRect();
  const int32_t left = at.x - bar.Width() - 4;
  const int32_t top = at.y - bar.Height() / 2;
  m_pLinkBar->MoveWindow({left, top, left + bar.Width(), top + bar.Height()});
  m_pLinkBar->ShowWindow(true);
}

// Sends the first pending detection; the timers of the resend and of the refused ones both come
// here. A line that does not leave keeps its entry, and the next tick tries it again. When nothing
// is pending the resend timer ends itself.
void CWinKestrumDlg::ResendNext() {
  const int32_t index = m_capture.FindPendingDetection();
  if (index < 0) {
    ui::KillTimer(this, IDT_RESEND);
    RefreshCaptureControls();
    return;
  }
  if (IsTimingLinkConnected()) {
    // The line is built as a string of its own before MarkSent changes the entry it came from.
    const std::string command = CCapture::DetectionCommand(m_capture.GetEntry(index));
    if (SendTimingLinkLine(command)) {
      LogSent(ReplaceTabs(command));
      m_capture.MarkSent(index);
      // MarkSent and this deletion belong together with the same index; one without the other
      // would shift the rows against the entries, and later deletions would hit the wrong time.
      DeleteString(IDC_TIMES, index);
    }
  }
  RefreshCaptureControls();
}

void CWinKestrumDlg::ShowControlBalloon(const std::string& title, const std::string& text,
                                        int32_t id) {
  const platform::Rect rect = GetControlRect(id);
  // Points two thirds across the control and halfway down: a control from x 10 to 100 and y 20 to
  // 40 gives (70, 30).
  const platform::Point at{rect.left + (rect.right - rect.left) * 2 / 3,
                           rect.top + (rect.bottom - rect.top) / 2};
  // The point is the window's own: the balloon makes it a point of the screen.
  CBalloonHelp::LaunchBalloon(title, text, at, 131, 127, this, "", 4000);
  static_cast<void>(PlayWaveResource(140));
}

// Refuses without a dialog to close: the balloon explains, and the whole text is selected in the
// focused edit, so that the next digits typed replace the refused bib.
void CWinKestrumDlg::RefuseBib(const char* french, const char* english) {
  ShowControlBalloon("", LangText(french, english), IDC_BIB);
  EnableItem(IDC_BIB, true);
  SetFocusItem(IDC_BIB);
  SetEditSel(IDC_BIB, 0, -1);
}

void CWinKestrumDlg::OnBibChanged() {
  // The record line stays short: the edit takes kMaxBibText characters.
  const std::string text = GetItemText(IDC_BIB);
  // This also ends the recursion should the SetItemText below report a change of its own: the
  // shortened text fits and returns here.
  if (text.size() <= kMaxBibText) return;
  SetItemText(IDC_BIB, text.substr(0, kMaxBibText));
  // The caret goes to the end, where the typing was.
  SetEditSel(IDC_BIB, static_cast<int32_t>(kMaxBibText), static_cast<int32_t>(kMaxBibText));
}

// With `inserted` the entry is new and has no row yet; otherwise its row is replaced by deleting
// and inserting it. The replacement can lose the selection, so RecordDetection saves it before and
// restores it after.
void CWinKestrumDlg::ShowTimeEntry(int32_t index, bool inserted) {
  const std::string text = CCapture::FormatTimeEntry(m_capture.GetEntry(index));
  if (!inserted) DeleteString(IDC_TIMES, index);
  InsertString(IDC_TIMES, index, text);
}

// Rebuilds the whole list, for changes that can touch several rows at once. `select` is a row, or
// -1 for none.
void CWinKestrumDlg::ShowTimeEntries(int32_t select) {
  BeginItemsUpdate(IDC_TIMES);
  ResetContent(IDC_TIMES);
  for (int32_t i = 0; i < m_capture.GetEntryCount(); ++i)
    AddString(IDC_TIMES, CCapture::FormatTimeEntry(m_capture.GetEntry(i)));
  EndItemsUpdate(IDC_TIMES);
  SetCurSel(IDC_TIMES, select);
}

void CWinKestrumDlg::PushTime() {
  // In the automatic mode the entry of a bib makes the time, so the button and the joystick add
  // none.
  if (m_capture.GetUseDozInputTime()) return;
  const int32_t days = m_app.GetRollover().CheckMidnightRollover();
  // AddTimeEntry chooses the place of the entry, and the row must be inserted at the index it
  // returns.
  const int32_t index = m_capture.AddTimeEntry(m_capture.TakeTimeText(days));
  ShowTimeEntry(index, true);
  SetCurSel(IDC_TIMES, index);
  RefreshCaptureControls();
  if (m_app.GetSettings().m_bBeepTime) static_cast<void>(PlayWaveResource(133));
}

// Both tests are needed: Ctrl may have been held at the click, or be down now when the command
// came from the keyboard.
void CWinKestrumDlg::OnOK() { RecordDetection(IsClickCtrlDown() || IsCtrlDown()); }

void CWinKestrumDlg::RecordDetection(bool ctrl) {
  if (ctrl) {
    ChooseDetectorFromMenu();
    return;
  }
  const int32_t days = m_app.GetRollover().CheckMidnightRollover();
  // The time is taken before the bib is checked, so that neither the checks nor the drawing delay
  // it. It is dropped if the bib is refused or if a time pushed earlier is waiting for a bib.
  const std::string timeText = m_capture.TakeTimeText(days);
  const std::optional<std::string> bib = CCapture::CheckBibText(GetItemText(IDC_BIB));
  if (!bib) {
    RefuseBib("Numéro de dossard invalide !", "Invalid bib number!");
    return;
  }
  if (m_capture.GetForbidDuplicates() && m_capture.IsBibRecorded(*bib)) {
    RefuseBib("Numéro de dossard déjà saisi !", "Bib number already used !");
    return;
  }
  // A waiting time gets the bib first, whatever the mode. Only without one does the mode count:
  // the automatic mode makes an entry from the time taken above, the other refuses and leaves the
  // bib in the edit.
  int32_t target = m_capture.FindUnassignedTime();
  if (target < 0) {
    if (!m_capture.GetUseDozInputTime()) {
      ShowControlBalloon("", LangText("Aucun temps disponible !", "No time available!"),
                         IDC_TIMES);
      return;
    }
    // The moment the bib is entered is the time.
    target = m_capture.AddTimeEntry(timeText);
    ShowTimeEntry(target, true);
    SetCurSel(IDC_TIMES, target);
    if (m_app.GetSettings().m_bBeepTime) static_cast<void>(PlayWaveResource(133));
  }
  // The reference points into the capture's entries, so it is used up, as text, before MarkSent is
  // called for this entry.
  const CDozResult& record = m_capture.AssignBib(target, *bib);
  const int32_t selection = GetCurSel(IDC_TIMES);
  ShowTimeEntry(target, false);
  SetCurSel(IDC_TIMES, selection);
  if (IsTimingLinkConnected()) {
    const std::string command = CCapture::DetectionCommand(record);
    LogSent(ReplaceTabs(command));
    // A line that did not leave keeps its entry: it is offered again at the next connection.
    if (SendTimingLinkLine(command)) {
      m_capture.MarkSent(target);
      DeleteString(IDC_TIMES, target);
    }
  }
  // Reached whether the line was sent or stored: in both cases the bib is recorded, and the edit
  // is emptied for the next one.
  SetItemText(IDC_LAST_DETECTION, ReplaceFirstArgument(m_strLastDetectionTemplate, *bib));
  EnableItem(IDC_BIB, true);
  SetItemText(IDC_BIB, "");
  SetEditSel(IDC_BIB, 0, -1);
  RefreshCaptureControls();
}

void CWinKestrumDlg::RemoveTimeEntry() {
  const int32_t index = GetCurSel(IDC_TIMES);
  // Covers both an empty selection (-1) and a row without an entry.
  if (index < 0 || index >= m_capture.GetEntryCount()) return;
  // A stored detection deleted is settled: it never holds the link's lines one at a time.
  const CDozResult& record = m_capture.GetEntry(index);
  if (!record.m_strBib.empty()) SettleTimingLinkLines({CCapture::DetectionCommand(record)});
  // Comes after the settling, which still needs the entry for its line. The capture returns the
  // row to select next.
  const int32_t select = m_capture.RemoveTimeEntry(index);
  DeleteString(IDC_TIMES, index);
  SetCurSel(IDC_TIMES, select);
  RefreshCaptureControls();
}

void CWinKestrumDlg::ForgetAllDetections() {
  if (RecordedDetectionList().CountRecordedDetections() == 0) return;
  if (KestrumMessageBox(
          LangText("Souhaitez vous vraiment vider la liste toutes les détections enregistrées "
                   "?\n\nATTENTION !!!  TOUS LES TEMPS  ENREGISTRES SERONT PERDUS !!!",
                   "Do you really want to clear the list of all recorded detections ?\n\nCAUTION "
                   "!!!  ALL RECORDED TIMES WILL BE LOST !!!"),
          kProgramName, ui::MB_YESNO | ui::MB_ICONERROR | ui::MB_DEFBUTTON2, this) != ui::IDYES)
    return;
  // Must precede the clearing, since the lines are built from the entries that are about to go.
  SettleTimingLinkLines(PendingDetectionCommands());
  const int32_t count = m_capture.ForgetAllDetections();
  ResetContent(IDC_TIMES);
  const char* plural = count > 1 ? "s" : "";
  LogLine(0, LangText("+ Remise à zéro de la liste des détections effectuée. (",
                      "+ Detection list reset done. (") +
                 std::to_string(count) + LangText(" détection", " detection") + plural + ")");
  static_cast<void>(PlayWaveResource(134));
  // The run file is closed before the next one is opened, and its path is asked for again rather
  // than reused. The trace below therefore reads the name from the capture.
  m_capture.CloseRunDetectionFile();
  m_capture.OpenRunDetectionFile(GetRunDetectionFilePath());
  // Goes to the log file alone, as an empty line without a time stamp, to set the new run apart.
  WriteLogFile("\n");
  LogLine(0, LangText("+++ Détections sauvegardées sous ", "+++ Incoming detections saved in ") +
                 m_capture.GetRunDetectionFile());
  RefreshCaptureControls();
}

void CWinKestrumDlg::ExportAllDetections() {
  // With nothing recorded the command stops here, so an export made earlier is not replaced by an
  // empty one.
  if (RecordedDetectionList().CountRecordedDetections() == 0) return;
  const std::string& path = m_app.GetSettings().m_strExportFile;
  if (!RecordedDetectionList().ExportRecordedDetections(path)) {
    // The previous file stays as it was: the timekeeper must know this one is not there.
    LogAlert(LangText("Impossible d'écrire le fichier d'export des détections ",
                      "Cannot write the detections export file ") +
                 path,
             true);
    return;
  }
  LogLine(0, LangText("+ Export des détections effectué dans le fichier [",
                      "+ Detections exported in file [") +
                 path + "]");
  static_cast<void>(PlayWaveResource(134));
}

// The one place where the commands are enabled and the counter and captions set; call it after a
// change to the entries, the selection, the detector or the link. It also moves the focus to the
// bib edit, so it must not run in the middle of an action that needs the keyboard elsewhere.
void CWinKestrumDlg::RefreshCaptureControls() {
  const CCaptureControls c =
      m_capture.GetControls(GetCurSel(IDC_TIMES) >= 0, m_strRecordTemplate);
  EnableItem(IDC_EXPORT, c.m_bExportEnabled);
  EnableItem(IDC_FORGET_ALL, c.m_bForgetEnabled);
  SetItemText(IDC_COUNTER, CounterText(c.m_strCounter));
  EnableItem(IDC_TIMES, c.m_bTimesEnabled);
  EnableItem(IDC_PUSH_TIME, c.m_bPushTimeEnabled);
  EnableItem(IDC_DELETE_TIME, c.m_bDeleteEnabled);
  SetFocusItem(IDC_BIB);
  SetItemText(1, c.m_strRecordCaption);
  UpdateLinkBar();
}

// Takes ownership of the row. The list's count is read back from the store, not counted up
// separately, so the two cannot drift apart, and the list is scrolled only once it knows of the
// new row.
void CWinKestrumDlg::AddSummaryRow(std::unique_ptr<CSummaryItem> item) {
  m_summary.AddSummaryRow(std::move(item));
  ui::ListControl& summary = GetList(IDC_SUMMARY);
  summary.SetItemCount(static_cast<int32_t>(m_summary.GetCount()));
  summary.EnsureVisible(summary.GetItemCount() - 1);
}

void CWinKestrumDlg::OnClearSummary() {
  m_summary.Clear();
  GetList(IDC_SUMMARY).SetItemCount(0);
  static_cast<void>(PlayWaveResource(134));
}

// Nothing is stopped until the timekeeper confirms, so a No leaves the link and the run file as
// they were. After a Yes the file, the link and the joystick are closed while the window still
// exists, and the dialog ends last.
void CWinKestrumDlg::OnCancel() {
  if (m_app.GetSettings().m_bBeepExit) static_cast<void>(PlayWaveResource(135));
  if (KestrumMessageBox(
          LangText("Souhaitez vraiment quitter Vantorix ?", "Do you really want to exit Vantorix?"),
          kProgramName, ui::MB_YESNO | ui::MB_ICONQUESTION, this) != ui::IDYES)
    return;
  m_capture.CloseRunDetectionFile();
  CloseTimingLink();
  StopJoystick();
  RemoveKeyboardHook();
  EndDialog(ui::IDCANCEL);
}

CommandTable CWinKestrumDlg::GetCommands() {
  CommandRow about;
  about.id = IDM_ABOUTBOX;
  about.text = [] { return LoadBuiltInResString(IDS_ABOUTBOX, ""); };
  about.handler = [this] {
    CAboutDlg dlg;
    dlg.DoModal(this);
  };
  return {about};
}

void CWinKestrumDlg::OnContextMenu(platform::Point at) {
  const CommandTable commands = GetCommands();
  const ui::Menu menu = BuildCommandPopupMenu(commands);
  if (menu.IsEmpty()) return;
  // The same table builds the menu and finds the handler of the chosen id, so it has to live until
  // the command has run.
  static_cast<void>(RunCommandRow(commands, ui::TrackPopupMenu(menu, at, this)));
}

void CWinKestrumDlg::OnConfiguration() {
  if (IsClickCtrlDown() || IsCtrlDown()) {
    ChooseDetectorFromMenu();
    return;
  }
  CKestrumSettings& settings = m_app.GetSettings();
  CDlgConfig dlg(settings, m_app.GetRollover().GetDaysToAdd(), m_nJoystickButton);
  if (dlg.DoModal(this) == ui::IDOK) {
    // Read before the assignment: `settings` refers to the application's own settings, and the old
    // mode would be lost with the next line.
    const bool wasDozInputTime = settings.m_bUseDozInputTime;
    settings = dlg.GetSettings();
    bool written = WriteSettingString("Settings", "GKestrumExportFile", settings.m_strExportFile);
    // The write stands before `&& written`, so each setting is still attempted after an earlier
    // one failed, and one trace at the end covers them all.
    written = WriteSettingInt("DirectConnection", "Port", settings.m_nPort) && written;
    written = WriteSettingString("DirectConnection", "Host", settings.m_strHost) && written;
    written = WriteSettingInt("DirectConnection", "ReconnectSeconds",
                              settings.m_nReconnectSeconds) && written;
    written = WriteSettingBool("Settings", "BUseDozInputTime", settings.m_bUseDozInputTime) &&
              written;
    written = WriteSettingBool("Settings", "BBeepTime", settings.m_bBeepTime) && written;
    written = WriteSettingBool("Settings", "BBeepExit", settings.m_bBeepExit) && written;
    written = WriteSettingBool("Settings", "BForbidDuplicates", settings.m_bForbidDuplicates) &&
              written;
    // Shows the new host at once, but a running link keeps the host, port and wait it was started
    // with; the new ones serve the next time the box is checked.
    SetItemText(IDC_DIRECT_CONNECTION, m_strDirectConnectionTemplate + "\n" + settings.m_strHost);
    written = WriteSettingString("Settings", "DetectorId", settings.m_strDetectorId) && written;
    written = m_app.GetRollover().SetDaysToAdd(dlg.GetDaysToAdd()) && written;
    if (!written) LogLine(0, "Impossible d'écrire le fichier de configuration " + GetSettingsFile());
    UpdateRolloverIndicator();
    m_capture.SetUseDozInputTime(settings.m_bUseDozInputTime);
    m_capture.SetForbidDuplicates(settings.m_bForbidDuplicates);
    m_capture.SetDetectorId(settings.m_strDetectorId);
    // Told only when the automatic mode has just been switched on with times still waiting:
    // RecordDetection gives those out first, so the new mode has no effect until they are used up.
    if (settings.m_bUseDozInputTime && !wasDozInputTime && m_capture.FindUnassignedTime() >= 0)
      static_cast<void>(KestrumMessageBox(
          LangText("Il reste des temps non affectés dans votre saisie.\nLa saisie automatique du "
                   "temps par la saisie de dossard\nne prendra effet que lorsque tous ces temps "
                   "auront été affectés...",
                   "There are still unassigned times in your input list.\nThe automatic input of "
                   "times using the bib number input\nwill be taken into account only when those "
                   "times will be assigned a bib number..."),
          kProgramName, ui::MB_OK, this));
  }
  RefreshCaptureControls();
}

// Makes one menu row per detector, with ids counted from IDM_DETECTOR_FIRST: the third piece gets
// that id plus 2. The closures copy the detector's id, because the list of pieces is gone by the
// time they run.
CommandTable CWinKestrumDlg::GetDetectorCommands() {
  const std::vector<std::string> pieces = BuildDetectorList();
  CommandTable rows;
  for (size_t i = 0; i < pieces.size(); ++i) {
    CommandRow row;
    row.id = IDM_DETECTOR_FIRST + static_cast<int32_t>(i);
    row.textFR = pieces[i];
    const std::string id = DetectorIdOfPiece(pieces[i]);
    row.checked = [this, id] { return id == m_app.GetSettings().m_strDetectorId; };
    row.handler = [this, id] { SetDetectorFromMenu(id); };
    rows.push_back(std::move(row));
  }
  return rows;
}

// Reached with Ctrl from both the record button and the configuration button, in place of their
// usual action.
void CWinKestrumDlg::ChooseDetectorFromMenu() {
  const CommandTable rows = GetDetectorCommands();
  ui::Menu menu = BuildCommandPopupMenu(rows);
  menu.SetCentredOnPoint(true);
  platform::Point at = ui::GetMessagePoint();
  at.x += 4;
  at.y += 5;
  static_cast<void>(RunCommandRow(rows, ui::TrackPopupMenu(menu, at, this)));
}

void CWinKestrumDlg::SetDetectorFromMenu(const std::string& id) {
  // An empty piece (two "-" in a row) names no detector: the detections would go out with an
  // empty id, and the server would read the bib in its place. The current one stays.
  if (!id.empty()) {
    m_app.GetSettings().m_strDetectorId = id;
    m_capture.SetDetectorId(id);
    if (!WriteSettingString("Settings", "DetectorId", id))
      LogLine(0, "Impossible d'écrire le fichier de configuration " + GetSettingsFile());
  }
  RefreshCaptureControls();
}

void CWinKestrumDlg::OnHelp() {
  const std::string path = GetProgramFolder() + "/Vantorix.pdf";
  // A missing file and a viewer that does not start lead to the same message; 0 means that the
  // file was opened.
  if (platform::FileExists(path) && platform::OpenWithDefaultApp(path) == 0) return;
  static_cast<void>(KestrumMessageBox(
      LangText("Fichier d'aide non trouvé\n  ", "Help file not found\n  ") + path, kProgramName,
      ui::MB_OK | ui::MB_ICONWARNING, this));
}

// Each Ctrl+click adds a step of 300 to the offset, an unset one counting from 0. The sixth
// reaches the most, 1800; the seventh would make 2100, which is later, so the offset is cleared
// and the round starts again. Without Ctrl a click does nothing, so the clock is not shifted by
// accident.
void CWinKestrumDlg::OnClockOffsetClick() {
  if (!IsClickCtrlDown() && !IsCtrlDown()) return;
  const CChrono base = m_clockOffset.IsSet() ? m_clockOffset : CChrono(0, 0);
  m_clockOffset = base.Add(kClockOffsetStep);
  if (m_clockOffset.IsLater(kClockOffsetMost)) m_clockOffset.Clear();
  ShowClockOffset();
}

// Hands the offset to the capture and shows it in one step, so that the label always tells what is
// being applied; a cleared offset leaves the label empty.
void CWinKestrumDlg::ShowClockOffset() {
  m_capture.SetClockOffset(m_clockOffset);
  SetItemText(IDC_CLOCK_OFFSET,
              m_clockOffset.IsSet() ? "+ " + m_clockOffset.FormatDuration() : std::string());
}

void CWinKestrumDlg::StartJoystick() {
  m_pJoystick = std::make_unique<CJoystickPoller>(
      0, std::make_unique<platform::LinuxJoystick>(m_app.GetJoystickDevice()));
  static_cast<void>(m_pJoystick->Start());
  // Read before the probe can end the method, because the configuration dialog is given this
  // number even when no joystick is there.
  m_nJoystickButton = ReadSettingInt("Settings", "JoystickButton", 1);
  platform::LinuxJoystick probe(m_app.GetJoystickDevice());
  // Without a readable device no receiver is made and no press arrives during this run; the rest
  // of the window works as usual.
  if (!probe.ReadButtons()) return;
  m_pJoystickSink = std::make_unique<JoystickSink>(*this);
  m_bJoystickWatched = m_pJoystick->AddWindow(m_pJoystickSink.get()) != 0;
}

// The order matters: the sink is first taken off the poller, then the poller goes, and the sink
// last, so that the poller has no receiver that is already destroyed. The sink's end also cancels
// messages still on their way. Calling it again finds null pointers and does nothing.
void CWinKestrumDlg::StopJoystick() {
  if (m_pJoystick && m_pJoystickSink) static_cast<void>(m_pJoystick->RemoveWindow(m_pJoystickSink.get()));
  m_bJoystickWatched = false;
  m_pJoystick.reset();
  m_pJoystickSink.reset();
}

void CWinKestrumDlg::OnJoystickMessage(uint32_t message, uint32_t pressed, uint32_t down) {
  // Releases are of no use here.
  if (message == WM_TK_JOYBUTTONDOWN) OnJoyButtonDown(pressed, down);
}

void CWinKestrumDlg::OnJoyButtonDown(uint32_t pressed, uint32_t down) {
  static_cast<void>(down);
  // While the joystick dialog is open it gets the press, so that choosing a button there does not
  // record a time.
  if (CDlgJoystick* dlg = CDlgJoystick::GetOpenDialog()) {
    dlg->OnJoystickPress(pressed);
    return;
  }
  // Button n is bit n - 1 of the mask: button 3 is tested with 4. The range check keeps the shift
  // between 0 and 31, since a number from the settings file could otherwise make it undefined;
  // such a number matches no press.
  if (m_nJoystickButton >= 1 && m_nJoystickButton <= 32 &&
      (pressed & (uint32_t{1} << (m_nJoystickButton - 1))) != 0)
    PushTime();
}

void CWinKestrumDlg::InstallKeyboardHook() {
  // The thread keyboard hook served Windows versions before Vista only; never here.
  if (GetWindowsVersionClass() > 6 || m_bKeyboardHook) return;
  LogLine(100, "Keyboard hook installed");
  m_bKeyboardHook = true;
}

// Mirrors InstallKeyboardHook with the same version test, and the flag lets an uninstall be traced
// only after an install.
void CWinKestrumDlg::RemoveKeyboardHook() {
  if (GetWindowsVersionClass() > 6 || !m_bKeyboardHook) return;
  LogLine(100, "Keyboard hook uninstalled");
  m_bKeyboardHook = false;
}

int32_t CWinKestrumDlg::AppendTraceLine(const std::string& line) {
  AddString(IDC_TRACES, line);
  const int32_t count = GetCount(IDC_TRACES);
  // The newest line is the one selected: the list keeps it in sight.
  SetCurSel(IDC_TRACES, count - 1);
  // LogLine compares this count with kMaxTraceLines to decide when the oldest lines must go.
  return count;
}

void CWinKestrumDlg::DeleteOldestTraceLines(int32_t count) {
  BeginItemsUpdate(IDC_TRACES);
  // Row 0 is deleted each time, the rows below moving up, and the loop stops early if the list
  // runs empty. From 8001 lines a purge of 2000 leaves 6001. The update bracket spares a redraw
  // for each row.
  for (int32_t i = 0; i < count && GetCount(IDC_TRACES) > 0; ++i) DeleteString(IDC_TRACES, 0);
  EndItemsUpdate(IDC_TRACES);
}

// Tells how a resized window moves each control. The numbers read as the percentage of the growth
// that goes to the margin on that side; where two opposite margins share 100 the control keeps its
// size, and where both are 0 it takes the growth itself. "Quitter", with 100, 50, 0, 50, moves
// right by the whole extra width and down by half the extra height, while the traces, all 0, grow
// both ways.
bool CWinKestrumDlg::GetChildAnchoring(int32_t id, const platform::Rect& rect, float& left,
                                       float& top, float& right, float& bottom) {
  struct Anchor {
    float left, top, right, bottom;
  };
  Anchor a{0, 0, 100, 100};
  switch (id) {
    case 2:
      a = {100, 50, 0, 50};
      break;
    case IDC_DIRECT_CONNECTION:
      a = {100, 40, 0, 60};
      break;
    case IDC_REPLAY:
      a = {100, 30, 0, 70};
      break;
    case IDC_FORGET_ALL:
    case IDC_CONFIGURATION:
    case IDC_EXPORT:
    case IDC_COUNTER:
      a = {100, 0, 0, 100};
      break;
    case IDC_CLEAR_TRACES:
    case IDC_LEVEL:
    case IDC_LEVEL_LABEL:
    case IDC_CLOCK_OFFSET:
      a = {100, 100, 0, 0};
      break;
    case IDC_HELP:
    case IDC_VERSION:
      a = {0, 100, 100, 0};
      break;
    case IDC_TIMES:
      a = {0, 0, 100, 100};
      break;
    case IDC_SUMMARY:
      a = {0, 0, 0, 100};
      break;
    case IDC_TRACES:
      a = {0, 0, 0, 0};
      break;
    default: {
      const int32_t width = GetInitialClientSize().cx;
      // Controls without a case are judged by their place in the initial layout. In a width of
      // 900, one that starts before 300 and ends past 600 widens with the window; otherwise one
      // that ends past 720 follows the right edge; the others keep the top left place set above.
      if (rect.left < width / 3 && rect.right > width * 2 / 3)
        a = {0, 0, 0, 100};
      else if (rect.right > width * 8 / 10)
        a = {100, 0, 0, 100};
      break;
    }
  }
  left = a.left;
  top = a.top;
  right = a.right;
  bottom = a.bottom;
  return true;
}

}  // namespace vantorix

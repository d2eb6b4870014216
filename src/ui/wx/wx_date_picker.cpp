/*
 * A combo box holds one date, m_date, which changes through SetDate, through a day picked in the
 * drop-down calendar or through text typed in the field. The last two meet in ChooseDate, which
 * sends wxEVT_DATE_CHANGED only when the day differs; SetDate called directly sends none.
 * FormatDate and ParseDate do the conversions for both the field and the calendar popup, so each
 * can read the text the other wrote.
 */
#include "ui/wx/wx_date_picker.h"

#include <wx/calctrl.h>
#include <wx/dateevt.h>

#include <algorithm>
#include <cstdio>

namespace ui::wx {

namespace {

// The month's calendar below the box: a day chosen changes the box at once, a double click or
// Enter closes it.
class CalendarPopup : public wxCalendarCtrl, public wxComboPopup {
 public:
  bool Create(wxWindow* parent) override {
    if (!wxCalendarCtrl::Create(parent, wxID_ANY, wxDefaultDateTime, wxDefaultPosition,
                                wxDefaultSize, wxCAL_MONDAY_FIRST | wxCAL_SHOW_SURROUNDING_WEEKS))
      return false;
    Bind(wxEVT_CALENDAR_SEL_CHANGED, [this](wxCalendarEvent& e) { Chosen(e, false); });
    Bind(wxEVT_CALENDAR_DOUBLECLICKED, [this](wxCalendarEvent& e) { Chosen(e, true); });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
      if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) {
        // The selection change has already set the day, so Enter only closes the list; without
        // Skip the key goes no further.
        Dismiss();
        return;
      }
      e.Skip();
    });
    return true;
  }
  wxWindow* GetControl() override { return this; }
  void SetStringValue(const wxString& text) override {
    const wxDateTime date = DayFirstDatePicker::ParseDate(text);
    // Text that is no date leaves the calendar on the day it had.
    if (date.IsValid()) wxCalendarCtrl::SetDate(date);
  }
  wxString GetStringValue() const override {
    return DayFirstDatePicker::FormatDate(wxCalendarCtrl::GetDate());
  }
  wxSize GetAdjustedSize(int minWidth, int, int) override {
    const wxSize best = GetBestSize();
    return {std::max(minWidth, best.x), best.y};
  }

 private:
  void Chosen(wxCalendarEvent& e, bool close) {
    // If a double click brings the date already set, ChooseDate sends no second event.
    if (auto* box = dynamic_cast<DayFirstDatePicker*>(GetComboCtrl())) box->ChooseDate(e.GetDate());
    if (close) Dismiss();
  }
};

}  // namespace

DayFirstDatePicker::DayFirstDatePicker(wxWindow* parent, wxWindowID id)
    : wxComboCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER),
      m_date(wxDateTime::Today()) {
  UseAltPopupWindow();
  SetPopupControl(new CalendarPopup);
  ChangeValue(FormatDate(m_date));
  // Wide enough for the longest date and the button.
  const wxSize text = GetTextExtent("00/00/00000");
  SetMinSize(wxSize(text.x + GetButtonSize().x + 24, -1));
  Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { TakeTypedText(); });
  if (wxTextCtrl* field = GetTextCtrl()) {
    field->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
      TakeTypedText();
      e.Skip();
    });
  }
}

void DayFirstDatePicker::SetDate(const wxDateTime& date) {
  if (!date.IsValid()) return;
  m_date = date.GetDateOnly();
  ChangeValue(FormatDate(m_date));
}

wxString DayFirstDatePicker::FormatDate(const wxDateTime& date) {
  if (!date.IsValid()) return wxEmptyString;
  // wxDateTime counts months from 0: December is 11 and is printed as 12.
  return wxString::Format("%02d/%02d/%04d", date.GetDay(), static_cast<int>(date.GetMonth()) + 1,
                          date.GetYear());
}

wxDateTime DayFirstDatePicker::ParseDate(const wxString& text) {
  int day = 0, month = 0, year = 0;
  char sep1 = 0, sep2 = 0, rest = 0;
  // The buffer may point into the string: the string is kept while it is read.
  const wxString trimmed = text.Strip(wxString::both);
  const wxScopedCharBuffer utf8 = trimmed.utf8_str();
  // Exactly five conversions must succeed: "31/12" gives three, and "31/12/2026x" gives six
  // because rest takes the "x".
  if (std::sscanf(utf8.data(), "%d%c%d%c%d%c", &day, &sep1, &month, &sep2, &year, &rest) != 5)
    return wxInvalidDateTime;
  const auto separator = [](char c) { return c == '/' || c == '.' || c == '-'; };
  if (!separator(sep1) || sep2 != sep1) return wxInvalidDateTime;
  // The month is checked before it is cast for GetNumberOfDays; 29/02/2023 fails, as that February
  // has 28 days.
  if (month < 1 || month > 12 || year < 1900 || year > 9999 || day < 1 ||
      day > wxDateTime::GetNumberOfDays(static_cast<wxDateTime::Month>(month - 1), year))
    return wxInvalidDateTime;
  return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(day),
                    static_cast<wxDateTime::Month>(month - 1), year);
}

void DayFirstDatePicker::ChooseDate(const wxDateTime& date) {
  if (!date.IsValid()) return;
  // Compared before SetDate overwrites m_date. SetDate runs even for the same day, so a typed
  // "1/2/2026" is rewritten as "01/02/2026".
  const bool changed = !m_date.IsValid() || !date.GetDateOnly().IsSameDate(m_date);
  SetDate(date);
  if (!changed) return;
  wxDateEvent event(this, m_date, wxEVT_DATE_CHANGED);
  ProcessWindowEvent(event);
}

void DayFirstDatePicker::TakeTypedText() {
  // Enter and then leaving the field both come here; the second finds the same day and sends no
  // event.
  const wxDateTime typed = ParseDate(GetValue());
  if (typed.IsValid())
    ChooseDate(typed);
  else
    SetDate(m_date);
}

}  // namespace ui::wx

#pragma once

#include <wx/combo.h>
#include <wx/datetime.h>

namespace ui::wx {

/// A date box that shows and reads its date day first ("31/12/2026"), as every other date of
/// the program, whatever the display's locale; its button drops the month's calendar down.
/// It sends wxEVT_DATE_CHANGED as the toolkit's own date picker does.
class DayFirstDatePicker : public wxComboCtrl {
 public:
  DayFirstDatePicker(wxWindow* parent, wxWindowID id);

  /// The date shown (the time of day is not kept).
  void SetDate(const wxDateTime& date);
  wxDateTime GetDate() const { return m_date; }

  /// "dd/mm/yyyy".
  static wxString FormatDate(const wxDateTime& date);
  /// A day, a month and a year parted by "/", "." or "-"; invalid when the text is no date.
  static wxDateTime ParseDate(const wxString& text);

  /// Called by the calendar: a day chosen there, the box told.
  void ChooseDate(const wxDateTime& date);

 private:
  // The text typed read back: a date becomes the value, anything else gives the date back.
  void TakeTypedText();

  wxDateTime m_date;
};

}  // namespace ui::wx

/*
 * Keeps the number of midnights passed by looking up today's date text among four stored date
 * texts, whose index is the count. Start or SetDaysToAdd has to run before the first
 * CheckMidnightRollover, since they fill the dates. A check moves the count but leaves the dates
 * alone, so they stay tied to the same first day.
 */
#include "timer/midnight_rollover.h"

#include "timer/timer_services.h"
#include "timer/trace_log.h"

namespace vantorix {

bool CMidnightRollover::Start() {
  int32_t days = ReadSettingInt("Settings", "GDaysToAdd", 0);
  if (days < 0 || days > kMaxRolloverDays) days = 0;
  m_nDaysToAdd = days;
  SetRolloverDates();
  return WriteSettingInt("Settings", "GDaysToAdd", m_nDaysToAdd);
}

bool CMidnightRollover::SetDaysToAdd(int32_t days) {
  m_nDaysToAdd = days < 0 || days > kMaxRolloverDays ? 0 : days;
  SetRolloverDates();
  return WriteSettingInt("Settings", "GDaysToAdd", m_nDaysToAdd);
}

void CMidnightRollover::SetRolloverDates() {
  // The count fixes where today falls: with 1, the dates are yesterday, today, tomorrow and the
  // day after, so today stands at index 1.
  for (int32_t k = 0; k <= kMaxRolloverDays; ++k)
    m_dates[static_cast<size_t>(k)] = DateTextFromToday(k - m_nDaysToAdd);
}

int32_t CMidnightRollover::CheckMidnightRollover() {
  const std::string today = TodayText();
  // Stays 0 when today is none of the four dates.
  int32_t days = 0;
  for (int32_t k = 0; k <= kMaxRolloverDays; ++k) {
    if (today == m_dates[static_cast<size_t>(k)]) {
      days = k;
      break;
    }
  }
  // The setting is written on a change alone, not at each check; the new count holds even when the
  // write fails.
  if (days != m_nDaysToAdd) {
    m_nDaysToAdd = days;
    if (!WriteSettingInt("Settings", "GDaysToAdd", days))
      LogLine(0, "Erreur d'écriture de " + GetSettingsFile());
  }
  return m_nDaysToAdd;
}

std::string CMidnightRollover::GetIndicatorText() const {
  return "+" + std::to_string(m_nDaysToAdd * 24) + "h";
}

std::string CMidnightRollover::GetTooltipText() {
  const char* const paragraphs[] = {
      "{\\ul {\\b Attention !}}",
      "{\\b 24 heures vont être ajoutées à tous les temps !}",
      "Vantorix a détecté que nous avons passé minuit depuis les derniers temps saisis pour vos "
      "courses.",
      "Mais vous avez peut-être modifié vous-même ce paramètre dans la configuration de Vantorix.",
      "Les temps dans la suite logique de 23h15, 23h30, 23h45 seront donc 24h00, 24h15, 24h30, "
      "... et non 0h00, 0h15, ...",
  };
  std::string text = "{\\rtf1\\ansi\\fs17 ";
  for (const char* paragraph : paragraphs) {
    text += paragraph;
    text += "{\\par}";
  }
  return text + "}";
}

}  // namespace vantorix

/*
 * Builds the main window's tips as complete rich text strings: each function starts from the same
 * opening, adds its wording and closes the group that the opening left unclosed.
 */
#include "timer/winkestrum_tips.h"

#include "timer/timer_services.h"

namespace vantorix {

namespace {

// Leaves its outer group open, so a text built on it must end with one extra "}". The size is in
// half points: 17 means 8.5 points.
constexpr const char* kTipStart = "{\\rtf1\\ansi\\fs17 ";

}  // namespace

std::string DetectorTipText() {
  return std::string(kTipStart) + "{\\b " + LangText("Astuce : ", "Tip: ") + "}" +
         LangText("Appuyez sur Ctrl pour changer rapidement de détecteur source",
                  "Press Ctrl to quickly change the source detector") +
         "}";
}

std::string HelpTipText() { return std::string(kTipStart) + LangText("Aide...", "Help...") + "}"; }

// The 15 s is plain wording in both languages, not computed, so a change of the link's answer
// limit must be repeated here by hand.
std::string LinkNotAnsweringTipText() {
  return std::string(kTipStart) + "{\\b " + LangText("Rimbo ne répond pas", "Rimbo is not answering") +
         "}{\\par}" +
         LangText("Connecté, mais sans réponse depuis 15 s : les détections envoyées attendent "
                  "leur réponse et seront renvoyées si la connexion se perd.",
                  "Connected, but no answer for 15 s: the detections sent wait for their answer "
                  "and will be sent again if the connection is lost.") +
         "}";
}

std::string RolloverTipText() {
  std::string text = kTipStart;
  // Each entry must balance its own braces, because the last line closes only the outer group.
  for (const char* paragraph :
       {"{\\ul {\\b Attention !}}", "{\\b 24 heures vont être ajoutées à tous les temps !}",
        "Vantorix a détecté que nous avons passé minuit depuis les derniers temps saisis pour "
        "vos courses.",
        "Mais vous avez peut-être modifié vous-même ce paramètre dans la configuration de "
        "Vantorix.",
        "Les temps dans la suite logique de 23h15, 23h30, 23h45 seront donc 24h00, 24h15, "
        "24h30, ... et non 0h00, 0h15, ..."})
    text += std::string(paragraph) + "{\\par}";
  return text + "}";
}

}  // namespace vantorix

// The podium's certificates on a race day: in rimbo32's runner-sheet dialog "Nouveau..." starts
// the designer on a new template, where the timekeeper draws a frame, the runner's name and time
// from the variable menu and a QR code of the bib, and saves it; back in the dialog, the template
// prints the certificates of the bibs typed. The print is read back: pdftotext for the texts,
// zbarimg for the codes. A layer over a fixture of rimbo32 (rimbo32_fixture.h).

#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "operations/document_dialogs.h"
#include "rimbo32_fixture.h"
#include "template_drawing.h"

namespace rimbo_process_test {

// A finisher whose certificate is printed: the bib, and the name as the lists show it (last
// name, then first name).
struct Certified {
  int bib = 0;
  std::string name;
};

template <typename Base>
class PodiumCertificates : public TemplateDrawing<Base> {
 protected:
  // The runner-sheet dialog of rimbo32 `pid` (opened from the menu of `main`) makes the
  // certificate in the designer and prints it for `podium`: a page each, in the order of
  // `podium`, with the finisher's name and the time of the text export `exported`, its QR code
  // the bib; the job named after `competition`, the sheets and their runners. Pictures go to
  // `pictures` (`step`-...png).
  void PrintPodiumCertificates(pid_t pid, const std::string& main, const std::string& competition,
                               const fs::path& exported, const std::vector<Certified>& podium,
                               const fs::path& pictures, const std::string& step) {
    const char* const kSheets = "^Impression Fiches Individuelles Coureurs$";
    // The variables come from the list rimbo32 wrote at its start into the fresh data folder.
    const fs::path designerData = this->m_data.Path() / "Taluvek" / "Rimbo";
    WriteDesignerPage(designerData);
    const std::vector<std::string> shipped =
        VariablesOf(testkit::ReadFile(designerData / "Data" / "TarnFields.txt"));
    const auto row = [&shipped](const char* variable) {
      return static_cast<int>(std::find(shipped.begin(), shipped.end(), variable) -
                              shipped.begin());
    };
    for (const char* variable : {"[LNAME]", "[FNAME]", "[CHRONO]", "[NUMBER]"})
      ASSERT_LT(row(variable), static_cast<int>(shipped.size())) << variable << " shipped";
    const Variables variables{row("[LNAME]"), row("[FNAME]"), row("[CHRONO]"), row("[NUMBER]"),
                              static_cast<int>(shipped.size())};
    // "Imprimer > Fiches Individuelles coureurs", counted from the menu's end: the items above
    // it that have nothing to print are disabled.
    ASSERT_TRUE(this->PressKeys(main, "Escape"));
    const std::string sheets =
        this->KeysOpenWindow(pid, main, MenuKeysFromEnd(ID_RUNNER_SHEETS), kSheets);
    ASSERT_FALSE(sheets.empty()) << this->AllLogs();
    std::optional<Picture> dialog;
    ASSERT_TRUE(Eventually(
        [&] { return (dialog = this->Grab(sheets)).has_value() && dialog->DarkPixels(0) > 1000; }));
    this->PaintedPicture(sheets, pictures / (step + "-sheets.png"));
    // Places in the dialog as drawn at 673 x 585 pixels.
    const auto at = [&](int x, int y) {
      return this->ClickIn(sheets, x * dialog->width / 673, y * dialog->height / 585);
    };

    const fs::path tarn = this->m_work.Path() / "podium.tarn";
    {
      SCOPED_TRACE("\"Nouveau...\" starts the designer on a new template");
      std::string frame;
      for (int attempt = 0; attempt < 3 && frame.empty(); ++attempt) {
        ASSERT_TRUE(at(124, 86)) << "\"Nouveau...\"";
        static_cast<void>(Eventually([&] { return !(frame = NewTemplateWindow()).empty(); }, 20s));
      }
      ASSERT_FALSE(frame.empty()) << "no window \"Lumadrex - Untitled\"";
      ASSERT_NO_FATAL_FAILURE(
          DrawAndSave(frame, tarn, pictures / (step + "-designer.png"), variables));
    }
    {
      SCOPED_TRACE("the template and the podium's bibs typed, \"Imprimer\"");
      // "Fichier :", the model's box.
      ASSERT_TRUE(at(300, 44));
      ASSERT_TRUE(this->PressKeys(sheets, "ctrl+a BackSpace"));
      ASSERT_TRUE(this->Type(tarn.string()));
      std::string bibs;
      for (const Certified& c : podium) bibs += (bibs.empty() ? "" : "/") + std::to_string(c.bib);
      // "Coureurs de dossard", then the bib ranges beside it.
      ASSERT_TRUE(at(22, 200));
      ASSERT_TRUE(at(420, 200));
      ASSERT_TRUE(this->PressKeys(sheets, "ctrl+a BackSpace"));
      ASSERT_TRUE(this->Type(bibs));
      this->PaintedPicture(sheets, pictures / (step + "-sheets-podium.png"));
      const size_t jobs = this->LpCalls().size();
      // "Imprimer".
      ASSERT_TRUE(at(83, 559));
      // The question to print as many pages as runners, answered Yes.
      ASSERT_TRUE(this->AnswerBoxes(pid)) << this->AllLogs();
      ASSERT_TRUE(Eventually([&] { return this->Windows(pid, kSheets).empty(); }))
          << "\"Imprimer\" did not close the dialog";
      ASSERT_TRUE(this->WaitLpCalls(jobs + 1)) << "lp got no job from rimbo32";
    }
    SCOPED_TRACE("a page a finisher: the name and the time, the bib's QR code");
    ASSERT_FALSE(this->LpCalls().back().empty());
    const fs::path pdf = this->LpCalls().back().back();
    ASSERT_TRUE(this->WaitFile(pdf));
    // The job's file tells the competition, the sheets and how many runners, then the run's
    // start time and the job's number.
    const std::string prefix =
        competition + " - Fiches coureurs - " + std::to_string(podium.size()) + " coureurs - ";
    const std::string file = pdf.filename().string();
    EXPECT_EQ(file.substr(0, prefix.size()), prefix) << file;
    EXPECT_TRUE(std::regex_match(file.substr(std::min(prefix.size(), file.size())),
                                 std::regex(R"(\d{6} - 1\.pdf)")))
        << file;
    fs::copy_file(pdf, pictures / (step + "-certificates.pdf"),
                  fs::copy_options::overwrite_existing);
    // The time as the export rounds it, whole seconds up: "rank time" by bib.
    const std::map<int, std::string> ranks = ExportedRanks(testkit::ReadFile(exported));
    std::string pages;
    for (size_t i = 0; i < podium.size(); ++i) {
      SCOPED_TRACE(podium[i].name);
      const auto rank = ranks.find(podium[i].bib);
      ASSERT_NE(rank, ranks.end()) << podium[i].bib;
      pages += podium[i].name + "\n" + rank->second.substr(rank->second.find(' ') + 1) + "\n\f";
      char code[16];
      std::snprintf(code, sizeof code, "n\302\260%03d\n", podium[i].bib);
      EXPECT_EQ(this->ReadCodes(pdf, static_cast<int>(i) + 1), code) << "the QR code of the bib";
    }
    EXPECT_EQ(PdfText(pdf, this->m_work.Path()), pages);
  }

 private:
  // The designer's window on a new template, of whatever process (rimbo32 starts it); empty
  // while there is none.
  std::string NewTemplateWindow() {
    const fs::path out = this->m_work / "designer-windows.txt";
    RunTool({"xdotool", "search", "--onlyvisible", "--name", "^Lumadrex - Untitled$"}, out,
            this->m_work / "designer-windows.err");
    std::istringstream lines(testkit::ReadFile(out));
    std::string window;
    std::getline(lines, window);
    return window;
  }

  // The certificate drawn in the designer's window `frame` and saved as `tarn` through the
  // chooser (its picture kept as `png`); the designer ended from its File menu.
  // The rows of the variables in the designer's menu, and how many rows it has.
  struct Variables {
    int lastName, firstName, time, bib, rows;
  };

  void DrawAndSave(const std::string& frame, const fs::path& tarn, const fs::path& png,
                   const Variables& v) {
    const fs::path out = this->m_work / "designer-pid.txt";
    ASSERT_EQ(RunTool({"xdotool", "getwindowpid", frame}, out, this->m_work / "designer-pid.err"),
              0);
    const pid_t designer = static_cast<pid_t>(std::stol(testkit::ReadFile(out)));
    // The designer's menus carry its class.
    this->m_windowClass = "Lumadrex";
    const std::optional<Picture> empty = this->StillEmptyPage(frame);
    ASSERT_TRUE(empty) << "the empty page, painted";
    const int x0 = empty->width * 4 / 10, y0 = empty->height * 4 / 10;
    const std::optional<std::pair<int, int>> origin =
        this->BoxShowsPageCorner(frame, *empty, x0, y0);
    ASSERT_TRUE(origin) << "no triangle in the rulers";
    ASSERT_TRUE(this->ClearPage(frame, *empty, x0, y0)) << "the box stayed";
    // "[LNAME] [FNAME]", "[CHRONO]", and the code of "[NUMBER]".
    ASSERT_NO_FATAL_FAILURE(this->DrawCertificate(designer, frame, *origin,
                                                  {{v.lastName, {}}, {-1, " "}, {v.firstName, {}}},
                                                  {{v.time, {}}}, v.bib, v.rows));
    const int away = origin->first + kFrame.right + 40;
    ASSERT_TRUE(this->SaveThroughChooser(
        [&] {
          return this->MoveTo(frame, away, origin->second + 8) && this->PressKeys(frame, "ctrl+s");
        },
        tarn));
    ASSERT_FALSE(
        this->WaitWindow(designer, "^Lumadrex - " + tarn.filename().string() + "$").empty());
    this->PaintedPicture(frame, png);
    // "File > Exit", the last item of its menu: the template is saved, nothing is asked.
    ASSERT_TRUE(Eventually([&] {
      static_cast<void>(this->PressMenuKeys(frame, "alt+f Up Return"));
      return Eventually([&] { return this->Windows(designer, ".").empty(); }, 10s);
    })) << "the designer did not end";
    this->m_windowClass = "rimbo32";
  }
};

}  // namespace rimbo_process_test

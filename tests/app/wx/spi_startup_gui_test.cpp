// rimbo32 started on a registration package of the online service, as the organiser does from
// the file's icon: the competition is made from the package, its parameters dialog opens, the
// package's races are listed, and the registrations made online are fetched from the service (a
// web server of the test's own over https, its authority the only one trusted) and imported.
// Pictures of each step are left under the build folder.

#include <chrono>
#include <thread>

#include "federation/spi_testkit.h"
#include "federation/test_servers.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_view.h"
#include "rimbo32_fixture.h"

namespace {

using namespace rimbo_process_test;

class SpiStartup : public Rimbo32Process {
 protected:
  // The next message box of the program, waited for.
  std::string WaitBox(pid_t pid) {
    std::string box;
    Eventually([&] {
      for (const std::string& w : Windows(pid, "^Rimbo$"))
        if (IsModalBox(w)) box = w;
      return !box.empty();
    });
    return box;
  }
  bool Gone(pid_t pid, const std::string& window) {
    return Eventually([&] {
      for (const std::string& w : Windows(pid, "^Rimbo$"))
        if (w == window) return false;
      return true;
    });
  }
};

}  // namespace

TEST_F(SpiStartup, PackageOnTheCommandLineMakesTheCompetitionAndFetchesItsRunners) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "windows driven by outside keys under the address sanitizer";
#endif
  testkit::TempDir certs;
  testkit::TempDir served;
  ASSERT_TRUE(fedtest::MakeTestCertificates(certs.Path()));
  testkit::WriteFile(served / "inscrits.zip",
                     fedtest::ZipBytes({{"inscrits.txt",
                                         "Nom\tPrénom\tSexe\tCourse\tNuméro\r\n"
                                         "Dupré\tHélène\tF\tTrail court\t101\r\n"
                                         "Martin\tJosé\tM\tTrail long\t201\r\n"}}));
  fedtest::HttpTestServer https(served.Path(), (certs / "server.pem").string(),
                                (certs / "server.key").string());
  ASSERT_TRUE(https.Running());
  const fs::path package = m_work.Path() / "trail.spi";
  testkit::WriteFile(package, "[Provider]\r\nName=Sport-Info\r\n[Sport-Info]\r\nURL=" +
                                  https.Url("/files/inscrits.zip") +
                                  "\r\n[Competition]\r\nNom=Trail des Crêtes\r\nDate=20260412\r\n"
                                  "Ville=Annecy\r\nCourses=2\r\n[Course1]\r\nLabel=Trail court\r\n"
                                  "Distance=12\r\n[Course2]\r\nLabel=Trail long\r\nDistance=42\r\n");
  // The program trusts the test's authority alone, and reaches the server directly.
  const fedtest::DirectDownloads direct(certs / "ca.pem");

  const pid_t pid = StartRimbo("spi", {package.string()});
  ASSERT_GT(pid, 0);
  {
    SCOPED_TRACE("step 1: the success message");
    const std::string box = WaitBox(pid);
    ASSERT_FALSE(box.empty()) << testkit::ReadFile(m_work / "spi.err");
    EXPECT_TRUE(SavePainted(box, "rimbo32_spi_initialised.png"));
    ASSERT_TRUE(PressKeys(box, "Return"));
    ASSERT_TRUE(Gone(pid, box));
  }
  {
    SCOPED_TRACE("step 2: the competition's parameters, filled from the package");
    const std::string params = WaitWindow(pid, "^Param.*tres de la comp.*tition$");
    ASSERT_FALSE(params.empty()) << AllLogs();
    WaitIdle(pid);
    EXPECT_TRUE(SavePainted(params, "rimbo32_spi_parameters.png"));
    ASSERT_TRUE(KeysCloseWindow(pid, params, "Return", "^Param.*tres de la comp.*tition$"));
  }
  const std::string main = WaitWindow(pid, " - Rimbo$");
  ASSERT_FALSE(main.empty());
  {
    SCOPED_TRACE("step 3: the question, the package's races listed behind it");
    const std::string question = WaitBox(pid);
    ASSERT_FALSE(question.empty()) << AllLogs();
    EXPECT_TRUE(SavePainted(main, "rimbo32_spi_races.png"));
    EXPECT_EQ(https.Requests(), "") << "nothing fetched before the user's word";
    ASSERT_TRUE(PressKeys(question, "Return"));
    ASSERT_TRUE(Gone(pid, question));
  }
  {
    SCOPED_TRACE("step 4: fetched over https and imported");
    const std::string summary = WaitBox(pid);
    ASSERT_FALSE(summary.empty()) << AllLogs();
    EXPECT_NE(https.Requests().find("GET /files/inscrits.zip"), std::string::npos);
    EXPECT_TRUE(Logged("Import Web du fichier de coureurs")) << AllLogs();
    EXPECT_TRUE(SavePainted(summary, "rimbo32_spi_import_summary.png"));
    ASSERT_TRUE(PressKeys(summary, "Return"));
    ASSERT_TRUE(Gone(pid, summary));
    // Both runners, in the package's races: no race of their own was needed. The import's
    // summary is logged once the user has read it.
    EXPECT_TRUE(Eventually([&] { return Logged("\t2 coureur(s) ajouté(s)"); })) << AllLogs();
    EXPECT_TRUE(Logged("\t0 course(s) ajoutée(s)")) << AllLogs();
  }
  {
    SCOPED_TRACE("step 5: the runners listed");
    // A click on the toolbar's "Coureurs" button, the first of the three lists; the list's
    // upper part (its header and rows) changes once the runners are shown.
    const auto top = [&]() -> std::string {
      const std::optional<Picture> p = Grab(main);
      return p ? p->rgb.substr(0, std::min<size_t>(p->rgb.size(), size_t(p->width) * 3 * 150))
               : std::string();
    };
    const std::string races = top();
    bool switched = false;
    const fs::path out = m_work / "click.txt", err = m_work / "click.err";
    for (int attempt = 0; attempt < 3 && !switched; ++attempt) {
      ASSERT_EQ(RunTool({"xdotool", "mousemove", "--window", main, "197", "45", "click", "1"}, out,
                        err),
                0);
      switched = Eventually([&] { return top() != races; }, 10s);
    }
    EXPECT_TRUE(switched);
    WaitIdle(pid);
    EXPECT_TRUE(SavePainted(main, "rimbo32_spi_runners.png"));
  }
}

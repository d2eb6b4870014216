// rimbo32 sending a competition's results to the online registration service, as the organiser
// does from the menu: "Fichier > Exporter... > [Internet] Résultats vers Sport-Info", the
// question naming where the data goes, Yes, the transfer's progress while the service reads
// the post, and the service's reply. The service is a web server of the test's own on loopback
// that holds its reply until the test has seen the progress. Pictures of each step are left
// under the build folder.

#include <sys/stat.h>

#include <chrono>

#include "document/rimbo_doc.h"
#include "federation/spi_package.h"
#include "federation/test_servers.h"
#include "model/course.h"
#include "model/runner.h"
#include "rimbo32_fixture.h"

namespace {

using namespace rimbo_process_test;

// The bytes a hex text of the server's log stands for; nothing when it is no hex text.
std::optional<std::string> Unhex(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    if (std::sscanf(hex.c_str() + i, "%2x", &value) != 1) return std::nullopt;
    bytes += static_cast<char>(value);
  }
  return bytes;
}

// The value of a part of a post, as the server's log line writes it ("{"name": NAME, ...,
// "hex": "..."}"), with its file name and type; nothing when the post has no such part.
std::optional<std::string> PartBytes(const std::string& post, const std::string& head) {
  const size_t at = post.find(head + ", \"hex\": \"");
  if (at == std::string::npos) return std::nullopt;
  const size_t start = at + head.size() + 10;
  const size_t end = post.find('"', start);
  if (end == std::string::npos) return std::nullopt;
  return Unhex(post.substr(start, end - start));
}

// The width of a message box's icon and its margins: text stands to its right.
constexpr int kIconWidth = 70;
// How far above the foot of the progress window its "Annuler" button is in the middle.
constexpr int kCancelFromFoot = 20;

class OnlinePosting : public Rimbo32Process {
 protected:
  // A message box of the program that is not among `known`, waited for; empty when none came.
  std::string WaitNewBox(pid_t pid, const std::vector<std::string>& known,
                         std::chrono::milliseconds deadline = kDeadline) {
    std::string box;
    Eventually(
        [&] {
          for (const std::string& w : Windows(pid, "^Rimbo$"))
            if (std::find(known.begin(), known.end(), w) == known.end() && IsModalBox(w)) box = w;
          return !box.empty();
        },
        deadline);
    return box;
  }
  // The lines of text of a box right of its icon once it is painted, its row of buttons
  // counted as one; 0 when it cannot be read.
  size_t BoxLines(const std::string& box) {
    const std::optional<Picture> p = WaitPainted(box);
    if (!p) return 0;
    // The rows of one line lie at most 3 apart (a cedilla below it); lines stand further apart.
    return TextBands(*p, [&](int x, int y) { return p->Dark(x, y); }, kIconWidth, 3).size();
  }
  // Whether the window went, waited for.
  bool Gone(pid_t pid, const std::string& window) {
    return Eventually([&] {
      const std::vector<std::string> now = Windows(pid, ".");
      return std::find(now.begin(), now.end(), window) == now.end();
    });
  }
  // The work folders of the sends under the program's private temporary folder.
  std::vector<fs::path> WorkFolders() const {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_tmp.Path() / "Rimbo", ec))
      if (entry.path().filename().string().starts_with("tktmpzip-")) found.push_back(entry.path());
    return found;
  }
  static fs::perms Mode(const fs::path& path) {
    std::error_code ec;
    return fs::status(path, ec).permissions();
  }

  // A competition made from the service's package, saved as "trail.zel": its provider, its
  // addresses (the results post to `path` of the service with two fields, in the package's number order) and
  // its name, date and town; one race with two runners who finished.
  fs::path MakeCompetition(const std::string& path) {
    const std::string url = m_server.Url(path);
    const fs::path file = m_work.Path() / "trail.zel";
    CRimboDoc doc;
    doc.m_strCompetitionName = "Trail des Crêtes";
    doc.m_strCompetitionDate = "12/04/2026";
    doc.m_strTown = "Annecy";
    doc.m_platformSettings[kSpiProvider] = "Sport-Info";
    doc.m_platformSettings[kSpiIdentifier] = "SI-4711";
    doc.m_platformSettings[kSpiDownloadUrl] = "https://127.0.0.1:9/inscrits.zip";
    doc.m_platformSettings[kSpiResultsPost] =
        "PostResultURL=" + url +
        "|PostResultParamNB=2|PostResultParam2name=cle|PostResultParam2value=a1b2"
        "|PostResultParam1name=idcompet|PostResultParam1value=4711";
    doc.GetCourseList().push_back(std::make_unique<CCourse>());
    CCourse& race = *doc.GetCourseList().back();
    race.m_strName = "Trail court";
    race.m_dDistance = 12.0;
    EXPECT_TRUE(race.m_startTime.ParseAuto("09:00:00"));
    const struct {
      int32_t bib;
      const char* last;
      const char* first;
      const char* finish;
    } kRunners[] = {{101, "DUPRÉ", "Hélène", "10:02:13"}, {102, "MARTIN", "José", "10:05:40"}};
    for (const auto& r : kRunners) {
      auto runner = std::make_unique<CRunner>(true);
      runner->m_nBib = r.bib;
      runner->m_strLastName = r.last;
      runner->m_strFirstName = r.first;
      runner->m_pCourse = &race;
      EXPECT_TRUE(runner->m_rawTime.ParseAuto(r.finish));
      doc.AddRunner(std::move(runner));
    }
    EXPECT_TRUE(doc.SaveDocument(file.string(), false));
    return file;
  }

  // The keys of "Fichier > Exporter... > [Internet] Résultats vers ..." but the last Return:
  // the export menu within the file menu, then Up from its first item to the send of the
  // results, last of it, whatever exports the competition leaves disabled above it. Empty when
  // the menus are not so.
  static std::string SendResultsKeys() {
    const ui::Menu bar = ProgramMenuBar();
    const std::vector<ui::MenuItem>& fileMenu = bar.Items().front().subMenu;
    const int exportsPlace =
        MenuPlace(fileMenu, [](const ui::MenuItem& item) { return item.text == "Exporter..."; });
    if (exportsPlace < 0) return {};
    const std::vector<ui::MenuItem>& exports = fileMenu[static_cast<size_t>(exportsPlace)].subMenu;
    if (exports.empty() || exports.back().id != ID_SPI_SEND_RESULTS) return {};
    std::string keys = MenuOpenKey(bar.Items().front());
    if (keys != "alt+f") return {};
    for (int i = 0; i < exportsPlace; ++i) keys += " Down";
    return keys + " Right Up";
  }

  // rimbo32 on the competition, the send of the results chosen from the menu (the menus
  // pictured in `menuPicture` when given): the question it asks. Empty when it did not come.
  std::string StartAndSendResults(pid_t& pid, const fs::path& file, const char* menuPicture) {
    const std::string keys = SendResultsKeys();
    EXPECT_FALSE(keys.empty()) << "the send of the results is no longer last of its menu";
    pid = StartRimbo("posting", {file.string()});
    if (keys.empty() || pid <= 0) return {};
    const std::string main = WaitWindow(pid, "^trail.zel - Rimbo$");
    EXPECT_FALSE(main.empty()) << testkit::ReadFile(m_work / "posting.err");
    if (main.empty()) return {};
    return OpenNewModalBox([&] {
      const std::vector<std::string> before = ProgramWindows();
      if (!PressMenuKeys(main, keys)) return false;
      // The file menu and the export menu are up, the send of the results chosen.
      if (menuPicture &&
          Eventually([&] { return ProgramWindows().size() >= before.size() + 2; }, 10s))
        static_cast<void>(Grab("root", fs::path(RIMBO_PICTURE_FOLDER) / menuPicture));
      return RunTool({"xdotool", "key", "Return"}, m_work / "keys.txt", m_work / "keys.err") == 0;
    });
  }

  testkit::TempDir m_tmp;
  testkit::ScopedEnv m_tmpEnv{"TMPDIR", m_tmp.Path().string()};
  // The service: its reply is the file "reply.txt" of its folder.
  testkit::TempDir m_served;
  fedtest::HttpTestServer m_server{m_served.Path()};
};

}  // namespace

TEST_F(OnlinePosting, ResultsGoToTheServiceAfterTheQuestionWithTheTransferShown) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  ASSERT_TRUE(m_server.Running());
  testkit::WriteFile(m_served / "reply.txt", "Merci !\r\n2 résultats reçus\r\n");
  const fs::path file = MakeCompetition("/hold/resultats");

  pid_t pid = -1;
  std::string question;
  {
    SCOPED_TRACE("step 1: the menu, then the question naming the service and its host");
    question = StartAndSendResults(pid, file, "rimbo32_spi_results_menu.png");
    ASSERT_FALSE(question.empty()) << AllLogs();
    EXPECT_TRUE(SavePainted(question, "rimbo32_spi_results_question.png"));
    // "Attention !", the three lines naming "Sport-Info (127.0.0.1)", the question; Oui, Non.
    EXPECT_EQ(BoxLines(question), 6u);
    EXPECT_EQ(m_server.Requests(), "") << "nothing sent before the user's word";
    EXPECT_TRUE(WorkFolders().empty()) << "nothing exported before the user's word";
  }
  {
    SCOPED_TRACE("step 2: Yes; the transfer shown while the service reads the post");
    ASSERT_TRUE(PressKeys(question, "Return"));
    ASSERT_TRUE(Gone(pid, question));
    const std::string progress = WaitWindow(pid, "^Transfert en cours");
    ASSERT_FALSE(progress.empty()) << AllLogs();
    ASSERT_TRUE(Eventually([&] { return !m_server.Posts().empty(); })) << m_server.Requests();
    // The export lies in a folder of the program's own, readable by its owner alone.
    const std::vector<fs::path> folders = WorkFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(Mode(folders.front()), fs::perms::owner_all);
    const fs::path exported = folders.front() / "exportData.txt";
    EXPECT_EQ(Mode(exported), fs::perms::owner_read | fs::perms::owner_write);
    const std::string exportBytes = testkit::ReadFile(exported);
    EXPECT_NE(exportBytes.find("DUPR\xC9"), std::string::npos) << exportBytes;
    EXPECT_NE(exportBytes.find("MARTIN"), std::string::npos) << exportBytes;

    // One post: the package's fields in their number order, then the export as "Fichier".
    const std::string post = m_server.Posts();
    EXPECT_EQ(std::count(post.begin(), post.end(), '\n'), 1) << post;
    EXPECT_NE(post.find("\"path\": \"/hold/resultats\""), std::string::npos) << post;
    const std::string id = "{\"name\": \"idcompet\", \"filename\": null, \"type\": \"text/plain\"";
    const std::string key = "{\"name\": \"cle\", \"filename\": null, \"type\": \"text/plain\"";
    const std::string data =
        "{\"name\": \"Fichier\", \"filename\": \"exportData.txt\", \"type\": \"text/plain\"";
    EXPECT_TRUE(post.find(id) < post.find(key) && post.find(key) < post.find(data) &&
                post.find(data) != std::string::npos)
        << post;
    EXPECT_EQ(PartBytes(post, id), std::optional<std::string>("4711"));
    EXPECT_EQ(PartBytes(post, key), std::optional<std::string>("a1b2"));
    EXPECT_EQ(PartBytes(post, data), std::optional<std::string>(exportBytes));
    // The window is painted and stays so while the service holds its reply.
    EXPECT_TRUE(SavePainted(progress, "rimbo32_spi_results_progress.png"));
  }
  {
    SCOPED_TRACE("step 3: the service answers; its reply shown, the work files gone");
    testkit::WriteFile(m_served / "release", "");
    const std::string reply = WaitNewBox(pid, {question});
    ASSERT_FALSE(reply.empty()) << AllLogs();
    EXPECT_TRUE(Windows(pid, "^Transfert en cours").empty());
    EXPECT_TRUE(SavePainted(reply, "rimbo32_spi_results_reply.png"));
    // "Réponse du serveur:", a blank line, the service's two lines; Ok. A failure would have
    // shown "Erreur de transfert..." first.
    EXPECT_EQ(BoxLines(reply), 4u);
    ASSERT_TRUE(PressKeys(reply, "Return"));
    ASSERT_TRUE(Gone(pid, reply));
    EXPECT_TRUE(Eventually([&] { return WorkFolders().empty(); }));
  }
  ExpectCleanEnd(pid, "posting");
}

// The user cancels with the pointer while the service holds its reply: the send ends then as a
// failure ("Erreur de transfert...", then "Pas de réponse du serveur."), not when the service
// answers, and the work files go.
TEST_F(OnlinePosting, CancelWhileTheServiceWorksEndsTheSendAsAFailure) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  ASSERT_TRUE(m_server.Running());
  testkit::WriteFile(m_served / "reply.txt", "Merci !\r\n");
  const fs::path file = MakeCompetition("/hold/annule");

  pid_t pid = -1;
  const std::string question = StartAndSendResults(pid, file, nullptr);
  ASSERT_FALSE(question.empty()) << AllLogs();
  ASSERT_TRUE(PressKeys(question, "Return"));
  ASSERT_TRUE(Gone(pid, question));
  const std::string progress = WaitWindow(pid, "^Transfert en cours");
  ASSERT_FALSE(progress.empty()) << AllLogs();
  ASSERT_TRUE(Eventually([&] { return !m_server.Posts().empty(); })) << m_server.Requests();

  // "Annuler" stands at the foot of the window, in its middle.
  const std::optional<Picture> shown = Grab(progress);
  ASSERT_TRUE(shown.has_value());
  ASSERT_TRUE(ClickIn(progress, shown->width / 2, shown->height - kCancelFromFoot));
  // The service would hold its reply a minute: the failure comes well before.
  const std::string failure = WaitNewBox(pid, {question}, 20s);
  ASSERT_FALSE(failure.empty()) << AllLogs();
  EXPECT_TRUE(Windows(pid, "^Transfert en cours").empty());
  EXPECT_TRUE(SavePainted(failure, "rimbo32_spi_results_cancelled.png"));
  EXPECT_EQ(BoxLines(failure), 2u) << "one line and Ok";
  ASSERT_TRUE(PressKeys(failure, "Return"));
  ASSERT_TRUE(Gone(pid, failure));
  const std::string noReply = WaitNewBox(pid, {question, failure});
  ASSERT_FALSE(noReply.empty()) << AllLogs();
  EXPECT_TRUE(SavePainted(noReply, "rimbo32_spi_results_no_reply.png"));
  EXPECT_EQ(BoxLines(noReply), 2u) << "one line and Ok";
  ASSERT_TRUE(PressKeys(noReply, "Return"));
  ASSERT_TRUE(Gone(pid, noReply));
  EXPECT_TRUE(Eventually([&] { return WorkFolders().empty(); }));
  ExpectCleanEnd(pid, "posting");
}

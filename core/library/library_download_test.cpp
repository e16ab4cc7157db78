// The library step of the bank run against the real dev server, wired as the
// composition root wires it: installed when the manifest's marker moves, left
// alone when it does not, retried after a failure, emptied when withdrawn; and
// the sample guide and notes come back out of the library store whole.
#include "core/library/library_download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/account/user_store.h"
#include "core/bank/bank_download.h"
#include "core/bank/question_store.h"
#include "core/library/library_store.h"
#include "core/net/outbox.h"
#include "core/testing/bank_rig.h"

namespace kestrel::library {
namespace {

class LibraryStepTest : public ::testing::Test {
 protected:
  void startServer(bool withLibrary = true) {
    testing::writeBankFixture(content.path(), {{"physics", 20}}, withLibrary);
    server = std::make_unique<testing::DevServerProcess>(std::vector<std::string>{}, content.str());
    session = testing::signInDirect(*server);
    rig = std::make_unique<testing::CoreRig>(*server, session);
    library = std::make_unique<LibraryDownload>(rig->database, rig->api);
    bank = std::make_unique<bank::BankDownload>(rig->io.get_executor(), rig->database, rig->api,
                                                rig->clock, library->step());
  }
  bank::BankState sync() { return testing::drive(rig->io, bank->syncBank(session.userId, {})); }
  long long rows() { return rig->count("SELECT COUNT(*) AS n FROM library"); }
  // Whether a fault queued for `path` is still waiting, i.e. nothing asked for the path since.
  bool faultStillQueued(const std::string& path) {
    auto res =
        server->client().Get(path, httplib::Headers{{"Authorization", "Bearer " + session.token}});
    return res && res->status == 500;
  }

  testing::TempDir content;
  std::unique_ptr<testing::DevServerProcess> server;
  testing::SignedIn session;
  std::unique_ptr<testing::CoreRig> rig;
  std::unique_ptr<LibraryDownload> library;
  std::unique_ptr<bank::BankDownload> bank;
};

TEST_F(LibraryStepTest, FirstRunInstallsTheLibraryAndAnUnchangedMarkerAsksNothing) {
  startServer();
  const auto savesBefore = rig->database.saveCount();
  EXPECT_EQ(sync().library, 1);
  EXPECT_GT(rig->database.saveCount(), savesBefore);
  EXPECT_EQ(rows(), 2);
  const json novel = rig->database.get("SELECT * FROM library WHERE id = 'novel-1'");
  EXPECT_TRUE(novel["subject"].is_null());
  EXPECT_EQ(novel["type"], "novel");
  EXPECT_EQ(novel["version"], 1);

  server->fault("/api/bank/library", 500);
  const auto savesAfterInstall = rig->database.saveCount();
  EXPECT_EQ(sync().library, 1);
  EXPECT_EQ(rig->database.saveCount(), savesAfterInstall) << "nothing new, nothing forced to disk";
  EXPECT_TRUE(faultStillQueued("/api/bank/library"));
  EXPECT_EQ(rows(), 2);
}

TEST_F(LibraryStepTest, FailedDownloadIsLoggedAndRetriedNextRun) {
  startServer();
  server->fault("/api/bank/library", 502);
  ::testing::internal::CaptureStderr();
  const bank::BankState first = sync();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[bank] library download failed — will retry next sync"), std::string::npos)
      << log;
  EXPECT_EQ(first.library, false);
  EXPECT_TRUE(first.entry("physics").complete) << "the questions are not affected";
  EXPECT_TRUE(first.syncedAt.has_value());
  EXPECT_EQ(rows(), 0);

  EXPECT_EQ(sync().library, 1);
  EXPECT_EQ(rows(), 2);
}

TEST_F(LibraryStepTest, LibraryGoneFromTheManifestEmptiesTheLibrary) {
  startServer(/*withLibrary=*/false);
  rig->database.run(
      "INSERT INTO library (id, type, title, c) VALUES ('old-1', 'note', 'Old', '{}')");
  bank::BankState state;
  state.library = 4;
  bank::saveBankState(rig->database, state);

  EXPECT_EQ(sync().library, false);
  EXPECT_EQ(rows(), 0);
}

TEST(LibraryDownload, TheSampleLibraryOpensFromTheDatabaseAfterADownload) {
  testing::TempDir content;
  std::filesystem::create_directories(content.path() / "questions");
  std::filesystem::copy_file(std::filesystem::path(KESTREL_DEVSERVER_DATA) / "library.json",
                             content.path() / "library.json");
  json english = json::array();
  for (const char* topic : {"comprehension", "summary"}) {
    english.push_back({{"id", std::string("en-") + topic},
                       {"subject", "english"},
                       {"topic", topic},
                       {"c", {{"b", "Q"}, {"o", {"A", "B", "C", "D"}}, {"a", 0}, {"e", "E"}}}});
  }
  std::ofstream(content.path() / "questions" / "english.json") << english.dump();

  testing::DevServerProcess server({}, content.str());
  const testing::SignedIn session = testing::signInDirect(server);
  testing::CoreRig rig(server, session);
  LibraryDownload library(rig.database, rig.api);
  bank::BankDownload download(rig.io.get_executor(), rig.database, rig.api, rig.clock,
                              library.step());
  testing::drive(rig.io, download.syncBank(session.userId, [](const bank::BankProgress&) {}));

  net::Outbox outbox(rig.io.get_executor(), rig.database, rig.api, rig.clock);
  account::UserStore user(account::UserDeps{rig.notifier, rig.database, outbox, rig.clock});
  user.setAccount({{"user", {{"id", session.userId}}},
                   {"setup", {{"subjects", {"english", "physics", "chemistry", "biology"}}}}},
                  /*persist=*/false);
  bank::QuestionStore questions(bank::QuestionDeps{rig.database, rig.notifier, outbox});
  LibraryStore store(LibraryDeps{rig.database, rig.notifier, user, questions});

  const json result = store.load();
  EXPECT_EQ(result["status"], "ready");
  const json& novel = result["novel"];
  EXPECT_EQ(novel["title"], "The Interesting Narrative of the Life of Olaudah Equiano");
  EXPECT_EQ(novel["author"], "Olaudah Equiano");
  EXPECT_EQ(novel["year"], "1789");
  for (const char* list : {"examTips", "themes", "characters", "chapters", "literaryDevices"}) {
    EXPECT_FALSE(novel[list].empty()) << list;
  }
  EXPECT_EQ(result["subjects"], json({"english", "physics", "chemistry", "biology"}));
  EXPECT_EQ(result["notes"]["english"].size(), 2u);
  EXPECT_EQ(result["notes"]["physics"].size(), 2u);
  EXPECT_EQ(result["notes"]["economics"].size(), 2u) << "notes outside the listed subjects stay";
  EXPECT_EQ(result["practiceTopics"]["english"], json({"comprehension", "summary"}));
  EXPECT_EQ(result["practiceTopics"]["physics"], json::array());
  for (const auto& note : result["notes"]["english"]) {
    EXPECT_FALSE(note["body"].get<std::string>().empty());
    EXPECT_FALSE(note["keyPoints"].empty());
    EXPECT_TRUE(note["examTip"].is_string());
  }
}

}  // namespace
}  // namespace kestrel::library

// The library as the real dev server sends it: the sample guide and notes go
// through the bank download into the student's database and come back out of
// the library store whole, with the practice topics the downloaded bank holds.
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
  bank::BankDownload download(rig.io.get_executor(), rig.database, rig.api, rig.clock);
  testing::drive(rig.io, download.syncBank(session.userId, [](const bank::BankProgress&) {}));

  net::Outbox outbox(rig.io.get_executor(), rig.database, rig.api, rig.clock);
  account::UserStore user(account::UserDeps{rig.notifier, rig.database, outbox, rig.clock});
  user.setAccount({{"user", {{"id", session.userId}}},
                   {"setup", {{"subjects", {"english", "physics", "chemistry", "biology"}}}}},
                  /*persist=*/false);
  bank::QuestionStore questions(bank::QuestionDeps{rig.database, rig.notifier, outbox});
  LibraryStore library(LibraryDeps{rig.database, rig.notifier, user, questions});

  const json result = library.load();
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

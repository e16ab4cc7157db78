#include "test_support.h"

namespace devserver::testing {
namespace {

class BankTest : public ServerFixture {};

TEST_F(BankTest, ManifestPagesAndLibraryFollowTheAgreedShape) {
  std::string token = signIn()["token"];
  json manifest = getJson("/api/bank/manifest", token);
  EXPECT_EQ(manifest["subjects"]["physics"], json({{"count", 12}, {"version", 1}}));
  EXPECT_EQ(manifest["page_size"], Bank::kPageSize);
  EXPECT_EQ(manifest["library"], 1);

  json page = getJson("/api/bank/questions?subject=physics&page=1&since=0", token);
  ASSERT_EQ(page["data"].size(), 12u);
  EXPECT_FALSE(page["has_more"].get<bool>());
  const json& item = page["data"][1];
  EXPECT_EQ(item["id"], "phy-0001");
  EXPECT_EQ(item["topic"], "optics");
  EXPECT_EQ(item["year"], 2019);
  EXPECT_EQ(item["v"], 1);
  EXPECT_EQ(item["n"], 4);
  ASSERT_TRUE(item["c"].is_string());
  EXPECT_EQ(json::parse(item["c"].get<std::string>())["a"], 1);

  json lib = getJson("/api/bank/library", token);
  ASSERT_EQ(lib["data"].size(), 1u);
  EXPECT_EQ(lib["data"][0]["version"], 1);
  EXPECT_TRUE(lib["data"][0]["c"].is_string());
}

TEST_F(BankTest, PublishedRevisionsAreFetchedBySince) {
  std::string token = signIn()["token"];
  json pub = postJson("/_dev/bank/publish", "", {{"subject", "physics"}, {"count", 3}});
  EXPECT_EQ(pub["version"], 2);
  EXPECT_EQ(getJson("/api/bank/manifest", token)["subjects"]["physics"]["version"], 2);
  json changes = getJson("/api/bank/questions?subject=physics&page=1&since=1", token);
  ASSERT_EQ(changes["data"].size(), 3u);
  for (const auto& item : changes["data"]) {
    EXPECT_EQ(item["v"], 2);
    EXPECT_NE(item["c"].get<std::string>().find("Revised in revision 2"), std::string::npos);
  }
  EXPECT_EQ(getJson("/api/bank/questions?subject=physics&since=2", token)["data"].size(), 0u);
  // The full pages serve the revised rows too, not a copy made before the revision.
  json full = getJson("/api/bank/questions?subject=physics&page=1&since=0", token);
  int revised = 0;
  for (const auto& item : full["data"])
    if (item["v"] == 2 && item["c"].get<std::string>().find("Revised") != std::string::npos)
      ++revised;
  EXPECT_EQ(revised, 3);
}

TEST_F(BankTest, BadQueriesAre400AndTokenIsRequired) {
  std::string token = signIn()["token"];
  for (const char* q : {"subject=alchemy", "subject=physics&page=0", "subject=physics&page=x",
                        "subject=physics&since=-1", "subject=physics&page=99999999999", ""}) {
    json reply = getJson(std::string("/api/bank/questions?") + q, token, 400);
    EXPECT_TRUE(reply["message"].is_string()) << q;
  }
  for (const char* path :
       {"/api/bank/manifest", "/api/bank/questions?subject=physics", "/api/bank/library"})
    getJson(path, "", 401);
}

TEST_F(BankTest, AppConfigNeedsNoTokenAndFollowsTheDevControl) {
  json reply = getJson("/api/app/config?platform=desktop", "");
  EXPECT_EQ(reply["app"]["update_url"], "http://127.0.0.1:" + std::to_string(port_) + "/download");
  EXPECT_TRUE(reply["app"]["min_version"].is_string());
  getJson("/api/app/config?platform=toaster", "", 400);
  postJson("/_dev/app-config", "", {{"min_version", "2.0.0"}, {"latest_version", "2.1.0"}});
  reply = getJson("/api/app/config?platform=desktop", "");
  EXPECT_EQ(reply["app"]["min_version"], "2.0.0");
  EXPECT_EQ(reply["app"]["latest_version"], "2.1.0");
  postJson("/_dev/app-config", "", {{"min_version", "<script>"}}, 400);
}

class SyntheticBankTest : public ServerFixture {
 protected:
  void SetUp() override {
    Config c;
    c.autoApprove = true;
    c.synthetic = 14 * 450;  // 450 per subject: three pages of physics beyond the fixture
    startServer(c);
  }
};

TEST_F(SyntheticBankTest, PagesCoverEveryQuestionOnceAndGzipWhenAsked) {
  std::string token = signIn()["token"];
  json manifest = getJson("/api/bank/manifest", token);
  ASSERT_EQ(manifest["subjects"].size(), 14u);
  int count = manifest["subjects"]["physics"]["count"];
  EXPECT_EQ(count, 462);
  std::set<std::string> ids;
  int page = 1;
  for (;; ++page) {
    json reply = getJson("/api/bank/questions?subject=physics&page=" + std::to_string(page), token);
    for (const auto& item : reply["data"]) ids.insert(item["id"].get<std::string>());
    if (!reply["has_more"].get<bool>()) break;
  }
  EXPECT_EQ(page, 3);
  EXPECT_EQ(int(ids.size()), count);
  json beyond = getJson("/api/bank/questions?subject=physics&page=4", token);
  EXPECT_TRUE(beyond["data"].empty());
  EXPECT_FALSE(beyond["has_more"].get<bool>());

  auto c = client();
  c.set_decompress(false);
  auto gz = c.Get("/api/bank/questions?subject=physics",
                  {{"Authorization", "Bearer " + token}, {"Accept-Encoding", "gzip"}});
  ASSERT_TRUE(gz);
  EXPECT_EQ(gz->get_header_value("Content-Encoding"), "gzip");
  auto plain = c.Get("/api/bank/questions?subject=physics", bearer(token));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->has_header("Content-Encoding"));
  EXPECT_LT(gz->body.size(), plain->body.size());
}

}  // namespace
}  // namespace devserver::testing

#include <fstream>

#include "test_support.h"

namespace devserver::testing {
namespace {

class PagesTest : public ServerFixture {
 protected:
  // A content folder with images, a file beside them that must stay private,
  // and a link inside images/ that points at it.
  void SetUp() override {
    content_ = freshDir();
    std::filesystem::create_directories(content_ / "images");
    write(content_ / "secret.txt", "do-not-serve");
    write(content_ / "images" / "dot.svg", kSvg);
    write(content_ / "images" / "pic.PNG", std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
    write(content_ / "images" / "notes.txt", "not an image");
    write(content_ / "images" / ".hidden.svg", kSvg);
    std::filesystem::create_symlink(content_ / "secret.txt", content_ / "images" / "link.svg");
    Config c;
    c.contentDir = content_;
    c.devControls = true;
    startServer(c);
  }
  void TearDown() override {
    ServerFixture::TearDown();
    std::filesystem::remove_all(content_);
  }

  static void write(const std::filesystem::path& p, const std::string& data) {
    std::ofstream(p, std::ios::binary) << data;
  }

  httplib::Result get(const std::string& path) { return client().Get(path); }

  static constexpr const char* kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  std::filesystem::path content_;
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(PagesTest, PlainPagesAreSmallAccessibleHtml) {
  for (const char* path : {"/", "/terms", "/privacy", "/download", "/join/ab12cd", "/b/xk42qp"}) {
    auto res = get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8") << path;
    EXPECT_TRUE(contains(res->get_header_value("Content-Security-Policy"), "default-src 'none'"));
    for (const char* part :
         {"<html lang=\"en\">", "<title>", "<main", "<h1>", "href=\"/terms\"", "href=\"/privacy\""})
      EXPECT_TRUE(contains(res->body, part)) << path << " lacks " << part;
  }
  EXPECT_TRUE(contains(get("/download")->body, "version 1.0.0"));
}

TEST_F(PagesTest, InvitationAndBattleLinksHandTheCodeToTheApp) {
  std::string join = get("/join/ab12cd")->body;
  EXPECT_TRUE(contains(join, ">AB12CD<"));
  EXPECT_TRUE(contains(join, "href=\"kestrelapp://join/AB12CD\""));
  EXPECT_TRUE(contains(join, "href=\"/download\""));
  std::string battle = get("/b/xk42qp")->body;
  EXPECT_TRUE(contains(battle, "href=\"kestrelapp://b/XK42QP\""));
  EXPECT_TRUE(contains(get("/?ref=ab12")->body, "href=\"/join/AB12\""));
}

TEST_F(PagesTest, CodesFromTheAddressNeverBecomeMarkup) {
  for (const char* path :
       {"/join/%3Cscript%3Ealert(1)%3Cb%3E", "/join/AB%22onmouseover%3Dx", "/join/abc",
        "/join/ABCDEFGHIJKLMNOPQRSTU", "/b/ABC12", "/b/ABC1234", "/b/AB%3Cb%3E", "/join/"}) {
    auto res = get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_FALSE(contains(res->body, "<script>") || contains(res->body, "<b>") ||
                 contains(res->body, "onmouseover"))
        << path << ": " << res->body;
    EXPECT_TRUE(contains(res->body, "not valid")) << path;
  }
  std::string home = get("/?ref=%3Cscript%3E")->body;
  EXPECT_FALSE(contains(home, "<script>"));
  EXPECT_FALSE(contains(home, "/join/"));
}

TEST_F(PagesTest, ImagesAreServedWithTheirMediaType) {
  auto svg = get("/images/dot.svg");
  ASSERT_TRUE(svg);
  EXPECT_EQ(svg->status, 200);
  EXPECT_EQ(svg->get_header_value("Content-Type"), "image/svg+xml");
  EXPECT_EQ(svg->body, kSvg);
  EXPECT_EQ(svg->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_TRUE(contains(svg->get_header_value("Content-Security-Policy"), "default-src 'none'"));
  auto png = get("/images/pic.PNG");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->status, 200);
  EXPECT_EQ(png->get_header_value("Content-Type"), "image/png");
}

TEST_F(PagesTest, OnlyImageFilesInTheImageFolderAreServed) {
  for (const char* path :
       {"/images/../secret.txt", "/images/%2e%2e/secret.txt", "/images/..%2fsecret.txt",
        "/images/%2e%2e%2fsecret.txt", "/images/link.svg", "/images/notes.txt",
        "/images/.hidden.svg", "/images/missing.svg", "/images/", "/images/dot.svg%00.txt",
        "/images//etc/passwd", "/images/%2fetc%2fpasswd"}) {
    auto res = get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_FALSE(contains(res->body, "do-not-serve")) << path;
    EXPECT_FALSE(contains(res->body, "not an image")) << path;
  }
}

// Every diagram a sample question names is there to be served.
TEST(SampleImages, EveryImageAQuestionNamesIsServed) {
  const char* dir = std::getenv("KESTREL_SERVER_DATA");
  if (!dir || !std::filesystem::exists(std::filesystem::path(dir) / "questions"))
    GTEST_SKIP() << "no sample content";
  Config c;
  c.contentDir = dir;
  c.port = 0;
  c.dataDir = freshDir();
  DevServer server(c);
  int port = server.bind();
  ASSERT_GT(port, 0);
  server.start();
  httplib::Client client("127.0.0.1", port);
  int named = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(dir) / "questions")) {
    std::ifstream in(entry.path());
    for (const auto& q : json::parse(in)) {
      if (!q["c"].contains("i")) continue;
      ++named;
      std::string path = q["c"]["i"];
      auto res = client.Get(path);
      ASSERT_TRUE(res) << path;
      EXPECT_EQ(res->status, 200) << path;
    }
  }
  EXPECT_GT(named, 0);
  server.stop();
  std::filesystem::remove_all(c.dataDir);
}

}  // namespace
}  // namespace devserver::testing

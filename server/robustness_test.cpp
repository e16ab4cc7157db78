#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "core/testing/mutation_fuzz.h"
#include "test_support.h"

namespace devserver::testing {
namespace {

class RobustnessTest : public ServerFixture {};

struct Route {
  const char* method;
  const char* path;
};

const std::vector<Route> kRoutes = {
    {"GET", "/auth/desktop/start"},
    {"POST", "/auth/desktop/start"},
    {"POST", "/api/auth/desktop/exchange"},
    {"GET", "/api/auth/me"},
    {"POST", "/api/auth/token/refresh"},
    {"POST", "/api/auth/logout"},
    {"DELETE", "/api/auth/account"},
    {"POST", "/api/auth/setup"},
    {"POST", "/api/sync/sessions"},
    {"POST", "/api/questions/phy-0001/flag"},
    {"GET", "/api/battles"},
    {"POST", "/api/battles"},
    {"GET", "/api/battles/topics"},
    {"GET", "/api/battles/ABCDEF"},
    {"POST", "/api/battles/ABCDEF/join"},
    {"POST", "/api/battles/ABCDEF/submit"},
    {"GET", "/api/battles/ABCDEF/review"},
    {"GET", "/api/stories"},
    {"POST", "/api/stories"},
    {"POST", "/api/stories/views"},
    {"POST", "/api/stories/st_abcdef/react"},
    {"POST", "/api/stories/st_abcdef/report"},
    {"DELETE", "/api/stories/st_abcdef"},
    {"GET", "/media/stories/x.png"},
    {"POST", "/_dev/stories"},
    {"GET", "/api/bank/manifest"},
    {"GET", "/api/bank/questions"},
    {"GET", "/api/bank/library"},
    {"GET", "/api/app/config"},
    {"POST", "/_dev/fault"},
    {"POST", "/_dev/clock"},
    {"POST", "/_dev/bank/publish"},
    {"POST", "/_dev/revoke"},
    {"POST", "/_dev/app-config"},
    {"GET", "/api/words/feed"},
    {"GET", "/api/words/mine"},
    {"POST", "/api/words/results"},
    {"POST", "/api/ai/threads"},
    {"GET", "/api/ai/threads/t_x/messages"},
    {"POST", "/api/ai/threads/t_x/messages"},
    {"GET", "/api/progress/leaderboard"},
    {"GET", "/join/AB12CD"},
    {"GET", "/b/AB12CD"},
    {"GET", "/images/x.svg"},
    {"POST", "/_dev/words"},
    {"POST", "/_dev/tutor"},
    {"GET", "/no/such/route"},
};

httplib::Result send(httplib::Client& c, const std::string& method, const std::string& path,
                     const httplib::Headers& headers, const std::string& body) {
  if (method == "GET") return c.Get(path, headers);
  if (method == "DELETE") return c.Delete(path, headers, body, "application/json");
  return c.Post(path, headers, body, "application/json");
}

TEST_F(RobustnessTest, RandomMalformedRequestsAreAnsweredAndTheServerKeepsServing) {
  std::string token = signIn()["token"];
  std::mt19937 rng(20261215);  // fixed seed: a failure can be replayed
  const std::vector<std::string> pieces = ::kestrel::testing::jsonTokens(
      {"\"sessions\"", "\"code\"", "\"subjects\"", "\"answers\"", "\"reason\"",
       "{\"q\":", "\"2026-02-30\"", "\"path\"", "\"/api/auth/me\""});
  const std::vector<std::string> queries = {"",
                                            "?subject=",
                                            "?page=-3&subject=physics",
                                            "?state=%00&challenge=",
                                            "?platform=%ff",
                                            "?since=1e9&subject=english&page=2",
                                            "?period=%ff"};
  httplib::Client c = client();
  for (int round = 0; round < 400; ++round) {
    const Route& r = kRoutes[rng() % kRoutes.size()];
    std::string body;
    int n = int(rng() % 12);
    for (int i = 0; i < n; ++i) body += pieces[rng() % pieces.size()];
    httplib::Headers headers;
    if (rng() % 2) headers = bearer(token);
    std::string path = std::string(r.path) + queries[rng() % queries.size()];
    auto res = send(c, r.method, path, headers, body);
    ASSERT_TRUE(res) << r.method << ' ' << path << " body " << body;
    EXPECT_GE(res->status, 200) << path;
    EXPECT_LT(res->status, 500) << r.method << ' ' << path << " body " << body << " -> "
                                << res->body;
    if (res->status >= 400) {
      json reply = json::parse(res->body, nullptr, false);
      EXPECT_TRUE(reply.is_object() && reply["message"].is_string()) << path << " -> " << res->body;
    }
  }
  // Random calls may have signed this student out; a new sign-in must still work.
  getJson("/api/auth/me", signIn()["token"]);
}

TEST_F(RobustnessTest, OversizedAndCompressedBodiesAreRefused) {
  std::string token = signIn()["token"];
  std::string huge(DevServer::kMaxBodyBytes + 1, ' ');
  auto res = client().Post("/api/sync/sessions", bearer(token), huge, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_EQ(json::parse(res->body)["message"], "The request is too large.");

  httplib::Headers gz = bearer(token);
  gz.emplace("Content-Encoding", "gzip");
  auto zipped = client().Post("/api/sync/sessions", gz, "\x1f\x8b", "application/json");
  ASSERT_TRUE(zipped);
  EXPECT_EQ(zipped->status, 415);
  getJson("/api/auth/me", token);
}

// A loopback connection that has sent the start of a request whose headers
// never end; -1 when it could not.
int connectWithUnfinishedHeaders(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string start = "GET /api/app/config?platform=desktop HTTP/1.1\r\nHost: x\r\n";
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::send(fd, start.data(), start.size(), MSG_NOSIGNAL) != ssize_t(start.size())) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST_F(RobustnessTest, ClientsSendingTheirHeadersSlowlyDoNotHoldUpARealRequest) {
  // More slow clients than any fixed pool of workers has threads on this machine.
  const unsigned slowCount = std::max(40u, 2 * std::thread::hardware_concurrency());
  std::vector<int> slow;
  for (unsigned i = 0; i < slowCount; ++i) {
    const int fd = connectWithUnfinishedHeaders(port_);
    ASSERT_GE(fd, 0);
    slow.push_back(fd);
  }
  // Answered at once on loopback; behind the slow ones it would wait out their read
  // time-outs, tens of seconds.
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(5, 0);
  auto res = c.Get("/api/app/config?platform=desktop");
  for (const int fd : slow) ::close(fd);
  ASSERT_TRUE(res) << "no reply while slow clients were connected";
  EXPECT_EQ(res->status, 200);
}

class RequestDeadlineTest : public ServerFixture {
 protected:
  void SetUp() override {
    Config c;
    c.requestReadMs = 300;
    startServer(c);
  }
};

TEST_F(RequestDeadlineTest, AClientTricklingItsHeadersIsCutOffAtTheDeadline) {
  const int fd = connectWithUnfinishedHeaders(port_);
  ASSERT_GE(fd, 0);
  // One header byte every 50 ms: each pause far inside the server's read
  // time-out, so only a deadline on the whole request ends it. 5 s of this
  // is many times the 300 ms deadline.
  bool cutOff = false;
  for (int i = 0; i < 100 && !cutOff; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pollfd p{fd, POLLIN, 0};
    // The server closed the connection (or answered it): the client may go.
    if (::poll(&p, 1, 0) > 0 || ::send(fd, "X", 1, MSG_NOSIGNAL) != 1) cutOff = true;
  }
  ::close(fd);
  EXPECT_TRUE(cutOff) << "a trickled request was still being read after 5 s";
  // A request sent promptly is answered as ever.
  auto res = client().Get("/api/app/config?platform=desktop");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(RobustnessTest, DeeplyNestedBodiesAreRefusedAndTheServerKeepsServing) {
  std::string token = signIn()["token"];
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  for (const char* path : {"/api/auth/setup", "/api/sync/sessions", "/api/words/results",
                           "/api/stories/views", "/_dev/fault"}) {
    for (const std::string& body : {deep, "{\"sessions\":" + deep + "}"}) {
      auto res = client().Post(path, bearer(token), body, "application/json");
      ASSERT_TRUE(res) << path;
      EXPECT_EQ(res->status, 400) << path;
      EXPECT_EQ(json::parse(res->body, nullptr, false)["message"], "The body nests too deeply.")
          << path;
    }
  }
  for (const Route& r : kRoutes) {
    if (std::string(r.method) == "GET") continue;
    httplib::Client c = client();
    auto res = send(c, r.method, r.path, bearer(token), "{\"a\":" + deep + "}");
    ASSERT_TRUE(res) << r.method << ' ' << r.path;
    EXPECT_LT(res->status, 500) << r.method << ' ' << r.path;
  }
  getJson("/api/auth/me", signIn()["token"]);
}

TEST_F(RobustnessTest, UnknownRoutesAnswerJson404) {
  for (const char* path :
       {"/api/battles/ABCDEF/unknown", "/api/words/none", "/nothing", "/api/auth/me/extra"}) {
    json reply = getJson(path, "", 404);
    EXPECT_EQ(reply["message"], "Not found.") << path;
  }
}

TEST_F(RobustnessTest, InjectedFaultsHitTheNextRequestsOnly) {
  std::string token = signIn()["token"];
  postJson("/_dev/fault", "", {{"path", "/api/auth/me"}, {"status", 503}, {"count", 2}});
  getJson("/api/auth/me", token, 503);
  getJson("/api/auth/me", token, 503);
  getJson("/api/auth/me", token, 200);

  postJson("/_dev/fault", "", {{"path", "/api/bank/manifest"}, {"drop", true}});
  auto dropped = client().Get("/api/bank/manifest", bearer(token));
  EXPECT_FALSE(dropped && dropped->status == 200 && json::accept(dropped->body));
  getJson("/api/bank/manifest", token, 200);

  postJson("/_dev/fault", "", {{"path", "/_dev/clock"}, {"status", 500}}, 400);
  postJson("/_dev/fault", "", {{"path", "/api/auth/me"}, {"status", "500"}}, 400);
}

// An early reply (an injected fault, a compressed body refused) must leave the
// connection ready for the next request: a client that retries on the kept-alive
// connection gets the route's own answer, not a parse of the unread body.
TEST_F(RobustnessTest, EarlyRepliesKeepAKeptAliveConnectionInStep) {
  std::string token = signIn()["token"];
  // Several KB of story ids nobody posted: the route counts none of them.
  const std::string big =
      json{{"ids", std::vector<std::string>(150, "st_" + std::string(40, 'a'))}}.dump();
  ASSERT_GT(big.size(), 4000u);
  struct Case {
    const char* name;
    json fault;  // null: no fault, the body is sent compressed instead
    int status;
  };
  const std::vector<Case> cases = {
      {"injected status", {{"status", 503}}, 503},
      {"injected reply", {{"status", 200}, {"body", R"({"lie":true})"}}, 200},
      {"delayed status", {{"status", 502}, {"delay_ms", 1}}, 502},
      {"compressed body", nullptr, 415},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Headers headers = bearer(token);
    if (c.fault.is_null()) {
      headers.emplace("Content-Encoding", "gzip");
    } else {
      json fault = c.fault;
      fault["path"] = "/api/stories/views";
      postJson("/_dev/fault", "", fault);
    }
    httplib::Client kept = client();
    kept.set_keep_alive(true);
    auto early = kept.Post("/api/stories/views", headers, big, "application/json");
    ASSERT_TRUE(early);
    EXPECT_EQ(early->status, c.status) << early->body;
    auto next = kept.Get("/api/auth/me", bearer(token));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200) << next->body;
    EXPECT_TRUE(json::parse(next->body, nullptr, false).contains("account")) << next->body;
    auto again = kept.Post("/api/stories/views", bearer(token), big, "application/json");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200) << again->body;
    EXPECT_EQ(json::parse(again->body, nullptr, false).value("counted", -1), 0) << again->body;
  }
  // The route that gives deferred answers answers nothing of its own.
  auto stray = client().Post("/_early-reply", "{}", "application/json");
  ASSERT_TRUE(stray);
  EXPECT_EQ(stray->status, 404);
}

// The port is the build's one way to its server: a second server must not share
// it (and take some of the first one's connections), while a server started
// again right after the last one closed its connections must get it.
TEST(DevServerPort, IsNotSharedButIsFreeAgainOnceItsServerStops) {
  auto configFor = [](int port) {
    Config c;
    c.port = port;
    c.dataDir = freshDir() / "db";
    return c;
  };
  auto first = std::make_unique<DevServer>(configFor(0));
  const int port = first->bind();
  ASSERT_GT(port, 0);
  first->start();

  DevServer second(configFor(port));
  EXPECT_EQ(second.bind(), -1) << "a second server took the same port";

  // A kept-alive connection the server closes itself as it stops leaves the
  // port's side of it waiting out TIME_WAIT.
  httplib::Client kept("127.0.0.1", port);
  kept.set_keep_alive(true);
  auto res = kept.Get("/api/app/config");
  ASSERT_TRUE(res);
  first.reset();

  DevServer again(configFor(port));
  EXPECT_EQ(again.bind(), port);
}

TEST_F(RobustnessTest, DevControlsRefuseWhatACrossSitePageCouldPost) {
  const std::string body = json{{"shift_ms", 86400000}}.dump();
  for (const char* type :
       {"text/plain", "application/x-www-form-urlencoded", "multipart/form-data; boundary=x", ""}) {
    auto res = client().Post("/_dev/clock", body, type);
    ASSERT_TRUE(res) << type;
    // 415 from the controls; a malformed multipart body is refused before them.
    EXPECT_TRUE(res->status == 415 || res->status == 400) << type << ": " << res->status;
  }
  EXPECT_EQ(server_->context().clock.offsetMs(), 0);
  auto jsonRes = client().Post("/_dev/clock", body, "Application/JSON; charset=utf-8");
  ASSERT_TRUE(jsonRes);
  EXPECT_EQ(jsonRes->status, 200);
  EXPECT_EQ(server_->context().clock.offsetMs(), 86400000);
}

class NoDevControlsTest : public ServerFixture {
 protected:
  void SetUp() override { startServer(Config{}); }
};

TEST_F(NoDevControlsTest, DevControlsAreAbsent) {
  postJson("/_dev/clock", "", {{"shift_ms", 1000}}, 404);
  postJson("/_dev/fault", "", {{"path", "/api/auth/me"}, {"status", 500}}, 404);
}

TEST(DevServerFlags, ParseTheRunScriptsFlagsAndRefuseTheRest) {
  std::string error;
  auto c = parseArgs({"--host", "127.0.0.1", "--port", "8787", "--data", "/x", "--data-dir", "/y",
                      "--auto-approve", "--dev-controls", "--synthetic", "20000"},
                     error);
  ASSERT_TRUE(c) << error;
  EXPECT_EQ(c->port, 8787);
  EXPECT_EQ(c->contentDir, "/x");
  EXPECT_EQ(c->dataDir, "/y");
  EXPECT_TRUE(c->autoApprove && c->devControls);
  EXPECT_EQ(c->synthetic, 20000);
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--port", "70000"},
           {"--port"},
           {"--synthetic", "-1"},
           {"--bogus"},
           {"--host", "0.0.0.0", "--dev-controls"},
           {"--host", "0.0.0.0", "--allow-remote", "--dev-controls"}}) {
    error.clear();
    EXPECT_FALSE(parseArgs(bad, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(DevServerFlags, ListeningBeyondThisMachineMustBeAskedForAndIsWarnedAbout) {
  struct Case {
    std::string host;
    bool loopback;
  };
  for (const Case& c : std::vector<Case>{{"127.0.0.1", true},
                                         {"127.8.9.10", true},
                                         {"::1", true},
                                         {"localhost", true},
                                         {"0.0.0.0", false},
                                         {"::", false},
                                         {"192.0.2.7", false},
                                         {"", false},
                                         // A name, not an address: it may resolve anywhere.
                                         {"127.example.com", false}}) {
    SCOPED_TRACE(c.host);
    std::string error;
    auto plain = parseArgs({"--host", c.host}, error);
    EXPECT_EQ(bool(plain), c.loopback);
    if (!c.loopback) {
      EXPECT_NE(error.find("--allow-remote"), std::string::npos) << error;
    }
    error.clear();
    auto remote = parseArgs({"--host", c.host, "--allow-remote"}, error);
    ASSERT_TRUE(remote) << error;
    const std::string warning = exposureWarning(*remote);
    EXPECT_EQ(warning.empty(), c.loopback) << warning;
    if (!c.loopback) {
      EXPECT_NE(warning.find("development"), std::string::npos) << warning;
    }
  }
}

// The sample content in server/data, when present, loads without a skipped item.
TEST(SampleContent, LoadsCleanly) {
  const char* dir = std::getenv("KESTREL_SERVER_DATA");
  if (!dir || !std::filesystem::exists(std::filesystem::path(dir) / "questions"))
    GTEST_SKIP() << "no sample content";
  Bank bank;
  std::vector<std::string> warnings;
  bank.load(dir, warnings);
  for (const auto& w : warnings) ADD_FAILURE() << w;
  EXPECT_GT(bank.manifest()["subjects"].size(), 0u);
}

}  // namespace
}  // namespace devserver::testing

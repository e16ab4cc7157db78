#include "core/net/api_client.h"
#include "core/testing/manual_timers.h"
#include "core/testing/test_clock.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include "core/net/network_store.h"
#include "core/runtime/clock.h"
#include "core/runtime/command_table.h"
#include "core/runtime/errors.h"
#include "core/runtime/state_notifier.h"
#include "core/testing/test_servers.h"
#include "core/testing/test_support.h"

namespace kestrel::net {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using runtime::ApiError;
using testing::LoopbackServer;
using testing::RawServer;

std::string gzipped(const std::string& text) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, text.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// What the server saw of one request.
struct Seen {
  std::string method, path, body;
  httplib::Headers headers;
  bool has(const std::string& name) const { return headers.count(name) > 0; }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

class ApiClientTest : public ::testing::Test {
 protected:
  ApiClientTest() : notifier(io.get_executor(), table, [](const std::string&, const json&) {}) {
    network.registerOperations(table);
  }

  // The client first: the server waits out each connection it still keeps open.
  ~ApiClientTest() override {
    client_.reset();
    server.stop();
  }

  // Records every request; the reply is chosen by `respond`.
  void serve(std::function<void(const httplib::Request&, httplib::Response&)> respond) {
    auto handler = [this, respond](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex);
        seen.push_back({req.method, req.target, req.body, req.headers});
      }
      respond(req, res);
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Delete(".*", handler);
    server.start();
  }

  std::string base(int port, const std::string& path = "/api") {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }

  ApiClient& client(const std::string& baseUrl, ApiClientOptions options = {}) {
    options.baseUrl = baseUrl;
    client_ = std::make_unique<ApiClient>(io.get_executor(), network, clock, options);
    return *client_;
  }
  ApiClient& client() { return client(base(server.port())); }

  // Runs `op` on the io_context until it and everything it scheduled are done.
  template <class T>
  T run(asio::awaitable<T> op) {
    auto result = asio::co_spawn(io, std::move(op), asio::use_future);
    io.restart();
    io.run();
    return result.get();
  }

  ApiError failure(asio::awaitable<json> op) {
    try {
      json value = run(std::move(op));
      ADD_FAILURE() << "expected an ApiError, got " << value;
    } catch (const ApiError& e) {
      return e;
    }
    return ApiError(-1, "none");
  }

  std::vector<Seen> requests() {
    std::lock_guard lock(mutex);
    return seen;
  }

  asio::io_context io;
  runtime::CommandTable table;
  runtime::StateNotifier notifier;
  NetworkStore network{notifier};
  testing::TestClock clock{std::chrono::system_clock::time_point{} + 20'000 * 24h};
  LoopbackServer<> server;
  std::mutex mutex;
  std::vector<Seen> seen;
  std::unique_ptr<ApiClient> client_;
};

TEST_F(ApiClientTest, RequestShapes) {
  serve([](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"ok":true})", "application/json");
  });
  struct Case {
    const char* name;
    std::function<asio::awaitable<json>(ApiClient&)> call;
    const char* method;
    const char* body;  // nullptr: no body and no Content-Type
    bool bearer;
  };
  const std::vector<Case> cases = {
      {"get", [](ApiClient& c) { return c.apiGet("/bank/manifest?x=1&y=%20"); }, "GET", nullptr,
       true},
      {"post without body", [](ApiClient& c) { return c.apiPost("/bank/manifest?x=1&y=%20"); },
       "POST", "{}", true},
      {"post with body",
       [](ApiClient& c) {
         return c.apiPost("/bank/manifest?x=1&y=%20", {{"a", 1}});
       },
       "POST", R"({"a":1})", true},
      {"delete", [](ApiClient& c) { return c.apiDelete("/bank/manifest?x=1&y=%20"); }, "DELETE",
       nullptr, true},
      {"request with null body",
       [](ApiClient& c) { return c.apiRequest("POST", "/bank/manifest?x=1&y=%20", nullptr); },
       "POST", nullptr, true},
      {"auth false",
       [](ApiClient& c) {
         return c.apiPost("/bank/manifest?x=1&y=%20", json::object(), {.auth = false});
       },
       "POST", "{}", false},
  };
  // A base URL with one trailing "/" addresses the same paths.
  for (const std::string& baseUrl : {base(server.port()), base(server.port(), "/api/")}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " on " + baseUrl);
      seen.clear();
      auto& api = client(baseUrl);
      api.setAuthToken("tok-123");
      EXPECT_EQ(run(c.call(api)), json({{"ok", true}}));
      auto got = requests();
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].method, c.method);
      EXPECT_EQ(got[0].path, "/api/bank/manifest?x=1&y=%20");
      EXPECT_EQ(got[0].header("Accept"), "application/json");
      EXPECT_EQ(got[0].header("Accept-Encoding"), "gzip");
      if (c.body) {
        EXPECT_EQ(got[0].body, c.body);
        EXPECT_EQ(got[0].header("Content-Type"), "application/json");
      } else {
        EXPECT_EQ(got[0].body, "");
        EXPECT_FALSE(got[0].has("Content-Type"));
      }
      if (c.bearer) {
        EXPECT_EQ(got[0].header("Authorization"), "Bearer tok-123");
      } else {
        EXPECT_FALSE(got[0].has("Authorization"));
      }
    }
  }
  // No token, no header; an empty token clears it.
  seen.clear();
  auto& api = client();
  api.setAuthToken("x");
  api.setAuthToken("");
  EXPECT_EQ(api.getAuthToken(), "");
  run(api.apiGet("/auth/me"));
  EXPECT_FALSE(requests().at(0).has("Authorization"));
}

TEST_F(ApiClientTest, PathsThatWouldChangeTheRequestAreRefused) {
  serve([](const httplib::Request&, httplib::Response&) {});
  auto& api = client();
  for (const char* path : {"auth/me", "/a b", "/a\r\nX-Evil: 1", "", "/\x7f"}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(run(api.apiGet(path)), std::invalid_argument);
  }
  EXPECT_THROW(run(api.apiRequest("PUT", "/x", nullptr)), std::invalid_argument);
  EXPECT_TRUE(requests().empty());
}

TEST_F(ApiClientTest, ReplyBodies) {
  const std::string longPage = "<html><body>" + std::string(300, 'x') + "</body></html>";
  serve([&](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/api/empty") res.status = 204;
    if (req.path == "/api/empty200") res.status = 200;
    if (req.path == "/api/text") res.set_content("plain words", "text/plain");
    if (req.path == "/api/array") res.set_content("[1,2]", "application/json");
  });
  auto& api = client();
  EXPECT_EQ(run(api.apiGet("/empty")), nullptr);
  EXPECT_EQ(run(api.apiGet("/empty200")), nullptr);
  EXPECT_EQ(run(api.apiGet("/text")), json({{"message", "plain words"}}));
  EXPECT_EQ(run(api.apiGet("/array")), json({1, 2}));
}

TEST_F(ApiClientTest, FailureMessages) {
  const std::string page = "<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head>" +
                           std::string(400, 'y') + "</html>";
  struct Case {
    std::string path;
    int status;
    std::string body;
    std::string type;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"/gateway", 502, page, "text/html", page.substr(0, 200)},
      {"/both", 400, R"({"message":"Bad date","error":"bad_request"})", "application/json",
       "Bad date"},
      {"/error", 409, R"({"error":"Already joined"})", "application/json", "Already joined"},
      {"/empty-message", 422, R"({"message":"","error":"Too short"})", "application/json",
       "Too short"},
      {"/nothing", 500, "{}", "application/json", "Request failed (500)"},
      {"/no-body", 404, "", "text/plain", "Request failed (404)"},
      {"/not-text", 400, R"({"message":42})", "application/json", "Request failed (400)"},
  };
  serve([&](const httplib::Request& req, httplib::Response& res) {
    for (const auto& c : cases) {
      if (req.path == "/api" + c.path) {
        res.status = c.status;
        if (!c.body.empty()) res.set_content(c.body, c.type);
      }
    }
  });
  auto& api = client();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const ApiError e = failure(api.apiGet(c.path));
    EXPECT_EQ(e.status(), c.status);
    EXPECT_EQ(std::string(e.what()), c.message);
    if (c.type == "text/html") {
      EXPECT_EQ(e.data(), json({{"message", c.message}}));
    } else if (c.path == "/both") {
      EXPECT_EQ(e.data()["error"], "bad_request");
    } else if (c.path == "/no-body") {
      EXPECT_EQ(e.data(), nullptr);
    }
  }
}

TEST_F(ApiClientTest, DeeplyNestedRepliesFailWithAClearError) {
  // Copying or printing a value nested this deep would overflow the stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  serve([&](const httplib::Request& req, httplib::Response& res) {
    res.status = req.path == "/api/ok" ? 200 : 500;
    res.set_content("{\"message\":" + deep + "}", "application/json");
  });
  auto& api = client();
  try {
    run(api.apiGet("/ok"));
    ADD_FAILURE() << "a reply nested 100000 deep was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "The server's reply nests too deeply to be read");
  }
  const ApiError e = failure(api.apiGet("/failed"));
  EXPECT_EQ(e.status(), 500);
  EXPECT_EQ(std::string(e.what()), "The server's reply nests too deeply to be read");
}

TEST_F(ApiClientTest, BrokenUtf8InANonJsonBodyStillGivesAValidMessage) {
  serve([](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content(std::string("caf\xC3\xA9 \xFF\xFE end"), "text/plain");
  });
  const ApiError e = failure(client().apiGet("/x"));
  EXPECT_EQ(std::string(e.what()), "caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD end");
  EXPECT_NO_THROW(e.data().dump());
}

TEST_F(ApiClientTest, LateHeadersTimeOutWithTheOnlineOrOfflineMessage) {
  // Reads the request, then answers nothing until the client hangs up.
  RawServer silent([](int fd) {
    RawServer::readHead(fd);
    char c;
    while (::read(fd, &c, 1) > 0) {
    }
  });
  auto& api = client(base(silent.port()));
  const auto started = std::chrono::steady_clock::now();
  const ApiError online = failure(api.apiGet("/auth/me", {.timeout = 150ms}));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_EQ(online.status(), 0);
  EXPECT_EQ(std::string(online.what()), kUnreachableMessage);
  EXPECT_EQ(online.data(), nullptr);

  network.platformChanged(false);
  const ApiError offline = failure(api.apiGet("/auth/me", {.timeout = 150ms}));
  EXPECT_EQ(offline.status(), 0);
  EXPECT_EQ(std::string(offline.what()), kOfflineMessage);
}

TEST_F(ApiClientTest, RefusedConnectionIsStatusZero) {
  int port = 0;
  {
    RawServer gone([](int) {});
    port = gone.port();
  }
  const ApiError e = failure(client(base(port)).apiGet("/auth/me"));
  EXPECT_EQ(e.status(), 0);
  EXPECT_EQ(std::string(e.what()), kUnreachableMessage);
}

TEST_F(ApiClientTest, ABodyTricklingInAfterPromptHeadersIsNotCutOff) {
  RawServer trickle([](int fd) {
    RawServer::readHead(fd);
    RawServer::send(fd,
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                    "Content-Length: 17\r\nConnection: close\r\n\r\n");
    for (const char* piece : {"{\"words\":", "[1,2,", "3]}"}) {
      std::this_thread::sleep_for(200ms);
      RawServer::send(fd, piece);
    }
  });
  EXPECT_EQ(run(client(base(trickle.port())).apiGet("/words/feed", {.timeout = 100ms})),
            json({{"words", {1, 2, 3}}}));
}

TEST_F(ApiClientTest, AReplyCutShortIsStatusZero) {
  RawServer cut([](int fd) {
    RawServer::readHead(fd);
    RawServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"partial\":");
  });
  EXPECT_EQ(failure(client(base(cut.port())).apiGet("/x")).status(), 0);
}

// Answers every request with `body` sent as it is, gzip-encoded when asked.
RawServer replying(std::string body, bool gzip) {
  return RawServer([body = std::move(body), gzip](int fd) {
    RawServer::readHead(fd);
    RawServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" +
                            std::string(gzip ? "Content-Encoding: gzip\r\n" : "") +
                            "Content-Length: " + std::to_string(body.size()) +
                            "\r\nConnection: close\r\n\r\n" + body);
  });
}

TEST_F(ApiClientTest, GzipRepliesAreDecoded) {
  const std::string text = R"({"questions":")" + std::string(5000, 'q') + R"("})";
  {
    RawServer packed = replying(gzipped(text), true);
    EXPECT_EQ(run(client(base(packed.port())).apiGet("/bank/questions")), json::parse(text));
  }
  {
    RawServer broken = replying("not gzip at all", true);
    EXPECT_EQ(failure(client(base(broken.port())).apiGet("/bank/questions")).status(), 0);
  }
  // cpp-httplib compresses JSON on its own for a client that accepts gzip.
  serve([&](const httplib::Request&, httplib::Response& res) {
    res.set_content(text, "application/json");
  });
  EXPECT_EQ(run(client().apiGet("/bank/questions")), json::parse(text));
}

TEST_F(ApiClientTest, OversizedRepliesFailCleanly) {
  const std::string big = "\"" + std::string(8000, 'z') + "\"";
  ApiClientOptions small;
  small.bodyLimit = 4096;
  // Large on the wire, and small on the wire but far larger once inflated.
  RawServer plain = replying(big, false);
  RawServer bomb = replying(gzipped(std::string(200'000, ' ') + big), true);
  for (int port : {plain.port(), bomb.port()}) {
    const ApiError e = failure(client(base(port), small).apiGet("/bank/questions"));
    EXPECT_EQ(e.status(), 0);
    EXPECT_EQ(std::string(e.what()), kUnreachableMessage);
  }
  // The same replies within the limit arrive whole.
  EXPECT_EQ(run(client(base(plain.port())).apiGet("/bank/questions")), json::parse(big));
}

TEST_F(ApiClientTest, EachEndpointTakesRepliesOnlyAsLargeAsWhatItReturns) {
  const auto account = [](std::size_t size) {
    return R"({"account":{"name":")" + std::string(size, 'n') + R"("}})";
  };
  struct Case {
    const char* path;
    std::string body;
    bool gzip;
    bool taken;
  };
  const Case cases[] = {
      {"/auth/me", account(100 * 1024), false, true},
      // An account is a few KB: megabytes of one are not the server's.
      {"/auth/me", account(2 * 1024 * 1024), false, false},
      // Small on the wire, far past the limit once inflated.
      {"/auth/me", gzipped(account(20 * 1024 * 1024)), true, false},
      {"/app/config?platform=desktop", account(200 * 1024), false, false},
      // A page of questions with diagrams is the one large reply.
      {"/bank/questions?subject=physics&page=1&since=0", account(6 * 1024 * 1024), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.body.size()));
    RawServer replies = replying(c.body, c.gzip);
    auto& api = client(base(replies.port()));
    if (c.taken) {
      EXPECT_TRUE(run(api.apiGet(c.path)).contains("account"));
    } else {
      const ApiError e = failure(api.apiGet(c.path));
      EXPECT_EQ(e.status(), 0);
      EXPECT_EQ(std::string(e.what()), kUnreachableMessage);
    }
  }
}

// Calls whose deadlines run on manual timers, so a deadline passes when the test says.
class ApiDeadlineTest : public ApiClientTest {
 protected:
  ~ApiDeadlineTest() override { client_.reset(); }

  ApiClient& timedClient(int port) {
    ApiClientOptions options;
    options.timers = &timers;
    return client(base(port), options);
  }

  // Runs the loop until `done` holds (bounded, so a hang fails the test).
  template <class Pred>
  bool runUntil(Pred done) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      io.restart();
      io.run_for(5ms);
    }
    return true;
  }

  testing::ManualTimers timers{io, &clock};
};

TEST_F(ApiDeadlineTest, ABodyTricklingInEndsTheCallAtItsDeadline) {
  struct Case {
    const char* method;
    const char* path;
    RequestOptions options;
    std::chrono::milliseconds deadline;
  };
  const Case cases[] = {
      // 20 s for the status, 15 s for an account.
      {"GET", "/auth/me", {}, 35s},
      // Sign-out waits on this one: 5 s for the status, 3 s for an acknowledgement.
      {"POST", "/auth/logout", {.timeout = 5000ms}, 8s},
      {"GET", "/bank/questions?subject=physics&page=1&since=0", {.timeout = 45000ms}, 135s},
      // A caller's own deadline, shorter than the status time-out.
      {"POST", "/sync/sessions", {.timeout = 30000ms, .deadline = 10000ms}, 10s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    testing::TricklingServer trickling;
    auto& api = timedClient(trickling.port());
    const json body = std::string(c.method) == "POST" ? json::object() : json(nullptr);
    auto call =
        asio::co_spawn(io, api.apiRequest(c.method, c.path, body, c.options), asio::use_future);
    const auto done = [&] { return call.wait_for(0s) == std::future_status::ready; };
    ASSERT_TRUE(runUntil([&] { return trickling.requests() == 1 || done(); }));
    // A byte every 5 s keeps the body moving without ever finishing it.
    std::chrono::milliseconds elapsed{0};
    while (elapsed + 5s < c.deadline) {
      timers.advance(5s);
      elapsed += 5s;
      trickling.trickle();
    }
    timers.advance(c.deadline - elapsed - 1ms);
    EXPECT_FALSE(done()) << "cut off before its deadline";
    timers.advance(1ms);
    ASSERT_TRUE(runUntil(done)) << "still waiting past its deadline";
    try {
      call.get();
      ADD_FAILURE() << "a body that never finished was taken";
    } catch (const ApiError& e) {
      EXPECT_EQ(e.status(), 0);
      EXPECT_EQ(std::string(e.what()), kUnreachableMessage);
    }
  }
}

TEST_F(ApiClientTest, PlainHttpOnlyToThisMachine) {
  auto& api = client("http://example.com/api");
  try {
    run(api.apiGet("/auth/me"));
    FAIL() << "a plain http request left the machine";
  } catch (const ApiError&) {
    FAIL() << "refused as a server failure instead of a setup error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("https"), std::string::npos) << e.what();
  }
}

// Requests one after another share a connection while the server keeps it;
// one the server closed meanwhile costs nothing but a new connection. A request
// sent on it just as it closed goes again, once, when running it twice changes
// nothing; a post then fails as unreachable instead (the outbox tries it later).
TEST_F(ApiClientTest, ConnectionsAreReusedUntilTheServerClosesThem) {
  enum class AfterFirstReply { KeepServing, HangUpOnNextRequest, CloseAtOnce, SaidClose };
  struct Case {
    const char* name;
    AfterFirstReply after;
    bool post;
    std::vector<int> connectionPerRequest;  // 0: the request failed unreached
    int requestsSeen;
  };
  const Case cases[] = {
      {"kept open", AfterFirstReply::KeepServing, false, {1, 1, 1}, 3},
      {"closed under the next request", AfterFirstReply::HangUpOnNextRequest, false, {1, 2, 2}, 4},
      {"closed under the next post", AfterFirstReply::HangUpOnNextRequest, true, {1, 0, 2}, 3},
      {"closed while idle", AfterFirstReply::CloseAtOnce, true, {1, 2, 2}, 3},
      {"reply said close", AfterFirstReply::SaidClose, false, {1, 2, 2}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> connections{0};
    std::atomic<int> requestsSeen{0};
    RawServer keeping([&](int fd) {
      const int connection = ++connections;
      for (int onThis = 1;; ++onThis) {
        const std::string head = RawServer::readHead(fd);
        if (head.empty()) return;
        if (head.find("Content-Length: 2\r\n") != std::string::npos) {
          char body[2];
          if (::read(fd, body, 2) != 2) return;
        }
        ++requestsSeen;
        const bool first = connection == 1 && onThis == 1;
        if (connection == 1 && onThis == 2 && c.after == AfterFirstReply::HangUpOnNextRequest)
          return;
        const std::string body = "{\"connection\":" + std::to_string(connection) + "}";
        const bool sayClose = first && c.after == AfterFirstReply::SaidClose;
        RawServer::send(fd,
                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                        "Content-Length: " +
                            std::to_string(body.size()) + "\r\n" +
                            (sayClose ? "Connection: close\r\n" : "") + "\r\n" + body);
        if (first && (c.after == AfterFirstReply::CloseAtOnce || sayClose)) return;
      }
    });
    auto& api = client(base(keeping.port()));
    std::vector<int> used;
    for (int i = 0; i < 3; ++i) {
      try {
        const json reply =
            run(c.post ? api.apiPost("/sync/words", json::object()) : api.apiGet("/bank/manifest"));
        used.push_back(reply.at("connection").get<int>());
      } catch (const ApiError& e) {
        EXPECT_EQ(e.status(), 0);
        used.push_back(0);
      }
      // A server that closes after its first reply has done so before the next request.
      const bool closesAfterFirst =
          c.after == AfterFirstReply::CloseAtOnce || c.after == AfterFirstReply::SaidClose;
      if (i == 0 && closesAfterFirst) {
        ASSERT_TRUE(keeping.waitUntilClosed(1));
      }
    }
    EXPECT_EQ(used, c.connectionPerRequest);
    EXPECT_EQ(requestsSeen.load(), c.requestsSeen);
    // Closes the idle connection, which the server's reader waits on.
    client_.reset();
  }
}

// Several rejected calls at once sign out once; a later rejection signs out again.
TEST_F(ApiClientTest, UnauthorizedHandlerRunsOnceForRejectionsArrivingTogether) {
  serve([](const httplib::Request&, httplib::Response& res) {
    res.status = 401;
    res.set_content(R"({"message":"Session expired"})", "application/json");
  });
  auto& api = client();
  int runs = 0;
  asio::steady_timer gate(io, asio::steady_timer::time_point::max());
  std::vector<int> orderOfEvents;  // 1: a caller saw its error, 2: the handler started
  api.setUnauthorizedHandler([&]() -> asio::awaitable<void> {
    ++runs;
    orderOfEvents.push_back(2);
    boost::system::error_code ignored;
    co_await gate.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    throw std::runtime_error("the handler's own failure is not reported to anyone");
  });
  api.setAuthToken("tok");

  auto call = [&]() -> asio::awaitable<void> {
    try {
      co_await api.apiGet("/auth/me");
    } catch (const ApiError& e) {
      EXPECT_EQ(e.status(), 401);
      EXPECT_EQ(std::string(e.what()), "Session expired");
      orderOfEvents.push_back(1);
    }
  };
  using namespace asio::experimental::awaitable_operators;
  // Stop the loop once all three failed, while the handler still waits at the gate.
  std::promise<void> allFailed;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        co_await (call() && call() && call());
        allFailed.set_value();
      },
      asio::detached);
  auto done = allFailed.get_future();
  io.restart();
  while (done.wait_for(0s) != std::future_status::ready && io.run_one() > 0) {
  }
  io.poll();
  EXPECT_EQ(runs, 1);
  ASSERT_GE(orderOfEvents.size(), 2u);
  EXPECT_EQ(orderOfEvents.front(), 1);

  gate.cancel();
  io.restart();
  io.poll();
  gate.expires_at(asio::steady_timer::time_point::min());
  run(call());
  io.restart();
  io.run();
  EXPECT_EQ(runs, 2);

  // Without a token, or with auth false, a 401 signs nobody out.
  run([&]() -> asio::awaitable<void> {
    try {
      co_await api.apiGet("/auth/desktop/exchange", {.auth = false});
    } catch (const ApiError&) {
    }
    api.setAuthToken("");
    try {
      co_await api.apiGet("/auth/me");
    } catch (const ApiError&) {
    }
  }());
  EXPECT_EQ(runs, 2);
}

// --- token renewal ---

class TokenRenewalTest : public ApiClientTest {
 protected:
  void SetUp() override {
    serve([this](const httplib::Request& req, httplib::Response& res) {
      if (req.path == "/api/auth/token/refresh" &&
          req.get_header_value("Authorization") == "Bearer old-token") {
        res.set_content(R"({"token":"new-token","token_expires_at":"2090-01-01T00:00:00.000Z"})",
                        "application/json");
      } else {
        res.status = refreshStatus;
      }
    });
  }

  CredentialAccess store() {
    return {[this]() -> asio::awaitable<json> { co_return record; },
            [this](json next) -> asio::awaitable<void> {
              record = std::move(next);
              co_return;
            }};
  }

  std::string inDays(std::chrono::milliseconds ahead) {
    using namespace std::chrono;
    const auto at = floor<milliseconds>(clock.now() + ahead);
    const auto day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss time{at - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()),
                  int(time.subseconds().count()));
    return text;
  }

  int refreshStatus = 500;
  json record;
};

TEST_F(TokenRenewalTest, RenewsAtFifteenWholeDaysNotAtSixteen) {
  struct Case {
    const char* name;
    std::chrono::milliseconds ahead;
    bool renewed;
  };
  const std::vector<Case> cases = {
      {"16 days", 16 * 24h, false},
      {"a year", 365 * 24h, false},
      {"16 days less a millisecond", 16 * 24h - 1ms, true},
      {"15 days", 15 * 24h, true},
      {"already past", -3 * 24h, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    auto& api = client();
    api.setAuthToken("old-token");
    record = {{"userId", "u1"}, {"token", "old-token"}, {"tokenExpiresAt", inDays(c.ahead)}};
    const json before = record;
    run(api.refreshTokenIfDue(store()));
    EXPECT_EQ(requests().size(), c.renewed ? 1u : 0u);
    if (c.renewed) {
      EXPECT_EQ(requests()[0].method, "POST");
      EXPECT_EQ(requests()[0].body, "{}");
      EXPECT_EQ(record, json({{"userId", "u1"},
                              {"token", "new-token"},
                              {"tokenExpiresAt", "2090-01-01T00:00:00.000Z"}}));
      EXPECT_EQ(api.getAuthToken(), "new-token");
    } else {
      EXPECT_EQ(record, before);
      EXPECT_EQ(api.getAuthToken(), "old-token");
    }
  }
}

TEST_F(TokenRenewalTest, WholeDaysCountLocalCalendarTime) {
  auto& api = client();
  // Offsets are the same at both instants here: the count is plain truncation.
  clock.setUtcOffset(std::chrono::hours(1));
  EXPECT_EQ(api.wholeDaysUntil(inDays(15 * 24h + 23h)), 15);
  EXPECT_EQ(api.wholeDaysUntil(inDays(-(24h + 1h))), -1);
  EXPECT_EQ(api.wholeDaysUntil(inDays(-23h)), 0);
  EXPECT_EQ(api.wholeDaysUntil("not a date"), std::nullopt);
}

TEST_F(TokenRenewalTest, NothingHappensWithoutAnExpiryAndFailuresAreSwallowed) {
  auto& api = client();
  api.setAuthToken("old-token");
  for (json r : {json(nullptr), json({{"userId", "u1"}, {"token", "old-token"}})}) {
    record = r;
    run(api.refreshTokenIfDue(store()));
    EXPECT_TRUE(requests().empty());
  }
  // The server refuses: the old token stays, nothing is thrown.
  api.setAuthToken("other-token");
  record = {{"userId", "u1"}, {"token", "other-token"}, {"tokenExpiresAt", inDays(24h)}};
  const json before = record;
  EXPECT_NO_THROW(run(api.refreshTokenIfDue(store())));
  EXPECT_EQ(requests().size(), 1u);
  EXPECT_EQ(record, before);
  EXPECT_EQ(api.getAuthToken(), "other-token");
}

TEST_F(TokenRenewalTest, ARecordGoneMeanwhileIsNotWrittenBack) {
  auto& api = client();
  api.setAuthToken("old-token");
  int reads = 0;
  CredentialAccess signingOut{
      [&]() -> asio::awaitable<json> {
        // Signed out while the renewal was on its way.
        if (reads++ > 0) co_return nullptr;
        co_return json{{"token", "old-token"}, {"tokenExpiresAt", inDays(24h)}};
      },
      [&](json) -> asio::awaitable<void> {
        ADD_FAILURE() << "wrote a record for a signed-out user";
        co_return;
      }};
  run(api.refreshTokenIfDue(signingOut));
  EXPECT_EQ(requests().size(), 1u);
  EXPECT_EQ(api.getAuthToken(), "old-token");
}

}  // namespace
}  // namespace kestrel::net

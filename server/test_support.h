// What the server's tests share: a real server on a free loopback port with a
// small fixture bank, and a client that signs in the way the app does. Tests
// go through HTTP, so they see what the app sees.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "common/crypto.h"
#include "dev_server.h"

namespace devserver::testing {

using json = nlohmann::json;

inline std::filesystem::path freshDir() {
  static std::mt19937_64 rng{std::random_device{}()};
  auto dir =
      std::filesystem::temp_directory_path() / ("kestrel-devserver-test-" + std::to_string(rng()));
  std::filesystem::create_directories(dir);
  return dir;
}

// A real server on a free loopback port with a small fixture bank.
class ServerFixture : public ::testing::Test {
 protected:
  void startServer(Config config) {
    dir_ = freshDir();
    config.host = "127.0.0.1";
    config.port = 0;
    config.dataDir = dir_ / "db";
    server_ = std::make_unique<DevServer>(config);
    addFixtureBank(server_->context().bank);
    port_ = server_->bind();
    ASSERT_GT(port_, 0);
    server_->start();
  }

  void SetUp() override {
    Config c;
    c.autoApprove = true;
    c.devControls = true;
    startServer(c);
  }

  void TearDown() override {
    server_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static void addFixtureBank(Bank& bank) {
    for (int i = 0; i < 12; ++i) {
      char id[16];
      std::snprintf(id, sizeof id, "phy-%04d", i);
      bank.addQuestion({id, "physics", i % 2 ? "optics" : "mechanics", 2019, "easy", 1,
                        json{{"b", "Q" + std::to_string(i)},
                             {"o", {"A", "B", "C", "D"}},
                             {"a", i % 4},
                             {"e", "Because."}}});
    }
    bank.addLibraryItem({"note-1", "note", "physics", "Motion", 1, json{{"body", "Text"}}});
  }

  httplib::Client client() {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(10, 0);
    return c;
  }

  static httplib::Headers bearer(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
  }

  struct Challenge {
    std::string verifier, challenge, state;
  };
  static Challenge newChallenge() {
    Challenge c{randomToken(48), "", randomToken(24)};
    c.challenge = pkceChallenge(c.verifier);
    return c;
  }

  // The code from a start page that redirects at once (auto-approve).
  std::string startCode(const Challenge& ch, const std::string& extra = "") {
    auto res = client().Get("/auth/desktop/start?state=" + ch.state + "&challenge=" + ch.challenge +
                            extra);
    EXPECT_TRUE(res);
    if (!res) return "";
    EXPECT_EQ(res->status, 302);
    std::string loc = res->get_header_value("Location");
    EXPECT_EQ(loc.rfind("kestrelapp://auth/callback?state=" + ch.state + "&code=", 0), 0u) << loc;
    auto at = loc.find("code=");
    return at == std::string::npos ? "" : loc.substr(at + 5);
  }

  httplib::Result exchange(const std::string& code, const std::string& verifier) {
    return client().Post("/api/auth/desktop/exchange",
                         json{{"code", code}, {"verifier", verifier}}.dump(), "application/json");
  }

  // Signs a student in through the browser flow; returns the exchange reply.
  json signIn(const std::string& extra = "") {
    auto ch = newChallenge();
    auto res = exchange(startCode(ch, extra), ch.verifier);
    EXPECT_TRUE(res);
    if (!res) return json();
    EXPECT_EQ(res->status, 200) << res->body;
    return json::parse(res->body);
  }

  json getJson(const std::string& path, const std::string& token, int expect = 200) {
    auto res = client().Get(path, bearer(token));
    EXPECT_TRUE(res);
    if (!res) return json();
    EXPECT_EQ(res->status, expect) << path << ": " << res->body;
    return json::parse(res->body, nullptr, false);
  }

  json postJson(const std::string& path, const std::string& token, const json& body,
                int expect = 200) {
    auto res = client().Post(path, bearer(token), body.dump(), "application/json");
    EXPECT_TRUE(res);
    if (!res) return json();
    EXPECT_EQ(res->status, expect) << path << ": " << res->body;
    return json::parse(res->body, nullptr, false);
  }

  std::filesystem::path dir_;
  std::unique_ptr<DevServer> server_;
  int port_ = 0;
};

}  // namespace devserver::testing

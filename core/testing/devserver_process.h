// Test helper (header only, never part of the library): the real
// kestrel-devserver binary on a free loopback port, with test sign-in
// (--auto-approve), the /_dev/* fault controls and a throw-away data folder.
// The binary and the sample content come from compile definitions set for
// kestrel_core_test.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "core/account/pkce.h"
#include "core/testing/test_support.h"

#ifndef KESTREL_DEVSERVER_BIN
#error "KESTREL_DEVSERVER_BIN must name the built kestrel-devserver"
#endif
#ifndef KESTREL_DEVSERVER_DATA
#error "KESTREL_DEVSERVER_DATA must name the sample content folder"
#endif

namespace kestrel::testing {

class DevServerProcess {
 public:
  using json = nlohmann::json;

  // `extraArgs` are appended to the command line (e.g. {"--synthetic", "600"});
  // `dataFolder` replaces the repository's sample content.
  explicit DevServerProcess(std::vector<std::string> extraArgs = {},
                            std::string dataFolder = KESTREL_DEVSERVER_DATA) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> args{KESTREL_DEVSERVER_BIN,
                                  "--host",
                                  "127.0.0.1",
                                  "--port",
                                  "0",
                                  "--data",
                                  dataFolder,
                                  "--data-dir",
                                  (dir_.path() / "db").string(),
                                  "--auto-approve",
                                  "--dev-controls"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = ::fdopen(out[0], "r");
    // The server prints its origin once it listens; the port is the last field.
    char line[512] = {};
    if (!out_ || !std::fgets(line, sizeof line, out_)) {
      stop();
      throw std::runtime_error("kestrel-devserver did not start");
    }
    const std::string text = line;
    const auto colon = text.rfind(':');
    port_ = colon == std::string::npos ? 0 : std::atoi(text.c_str() + colon + 1);
    if (port_ <= 0) {
      stop();
      throw std::runtime_error("kestrel-devserver start-up line unreadable: " + text);
    }
  }

  ~DevServerProcess() { stop(); }
  DevServerProcess(const DevServerProcess&) = delete;
  DevServerProcess& operator=(const DevServerProcess&) = delete;

  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string apiBase() const { return origin() + "/api"; }
  // The server's own data folder (its SQLite file is devserver.db).
  std::filesystem::path dataDir() const { return dir_.path() / "db"; }

  // Ends the server (SIGTERM, then waits). Safe to call twice.
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (out_) {
      std::fclose(out_);
      out_ = nullptr;
    }
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(10, 0);
    c.set_connection_timeout(5, 0);
    return c;
  }

  // POSTs a JSON body to a dev-control or API path; the parsed reply (null when
  // none). Throws when no reply arrives or the status is not 2xx.
  json post(const std::string& path, const json& body,
            const std::string& token = std::string()) const {
    auto c = client();
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    auto res = c.Post(path, headers, body.dump(), "application/json");
    if (!res) throw std::runtime_error("no reply from kestrel-devserver for " + path);
    if (res->status < 200 || res->status >= 300)
      throw std::runtime_error(path + " answered " + std::to_string(res->status) + ": " +
                               res->body);
    return res->body.empty() ? json(nullptr) : json::parse(res->body);
  }

  // The next `count` requests to `path` (the full server path, e.g. "/api/auth/setup")
  // are answered `status`, or cut off mid-reply when `drop`.
  void fault(const std::string& path, int status, int count = 1, bool drop = false,
             int delayMs = 0) const {
    json body{{"path", path}, {"count", count}};
    if (status) body["status"] = status;
    if (drop) body["drop"] = true;
    if (delayMs) body["delay_ms"] = delayMs;
    post("/_dev/fault", body);
  }
  // The next `count` requests to `path` are answered `body` as it is (a reply
  // that lies: malformed, of the wrong shape or out of range), with `status`.
  void lie(const std::string& path, const std::string& body, int count = 1,
           int status = 200) const {
    post("/_dev/fault", {{"path", path}, {"count", count}, {"status", status}, {"body", body}});
  }
  void clearFaults() const { post("/_dev/faults/clear", json::object()); }

  // The callback link the browser would be sent to after approving a sign-in
  // started at `startUrl` (as the start page builds it, with `state` and `challenge`).
  std::string approve(const std::string& startUrl, const std::string& email = std::string()) const {
    const auto pathAt = startUrl.find("/auth/desktop/start");
    if (pathAt == std::string::npos) throw std::runtime_error("not a start URL: " + startUrl);
    std::string path = startUrl.substr(pathAt);
    if (!email.empty()) path += "&email=" + httplib::detail::encode_query_param(email);
    auto c = client();
    auto res = c.Get(path);
    if (!res) throw std::runtime_error("no reply from the start page");
    if (res->status != 302)
      throw std::runtime_error("start page answered " + std::to_string(res->status));
    return res->get_header_value("Location");
  }

  // Signs a student in straight with the server (start page, approval, code
  // exchange), as the browser and the app together would: the sign-in response
  // with `token`, `token_expires_at`, `account` and `is_new`. The same e-mail
  // is the same student.
  json signIn(const std::string& email) const {
    const std::string verifier = account::makeVerifier();
    const std::string link =
        approve(origin() + "/auth/desktop/start?state=" + account::makeState() +
                    "&challenge=" + account::challengeFor(verifier),
                email);
    const auto at = link.find("code=");
    if (at == std::string::npos) throw std::runtime_error("no code in " + link);
    std::string code = link.substr(at + 5);
    code = code.substr(0, code.find('&'));
    return post("/api/auth/desktop/exchange", {{"code", code}, {"verifier", verifier}});
  }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  int port_ = 0;
};

}  // namespace kestrel::testing

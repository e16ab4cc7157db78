// Shared by the bank benchmarks that drive kestrel-core: the dev server with a
// synthetic bank behind a byte- and request-counting proxy on the port the
// build's API base URL names, and the browser sign-in played through the core.
// Run inside scripts/test-session: the sign-in keeps its credential in the
// Secret Service.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/port_wait.h"
#include "build_settings.h"
#include "core/account/pkce.h"
#include "core/testing/core_process.h"
#include "core/testing/core_signin.h"
#include "core/testing/devserver_process.h"

namespace kestrel::bench {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The port of the API base URL compiled into this build (kestrel-core calls it).
inline int compiledApiPort() {
  return std::stoi(testing::compiledPort());
}

// kestrel-core of this build with its files under `dataHome`, its log kept quiet.
inline testing::CoreProcess::Options coreOptions(const std::string& dataHome) {
  auto options = testing::CoreProcess::withDataHome(dataHome);
  options.binary = KESTREL_CORE_BIN;
  options.showStderr = false;
  return options;
}

// Forwards loopback TCP from `listenPort` to `targetPort`, counting the bytes
// each way and the HTTP requests the clients send.
class CountingProxy {
 public:
  CountingProxy(int listenPort, int targetPort)
      : target_(targetPort), listener_(listenWhenFree(listenPort)) {
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  ~CountingProxy() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    std::lock_guard lock(mutex_);
    for (auto& t : workers_) t.join();
  }

  void resetCounts() {
    toClient = 0;
    toServer = 0;
    requests = 0;
  }

  std::atomic<long long> toClient{0};
  std::atomic<long long> toServer{0};
  std::atomic<int> requests{0};

 private:
  static sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return addr;
  }

  void acceptLoop() {
    for (;;) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0 || stopping_) {
        if (client >= 0) ::close(client);
        return;
      }
      std::lock_guard lock(mutex_);
      workers_.emplace_back([this, client] { relay(client); });
    }
  }

  void relay(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = loopback(target_);
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(client);
      if (server >= 0) ::close(server);
      return;
    }
    // Pieces go on as they come: holding one back for an acknowledgement would
    // add the peer's delayed-ACK wait to replies the client reads on a kept connection.
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Every request line ends in " HTTP/1.1\r\n"; the tail carries a match across reads.
    static const std::string kMark = " HTTP/1.1\r\n";
    std::string tail;
    pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    char buf[65536];
    while (!stopping_) {
      if (::poll(fds, 2, 200) < 0) break;
      bool closed = false;
      for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
        if (n <= 0) {
          closed = true;
          break;
        }
        const int to = i == 0 ? server : client;
        for (ssize_t sent = 0; sent < n;) {
          const ssize_t w = ::send(to, buf + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
          if (w <= 0) {
            closed = true;
            break;
          }
          sent += w;
        }
        if (i == 0) {
          toServer += n;
          std::string window = tail + std::string(buf, static_cast<size_t>(n));
          for (auto at = window.find(kMark); at != std::string::npos;
               at = window.find(kMark, at + kMark.size()))
            ++requests;
          tail = window.substr(window.size() - std::min(window.size(), kMark.size() - 1));
        } else {
          toClient += n;
        }
      }
      if (closed) break;
    }
    ::close(client);
    ::close(server);
  }

  int target_;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
};

// Signs a new student in through kestrel-core, as the app's sign-in screen does,
// and records a setup so the sync run downloads the bank.
inline void signInThroughCore(testing::CoreProcess& core, const testing::DevServerProcess& server) {
  const json reply = testing::browserSignIn(core, server);
  if (reply.is_null()) throw std::runtime_error("kestrel-core never opened the start page");
  if (!reply.contains("ok")) throw std::runtime_error("sign-in failed: " + reply.dump());
  core.core("auth", "completeSignIn", {{"response", reply["ok"]}});
  core.core("user", "saveSetup",
            {{"subjects", {"english", "physics", "chemistry", "biology"}},
             {"examDate", "2027-05-10"},
             {"targetScore", 300}});
}

// A token for reading the bank directly (the baselines), signed in by hand.
inline std::string tokenFor(const testing::DevServerProcess& server) {
  const std::string verifier = account::makeVerifier();
  const std::string link =
      server.approve(server.origin() + "/auth/desktop/start?state=" + account::makeState() +
                     "&challenge=" + account::challengeFor(verifier));
  std::string code = link.substr(link.find("code=") + 5);
  code = code.substr(0, code.find('&'));
  return server.post("/api/auth/desktop/exchange", {{"code", code}, {"verifier", verifier}})
      .at("token");
}

// Runs one sync through the core and waits for it; seconds taken.
inline double timedSync(testing::CoreProcess& core) {
  const auto start = Clock::now();
  const json reply = core.call("core", {{"target", "sync"}, {"op", "syncNow"}}, 600s);
  const double took = secondsSince(start);
  if (!reply.contains("ok")) throw std::runtime_error("syncNow failed: " + reply.dump());
  const json state = core.call("core_state", {{"target", "sync"}})["ok"];
  if (state["phase"] != "complete") throw std::runtime_error("sync ended " + state.dump());
  return took;
}

}  // namespace kestrel::bench

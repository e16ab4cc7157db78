// Servers on loopback for the network tests (header only, never part of the
// library): cpp-httplib for ordinary replies, and a raw socket server for
// exact faults (late headers, trickled bodies) that a real server never makes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace kestrel::testing {

// A cpp-httplib server (plain or TLS) on a free loopback port, listening in its own thread.
template <class Server = httplib::Server>
class LoopbackServer {
 public:
  template <class... Args>
  explicit LoopbackServer(Args&&... args) : server_(std::forward<Args>(args)...) {}
  ~LoopbackServer() { stop(); }

  Server& operator*() { return server_; }
  Server* operator->() { return &server_; }

  // Binds (connections queue from here on) and serves until stop().
  int start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() is ignored until the accept loop runs, which would leave it serving forever.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
  }
  void stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Accepts connections on a free loopback port and hands each to `script` in
// its own thread, with the socket; the socket is closed when the script returns.
class RawServer {
 public:
  using Script = std::function<void(int fd)>;

  explicit RawServer(Script script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] {
      for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0 || stopping_) {
          if (fd >= 0) ::close(fd);
          return;
        }
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, fd] {
          script_(fd);
          ::close(fd);
          {
            std::lock_guard closedLock(closedMutex_);
            ++closed_;
          }
          closedChanged_.notify_all();
        });
      }
    });
  }

  ~RawServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    std::lock_guard lock(mutex_);
    for (auto& worker : workers_) worker.join();
  }

  int port() const { return port_; }

  // Waits until `count` connections have been closed on this side (their end of
  // stream is then on its way to the client); false if that takes over 10 s.
  bool waitUntilClosed(int count) {
    std::unique_lock lock(closedMutex_);
    return closedChanged_.wait_for(lock, std::chrono::seconds(10),
                                   [&] { return closed_ >= count; });
  }

  // Reads until the end of the request head (the requests here carry no body).
  static std::string readHead(int fd) {
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && ::read(fd, &c, 1) == 1) head += c;
    return head;
  }
  static void send(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
      const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

 private:
  Script script_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::mutex closedMutex_;
  std::condition_variable closedChanged_;
  int closed_ = 0;
};

// Answers every request at once with a 200 and headers that promise a long JSON
// body, then sends one byte of it each time the test calls trickle(): a body
// that never finishes, moved on by the test rather than by real time.
class TricklingServer {
 public:
  TricklingServer() = default;
  ~TricklingServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
  }

  int port() const { return server_.port(); }
  // Requests answered so far (their headers are out).
  int requests() const { return requests_; }
  void trickle() {
    {
      std::lock_guard lock(mutex_);
      ++due_;
    }
    wake_.notify_all();
  }

 private:
  void serve(int fd) {
    RawServer::readHead(fd);
    RawServer::send(fd,
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                    "Content-Length: 50000\r\n\r\n[");
    ++requests_;
    for (;;) {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || due_ > 0; });
      if (stopping_) return;
      --due_;
      lock.unlock();
      RawServer::send(fd, " ");
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  int due_ = 0;
  bool stopping_ = false;
  std::atomic<int> requests_{0};
  // Last, so its workers are joined before what they wait on goes away.
  RawServer server_{[this](int fd) { serve(fd); }};
};

}  // namespace kestrel::testing

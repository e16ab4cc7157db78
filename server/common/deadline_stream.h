// A client connection as cpp-httplib reads and writes it, with one limit its own
// socket stream lacks: a whole request must arrive within a deadline. Its read
// time-out bounds only the pause before each piece, so a client sending a byte
// every few seconds would hold its connection and thread for ever.
#pragma once

#include <httplib.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>

namespace devserver {

class DeadlineStream final : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;

  DeadlineStream(socket_t sock, std::chrono::milliseconds readTimeout,
                 std::chrono::milliseconds writeTimeout);

  // Starts the time a request may take to arrive, from now. Bytes read ahead
  // past the last request are dropped, as cpp-httplib's own stream, made afresh
  // for each request, drops them (a body is always read: see early_reply.h).
  void startRequest(std::chrono::milliseconds limit) {
    deadline_ = Clock::now() + limit;
    at_ = filled_ = 0;
  }
  // Whether a next request begins within `wait`, asking `stopping` between slices.
  template <class Stopping>
  bool awaitNext(std::chrono::milliseconds wait, Stopping stopping) {
    const auto until = Clock::now() + wait;
    while (!stopping()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0) return false;
      if (pollFor(POLLIN, std::min(left, std::chrono::milliseconds(100)))) return true;
    }
    return false;
  }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return sock_; }

 private:
  // Waits up to `wait` for `events` on the socket.
  bool pollFor(short events, std::chrono::milliseconds wait) const;
  // The read time-out, cut short by the request's deadline.
  std::chrono::milliseconds readWait() const;

  socket_t sock_;
  std::chrono::milliseconds readTimeout_;
  std::chrono::milliseconds writeTimeout_;
  Clock::time_point deadline_ = Clock::time_point::max();
  // Bytes received and not yet handed out: the request line is read a byte at a time.
  std::array<char, 4096> buffer_{};
  size_t at_ = 0;
  size_t filled_ = 0;
};

}  // namespace devserver

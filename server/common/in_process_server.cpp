#include "common/in_process_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "common/deadline_stream.h"

namespace devserver {
namespace {

// A connection whose incoming bytes are fixed and whose outgoing bytes are kept.
class MemoryStream : public httplib::Stream {
 public:
  MemoryStream(std::string_view in, std::string peer) : in_(in), peer_(std::move(peer)) {}

  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const size_t n = std::min(size, in_.size() - at_);
    std::copy_n(in_.data() + at_, n, ptr);
    at_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    out_.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = peer_;
    port = 40000;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 8787;
  }
  socket_t socket() const override { return INVALID_SOCKET; }

  std::string& out() { return out_; }

 private:
  std::string_view in_;
  std::string peer_;
  size_t at_ = 0;
  std::string out_;
};

}  // namespace

bool InProcessServer::process_and_close_socket(socket_t sock) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const auto readTimeout = duration_cast<milliseconds>(
      std::chrono::seconds(read_timeout_sec_) + std::chrono::microseconds(read_timeout_usec_));
  const auto writeTimeout = duration_cast<milliseconds>(
      std::chrono::seconds(write_timeout_sec_) + std::chrono::microseconds(write_timeout_usec_));
  DeadlineStream stream(sock, readTimeout, writeTimeout);
  // A reply goes out in several writes; without this each waits out the peer's delayed ACK.
  int yes = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  bool served = false;
  for (size_t left = keep_alive_max_count_; left > 0; --left) {
    // An idle connection waits for its next request as long as keep-alive allows.
    if (!stream.awaitNext(std::chrono::seconds(keep_alive_timeout_sec_),
                          [this] { return !is_running(); }))
      break;
    stream.startRequest(requestReadLimit_);
    bool closed = false;
    served = process_request(stream, left == 1, closed, nullptr);
    if (!served || closed) break;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return served;
}

std::string InProcessServer::dispatch(std::string_view request, std::string peer) {
  MemoryStream stream(request, std::move(peer));
  bool closed = false;
  process_request(stream, /*close_connection=*/true, closed, [](httplib::Request&) {});
  return std::move(stream.out());
}

}  // namespace devserver

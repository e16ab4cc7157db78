#include "common/in_process_server.h"

#include <algorithm>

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

std::string InProcessServer::dispatch(std::string_view request, std::string peer) {
  MemoryStream stream(request, std::move(peer));
  bool closed = false;
  process_request(stream, /*close_connection=*/true, closed, [](httplib::Request&) {});
  return std::move(stream.out());
}

}  // namespace devserver

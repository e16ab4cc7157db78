/*
 * Carries a client socket's bytes to cpp-httplib under two limits: a time-out for each wait and a
 * deadline for the request. read() refills a small buffer only once it is used up, after
 * is_readable() has waited no longer than readWait() allows. Writes wait on their own time-out and
 * ignore the deadline.
 */
#include "common/deadline_stream.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace devserver {
namespace {

// Leaves `ip` and `port` as they were when the lookup fails. The numeric flags keep it from asking
// DNS.
void addressOf(const sockaddr_storage& addr, socklen_t len, std::string& ip, int& port) {
  char host[NI_MAXHOST] = {};
  char serv[NI_MAXSERV] = {};
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof host, serv,
                    sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return;
  ip = host;
  port = std::atoi(serv);
}

}  // namespace

DeadlineStream::DeadlineStream(socket_t sock, std::chrono::milliseconds readTimeout,
                               std::chrono::milliseconds writeTimeout)
    : sock_(sock), readTimeout_(readTimeout), writeTimeout_(writeTimeout) {}

bool DeadlineStream::pollFor(short events, std::chrono::milliseconds wait) const {
  pollfd p{sock_, events, 0};
  // poll takes a negative time-out as "wait for ever", hence the floor at zero.
  const int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(wait.count(), 0)));
  return n > 0;
}

std::chrono::milliseconds DeadlineStream::readWait() const {
  if (deadline_ == Clock::time_point::max()) return readTimeout_;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
  // With a 5 s time-out and 3 s left the wait is 3 s; once the deadline has passed it is 0, which
  // is_readable() takes as a refusal.
  return std::clamp(left, std::chrono::milliseconds(0), readTimeout_);
}

bool DeadlineStream::is_readable() const {
  if (at_ < filled_) return true;
  const auto wait = readWait();
  return wait.count() > 0 && pollFor(POLLIN, wait);
}

bool DeadlineStream::is_writable() const {
  return pollFor(POLLOUT, writeTimeout_);
}

ssize_t DeadlineStream::read(char* ptr, size_t size) {
  if (at_ == filled_) {
    if (!is_readable()) return -1;
    const ssize_t n = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
    // Zero is the peer's close and a negative value an error; the buffer stays empty in both
    // cases.
    if (n <= 0) return n;
    at_ = 0;
    filled_ = static_cast<size_t>(n);
  }
  const size_t n = std::min(size, filled_ - at_);
  std::memcpy(ptr, buffer_.data() + at_, n);
  at_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t DeadlineStream::write(const char* ptr, size_t size) {
  if (!pollFor(POLLOUT, writeTimeout_)) return -1;
  // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
  // by default ends the process.
  return ::send(sock_, ptr, size, MSG_NOSIGNAL);
}

void DeadlineStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    addressOf(addr, len, ip, port);
}

void DeadlineStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    addressOf(addr, len, ip, port);
}

}  // namespace devserver

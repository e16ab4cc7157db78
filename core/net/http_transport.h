// One HTTP(S) exchange with the API server on the core's io_context. The only
// place that knows Beast; everything above it sees plain requests and replies.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/net/base_url.h"

namespace kestrel::runtime {
class Timers;
}

namespace kestrel::net {

struct HttpRequest {
  std::string method;  // "GET", "POST" or "DELETE"
  std::string target;  // path and query, already encoded
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  // Limits the wait until the status and headers have arrived, not the body.
  std::chrono::milliseconds timeout{20000};
  // Limits the whole exchange, connecting to the last byte of the body, so a
  // body that trickles in never holds its caller for long. None: no such limit.
  std::optional<std::chrono::milliseconds> deadline;
  // Largest reply body, before and after decoding; 0 takes the transport's.
  std::size_t bodyLimit = 0;
  // When set, the body is written in pieces and this hears (bytes sent, body size)
  // after each, so a long upload can show how far it got.
  std::function<void(std::size_t, std::size_t)> onBodySent;
};

struct HttpReply {
  int status = 0;
  std::string body;  // already decoded when it came gzip-encoded
};

// No usable reply: resolve, connect, TLS, time-out, a cut or oversized reply.
// The text is for logs and names no header or body.
class TransportError : public std::runtime_error {
 public:
  explicit TransportError(const std::string& reason, bool timedOut = false)
      : std::runtime_error(reason), timedOut_(timedOut) {}
  // The request's time limit passed before the reply's status arrived, or its
  // deadline before the whole reply did.
  bool timedOut() const { return timedOut_; }

 private:
  bool timedOut_;
};

struct TransportOptions {
  // Largest reply body accepted, before and after decoding.
  std::size_t bodyLimit = 64u * 1024 * 1024;
  // Longest pause between two pieces of a body before the reply counts as lost.
  std::chrono::milliseconds bodyStallLimit{std::chrono::minutes(2)};
  // An extra trusted certificate authority (tests); the system's are always trusted.
  std::string extraCaFile;
  // What measures request deadlines (tests move it by hand); the steady clock when null.
  runtime::Timers* timers = nullptr;
};

class HttpTransport {
 public:
  HttpTransport(boost::asio::any_io_executor executor, BaseUrl url, TransportOptions options = {});
  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  // Throws TransportError when no complete reply arrived.
  boost::asio::awaitable<HttpReply> send(HttpRequest request);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrel::net

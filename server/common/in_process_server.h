// The plain HTTP server. Its client connections are served with a deadline for
// each request to arrive (see DeadlineStream). It has one more entry: a whole
// request handed in as text and
// its reply handed back, through the same parsing, pre-routing, routes and
// error handlers a socket's requests take. The fuzz target drives the server
// this way, with no socket and no read time-outs, so thousands of mutated
// requests run in seconds and a crash in any handler is a crash in the test.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <string_view>

namespace devserver {

class InProcessServer : public httplib::Server {
 public:
  // One request on a connection of its own, as if from `peer`; the raw reply.
  std::string dispatch(std::string_view request, std::string peer = "127.0.0.1");

  // The longest a client may take to send one whole request, head and body,
  // from its first byte: past it the connection is closed.
  void setRequestReadLimit(std::chrono::milliseconds limit) { requestReadLimit_ = limit; }

 private:
  // Serves one client connection: its requests one after another, each read
  // under the request deadline (cpp-httplib's own loop has none).
  bool process_and_close_socket(socket_t sock) override;

  std::chrono::milliseconds requestReadLimit_{std::chrono::seconds(20)};
};

}  // namespace devserver

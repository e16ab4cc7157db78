// The HTTP server with one more entry: a whole request handed in as text and
// its reply handed back, through the same parsing, pre-routing, routes and
// error handlers a socket's requests take. The fuzz target drives the server
// this way, with no socket and no read time-outs, so thousands of mutated
// requests run in seconds and a crash in any handler is a crash in the test.
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>

namespace devserver {

class InProcessServer : public httplib::Server {
 public:
  // One request on a connection of its own, as if from `peer`; the raw reply.
  std::string dispatch(std::string_view request, std::string peer = "127.0.0.1");
};

}  // namespace devserver

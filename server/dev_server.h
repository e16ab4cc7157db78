// The dev server as one object: it builds the context, registers every route
// family, sets the limits and the error replies, and serves plain HTTP or TLS.
// Tests create it in-process; main.cpp only reads the flags and runs it.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/config.h"
#include "context.h"

namespace devserver {

// The whole server: routes, limits, JSON errors, injected faults.
class DevServer {
 public:
  static constexpr size_t kMaxBodyBytes = 2 * 1024 * 1024;
  // Connections served at once; more wait their turn.
  static constexpr size_t kMaxConnections = 512;
  // Connections the system holds for the accept loop.
  static constexpr int kListenBacklog = 128;

  explicit DevServer(Config config);
  ~DevServer();

  // Binds to the configured host and port (0: a free port); returns the port or -1.
  int bind();
  void run();    // serves until stop()
  void start();  // serves on a thread of its own
  void stop();
  // One raw HTTP request through the whole server without a socket; the raw
  // reply (plain HTTP only: the fuzz target's entry).
  std::string dispatch(std::string_view request, std::string peer = "127.0.0.1");

  Context& context() { return *ctx_; }
  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  std::unique_ptr<Context> ctx_;
  std::unique_ptr<httplib::Server> owned_;  // plain HTTP, or TLS with --tls
  httplib::Server& server_;
  std::thread thread_;
  std::vector<std::string> warnings_;
};

}  // namespace devserver

// What the core needs from whichever host it runs in (the window or the
// headless kestrel-core): events to the page and the host's own commands.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrel::runtime {

using json = nlohmann::json;

// Result of one command: either a JSON value or the bridge's error text
// (a JSON text such as {"name":"Error","message":"..."}).
struct Reply {
  bool ok = true;
  json value;
  std::string error;
};
using ReplyFn = std::function<void(Reply)>;

// Called on the core thread; implementations must be thread-safe (post to their own thread).
class HostServices {
 public:
  virtual ~HostServices() = default;
  // Deliver an event (e.g. "core://state") to the page or the headless client.
  virtual void emit(const std::string& event, const json& payload) = 0;
  // Runs a host command (e.g. "secret_get") on the host's main thread. `done`
  // is called exactly once, from any thread, and never after the Core is
  // destroyed. The core awaits it through runtime::callHost (host_call.h).
  // The default refuses: a host without host commands.
  virtual void runHostCommand(const std::string& cmd, const json& args,
                              std::function<void(Reply)> done);
};

}  // namespace kestrel::runtime

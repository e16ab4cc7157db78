// Public face of the application core: a thread with one io_context that runs
// every store and module. Hosts (the window and the headless kestrel-core) talk
// to it only through this header, so Asio stays out of their translation units.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrel::runtime {

using json = nlohmann::json;

struct Reply;

// What the core needs from whichever host it runs in. Called on the core
// thread; implementations must be thread-safe (post to their own thread).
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

struct CoreOptions {
  // $XDG_DATA_HOME/ng.kestrelapp.desktop (device.db and db/ live here).
  std::string dataDir;
};

// Result of one command: either a JSON value or the bridge's error text
// (a JSON text such as {"name":"Error","message":"..."}).
struct Reply {
  bool ok = true;
  json value;
  std::string error;
};
using ReplyFn = std::function<void(Reply)>;

class Core {
 public:
  Core(CoreOptions options, HostServices& host);
  ~Core();  // stops and joins the core thread
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  void start();
  void stop();

  // Thread-safe. `cmd` is "core" ({target, op, args}) or "core_state" ({target}).
  // `done` runs on the core thread exactly once.
  void invoke(const std::string& cmd, const json& args, ReplyFn done);

  // Tells the core the window was hidden (saves are due at once).
  void windowHidden();

  // Thread-safe. The platform's connectivity indicator: once before start()
  // with the state at start, then on every change.
  void setNetworkOnline(bool online);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrel::runtime

// Public face of the application core: a thread with one io_context that runs
// every store and module. Hosts (the window and the headless kestrel-core) talk
// to it only through this header, so Asio stays out of their translation units.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/runtime/host_services.h"

namespace kestrel::runtime {
class CommandTable;
}

namespace kestrel::app {

class CompositionRoot;

using json = nlohmann::json;
using runtime::HostServices;
using runtime::Reply;
using runtime::ReplyFn;

struct CoreOptions {
  // $XDG_DATA_HOME/ng.kestrelapp.desktop (device.db and db/ live here).
  std::string dataDir;
  // Operations a test driver adds beside the page's (kestrel-core adds the
  // process tests' own); called once, after the root registered its operations.
  std::function<void(CompositionRoot&, runtime::CommandTable&)> addOperations = nullptr;
};

class Core {
 public:
  Core(CoreOptions options, HostServices& host);
  ~Core();  // stops and joins the core thread
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  void start();
  // Saves what waits (the exam's last answers included), then stops the loop.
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

}  // namespace kestrel::app

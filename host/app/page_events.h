// Host services for the core: events from any thread reach the page on the
// main thread, and host commands the core asks for run there.
#pragma once

#include "core/app/core.h"

namespace kestrel::host {

class Bridge;
class HostCommands;

class PageEvents : public runtime::HostServices {
 public:
  // Main thread; events before a bridge is set (or after it is cleared) are dropped.
  void setBridge(Bridge* bridge) { bridge_ = bridge; }

  // Main thread; host commands asked for while none is set are refused.
  void setCommands(HostCommands* commands) { commands_ = commands; }

  void emit(const std::string& event, const runtime::json& payload) override;
  void runHostCommand(const std::string& cmd, const runtime::json& args,
                      std::function<void(runtime::Reply)> done) override;

 private:
  Bridge* bridge_ = nullptr;          // read and written on the main thread only
  HostCommands* commands_ = nullptr;  // likewise
};

}  // namespace kestrel::host

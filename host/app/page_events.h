// Host services for the core: events from any thread reach the page on the main thread.
#pragma once

#include "core/runtime/core.h"

namespace kestrel::host {

class Bridge;

class PageEvents : public runtime::HostServices {
 public:
  // Main thread; events before a bridge is set (or after it is cleared) are dropped.
  void setBridge(Bridge* bridge) { bridge_ = bridge; }

  void emit(const std::string& event, const runtime::json& payload) override;

 private:
  Bridge* bridge_ = nullptr;  // read and written on the main thread only
};

}  // namespace kestrel::host

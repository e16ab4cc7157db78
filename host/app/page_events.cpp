#include "host/app/page_events.h"

#include "host/app/bridge.h"
#include "host/app/main_thread.h"

namespace kestrel::host {

void PageEvents::emit(const std::string& event, const runtime::json& payload) {
  runOnMainThread([this, event, payload] {
    if (bridge_) bridge_->deliver(event, payload);
  });
}

}  // namespace kestrel::host

#include "host/app/page_events.h"

#include "host/app/bridge.h"
#include "host/app/main_thread.h"
#include "host/common/host_commands.h"

namespace kestrel::host {

void PageEvents::emit(const std::string& event, const runtime::json& payload) {
  runOnMainThread([this, event, payload] {
    if (bridge_) bridge_->deliver(event, payload);
  });
}

void PageEvents::runHostCommand(const std::string& cmd, const runtime::json& args,
                                std::function<void(runtime::Reply)> done) {
  runOnMainThread([this, cmd, args, done = std::move(done)]() mutable {
    if (commands_ == nullptr) {
      done(runtime::Reply{false, nullptr, "The host has stopped"});
      return;
    }
    commands_->invoke(cmd, args, std::move(done));
  });
}

}  // namespace kestrel::host

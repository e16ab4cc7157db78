#include "core/net/network_store.h"

#include <exception>

#include "core/runtime/command_table.h"
#include "core/runtime/log.h"
#include "core/runtime/state_notifier.h"

namespace kestrel::net {

NetworkStore::NetworkStore(runtime::StateNotifier& state, bool online)
    : state_(state), platformOnline_(online), isOnline_(online) {}

void NetworkStore::registerOperations(runtime::CommandTable& table) {
  // The connection state belongs to the machine, not to the student.
  table
      .store(
          kTarget, [this] { return snapshot(); }, nullptr)
      .op("init", [this] { init(); });
}

nlohmann::json NetworkStore::snapshot() const {
  return {{"isOnline", isOnline_}, {"connectionType", connectionType_}, {"isMetered", isMetered()}};
}

void NetworkStore::init() {
  if (subscribed_) return;
  subscribed_ = true;
  everSubscribed_ = true;
  // What happened while nobody listened is the new starting point, not an event.
  if (isOnline_ != platformOnline_) {
    isOnline_ = platformOnline_;
    state_.changed(kTarget);
  }
}

void NetworkStore::destroy() {
  subscribed_ = false;
}

void NetworkStore::platformChanged(bool online) {
  platformOnline_ = online;
  if (subscribed_ || !everSubscribed_) setOnline(online);
}

void NetworkStore::setOnline(bool online) {
  if (online == isOnline_) return;
  isOnline_ = online;
  state_.changed(kTarget);
  if (!online || !subscribed_) return;
  onReconnect();
}

}  // namespace kestrel::net

// The "network" store: whether the machine is online, fed by the host's
// connectivity monitor. Going online asks for a sync at once; the API client
// reads the same flag to tell "offline" from "unreachable".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/runtime/hook_list.h"

namespace kestrel::runtime {
class CommandTable;
class StateNotifier;
}  // namespace kestrel::runtime

namespace kestrel::net {

class NetworkStore {
 public:
  static constexpr const char* kTarget = "network";

  // `online` is the platform's indicator at start.
  explicit NetworkStore(runtime::StateNotifier& state, bool online = true);
  NetworkStore(const NetworkStore&) = delete;
  NetworkStore& operator=(const NetworkStore&) = delete;

  // Target "network": init -> null; snapshot {isOnline, connectionType,
  // isMetered}.
  void registerOperations(runtime::CommandTable& table);

  // Follows the platform's connectivity events; a second call while subscribed does nothing.
  void init();
  // Stops following them, so init may subscribe again.
  void destroy();

  // The platform's indicator changed (host monitor or kestrel-core's `network`).
  void platformChanged(bool online);

  // Heard on every offline -> online transition while subscribed (the sync
  // store's onReconnect); each listener starts its own work and is not waited for.
  runtime::HookList<> onReconnect{"network"};

  bool isOnline() const { return isOnline_; }
  // The desktop has no connection-type information: never "cellular", never metered.
  bool isMetered() const { return connectionType_ == "cellular"; }
  bool subscribed() const { return subscribed_; }
  nlohmann::json snapshot() const;

 private:
  void setOnline(bool online);

  runtime::StateNotifier& state_;
  bool platformOnline_;
  bool isOnline_;
  bool subscribed_ = false;
  // Until the first init the state is still "the indicator at start" and follows it.
  bool everSubscribed_ = false;
  std::string connectionType_ = "unknown";
};

}  // namespace kestrel::net

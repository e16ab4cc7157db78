#include "host/app/network_monitor.h"

#include <utility>

namespace kestrel::host {

NetworkMonitor::NetworkMonitor(Report report) : report_(std::move(report)) {
  monitor_ = g_network_monitor_get_default();
  if (monitor_) {
    online_ = g_network_monitor_get_network_available(monitor_);
    handler_ = g_signal_connect(monitor_, "network-changed", G_CALLBACK(onChanged), this);
  }
  report_(online_);
}

NetworkMonitor::~NetworkMonitor() {
  if (monitor_ && handler_) g_signal_handler_disconnect(monitor_, handler_);
}

void NetworkMonitor::onChanged(GNetworkMonitor*, gboolean available, gpointer self) {
  auto* monitor = static_cast<NetworkMonitor*>(self);
  // The signal also fires for route changes that leave availability as it was.
  const bool online = available != FALSE;
  if (online == monitor->online_) return;
  monitor->online_ = online;
  monitor->report_(online);
}

}  // namespace kestrel::host

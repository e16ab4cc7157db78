// Follows the desktop's connectivity (GIO's network monitor) and reports
// whether the machine is online: once at start, then on every change.
#pragma once

#include <gio/gio.h>

#include <functional>

namespace kestrel::host {

class NetworkMonitor {
 public:
  using Report = std::function<void(bool online)>;

  // Calls `report` at once with the current state. Main thread only.
  explicit NetworkMonitor(Report report);
  ~NetworkMonitor();
  NetworkMonitor(const NetworkMonitor&) = delete;
  NetworkMonitor& operator=(const NetworkMonitor&) = delete;

 private:
  static void onChanged(GNetworkMonitor* monitor, gboolean available, gpointer self);

  Report report_;
  GNetworkMonitor* monitor_ = nullptr;  // GIO's shared instance, not ours to free
  gulong handler_ = 0;
  bool online_ = true;
};

}  // namespace kestrel::host

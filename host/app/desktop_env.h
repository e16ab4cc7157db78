// What the window host does for the commands that reach outside the app.
#pragma once

#include "host/common/host_commands.h"

namespace kestrel::host {

class DesktopEnv : public HostEnv {
 public:
  // Checks the address now; the desktop opener runs on a worker thread, since
  // some openers wait for the browser and the main thread must stay free
  // (a browser sign-in comes back through this very process's bus service).
  void openAddress(const std::string& address) override;
};

}  // namespace kestrel::host

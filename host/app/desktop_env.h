// What the window host does for the commands that reach outside the app.
#pragma once

#include "host/common/host_commands.h"

namespace kestrel::host {

class DesktopEnv : public HostEnv {
 public:
  // The desktop opener runs as a child process watched from the main loop:
  // some openers wait for the browser and the main thread must stay free (a
  // browser sign-in comes back through this very process's bus service).
  void openAddress(const std::string& address, OpenDone done) override;
};

}  // namespace kestrel::host

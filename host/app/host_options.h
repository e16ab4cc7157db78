// The window host's own command-line options, taken off before link intake.
#pragma once

#include <string>
#include <vector>

namespace kestrel::host {

struct HostOptions {
  bool automation = false;        // "--automation": let WebKitWebDriver drive the window
  std::vector<std::string> argv;  // the arguments without the host's own options
};

HostOptions parseHostOptions(const std::vector<std::string>& argv);

}  // namespace kestrel::host

#include "host/app/host_options.h"

namespace kestrel::host {

HostOptions parseHostOptions(const std::vector<std::string>& argv) {
  HostOptions options;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    // The program path is never an option, whatever it is called.
    if (i > 0 && argv[i] == "--automation") {
      options.automation = true;
      continue;
    }
    options.argv.push_back(argv[i]);
  }
  return options;
}

}  // namespace kestrel::host

#include "core/runtime/host_services.h"

namespace kestrel::runtime {

void HostServices::runHostCommand(const std::string& cmd, const json&,
                                  std::function<void(Reply)> done) {
  done(Reply{false, nullptr, "command " + cmd + " not allowed"});
}

}  // namespace kestrel::runtime

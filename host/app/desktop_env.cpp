#include "host/app/desktop_env.h"

#include "host/common/shell_open.h"

namespace kestrel::host {

void DesktopEnv::openAddress(const std::string& address, OpenDone done) {
  openWithDesktop(address, std::move(done));
}

}  // namespace kestrel::host

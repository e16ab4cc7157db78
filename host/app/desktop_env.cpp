#include "host/app/desktop_env.h"

#include <iostream>
#include <stdexcept>
#include <thread>

#include "host/common/shell_open.h"

namespace kestrel::host {

void DesktopEnv::openAddress(const std::string& address) {
  if (!isOpenableAddress(address)) {
    throw std::runtime_error(
        "this address cannot be opened: only web, mail and telephone addresses are allowed");
  }
  std::thread([address] {
    try {
      openWithDesktop(address);
    } catch (const std::exception& e) {
      std::cerr << "[shell] " << e.what() << "\n";
    }
  }).detach();
}

}  // namespace kestrel::host

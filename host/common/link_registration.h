// Registers the program as the desktop's handler of "kestrelapp:" links.
#pragma once

#include <optional>
#include <string>

namespace kestrel::host {

struct LinkRegistration {
  std::string dataHome;                 // the user's data directory ($XDG_DATA_HOME)
  std::string configHome;               // the user's config directory ($XDG_CONFIG_HOME)
  std::string executable;               // the running executable
  std::optional<std::string> appImage;  // $APPIMAGE, when the program runs from one
};

// The values of the running process.
LinkRegistration currentLinkRegistration();

// Writes or updates "{executable name}-handler.desktop" in the applications folder,
// refreshes that folder's desktop database and makes the entry the scheme's default
// application. Returns the entry's path. Throws std::runtime_error on failure.
std::string registerLinkHandler(const LinkRegistration& where);

}  // namespace kestrel::host

// The secret commands: short text values kept in the desktop's Secret Service
// (libsecret), one item per name in the default collection. Nothing is kept
// between calls: each call opens its own encrypted service session.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace kestrel::host {

// A failed secret command; what() is the error text the page receives.
class SecretError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Each blocks until the Secret Service answers (an unlock prompt included), so
// the caller runs them one at a time on the main thread. Throws SecretError.
std::optional<std::string> secretGet(const std::string& name);
void secretSet(const std::string& name, const std::string& value);
void secretDelete(const std::string& name);

}  // namespace kestrel::host

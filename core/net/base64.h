// Standard base64 (with padding) read back into bytes: how the page hands a
// prepared photo over the bridge, whose messages carry text only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::net {

// nullopt when `text` is not well-formed base64.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace kestrel::net

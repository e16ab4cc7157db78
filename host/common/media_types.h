// Media types of the embedded files, chosen by file extension.
#pragma once

#include <string_view>

namespace kestrel::host {

// "application/octet-stream" for anything not listed.
std::string_view mediaTypeFor(std::string_view path);

}  // namespace kestrel::host

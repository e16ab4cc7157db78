#pragma once

#include <string>

namespace devserver {

// Text made safe to place in HTML content and quoted attribute values.
std::string htmlEscape(const std::string& text);

}  // namespace devserver

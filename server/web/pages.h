// The public pages on the server's origin (home, terms, privacy, download,
// invitation and battle links). Only the escaping helper is shared, with the
// sign-in form.
#pragma once

#include <string>

namespace devserver {

// Text made safe to place in HTML content and quoted attribute values.
std::string htmlEscape(const std::string& text);

}  // namespace devserver

// Handing outside addresses to the desktop's default handler.
#pragma once

#include <string>

namespace kestrel::host {

// The address pattern: mailto:, tel:, http:// or https:// followed by a word character.
bool isOpenableAddress(const std::string& address);

// Tries the desktop's usual openers in turn (xdg-open, gio open, ...).
// Throws std::runtime_error with a readable text when the address is refused
// or no opener succeeded.
void openWithDesktop(const std::string& address);

}  // namespace kestrel::host

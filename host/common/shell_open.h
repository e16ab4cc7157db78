// Handing outside addresses to the desktop's default handler.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kestrel::host {

// An https address or a mailto with only a subject and a body (plain http to
// a loopback host too in a development build): net::isOpenableOutside.
bool isOpenableAddress(const std::string& address);

// Called once with nullopt when an opener succeeded, or with a readable text.
using OpenDone = std::function<void(std::optional<std::string> failure)>;

// Tries the desktop's usual openers in turn (xdg-open, gio open, ...) and
// reports the outcome to `done` from the thread-default GLib main context:
// openers run as child processes watched there, so the caller's thread is never
// blocked (some openers wait for the browser) and no thread is started.
// A refused address is reported at once.
void openWithDesktop(const std::string& address, OpenDone done);

}  // namespace kestrel::host

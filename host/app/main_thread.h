// Runs work on the GTK main thread from any thread.
#pragma once

#include <functional>

namespace kestrel::host {

// Queued on the default main context; runs at once when called on the main thread.
void runOnMainThread(std::function<void()> work);

}  // namespace kestrel::host

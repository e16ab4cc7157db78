// The scripts the host injects into the main web view before any page script.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::host {

// Name of the script-message handler the bridge posts to.
inline constexpr std::string_view kBridgeHandler = "kestrel";
// Global function the host calls to deliver an event: (event, payload).
inline constexpr std::string_view kEventDispatcher = "__KESTREL_IPC_EVENT__";

// window.__KESTREL_IPC__; every message carries `token`, which only this script knows.
std::string bridgeScript(std::string_view token);

// Hands clicks on outside links with target "_blank" to the shell opener.
std::string_view linkClickScript();

}  // namespace kestrel::host

// The application configuration: fixed at build time, never read at run time.
#pragma once

#include <string_view>

#include "build_settings.h"

namespace kestrel::config {

inline constexpr std::string_view kProductName = "Kestrel";
inline constexpr std::string_view kVersion = "1.0.0";
inline constexpr std::string_view kIdentifier = "ng.kestrelapp.desktop";
inline constexpr std::string_view kDescription = "Kestrel \u2014 your personal JAMB tutor";
inline constexpr std::string_view kLinkScheme = "kestrelapp";

inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "Kestrel";
inline constexpr int kWindowWidth = 1200;
inline constexpr int kWindowHeight = 800;
inline constexpr int kWindowMinWidth = 960;
inline constexpr int kWindowMinHeight = 640;

// Custom scheme the interface is served under; the page's origin is kestrel://app.
inline constexpr std::string_view kAssetScheme = "kestrel";
inline constexpr std::string_view kEntryUrl = "kestrel://app/";

// Single-instance service on the session bus.
inline constexpr std::string_view kBusName = "ng.kestrelapp.desktop.SingleInstance";
inline constexpr std::string_view kBusObjectPath = "/ng/kestrelapp/desktop/SingleInstance";
inline constexpr std::string_view kBusInterface = "org.SingleInstance.DBus";
inline constexpr std::string_view kBusMethod = "ExecuteCallback";

// Event sent to the page when a link is accepted.
inline constexpr std::string_view kLinkEvent = "deep-link://new-url";

// Build settings (CMake cache variables compiled in).
inline constexpr std::string_view kApiBaseUrl = KESTREL_API_BASE_URL;
inline constexpr std::string_view kWebOriginPublic = KESTREL_WEB_ORIGIN_PUBLIC;
inline constexpr std::string_view kAppUrl = KESTREL_APP_URL;
#if KESTREL_AUTOMATION
inline constexpr bool kAutomation = true;
#else
inline constexpr bool kAutomation = false;
#endif

}  // namespace kestrel::config

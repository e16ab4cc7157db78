// Reading the server's ISO 8601 timestamps ("2026-12-15T07:11:26.000Z").
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace kestrel::net {

// "YYYY-MM-DDTHH:MM:SS" with optional fraction and a "Z" or "+HH:MM" offset
// (a space may stand for "T"); nullopt for anything else.
std::optional<std::chrono::system_clock::time_point> parseIsoTimestamp(std::string_view text);

}  // namespace kestrel::net

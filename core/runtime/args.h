// Reading named arguments of a command with errors a caller can act on,
// instead of the JSON library's type errors.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrel::runtime {

// Each throws std::invalid_argument naming the argument when it is missing or
// of another type. `args` must be an object (or null, read as no arguments).
const std::string& requireString(const nlohmann::json& args, const char* name);
bool requireBool(const nlohmann::json& args, const char* name);
long long requireInteger(const nlohmann::json& args, const char* name);
// Absent or null answer nullopt; any other non-string type throws.
std::optional<std::string> optionalString(const nlohmann::json& args, const char* name);

// Throws std::invalid_argument unless `args` is an object or null.
void requireObject(const nlohmann::json& args, const char* what);

}  // namespace kestrel::runtime

// Reading named arguments of a command with errors a caller can act on,
// instead of the JSON library's type errors: one message shape for every bad
// argument. Also the lenient readers for fields of stored rows and server
// replies, where a missing or odd field reads as a fallback instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrel::runtime {

// Each throws std::invalid_argument naming the argument when it is missing or
// of another type. `args` must be an object (or null, read as no arguments).
const std::string& requireString(const nlohmann::json& args, const char* name);
bool requireBool(const nlohmann::json& args, const char* name);
long long requireInteger(const nlohmann::json& args, const char* name);
// Absent or null answer nullopt; a value of another type throws.
std::optional<std::string> optionalString(const nlohmann::json& args, const char* name);
std::optional<std::int64_t> optionalInteger(const nlohmann::json& args, const char* name);
std::optional<bool> optionalBool(const nlohmann::json& args, const char* name);
// A list whose every entry is a string.
std::vector<std::string> requireStringList(const nlohmann::json& args, const char* name);
// A value that must not be negative when given.
std::optional<std::int64_t> optionalCount(const nlohmann::json& args, const char* name);

// Throws std::invalid_argument unless `args` is an object or null.
void requireObject(const nlohmann::json& args, const char* what);

// Lenient: a string field of `record` (an object or anything else), or `fallback`.
std::string textOr(const nlohmann::json& record, const char* key, std::string fallback = {});
// Lenient: a string field, or nullopt.
std::optional<std::string> textField(const nlohmann::json& record, const char* key);
// Lenient: an integer field, or nullopt.
std::optional<std::int64_t> integerField(const nlohmann::json& record, const char* key);
// Lenient: a boolean field, or `fallback`.
bool flagOr(const nlohmann::json& record, const char* key, bool fallback);
// Lenient: any field as it stands, or null.
nlohmann::json fieldOr(const nlohmann::json& record, const char* key);

}  // namespace kestrel::runtime

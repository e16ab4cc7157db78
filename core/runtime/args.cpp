#include "core/runtime/args.h"

#include <stdexcept>

namespace kestrel::runtime {
namespace {

const nlohmann::json* find(const nlohmann::json& args, const char* name) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(name);
  return it == args.end() ? nullptr : &*it;
}

[[noreturn]] void fail(const char* name, const char* type) {
  throw std::invalid_argument(std::string("Missing or invalid argument \"") + name +
                              "\": expected " + type);
}

}  // namespace

void requireObject(const nlohmann::json& args, const char* what) {
  if (!args.is_object() && !args.is_null()) {
    throw std::invalid_argument(std::string("Invalid ") + what + ": expected an object");
  }
}

const std::string& requireString(const nlohmann::json& args, const char* name) {
  const auto* value = find(args, name);
  if (value == nullptr || !value->is_string()) fail(name, "a string");
  return value->get_ref<const std::string&>();
}

bool requireBool(const nlohmann::json& args, const char* name) {
  const auto* value = find(args, name);
  if (value == nullptr || !value->is_boolean()) fail(name, "a boolean");
  return value->get<bool>();
}

long long requireInteger(const nlohmann::json& args, const char* name) {
  const auto* value = find(args, name);
  if (value == nullptr || !value->is_number_integer()) fail(name, "an integer");
  return value->get<long long>();
}

std::optional<std::string> optionalString(const nlohmann::json& args, const char* name) {
  const auto* value = find(args, name);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) fail(name, "a string");
  return value->get<std::string>();
}

std::optional<std::int64_t> optionalInteger(const nlohmann::json& args, const char* name) {
  const auto* value = find(args, name);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_number_integer()) fail(name, "an integer");
  return value->get<std::int64_t>();
}

std::optional<bool> optionalBool(const nlohmann::json& args, const char* name) {
  const auto* value = find(args, name);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_boolean()) fail(name, "a boolean");
  return value->get<bool>();
}

std::vector<std::string> requireStringList(const nlohmann::json& args, const char* name) {
  const auto* value = find(args, name);
  if (value == nullptr || !value->is_array()) fail(name, "a list of strings");
  std::vector<std::string> out;
  out.reserve(value->size());
  for (const auto& entry : *value) {
    if (!entry.is_string()) fail(name, "a list of strings");
    out.push_back(entry.get<std::string>());
  }
  return out;
}

std::optional<std::int64_t> optionalCount(const nlohmann::json& args, const char* name) {
  const auto value = optionalInteger(args, name);
  if (value && *value < 0) fail(name, "a number that is not negative");
  return value;
}

std::string textOr(const nlohmann::json& record, const char* key, std::string fallback) {
  auto text = textField(record, key);
  return text ? std::move(*text) : std::move(fallback);
}

std::optional<std::string> textField(const nlohmann::json& record, const char* key) {
  const auto* value = find(record, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

bool flagOr(const nlohmann::json& record, const char* key, bool fallback) {
  const auto* value = find(record, key);
  return value != nullptr && value->is_boolean() ? value->get<bool>() : fallback;
}

nlohmann::json fieldOr(const nlohmann::json& record, const char* key) {
  const auto* value = find(record, key);
  return value == nullptr ? nlohmann::json(nullptr) : *value;
}

std::optional<std::int64_t> integerField(const nlohmann::json& record, const char* key) {
  const auto* value = find(record, key);
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  return value->get<std::int64_t>();
}

}  // namespace kestrel::runtime

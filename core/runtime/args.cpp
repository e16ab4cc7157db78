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

}  // namespace kestrel::runtime

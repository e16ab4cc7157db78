#include "common/http_json.h"

#include <charconv>

#include "core/runtime/outside_json.h"

namespace devserver {

void sendJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void sendError(httplib::Response& res, int status, const std::string& message) {
  sendJson(res, status, json{{"message", message}});
}

json parseObjectBody(const httplib::Request& req) {
  if (req.body.empty()) throw HttpError(400, "A JSON body is required.");
  if (!kestrel::runtime::jsonNestingWithin(req.body))
    throw HttpError(400, "The body nests too deeply.");
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded()) throw HttpError(400, "The body is not valid JSON.");
  if (!body.is_object()) throw HttpError(400, "The body must be a JSON object.");
  return body;
}

json optionalObjectBody(const httplib::Request& req) {
  return req.body.empty() ? json::object() : parseObjectBody(req);
}

std::optional<std::string> optionalString(const json& obj, const char* key, size_t maxLen) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw HttpError(400, std::string("`") + key + "` must be text.");
  const auto& s = it->get_ref<const std::string&>();
  if (s.size() > maxLen) throw HttpError(400, std::string("`") + key + "` is too long.");
  return s;
}

std::string requireString(const json& obj, const char* key, size_t maxLen) {
  auto value = optionalString(obj, key, maxLen);
  if (!value || value->empty()) throw HttpError(400, std::string("`") + key + "` is required.");
  return *value;
}

int64_t requireInt(const json& obj, const char* key, int64_t min, int64_t max) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null())
    throw HttpError(400, std::string("`") + key + "` is required.");
  if (!it->is_number_integer())
    throw HttpError(400, std::string("`") + key + "` must be a whole number.");
  int64_t v = it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX)
                  ? INT64_MAX
                  : it->get<int64_t>();
  if (v < min || v > max) throw HttpError(400, std::string("`") + key + "` is out of range.");
  return v;
}

const json& requireArray(const json& obj, const char* key, size_t maxItems) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_array())
    throw HttpError(400, std::string("`") + key + "` must be a list.");
  if (it->size() > maxItems)
    throw HttpError(400, std::string("`") + key + "` has too many entries.");
  return *it;
}

int64_t queryInt(const httplib::Request& req, const char* key, int64_t fallback, int64_t min,
                 int64_t max) {
  if (!req.has_param(key)) return fallback;
  std::string text = req.get_param_value(key);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max)
    throw HttpError(400, std::string("`") + key + "` must be a whole number from " +
                             std::to_string(min) + " to " + std::to_string(max) + ".");
  return v;
}

httplib::Server::Handler guarded(JsonHandler handler) {
  return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    try {
      handler(req, res);
    } catch (const HttpError& e) {
      sendError(res, e.status, e.what());
    } catch (const json::exception&) {
      sendError(res, 400, "The body has a field of the wrong type.");
    }
  };
}

}  // namespace devserver

// The JSON plumbing every route uses: replies, errors and typed readers of the
// body and the query. A handler throws HttpError and guarded() turns it into
// the {"message"} reply the app shows, so no route writes its own refusals.
#pragma once

#include <httplib.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace devserver {

using json = nlohmann::json;

// A refusal that reaches the client as {"message": ...} with its status.
struct HttpError : std::runtime_error {
  HttpError(int code, const std::string& message) : std::runtime_error(message), status(code) {}
  int status;
};

void sendJson(httplib::Response& res, int status, const json& body);
void sendError(httplib::Response& res, int status, const std::string& message);

// The request body as a JSON object; anything else is a 400 with a reason.
json parseObjectBody(const httplib::Request& req);
// The same for POSTs whose body the app may leave empty instead of sending "{}".
json optionalObjectBody(const httplib::Request& req);

// Typed field readers: a missing field or a wrong type is a 400 naming the field.
std::string requireString(const json& obj, const char* key, size_t maxLen);
std::optional<std::string> optionalString(const json& obj, const char* key, size_t maxLen);
int64_t requireInt(const json& obj, const char* key, int64_t min, int64_t max);
const json& requireArray(const json& obj, const char* key, size_t maxItems);

// A query parameter as a bounded integer (absent gives `fallback`).
int64_t queryInt(const httplib::Request& req, const char* key, int64_t fallback, int64_t min,
                 int64_t max);

using JsonHandler = std::function<void(const httplib::Request&, httplib::Response&)>;
// Turns HttpError into its JSON reply so handlers can simply throw.
httplib::Server::Handler guarded(JsonHandler handler);

}  // namespace devserver

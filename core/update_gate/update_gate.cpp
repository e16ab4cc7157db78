#include "core/update_gate/update_gate.h"

#include "core/net/api_client.h"
#include "core/net/outside_address.h"
#include "core/runtime/command_table.h"

namespace kestrel::update_gate {

using json = nlohmann::json;

void UpdateGate::registerOperations(runtime::CommandTable& table) {
  table.target(kTarget).op("config", [this] { return config(); });
}

boost::asio::awaitable<json> UpdateGate::config() {
  net::RequestOptions options;
  options.timeout = timeout_;
  options.auth = false;
  const json reply = co_await api_.apiGet("/app/config?platform=desktop", options);
  json out = json::object();
  if (!reply.is_object() || !reply.contains("app") || !reply["app"].is_object()) co_return out;
  for (const char* field : {"min_version", "latest_version", "update_url"}) {
    const json value = reply["app"].value(field, json());
    if (value.is_string()) out[field] = value;
  }
  // The student opens this link from a prompt they are urged to follow: only a
  // web page will do. Without one the gate keeps its own download page.
  if (out.contains("update_url") && !net::isUpdateLink(out["update_url"].get<std::string>()))
    out.erase("update_url");
  co_return out;
}

}  // namespace kestrel::update_gate

#include "core/session/session_outbox.h"

#include "core/runtime/args.h"
#include "core/runtime/errors.h"

namespace kestrel::session {

net::OutboxKind sessionOutboxKind(store::Database& database) {
  net::OutboxKind kind;
  kind.path = [](const json&) { return std::string("/sync/sessions"); };
  kind.body = [](const json& payload) { return json{{"sessions", json::array({payload})}}; };
  kind.longCall = true;
  kind.accepted = [&database](const json& payload, const json& reply) {
    json first;
    if (reply.is_object() && reply.contains("results") && reply["results"].is_array() &&
        !reply["results"].empty())
      first = reply["results"][0];
    const std::string status = runtime::textOr(first, "status");
    // The server could not store it this time: the item stays and is tried again.
    if (status == "retry") throw runtime::ApiError(503, "Server could not record the exam yet");
    // A reply that names no outcome (a proxy's page, a cut or garbled body) proves
    // nothing was stored: taken as accepted, the exam would be dropped unsent.
    if (status != "accepted" && status != "rejected")
      throw runtime::ApiError(502, "The server's reply did not say whether it recorded the exam");
    database.run("UPDATE sessions SET synced = ? WHERE id = ?",
                 json::array({status == "rejected" ? -1 : 1, runtime::textOr(payload, "id")}));
  };
  kind.refused = [&database](const json& payload) {
    database.run("UPDATE sessions SET synced = -1 WHERE id = ?",
                 json::array({runtime::textOr(payload, "id")}));
  };
  return kind;
}

}  // namespace kestrel::session

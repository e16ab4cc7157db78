/*
 * Builds the outbox kind for question reports: one function derives the request path from the
 * queued payload, the other its JSON body.
 */
#include "core/bank/flag_outbox.h"

#include "core/net/base_url.h"
#include "core/runtime/args.h"

namespace kestrel::bank {

using json = nlohmann::json;

net::OutboxKind flagOutboxKind() {
  net::OutboxKind kind;
  kind.path = [](const json& payload) {
    return "/questions/" + net::percentEncode(runtime::textOr(payload, "question_id")) + "/flag";
  };
  kind.body = [](const json& payload) {
    // A missing field is sent as an explicit null.
    const auto field = [&](const char* key) {
      return payload.is_object() && payload.contains(key) ? payload[key] : json();
    };
    return json{{"reason", field("reason")}, {"note", field("note")}};
  };
  return kind;
}

}  // namespace kestrel::bank

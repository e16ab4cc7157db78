#include "core/words/word_results_outbox.h"

#include "core/runtime/args.h"

namespace kestrel::words {

net::OutboxKind wordResultsOutboxKind(store::Database& database) {
  net::OutboxKind kind;
  kind.path = [](const json&) { return std::string("/words/results"); };
  kind.longCall = true;
  kind.accepted = [&database](const json& payload, const json& reply) {
    const auto date = runtime::textField(payload, "drill_date");
    if (!date) return;
    const json xp =
        reply.is_object() && reply.contains("xp") && reply["xp"].is_number() ? reply["xp"] : json();
    database.run("UPDATE word_drills SET synced = ?, xp = COALESCE(?, xp) WHERE date = ?",
                 json::array({runtime::textOr(reply, "status") == "rejected" ? -1 : 1, xp, *date}));
  };
  kind.refused = [&database](const json& payload) {
    if (const auto date = runtime::textField(payload, "drill_date"))
      database.run("UPDATE word_drills SET synced = -1 WHERE date = ?", json::array({*date}));
  };
  return kind;
}

}  // namespace kestrel::words

// The "session" outbox item: a submitted session on its way to the server.
// Accepted sessions are marked synced (1), refused ones -1, so the results
// screen can tell the student whether the server has their score.
#pragma once

#include "core/net/outbox.h"

namespace kestrel::session {

using json = nlohmann::json;

inline constexpr const char* kSessionItem = "session";

net::OutboxKind sessionOutboxKind(store::Database& database);

}  // namespace kestrel::session

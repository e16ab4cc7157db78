// The "words" outbox item: a finished word drill on its way to the server.
// The drill row records whether the server took it (synced 1 / -1) and the XP
// it granted. Registered by the word store, which queues it.
#pragma once

#include "core/net/outbox.h"

namespace kestrel::words {

using json = nlohmann::json;

inline constexpr const char* kWordResultsItem = "words";

net::OutboxKind wordResultsOutboxKind(store::Database& database);

}  // namespace kestrel::words

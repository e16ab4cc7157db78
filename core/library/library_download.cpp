/*
 * Decides whether the device's library must change and, if so, replaces it with the server's.
 * sync() compares the offered marker with the installed one, downloads through ApiClient and lets
 * readLibrary() turn the reply into rows for one delete-and-insert transaction. The outcome it
 * returns carries the marker to hold from now on and whether the table was rewritten.
 */
#include "core/library/library_download.h"

#include <chrono>
#include <exception>
#include <string>

#include "core/library/library_tables.h"
#include "core/net/api_client.h"
#include "core/runtime/log.h"
#include "core/runtime/validity.h"
#include "core/runtime/whole_number.h"
#include "core/store/database.h"

namespace kestrel::library {

namespace asio = boost::asio;

namespace {

// The placeholders follow the value order of a readLibrary() row. When two items share an id, the
// later one replaces the earlier instead of failing the transaction.
constexpr const char* kInsertLibrary =
    "INSERT OR REPLACE INTO library (id, type, subject, title, version, c) VALUES (?, ?, ?, ?, ?, "
    "?)";

// Gives the fallback both for a missing key and for a value that is no whole number, so the
// version binds as an integer.
long long number(const json& obj, const char* key, long long fallback) {
  auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  return runtime::wholeNumber(*it).value_or(fallback);
}

}  // namespace

std::vector<json> readLibrary(const json& reply) {
  std::vector<json> rows;
  if (!reply.is_object()) return rows;
  auto data = reply.find("data");
  if (data == reply.end() || !data->is_array()) return rows;
  for (const auto& item : *data) {
    if (!item.is_object()) continue;
    auto id = item.find("id");
    if (id == item.end() || !id->is_string()) continue;
    rows.push_back(json::array({*id, bank::textOrNull(item, "type"),
                                bank::textOrNull(item, "subject"), bank::textOrNull(item, "title"),
                                number(item, "version", 1), bank::contentText(item)}));
  }
  return rows;
}

LibraryDownload::LibraryDownload(store::Database& database, net::ApiClient& api)
    : database_(database), api_(api) {
  database_.ownTables(libraryTables());
}

asio::awaitable<bank::LibraryOutcome> LibraryDownload::sync(json offered, json installed) {
  if (!bank::markerSet(offered)) {
    // The server withdrew its library: what the device holds of it goes too.
    if (!bank::markerSet(installed)) co_return bank::LibraryOutcome{std::move(installed), false};
    database_.run("DELETE FROM library");
    co_return bank::LibraryOutcome{false, true};
  }
  if (offered == installed) co_return bank::LibraryOutcome{std::move(installed), false};

  // Taken before the request suspends and checked after it, so a reply fetched for one student is
  // not written once another has signed in.
  const runtime::Ticket owner = database_.ticket();
  try {
    const json reply = co_await api_.apiGet("/bank/library", {.timeout = bank::kDownloadTimeout});
    owner.check(bank::kStudentChanged);
    std::vector<store::SetEntry> entries{{"DELETE FROM library"}};
    for (auto& row : readLibrary(reply)) entries.push_back({kInsertLibrary, std::move(row)});
    // Old rows go in the same transaction, so a failure never leaves the library empty.
    database_.runSet(entries);
    co_return bank::LibraryOutcome{std::move(offered), true};
  } catch (const runtime::Superseded&) {
    // Rethrown ahead of the general handler, so a change of student reaches the caller instead of
    // passing for a failed download.
    throw;
  } catch (const std::exception& e) {
    runtime::logLine("bank",
                     std::string("library download failed — will retry next sync: ") + e.what());
  }
  // The installed marker stays, so the next run asks again.
  co_return bank::LibraryOutcome{std::move(installed), false};
}

bank::LibraryStep LibraryDownload::step() {
  // The callable holds this object's pointer, so the download must outlive the step.
  return [this](json offered, json installed) {
    return sync(std::move(offered), std::move(installed));
  };
}

}  // namespace kestrel::library

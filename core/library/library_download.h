// The library's part of a bank run: when the manifest offers a library other
// than the installed one, fetch it and replace the `library` table with it in
// one transaction; when it offers none, empty the table. This area owns that
// table, so the bank run reaches it only through the step the composition root
// plugs in (bank::LibraryStep). A failed download is logged and retried on the
// next run; the questions are never held back by it.
#pragma once

#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/bank/bank_download.h"

namespace kestrel::store {
class Database;
}
namespace kestrel::net {
class ApiClient;
}

namespace kestrel::library {

using json = nlohmann::json;

// The values of a library row: id, type, subject, title, version, c; items
// without a text id are left out.
std::vector<json> readLibrary(const json& reply);

class LibraryDownload {
 public:
  LibraryDownload(store::Database& database, net::ApiClient& api);
  LibraryDownload(const LibraryDownload&) = delete;
  LibraryDownload& operator=(const LibraryDownload&) = delete;

  // The step itself: `offered` is the manifest's marker, `installed` the one
  // the bank state holds. Throws only when the signed-in student changed.
  boost::asio::awaitable<bank::LibraryOutcome> sync(json offered, json installed);

  // This download as the bank run's library step.
  bank::LibraryStep step();

 private:
  store::Database& database_;
  net::ApiClient& api_;
};

}  // namespace kestrel::library

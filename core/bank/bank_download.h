// The bank routine: brings the student's copy of the question bank and the
// library in line with the server's manifest. First downloads are paged and
// resumable (the bank state is saved after every page); complete subjects are
// re-checked by count and refreshed by revision; withdrawn subjects go.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/bank/bank_state.h"
#include "core/bank/sync_phase.h"
#include "core/runtime/deferred.h"
#include "core/runtime/single_flight.h"

namespace kestrel::runtime {
class Clock;
}
namespace kestrel::store {
class Database;
}
namespace kestrel::net {
class ApiClient;
}

namespace kestrel::bank {

struct BankProgress {
  long long done = 0;
  long long total = 0;
  SyncPhase phase = SyncPhase::Idle;   // Idle (nothing to fetch), Downloading or Complete
  std::optional<std::string> subject;  // while that subject's pages are fetched
};

class BankDownload {
 public:
  using ProgressFn = std::function<void(const BankProgress&)>;

  BankDownload(boost::asio::any_io_executor executor, store::Database& database,
               net::ApiClient& api, const runtime::Clock& clock);
  ~BankDownload();
  BankDownload(const BankDownload&) = delete;
  BankDownload& operator=(const BankDownload&) = delete;

  // Runs the download into `userId`'s database and yields the new bank state.
  // Single flight: a call while one runs gets that run's result (its own
  // progress callback is not called). A failed request aborts the routine;
  // what was stored stays and the saved page lets the next call resume.
  // Closing the database (sign-out) cancels a running download. Subjects go
  // in the manifest's order, those in `firstSubjects` (the student's own)
  // before the rest, so a slow first connection brings what they sit first.
  boost::asio::awaitable<BankState> syncBank(std::string userId, ProgressFn onProgress,
                                             std::vector<std::string> firstSubjects = {});

  // Questions the server has beyond what is stored, summed over the manifest's
  // subjects; 0 on any failure.
  boost::asio::awaitable<long long> estimatePendingDownload();

 private:
  boost::asio::awaitable<BankState> run(std::string userId, ProgressFn onProgress,
                                        std::vector<std::string> firstSubjects);
  // Starts a page request now; its reply (or failure) is awaited later.
  std::shared_ptr<runtime::Deferred<json>> fetchPage(std::string path);

  boost::asio::any_io_executor executor_;
  store::Database& database_;
  net::ApiClient& api_;
  const runtime::Clock& clock_;
  runtime::SingleFlight<BankState> downloads_;
};

}  // namespace kestrel::bank

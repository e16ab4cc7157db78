// The bank routine: brings the student's copy of the question bank in line
// with the server's manifest. First downloads are paged and resumable (the bank
// state is saved after every page); complete subjects are re-checked by the
// count the database recorded and refreshed by revision; withdrawn subjects go.
// The library rides on the same manifest, but its table is the library area's:
// the run calls the library step it is given and only keeps its marker.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include "core/bank/bank_readers.h"
#include "core/bank/bank_state.h"
#include "core/bank/sync_phase.h"
#include "core/runtime/deferred.h"
#include "core/runtime/single_flight.h"

namespace kestrel::runtime {
class Clock;
}
namespace kestrel::store {
class Database;
struct SetEntry;
}  // namespace kestrel::store
namespace kestrel::net {
class ApiClient;
}

namespace kestrel::bank {

// Shared by every step of the run, the library's too: bank replies are large,
// and a step that finds another student signed in ends the run with this.
inline constexpr std::chrono::milliseconds kDownloadTimeout{45000};
inline constexpr const char* kStudentChanged = "The signed-in student changed during the download";

struct BankProgress {
  long long done = 0;
  long long total = 0;
  SyncPhase phase = SyncPhase::Idle;   // Idle (nothing to fetch), Downloading or Complete
  std::optional<std::string> subject;  // while that subject's pages are fetched
};

// What the library step did: the marker now installed (the one it was given
// when nothing changed or the download failed) and whether it wrote anything.
struct LibraryOutcome {
  json installed = false;
  bool wrote = false;
};

// The library step of a run, after the questions: given the manifest's marker
// and the installed one. Its failures are its own; it throws only when the
// signed-in student changed under it.
using LibraryStep =
    std::function<boost::asio::awaitable<LibraryOutcome>(json offered, json installed)>;

class BankDownload {
 public:
  using ProgressFn = std::function<void(const BankProgress&)>;

  // Without a library step the run leaves the library and its marker alone.
  BankDownload(boost::asio::any_io_executor executor, store::Database& database,
               net::ApiClient& api, const runtime::Clock& clock, LibraryStep library = {});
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
  struct Run;
  struct Plan;
  struct ParsedPage;
  using PageReply = std::shared_ptr<runtime::Deferred<std::shared_ptr<ParsedPage>>>;

  boost::asio::awaitable<BankState> run(std::string userId, ProgressFn onProgress,
                                        std::vector<std::string> firstSubjects);
  boost::asio::awaitable<Manifest> fetchManifest(Run& run);
  void dropWithdrawnSubjects(Run& run);
  std::vector<Plan> planDownloads(Run& run, const std::vector<std::string>& firstSubjects);
  void reportPlanned(Run& run, const std::vector<Plan>& plans);
  boost::asio::awaitable<void> downloadSubject(Run& run, const Plan& plan);
  void finishSubject(Run& run, const Plan& plan, long long version, long long refused,
                     bool wroteRows);
  boost::asio::awaitable<void> runLibraryStep(Run& run);
  void finishRun(Run& run);
  // Starts a page request now; its reply is read into the page's inserts on
  // the parser thread and handed back to the core thread, awaited later.
  PageReply fetchPage(std::string path, std::string subject);
  static std::string pagePath(const Plan& plan, long long page);
  // Rows the parser thread built go back to it to be freed: freeing another
  // thread's memory takes its allocator's lock, which the core thread would
  // otherwise contend for on every value of every page.
  void releaseOnParser(std::vector<store::SetEntry> written);

  boost::asio::any_io_executor executor_;
  store::Database& database_;
  net::ApiClient& api_;
  const runtime::Clock& clock_;
  LibraryStep library_;
  runtime::SingleFlight<BankState> downloads_;
  // Reading a page is a pure function of its text: it runs here while the core
  // thread writes the page before it. Rows come back owned; no state is shared.
  std::shared_ptr<boost::asio::thread_pool> parser_;
};

}  // namespace kestrel::bank

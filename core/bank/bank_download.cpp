#include "core/bank/bank_download.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <stdexcept>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/bank/bank_readers.h"
#include "core/bank/bank_tables.h"
#include "core/net/api_client.h"
#include "core/net/base_url.h"
#include "core/net/outbox.h"
#include "core/runtime/await_built.h"
#include "core/runtime/clock.h"
#include "core/runtime/deferred.h"
#include "core/runtime/log.h"
#include "core/store/database.h"

namespace kestrel::bank {

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

constexpr const char* kInsertQuestion =
    "INSERT OR REPLACE INTO questions (id, subject, topic, year, difficulty, version, n, c) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kInsertLibrary =
    "INSERT OR REPLACE INTO library (id, type, subject, title, version, c) VALUES (?, ?, ?, ?, ?, "
    "?)";
constexpr auto kLongTimeout = 45000ms;

struct Plan {
  std::string subject;
  long long since = 0;
  long long page = 1;
  long long expected = 0;
  bool incremental = false;
  // A complete subject downloaded again: its old rows stay until every new page
  // is in, then go in the same transaction, so a cut download never leaves less.
  bool replace = false;
};

// More pages than the manifest's count can fill means the server keeps saying
// "more" about the same questions; one spare page allows for a count that grew.
long long lastPage(long long count, long long pageSize) {
  return (pageSize > 0 ? count / pageSize : count) + 2;
}

// The manifest's order, with the student's own subjects moved to the front.
std::vector<std::string> downloadOrder(const Manifest& manifest,
                                       const std::vector<std::string>& firstSubjects) {
  std::vector<std::string> order = manifest.order;
  std::stable_partition(order.begin(), order.end(), [&](const std::string& subject) {
    return std::find(firstSubjects.begin(), firstSubjects.end(), subject) != firstSubjects.end();
  });
  return order;
}

long long localCount(store::Database& db, const std::string& subject) {
  return db.get("SELECT COUNT(*) AS n FROM questions WHERE subject = ?", {subject})["n"]
      .get<long long>();
}

}  // namespace

BankDownload::BankDownload(asio::any_io_executor executor, store::Database& database,
                           net::ApiClient& api, const runtime::Clock& clock)
    : executor_(executor),
      database_(database),
      api_(api),
      clock_(clock),
      downloads_(std::move(executor)) {
  database_.ownTables(bankTables());
}

BankDownload::~BankDownload() = default;

asio::awaitable<BankState> BankDownload::syncBank(std::string userId, ProgressFn onProgress,
                                                  std::vector<std::string> firstSubjects) {
  // A sign-out (or another student) cancels the download at once: nothing it
  // fetched after that may land in anyone's database.
  co_return co_await runtime::awaitBuilt([&] {
    return downloads_.run([this, userId = std::move(userId), onProgress = std::move(onProgress),
                           firstSubjects = std::move(
                               firstSubjects)] { return run(userId, onProgress, firstSubjects); },
                          database_.ticket());
  });
}

asio::awaitable<BankState> BankDownload::run(std::string userId, ProgressFn onProgress,
                                             std::vector<std::string> firstSubjects) {
  auto report = [&](const BankProgress& progress) {
    if (onProgress) onProgress(progress);
  };
  // Pages must land in the database of the student they were asked for: a
  // sign-out (or another student signing in) mid-download stops the routine.
  if (!database_.isOpen()) throw std::runtime_error("Database is not open");
  if (database_.userId() != userId)
    throw std::runtime_error("The signed-in student changed during the download");
  const runtime::Ticket owner = database_.ticket();
  auto checkOwner = [&] { owner.check("The signed-in student changed during the download"); };

  std::string manifestText;
  const json manifestReply = co_await api_.apiGet("/bank/manifest", {.replyText = &manifestText});
  const Manifest manifest = parseManifest(manifestReply, manifestText);
  manifestText.clear();
  checkOwner();
  BankState state = loadBankState(database_);
  // Whether anything but the bank state was written: a run that found nothing
  // new leaves the save to the connection's schedule instead of forcing one.
  bool wrote = false;

  // Subjects the server no longer offers.
  for (auto it = state.subjects.begin(); it != state.subjects.end();) {
    if (manifest.subjects.count(it->first)) {
      ++it;
      continue;
    }
    database_.run("DELETE FROM questions WHERE subject = ?", {it->first});
    wrote = true;
    it = state.subjects.erase(it);
  }

  std::vector<Plan> plans;
  for (const std::string& subject : downloadOrder(manifest, firstSubjects)) {
    const ManifestSubject& info = manifest.subjects.at(subject);
    SubjectState entry = state.entry(subject);
    if (entry.complete) {
      if (localCount(database_, subject) + entry.refused != info.count) {
        plans.push_back({subject, 0, 1, info.count, false, true});
      } else if (info.version > entry.version) {
        plans.push_back({subject, entry.version, 1, 0, true});
      }
    } else {
      plans.push_back({subject, 0, std::max(1LL, entry.nextPage), info.count, false});
    }
  }

  long long total = 0;
  long long done = 0;
  for (const auto& plan : plans) {
    total += plan.expected;
    done += (plan.page - 1) * manifest.pageSize;
  }
  report({done, total, plans.empty() ? SyncPhase::Idle : SyncPhase::Downloading, std::nullopt});

  for (const auto& plan : plans) {
    const long long manifestCount = manifest.subjects.at(plan.subject).count;
    long long page = plan.page;
    long long version = plan.replace ? 0 : state.entry(plan.subject).version;
    // A download from page 1 counts its refusals afresh; a resumed or
    // incremental one adds to those already counted. A refused change of a
    // stored question is counted too: the count then drifts, and the full
    // download that follows counts the refusals exactly.
    long long refused = plan.page > 1 || plan.incremental ? state.entry(plan.subject).refused : 0;
    std::vector<store::SetEntry> replacement;
    if (plan.replace)
      replacement.push_back({"DELETE FROM questions WHERE subject = ?", {plan.subject}});
    auto pagePath = [&](long long number) {
      return "/bank/questions?subject=" + net::percentEncode(plan.subject) +
             "&page=" + std::to_string(number) + "&since=" + std::to_string(plan.since);
    };
    std::shared_ptr<runtime::Deferred<json>> next = fetchPage(pagePath(page));
    for (;;) {
      const json reply = co_await next->wait();
      checkOwner();
      QuestionPage items = readQuestionPage(reply, plan.subject);
      // The next page is asked for before this one is written, so the server
      // builds it while the insert runs; pages are still stored in order, and
      // the resume point moves only with this page's insert.
      const bool another =
          items.itemCount > 0 && items.hasMore && page < lastPage(manifestCount, manifest.pageSize);
      if (another) next = fetchPage(pagePath(page + 1));
      std::vector<store::SetEntry> entries;
      entries.reserve(items.rows.size());
      for (auto& row : items.rows) {
        version = std::max(version, row[kQuestionRowVersion].get<long long>());
        entries.push_back({kInsertQuestion, std::move(row)});
      }
      refused += items.skipped;
      if (items.skipped > 0)
        runtime::logLine("bank", "skipped " + std::to_string(items.skipped) +
                                     " unreadable questions of " + plan.subject + " page " +
                                     std::to_string(page));
      wrote = wrote || !entries.empty();
      if (plan.replace) {
        replacement.insert(replacement.end(), std::make_move_iterator(entries.begin()),
                           std::make_move_iterator(entries.end()));
      } else {
        // The resume point moves past this page in the same transaction that
        // stores it: a stop between the two can neither skip nor repeat it.
        if (another && !plan.incremental) {
          state.subjects[plan.subject] = {false, 0, page + 1, refused};
          entries.push_back(bankStateEntry(state));
        }
        database_.runSet(entries);
      }

      done += items.itemCount;
      total = std::max(total, done);
      report({done, total, SyncPhase::Downloading, plan.subject});

      // An empty page cannot lead anywhere: stop even if a faulty reply says there is more.
      if (items.itemCount == 0 || !items.hasMore) break;
      if (!another) {
        runtime::logLine("bank", "the server offers more pages of " + plan.subject +
                                     " than its count fills; stopped at page " +
                                     std::to_string(page));
        break;
      }
      ++page;
    }
    if (plan.replace) {
      // Nothing usable arrived for a subject that has questions: keep the old ones.
      if (replacement.size() == 1 && manifestCount > 0) continue;
      database_.runSet(replacement);
      wrote = true;
    }
    const long long manifestVersion = manifest.subjects.at(plan.subject).version;
    state.subjects[plan.subject] = {true, std::max(version, manifestVersion), 1, refused};
    saveBankState(database_, state);
  }

  // Library: its failure is not the question download's.
  if (markerSet(manifest.library) && manifest.library != state.library) {
    try {
      const json reply = co_await api_.apiGet("/bank/library", {.timeout = kLongTimeout});
      checkOwner();
      std::vector<store::SetEntry> entries{{"DELETE FROM library"}};
      for (auto& row : readLibrary(reply)) entries.push_back({kInsertLibrary, std::move(row)});
      // Old rows go in the same transaction, so a failure never leaves the library empty.
      database_.runSet(entries);
      wrote = true;
      state.library = manifest.library;
    } catch (const std::exception& e) {
      runtime::logLine("bank",
                       std::string("library download failed — will retry next sync: ") + e.what());
    }
  } else if (!markerSet(manifest.library) && markerSet(state.library)) {
    database_.run("DELETE FROM library");
    wrote = true;
    state.library = false;
  }

  checkOwner();
  state.syncedAt = net::isoUtcMillis(clock_.now());
  saveBankState(database_, state);
  if (wrote) database_.flush();
  report({done, std::max(total, done), SyncPhase::Complete, std::nullopt});
  co_return state;
}

std::shared_ptr<runtime::Deferred<json>> BankDownload::fetchPage(std::string path) {
  auto reply = std::make_shared<runtime::Deferred<json>>(executor_);
  asio::co_spawn(executor_, api_.apiGet(std::move(path), {.timeout = kLongTimeout}),
                 [reply](std::exception_ptr error, json value) {
                   if (error)
                     reply->reject(error);
                   else
                     reply->resolve(std::move(value));
                 });
  return reply;
}

asio::awaitable<long long> BankDownload::estimatePendingDownload() {
  try {
    const Manifest manifest = parseManifest(co_await api_.apiGet("/bank/manifest"));
    std::map<std::string, long long> local;
    for (const auto& row :
         database_.all("SELECT subject, COUNT(*) AS n FROM questions GROUP BY subject"))
      local[row["subject"].get<std::string>()] = row["n"].get<long long>();
    // Refused items will not arrive however often they are asked for.
    for (const auto& [subject, entry] : loadBankState(database_).subjects)
      local[subject] += entry.refused;
    long long pending = 0;
    for (const auto& [subject, info] : manifest.subjects)
      pending += std::max(0LL, info.count - local[subject]);
    co_return pending;
  } catch (const std::exception&) {
    co_return 0;
  }
}

}  // namespace kestrel::bank

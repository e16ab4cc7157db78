#include "core/bank/bank_download.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <map>
#include <stdexcept>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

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
// Pages asked for ahead of the one being written, while the manifest's count
// says they exist: one is read on the parser thread while the core writes,
// the next is on its way.
constexpr long long kPagesAhead = 2;

// More pages than the manifest's count can fill means the server keeps saying
// "more" about the same questions; one spare page allows for a count that grew.
long long lastPage(long long count, long long pageSize) {
  return (pageSize > 0 ? count / pageSize : count) + 2;
}

// The pages the manifest's count fills, 0 when it cannot say.
long long countedPages(long long count, long long pageSize) {
  return pageSize > 0 ? (count + pageSize - 1) / pageSize : 0;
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

struct BankDownload::Plan {
  std::string subject;
  long long since = 0;
  long long page = 1;
  long long expected = 0;
  bool incremental = false;
  // A complete subject downloaded again: its old rows stay until every new page
  // is in, then go in the same transaction, so a cut download never leaves less.
  bool replace = false;
};

// A page as the parser thread hands it over: ready to insert.
struct BankDownload::ParsedPage {
  long long itemCount = 0;
  long long skipped = 0;
  bool hasMore = false;
  long long highestVersion = 0;
  std::vector<store::SetEntry> entries;
};

// What one run carries from step to step.
struct BankDownload::Run {
  ProgressFn onProgress;
  runtime::Ticket owner;
  Manifest manifest{};
  BankState state{};
  // Whether anything but the bank state was written: a run that found nothing
  // new leaves the save to the connection's schedule instead of forcing one.
  bool wrote = false;
  long long done = 0;
  long long total = 0;
  // The plan after the one downloading, and its first page when already asked for.
  const Plan* following = nullptr;
  PageReply nextFirst{};

  void report(const BankProgress& progress) const {
    if (onProgress) onProgress(progress);
  }
  void checkOwner() const { owner.check(kStudentChanged); }
};

BankDownload::BankDownload(asio::any_io_executor executor, store::Database& database,
                           net::ApiClient& api, const runtime::Clock& clock, LibraryStep library)
    : executor_(executor),
      database_(database),
      api_(api),
      clock_(clock),
      library_(std::move(library)),
      downloads_(std::move(executor)),
      parser_(std::make_shared<asio::thread_pool>(1)) {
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
  // Pages must land in the database of the student they were asked for: a
  // sign-out (or another student signing in) mid-download stops the routine.
  if (!database_.isOpen()) throw std::runtime_error("Database is not open");
  if (database_.userId() != userId) throw std::runtime_error(kStudentChanged);
  Run run{.onProgress = std::move(onProgress), .owner = database_.ticket()};

  run.manifest = co_await fetchManifest(run);
  run.state = loadBankState(database_);
  dropWithdrawnSubjects(run);
  const std::vector<Plan> plans = planDownloads(run, firstSubjects);
  reportPlanned(run, plans);
  for (std::size_t i = 0; i < plans.size(); ++i) {
    run.following = i + 1 < plans.size() ? &plans[i + 1] : nullptr;
    co_await downloadSubject(run, plans[i]);
  }
  co_await runLibraryStep(run);
  finishRun(run);
  co_return run.state;
}

// The manifest says what the server holds; its text keeps the subjects' order.
asio::awaitable<Manifest> BankDownload::fetchManifest(Run& run) {
  std::string text;
  const json reply = co_await api_.apiGet("/bank/manifest", {.replyText = &text});
  Manifest manifest = parseManifest(reply, text);
  run.checkOwner();
  co_return manifest;
}

// Subjects the server no longer offers leave the device with their questions.
void BankDownload::dropWithdrawnSubjects(Run& run) {
  auto& subjects = run.state.subjects;
  for (auto it = subjects.begin(); it != subjects.end();) {
    if (run.manifest.subjects.count(it->first)) {
      ++it;
      continue;
    }
    database_.run("DELETE FROM questions WHERE subject = ?", {it->first});
    run.wrote = true;
    it = subjects.erase(it);
  }
}

// What each subject needs: nothing, the changes since its revision, the rest of
// an interrupted download, or everything again when its count disagrees. The
// count is the one the database recorded when the subject was last written, so
// a bank that did not change costs no count of the table.
std::vector<BankDownload::Plan> BankDownload::planDownloads(
    Run& run, const std::vector<std::string>& firstSubjects) {
  std::vector<Plan> plans;
  for (const std::string& subject : downloadOrder(run.manifest, firstSubjects)) {
    const ManifestSubject& info = run.manifest.subjects.at(subject);
    const SubjectState entry = run.state.entry(subject);
    if (!entry.complete) {
      plans.push_back({subject, 0, std::max(1LL, entry.nextPage), info.count, false});
      continue;
    }
    const long long stored = entry.stored ? *entry.stored : localCount(database_, subject);
    if (stored + entry.refused != info.count) {
      plans.push_back({subject, 0, 1, info.count, false, true});
    } else if (info.version > entry.version) {
      plans.push_back({subject, entry.version, 1, 0, true});
    }
  }
  return plans;
}

// The first report: how much there is to fetch, counting the pages an
// interrupted download already stored as done.
void BankDownload::reportPlanned(Run& run, const std::vector<Plan>& plans) {
  for (const auto& plan : plans) {
    run.total += plan.expected;
    run.done += (plan.page - 1) * run.manifest.pageSize;
  }
  run.report({run.done, run.total, plans.empty() ? SyncPhase::Idle : SyncPhase::Downloading,
              std::nullopt});
}

// One subject's pages, in order. Later pages are asked for (and read on the
// parser thread) while this one is written; pages are still stored in order,
// and the resume point moves only with each page's own insert.
asio::awaitable<void> BankDownload::downloadSubject(Run& run, const Plan& plan) {
  const long long pageSize = run.manifest.pageSize;
  const long long manifestCount = run.manifest.subjects.at(plan.subject).count;
  const long long last = lastPage(manifestCount, pageSize);
  // Only pages the count says exist are asked for before a page says "more":
  // an incremental download cannot know how many changes there are.
  const long long counted = plan.incremental ? 0 : countedPages(manifestCount, pageSize);
  const SubjectState before = run.state.entry(plan.subject);
  long long page = plan.page;
  long long version = plan.replace ? 0 : before.version;
  // A download from page 1 counts its refusals afresh; a resumed or
  // incremental one adds to those already counted. A refused change of a
  // stored question is counted too: the count then drifts, and the full
  // download that follows counts the refusals exactly.
  long long refused = plan.page > 1 || plan.incremental ? before.refused : 0;
  bool wroteRows = false;
  std::vector<store::SetEntry> replacement;
  if (plan.replace)
    replacement.push_back({"DELETE FROM questions WHERE subject = ?", {plan.subject}});

  std::deque<PageReply> ahead;
  long long requested = page - 1;
  auto askUpTo = [&](long long upTo) {
    for (; requested < std::min(upTo, last); ++requested)
      ahead.push_back(fetchPage(pagePath(plan, requested + 1), plan.subject));
  };

  // The previous subject may have asked for this one's first page already.
  if (run.nextFirst) {
    ahead.push_back(std::move(run.nextFirst));
    run.nextFirst.reset();
    requested = page;
  }
  askUpTo(page);
  for (;;) {
    askUpTo(std::min(counted, page + kPagesAhead));
    // Every page the count fills is asked for: the next subject's first page
    // goes out now, so the pipeline does not run dry between subjects.
    if (counted > 0 && requested >= counted && run.following && !run.nextFirst)
      run.nextFirst =
          fetchPage(pagePath(*run.following, run.following->page), run.following->subject);
    const PageReply reply = std::move(ahead.front());
    ahead.pop_front();
    const std::shared_ptr<ParsedPage> items = co_await reply->wait();
    run.checkOwner();
    const bool another = items->itemCount > 0 && items->hasMore && page < last;
    if (another) askUpTo(page + 1);

    std::vector<store::SetEntry> entries = std::move(items->entries);
    version = std::max(version, items->highestVersion);
    refused += items->skipped;
    if (items->skipped > 0)
      runtime::logLine("bank", "skipped " + std::to_string(items->skipped) +
                                   " unreadable questions of " + plan.subject + " page " +
                                   std::to_string(page));
    wroteRows = wroteRows || !entries.empty();
    if (plan.replace) {
      replacement.insert(replacement.end(), std::make_move_iterator(entries.begin()),
                         std::make_move_iterator(entries.end()));
    } else if (!entries.empty() || (another && !plan.incremental)) {
      // The resume point moves past this page in the same transaction that
      // stores it: a stop between the two can neither skip nor repeat it. A
      // complete subject's recorded count goes in the same way, as it no
      // longer holds once the page is in.
      if (another && !plan.incremental) {
        run.state.subjects[plan.subject] = {false, 0, page + 1, refused};
      } else {
        run.state.subjects[plan.subject].stored.reset();
      }
      entries.push_back(bankStateEntry(run.state));
      database_.runSet(entries);
    }
    releaseOnParser(std::move(entries));

    run.done += items->itemCount;
    run.total = std::max(run.total, run.done);
    run.report({run.done, run.total, SyncPhase::Downloading, plan.subject});

    // An empty page cannot lead anywhere: stop even if a faulty reply says there is more.
    if (items->itemCount == 0 || !items->hasMore) break;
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
    if (replacement.size() == 1 && manifestCount > 0) co_return;
    run.state.subjects[plan.subject].stored.reset();
    replacement.push_back(bankStateEntry(run.state));
    database_.runSet(replacement);
    releaseOnParser(std::move(replacement));
    wroteRows = true;
  }
  run.wrote = run.wrote || wroteRows;
  finishSubject(run, plan, version, refused, wroteRows);
}

// The subject is complete at the highest revision seen. Its count is taken
// once here, when its rows changed (or nothing was recorded yet), so the next
// run can compare without counting.
void BankDownload::finishSubject(Run& run, const Plan& plan, long long version, long long refused,
                                 bool wroteRows) {
  const std::optional<long long> recorded = run.state.entry(plan.subject).stored;
  SubjectState done{true, std::max(version, run.manifest.subjects.at(plan.subject).version), 1,
                    refused};
  done.stored = wroteRows || !recorded ? localCount(database_, plan.subject) : *recorded;
  run.state.subjects[plan.subject] = done;
  saveBankState(database_, run.state);
}

// The library is its own area's table: the run only hands over the markers and
// keeps the one installed. Its failure is not the question download's.
asio::awaitable<void> BankDownload::runLibraryStep(Run& run) {
  if (!library_) co_return;
  const LibraryOutcome outcome = co_await library_(run.manifest.library, run.state.library);
  run.checkOwner();
  run.state.library = outcome.installed;
  run.wrote = run.wrote || outcome.wrote;
}

// The run's end: when it finished is saved with the state, and the file is
// saved at once only when something new landed.
void BankDownload::finishRun(Run& run) {
  run.checkOwner();
  run.state.syncedAt = net::isoUtcMillis(clock_.now());
  saveBankState(database_, run.state);
  if (run.wrote) database_.flush();
  run.report({run.done, std::max(run.total, run.done), SyncPhase::Complete, std::nullopt});
}

std::string BankDownload::pagePath(const Plan& plan, long long page) {
  return "/bank/questions?subject=" + net::percentEncode(plan.subject) +
         "&page=" + std::to_string(page) + "&since=" + std::to_string(plan.since);
}

void BankDownload::releaseOnParser(std::vector<store::SetEntry> written) {
  asio::post(*parser_, [written = std::move(written)] {});
}

BankDownload::PageReply BankDownload::fetchPage(std::string path, std::string subject) {
  auto reply = std::make_shared<runtime::Deferred<std::shared_ptr<ParsedPage>>>(executor_);
  auto text = std::make_shared<std::string>();
  asio::co_spawn(
      executor_,
      api_.apiGet(std::move(path),
                  {.timeout = kDownloadTimeout, .replyText = text.get(), .parse = false}),
      [reply, text, subject = std::move(subject), parser = parser_, executor = executor_](
          std::exception_ptr error, json) mutable {
        if (error) {
          reply->reject(error);
          return;
        }
        // Only owned values cross: the text goes over, the rows come back, and
        // the reply is settled on the core thread.
        asio::post(*parser, [reply = std::move(reply), text = std::move(text),
                             subject = std::move(subject), executor]() mutable {
          QuestionPage read = readQuestionPageText(*text, subject);
          text.reset();
          auto page = std::make_shared<ParsedPage>();
          page->itemCount = read.itemCount;
          page->skipped = read.skipped;
          page->hasMore = read.hasMore;
          // One spare place for the bank state that goes in the same transaction.
          page->entries.reserve(read.rows.size() + 1);
          for (auto& row : read.rows) {
            page->highestVersion =
                std::max(page->highestVersion, row[kQuestionRowVersion].get<long long>());
            page->entries.push_back({kInsertQuestion, std::move(row)});
          }
          asio::post(executor,
                     [reply = std::move(reply), page = std::move(page)] { reply->resolve(page); });
        });
      });
  return reply;
}

asio::awaitable<long long> BankDownload::estimatePendingDownload() {
  try {
    const Manifest manifest = parseManifest(co_await api_.apiGet("/bank/manifest"));
    const BankState state = loadBankState(database_);
    std::map<std::string, long long> local;
    if (auto recorded = recordedCounts(state)) {
      local = std::move(*recorded);
    } else {
      for (const auto& row :
           database_.all("SELECT subject, COUNT(*) AS n FROM questions GROUP BY subject"))
        local[row["subject"].get<std::string>()] = row["n"].get<long long>();
    }
    // Refused items will not arrive however often they are asked for.
    for (const auto& [subject, entry] : state.subjects) local[subject] += entry.refused;
    long long pending = 0;
    for (const auto& [subject, info] : manifest.subjects)
      pending += std::max(0LL, info.count - local[subject]);
    co_return pending;
  } catch (const std::exception&) {
    co_return 0;
  }
}

}  // namespace kestrel::bank

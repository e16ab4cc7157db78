#include "core/bank/bank_download.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <map>
#include <stdexcept>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/bank/question_codec.h"
#include "core/net/api_client.h"
#include "core/net/base_url.h"
#include "core/net/outbox.h"
#include "core/runtime/clock.h"
#include "core/runtime/log.h"
#include "core/runtime/whole_number.h"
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
// Counts, revisions and page sizes beyond this are not real: refusing them keeps
// every sum below the integer limit.
constexpr long long kMaxQuantity = 1LL << 53;

struct ManifestSubject {
  long long count = 0;
  long long version = 0;
};

struct Manifest {
  std::map<std::string, ManifestSubject> subjects;
  long long pageSize = 0;
  json library = false;
};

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

long long number(const json& obj, const char* key, long long fallback) {
  if (!obj.is_object()) return fallback;
  auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  return runtime::wholeNumber(*it).value_or(fallback);
}

// A count, revision or page size: a whole number from 0 to kMaxQuantity, or
// nullopt for anything else (absent is `fallback`).
std::optional<long long> quantity(const json& obj, const char* key,
                                  std::optional<long long> fallback = std::nullopt) {
  auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  if (!it->is_number()) return std::nullopt;
  if (it->is_number_float() && std::trunc(it->get<double>()) != it->get<double>())
    return std::nullopt;
  const auto value = runtime::wholeNumber(*it);
  if (!value || *value < 0 || *value > kMaxQuantity) return std::nullopt;
  return *value;
}

// false, 0, null or absent: the server offers no library.
bool markerSet(const json& marker) {
  if (marker.is_null() || marker == false) return false;
  if (marker.is_number() && marker.get<double>() == 0) return false;
  return true;
}

// Only a well-formed manifest may withdraw or re-download anything: read as
// empty, a missing or damaged subject list would delete the whole bank, and a
// missing count would download every subject again on every run.
Manifest parseManifest(const json& reply) {
  auto unreadable = [] { return std::runtime_error("The bank manifest could not be read"); };
  if (!reply.is_object()) throw unreadable();
  auto subjects = reply.find("subjects");
  if (subjects == reply.end() || !subjects->is_object() || subjects->empty()) throw unreadable();
  Manifest m;
  for (const auto& [subject, info] : subjects->items()) {
    if (subject.empty() || !info.is_object()) throw unreadable();
    const auto count = quantity(info, "count");
    const auto version = quantity(info, "version", 0);
    if (!count || !version) throw unreadable();
    m.subjects[subject] = {*count, *version};
  }
  const auto pageSize = quantity(reply, "page_size", 0);
  if (!pageSize) throw unreadable();
  m.pageSize = *pageSize;
  if (auto it = reply.find("library"); it != reply.end()) m.library = *it;
  return m;
}

json textOrNull(const json& item, const char* key) {
  auto it = item.find(key);
  return it != item.end() && it->is_string() ? *it : json(nullptr);
}

json contentText(const json& item) {
  auto it = item.find("c");
  if (it == item.end()) return "{}";
  return it->is_string() ? *it : json(it->dump());
}

// A bank item as the values of its row, or nullopt when it must not be stored:
// no id, a subject other than the page's, numbers out of range, or content that
// would not decode (it would break every mock that drew the question).
std::optional<json> itemRow(const json& item, const std::string& subject) {
  if (!item.is_object()) return std::nullopt;
  auto id = item.find("id");
  if (id == item.end() || !id->is_string() || id->get_ref<const std::string&>().empty())
    return std::nullopt;
  if (auto it = item.find("subject"); it != item.end() && *it != subject) return std::nullopt;
  const auto v = quantity(item, "v", 1);
  const auto n = quantity(item, "n", 4);
  if (!v || !n) return std::nullopt;
  json row =
      json::array({*id, subject, textOrNull(item, "topic"),
                   item.contains("year") && item["year"].is_number() ? item["year"] : json(nullptr),
                   textOrNull(item, "difficulty"), *v, *n, contentText(item)});
  try {
    decodeQuestion({{"id", row[0]}, {"subject", row[1]}, {"c", row[7]}});
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return row;
}

// More pages than the manifest's count can fill means the server keeps saying
// "more" about the same questions; one spare page allows for a count that grew.
long long lastPage(long long count, long long pageSize) {
  return (pageSize > 0 ? count / pageSize : count) + 2;
}

long long localCount(store::Database& db, const std::string& subject) {
  const json row = db.get("SELECT COUNT(*) AS n FROM questions WHERE subject = ?", {subject});
  return number(row, "n", 0);
}

}  // namespace

BankDownload::BankDownload(asio::any_io_executor executor, store::Database& database,
                           net::ApiClient& api, const runtime::Clock& clock)
    : database_(database), api_(api), clock_(clock), downloads_(std::move(executor)) {}

BankDownload::~BankDownload() = default;

asio::awaitable<BankState> BankDownload::syncBank(std::string userId, ProgressFn onProgress) {
  // A sign-out (or another student) cancels the download at once: nothing it
  // fetched after that may land in anyone's database.
  // Named, not a temporary of the co_await: GCC 12 destroys such temporaries twice.
  runtime::SingleFlight<BankState>::Work work = [this, userId = std::move(userId),
                                                 onProgress = std::move(onProgress)] {
    return run(userId, onProgress);
  };
  co_return co_await downloads_.run(std::move(work), database_.ticket());
}

asio::awaitable<BankState> BankDownload::run(std::string userId, ProgressFn onProgress) {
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

  const Manifest manifest = parseManifest(co_await api_.apiGet("/bank/manifest"));
  checkOwner();
  BankState state = loadBankState(database_);

  // Subjects the server no longer offers.
  for (auto it = state.subjects.begin(); it != state.subjects.end();) {
    if (manifest.subjects.count(it->first)) {
      ++it;
      continue;
    }
    database_.run("DELETE FROM questions WHERE subject = ?", {it->first});
    it = state.subjects.erase(it);
  }

  std::vector<Plan> plans;
  for (const auto& [subject, info] : manifest.subjects) {
    SubjectState entry = state.entry(subject);
    if (entry.complete) {
      if (localCount(database_, subject) != info.count) {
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
    std::vector<store::SetEntry> replacement;
    if (plan.replace)
      replacement.push_back({"DELETE FROM questions WHERE subject = ?", {plan.subject}});
    for (;;) {
      const json reply = co_await api_.apiGet(
          "/bank/questions?subject=" + net::percentEncode(plan.subject) +
              "&page=" + std::to_string(page) + "&since=" + std::to_string(plan.since),
          {.timeout = kLongTimeout});
      checkOwner();
      const json empty = json::array();
      auto dataIt = reply.is_object() ? reply.find("data") : reply.end();
      const json& items = dataIt != reply.end() && dataIt->is_array() ? *dataIt : empty;

      std::vector<store::SetEntry> entries;
      entries.reserve(items.size());
      long long skipped = 0;
      for (const auto& item : items) {
        std::optional<json> row = itemRow(item, plan.subject);
        if (!row) {
          ++skipped;
          continue;
        }
        version = std::max(version, (*row)[5].get<long long>());
        entries.push_back({kInsertQuestion, std::move(*row)});
      }
      if (skipped > 0)
        runtime::logLine("bank", "skipped " + std::to_string(skipped) +
                                     " unreadable questions of " + plan.subject + " page " +
                                     std::to_string(page));
      if (plan.replace)
        replacement.insert(replacement.end(), std::make_move_iterator(entries.begin()),
                           std::make_move_iterator(entries.end()));
      else
        database_.runSet(entries);

      done += static_cast<long long>(items.size());
      total = std::max(total, done);
      report({done, total, SyncPhase::Downloading, plan.subject});

      // An empty page cannot lead anywhere: stop even if a faulty reply says there is more.
      auto more = reply.is_object() ? reply.find("has_more") : reply.end();
      if (items.empty() || more == reply.end() || *more != true) break;
      if (page >= lastPage(manifestCount, manifest.pageSize)) {
        runtime::logLine("bank", "the server offers more pages of " + plan.subject +
                                     " than its count fills; stopped at page " +
                                     std::to_string(page));
        break;
      }
      ++page;
      if (!plan.incremental && !plan.replace) {
        state.subjects[plan.subject] = {false, 0, page};
        saveBankState(database_, state);
      }
    }
    if (plan.replace) {
      // Nothing usable arrived for a subject that has questions: keep the old ones.
      if (replacement.size() == 1 && manifestCount > 0) continue;
      database_.runSet(replacement);
    }
    const long long manifestVersion = manifest.subjects.at(plan.subject).version;
    state.subjects[plan.subject] = {true, std::max(version, manifestVersion), 1};
    saveBankState(database_, state);
  }

  // Library: its failure is not the question download's.
  if (markerSet(manifest.library) && manifest.library != state.library) {
    try {
      const json reply = co_await api_.apiGet("/bank/library", {.timeout = kLongTimeout});
      checkOwner();
      std::vector<store::SetEntry> entries{{"DELETE FROM library"}};
      if (reply.is_object() && reply.contains("data") && reply["data"].is_array()) {
        for (const auto& item : reply["data"]) {
          if (!item.is_object() || !item.contains("id") || !item["id"].is_string()) continue;
          entries.push_back(
              {kInsertLibrary,
               {item["id"], textOrNull(item, "type"), textOrNull(item, "subject"),
                textOrNull(item, "title"), number(item, "version", 1), contentText(item)}});
        }
      }
      // Old rows go in the same transaction, so a failure never leaves the library empty.
      database_.runSet(entries);
      state.library = manifest.library;
    } catch (const std::exception& e) {
      runtime::logLine("bank",
                       std::string("library download failed — will retry next sync: ") + e.what());
    }
  } else if (!markerSet(manifest.library) && markerSet(state.library)) {
    database_.run("DELETE FROM library");
    state.library = false;
  }

  checkOwner();
  state.syncedAt = net::isoUtcMillis(clock_.now());
  saveBankState(database_, state);
  database_.flush();
  report({done, std::max(total, done), SyncPhase::Complete, std::nullopt});
  co_return state;
}

asio::awaitable<long long> BankDownload::estimatePendingDownload() {
  try {
    const Manifest manifest = parseManifest(co_await api_.apiGet("/bank/manifest"));
    std::map<std::string, long long> local;
    for (const auto& row :
         database_.all("SELECT subject, COUNT(*) AS n FROM questions GROUP BY subject"))
      local[row["subject"].get<std::string>()] = number(row, "n", 0);
    long long pending = 0;
    for (const auto& [subject, info] : manifest.subjects)
      pending += std::max(0LL, info.count - local[subject]);
    co_return pending;
  } catch (const std::exception&) {
    co_return 0;
  }
}

}  // namespace kestrel::bank

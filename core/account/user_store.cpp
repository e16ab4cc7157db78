/*
 * Holds one account record as JSON in memory and reads it afresh for each derived value, so
 * nothing computed from it can go stale. Sign-in, server replies and setup changes all pass
 * through setAccount, which swaps the record, tells listeners and then writes it to the database
 * if one is open. saveSetup also puts the setup on the outbox, under the item kind the constructor
 * registers. The command table reads through snapshot and clears through reset.
 */
#include "core/account/user_store.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <boost/asio/awaitable.hpp>

#include "core/net/iso_time.h"
#include "core/net/outbox.h"
#include "core/progress/study_date.h"
#include "core/runtime/args.h"
#include "core/runtime/clock.h"
#include "core/runtime/command_table.h"
#include "core/runtime/errors.h"
#include "core/runtime/log.h"
#include "core/runtime/state_notifier.h"
#include "core/runtime/whole_number.h"
#include "core/store/database.h"

namespace kestrel::account {

namespace {

constexpr const char* kAccountMeta = "account";

// A missing value and one of the wrong type both give nullopt. An empty string counts as a value,
// so hasSetup and daysToExam test for it themselves.
std::optional<std::string> optionalText(const json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// A setup's target score as a number, however the screen sent it.
json scoreNumber(const json& value) {
  if (value.is_number()) return value;
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    double parsed = 0;
    char rest = 0;
    // The %c catches leftovers: "350" converts one item and is taken, "350x" converts two and
    // "abc" none, so both end as null.
    if (std::sscanf(text.c_str(), "%lf%c", &parsed, &rest) == 1) {
      // Whole values become integers, so "350" is stored as 350, while "312.5" stays a double.
      // Below 1e15 a double holds whole numbers exactly.
      if (std::trunc(parsed) == parsed && std::fabs(parsed) < 1e15)
        return runtime::clampToInt64(parsed);
      return parsed;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<long long> calendarDaysUntil(const runtime::Clock& clock,
                                           const std::string& examDate) {
  using namespace std::chrono;
  int y = 0;
  unsigned m = 0, d = 0;
  char tail = 0;
  // The length and dashes fix the layout, and the %c rejects a short day: "2027-03-2x" passes the
  // first checks but converts four items, not three.
  if (examDate.size() != 10 || examDate[4] != '-' || examDate[7] != '-' ||
      std::sscanf(examDate.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3)
    return std::nullopt;
  const year_month_day exam{year{y}, month{m}, day{d}};
  if (!exam.ok()) return std::nullopt;
  // Counting calendar days between the two local dates is what "start of today
  // to start of the exam day, corrected for the UTC offset" amounts to: a
  // daylight-saving change in between never shortens a day.
  const auto now = clock.now();
  // Adding the offset turns the UTC instant into local wall time, and floor cuts it to its day. At
  // 23:30 UTC on 28 March, one hour ahead, that is the 29th, so an exam on the 29th is 0 days
  // away.
  const auto today = floor<days>(now + clock.utcOffset(now));
  return (sys_days{exam} - today).count();
}

const char* statusName(UserStatus status) {
  switch (status) {
    case UserStatus::Booting:
      return "booting";
    case UserStatus::Ready:
      return "ready";
    case UserStatus::SignedOut:
      return "signedOut";
  }
  return "booting";
}

// The dependencies are kept as references and must outlive the store. The outbox callbacks capture
// nothing from it.
UserStore::UserStore(UserDeps deps)
    : state_(deps.state), database_(deps.database), outbox_(deps.outbox), clock_(deps.clock) {
  net::OutboxKind setup;
  setup.path = [](const json&) { return std::string("/auth/setup"); };
  // The server answers a recorded setup with the account it now holds. A 2xx
  // without it (a captive portal's page, a cut body) proves nothing was stored:
  // taken as delivered, the setup would be dropped and the next account refresh
  // would wipe it from the device too.
  setup.accepted = [](const json&, const json& reply) {
    if (!reply.is_object() || !reply.contains("account") || !reply["account"].is_object())
      throw runtime::ApiError(502, "The server's reply did not confirm the setup");
  };
  outbox_.registerKind(kSetupItem, std::move(setup));
}

void UserStore::registerOperations(runtime::CommandTable& table) {
  table
      .store(
          kTarget, [this] { return snapshot(); }, [this] { reset(); })
      .op("saveSetup", [this](const json& args) {
        saveSetup(runtime::requireStringList(args, "subjects"),
                  runtime::requireString(args, "examDate"), runtime::fieldOr(args, "targetScore"));
      });
}

json UserStore::snapshot() const {
  auto orNull = [](const auto& value) -> json {
    if (value) return *value;
    return nullptr;
  };
  return {{"status", statusName(status_)},
          {"account", account_},
          {"isLoggedIn", isLoggedIn()},
          {"profile", profile()},
          {"userId", orNull(userId())},
          {"subjects", subjects()},
          {"examDate", orNull(examDate())},
          {"targetScore", targetScore()},
          {"hasSetup", hasSetup()},
          {"daysToExam", orNull(daysToExam())},
          {"createdOn", orNull(createdOn())},
          {"referralCode", orNull(referralCode())},
          {"referralCount", referralCount()},
          {"referralLink", orNull(referralLink())},
          {"serverProgress", serverProgress()}};
}

// Setting the same status again notifies nobody, and onAccountChanged does not fire because the
// record is untouched.
void UserStore::setStatus(UserStatus status) {
  if (status == status_) return;
  status_ = status;
  state_.changed(kTarget);
}

// Gives null when the account, section or name is missing, or when the section is not an object.
// The pointer leads into account_, so it must not be kept across setAccount or reset.
const json* UserStore::field(const char* section, const char* name) const {
  if (!account_.is_object()) return nullptr;
  const auto sub = account_.find(section);
  if (sub == account_.end() || !sub->is_object()) return nullptr;
  const auto value = sub->find(name);
  return value == sub->end() ? nullptr : &*value;
}

// Both halves are needed: an account can be set while still Booting, and Ready alone does not
// prove a record is held.
bool UserStore::isLoggedIn() const {
  return status_ == UserStatus::Ready && account_.is_object();
}

json UserStore::profile() const {
  if (!account_.is_object()) return nullptr;
  const auto user = account_.find("user");
  return user != account_.end() && user->is_object() ? *user : json();
}

std::optional<std::string> UserStore::userId() const {
  return optionalText(field("user", "id"));
}

std::vector<std::string> UserStore::subjects() const {
  std::vector<std::string> list;
  const json* value = field("setup", "subjects");
  if (!value || !value->is_array()) return list;
  // Entries that are not strings are dropped, so four entries with a number among them count as
  // three in hasSetup.
  for (const auto& subject : *value)
    if (subject.is_string()) list.push_back(subject.get<std::string>());
  return list;
}

std::optional<std::string> UserStore::examDate() const {
  return optionalText(field("setup", "exam_date"));
}

json UserStore::targetScore() const {
  const json* value = field("setup", "target_score");
  // A null score, which saveSetup stores for text it cannot read, also ends up as the default.
  return value && value->is_number() ? *value : json(kDefaultTargetScore);
}

bool UserStore::hasSetup() const {
  const auto date = examDate();
  return subjects().size() == 4 && date && !date->empty();
}

std::optional<long long> UserStore::daysToExam() const {
  const auto date = examDate();
  if (!date || date->empty()) return std::nullopt;
  const auto days = calendarDaysUntil(clock_, *date);
  if (!days) return std::nullopt;
  return std::max(0LL, *days);
}

// The timestamp is resolved to an instant before the clock turns it into a day, so the result can
// differ from the date written in the text.
std::optional<std::string> UserStore::createdOn() const {
  const json* value = field("user", "created_at");
  if (!value || !value->is_string()) return std::nullopt;
  const auto at = net::parseIsoTimestamp(value->get_ref<const std::string&>());
  if (!at) return std::nullopt;
  return progress::studyDate(clock_, *at);
}

std::optional<std::string> UserStore::referralCode() const {
  return optionalText(field("referral", "code"));
}

long long UserStore::referralCount() const {
  const json* value = field("referral", "count");
  return value && value->is_number() ? value->get<long long>() : 0;
}

std::optional<std::string> UserStore::referralLink() const {
  return optionalText(field("referral", "link"));
}

json UserStore::serverProgress() const {
  if (!account_.is_object()) return nullptr;
  const auto progress = account_.find("progress");
  return progress != account_.end() && progress->is_object() ? *progress : json();
}

void UserStore::setAccount(const json& account, bool persist) {
  if (account.is_null()) return;
  account_ = account;
  accountChanged();
  if (persist && database_.isOpen()) database_.setMeta(kAccountMeta, account_);
}

bool UserStore::applyServerAccount(const json& account) {
  std::optional<std::string> sent;
  if (account.is_object()) {
    auto user = account.find("user");
    if (user != account.end() && user->is_object()) {
      auto id = user->find("id");
      sent = optionalText(id == user->end() ? nullptr : &*id);
    }
  }
  const auto held = userId();
  // With u1 held, an account for u2 is refused, and so is one without a readable id, because an
  // empty id differs from u1 too. With no id held there is nothing to compare, and any object is
  // accepted.
  if (!account.is_object() || (held && sent != held)) {
    runtime::logLine("account",
                     "kept the local account: the server sent one that is not the signed-in "
                     "student's");
    return false;
  }
  setAccount(account);
  return true;
}

void UserStore::saveSetup(const json& subjects, const std::string& examDate,
                          const json& targetScore) {
  const json setup{
      {"subjects", subjects}, {"exam_date", examDate}, {"target_score", scoreNumber(targetScore)}};
  // Works on a copy so that user, referral and other sections survive; only the setup section is
  // replaced, whole.
  json next = account_.is_object() ? account_ : json::object();
  next["setup"] = setup;
  setAccount(next);
  // One transaction: the queue never holds two setups, nor none after a crash.
  database_.runSet(outbox_.replaceStatements(kSetupItem, setup));
}

void UserStore::reset() {
  // Both fields change before anyone is told, so listeners see the empty record and the signed-out
  // status together. The copy in the database stays.
  account_ = nullptr;
  status_ = UserStatus::SignedOut;
  accountChanged();
}

// Listeners run before a persist write, so they hear of the new record even
// when that write fails.
void UserStore::accountChanged() {
  state_.changed(kTarget);
  onAccountChanged();
}

}  // namespace kestrel::account

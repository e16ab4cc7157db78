/*
 * Checks the day count on its own under a real time zone, then the store inside an account
 * environment with a clock, a database, an outbox and a command table. The store tests set an
 * account directly and read it back through the getters, the snapshot or the database. The
 * database starts closed, so a test that needs the cache or the queue opens it first.
 */
#include "core/account/user_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/testing/account_env.h"

namespace kestrel::account {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// The machine's time zone with "now" set by the test: a daylight-saving change
// between today and the exam must not shorten the count.
class ZoneClock final : public runtime::Clock {
 public:
  explicit ZoneClock(TimePoint at) : at_(at) {}
  TimePoint now() const override { return at_; }
  // The offset is looked up for the instant asked about, not fixed once, so it follows the zone's
  // daylight-saving rules.
  std::chrono::seconds utcOffset(TimePoint at) const override { return zone_.utcOffset(at); }

 private:
  TimePoint at_;
  runtime::SystemClock zone_;
};

// Switches the process's time zone for one scope. TZ is shared by the whole process, so leaving it
// changed would affect later tests.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    // Copied into a string because setenv may invalidate the pointer getenv returned. An unset TZ
    // leaves old_ empty, which tells the destructor to unset it again.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedZone() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

// Builds an instant from UTC fields, so the cases below spell out UTC and the zone decides the
// local day.
runtime::Clock::TimePoint utc(int y, unsigned m, unsigned d, int hour, int minute = 0) {
  using namespace std::chrono;
  return sys_days{year{y} / month{m} / day{d}} + hours{hour} + minutes{minute};
}

TEST(DaysToExam, CountsLocalCalendarDaysAcrossDaylightSavingChanges) {
  ScopedZone zone("Europe/London");
  struct Case {
    runtime::Clock::TimePoint now;
    std::string exam;
    std::optional<long long> days;
  };
  // The -109 is 30 days left in December, then 31, 28 and 20. The last three rows fail for
  // different reasons: 30 February does not exist, "20270321" is too short, and "2027-3-21x" has
  // ten characters but no dash at index 7.
  const std::vector<Case> cases{
      {utc(2027, 3, 20, 12), "2027-03-20", 0},
      {utc(2027, 3, 20, 12), "2027-03-21", 1},
      {utc(2027, 3, 20, 12), "2026-12-01", -109},
      // Spring forward on 28 March: that day has 23 hours.
      {utc(2027, 3, 27, 23, 30), "2027-03-29", 2},  // 23:30 local, before the change
      {utc(2027, 3, 28, 23, 30), "2027-03-29", 0},  // already 00:30 on the 29th, local
      {utc(2027, 3, 27, 0, 10), "2027-03-30", 3},
      // Fall back on 31 October: that day has 25 hours.
      {utc(2027, 10, 30, 23, 30), "2027-11-01", 1},  // 00:30 on the 31st, local
      {utc(2027, 10, 31, 23, 30), "2027-11-01", 1},  // 23:30 on the 31st, winter time
      {utc(2027, 3, 20, 12), "2027-02-30", std::nullopt},
      {utc(2027, 3, 20, 12), "20270321", std::nullopt},
      {utc(2027, 3, 20, 12), "2027-3-21x", std::nullopt},
  };
  for (const auto& c : cases) {
    ZoneClock clock(c.now);
    EXPECT_EQ(calendarDaysUntil(clock, c.exam), c.days) << c.exam;
  }
}

class UserStoreTest : public ::testing::Test {
 protected:
  UserStoreTest() : env("http://127.0.0.1:1/api") {}
  testing::AccountEnv env;
};

TEST_F(UserStoreTest, DerivedValuesOfAnAccountWithAndWithoutSetup) {
  UserStore& user = env.user;
  // A new store starts as Booting with a null account, before anything has been loaded.
  EXPECT_EQ(user.status(), UserStatus::Booting);
  EXPECT_FALSE(user.isLoggedIn());

  user.setAccount({{"user", {{"id", "u1"}, {"name", "Ada"}}}});
  user.setStatus(UserStatus::Ready);
  json snap = user.snapshot();
  EXPECT_TRUE(snap["isLoggedIn"]);
  EXPECT_EQ(snap["userId"], "u1");
  EXPECT_EQ(snap["profile"]["name"], "Ada");
  EXPECT_EQ(snap["subjects"], json::array());
  EXPECT_TRUE(snap["examDate"].is_null());
  EXPECT_EQ(snap["targetScore"], 280);
  EXPECT_FALSE(snap["hasSetup"]);
  EXPECT_TRUE(snap["daysToExam"].is_null());
  EXPECT_TRUE(snap["referralCode"].is_null());
  EXPECT_EQ(snap["referralCount"], 0);
  EXPECT_TRUE(snap["serverProgress"].is_null());

  struct Case {
    json setup;
    bool hasSetup;
  };
  const json four = {"english", "mathematics", "physics", "chemistry"};
  // Only the first row has both exactly four subjects and a date that is not empty; each other row
  // breaks one of the two conditions.
  const std::vector<Case> cases{
      {{{"subjects", four}, {"exam_date", "2027-05-10"}}, true},
      {{{"subjects", {"english", "physics", "chemistry"}}, {"exam_date", "2027-05-10"}}, false},
      {{{"subjects", four}}, false},
      {{{"subjects", four}, {"exam_date", ""}}, false},
  };
  for (const auto& c : cases) {
    user.setAccount({{"user", {{"id", "u1"}}}, {"setup", c.setup}});
    EXPECT_EQ(user.hasSetup(), c.hasSetup) << c.setup;
  }

  user.setAccount(
      {{"user", {{"id", "u1"}}},
       {"setup", {{"subjects", four}, {"exam_date", "2027-05-10"}, {"target_score", 320}}},
       {"referral", {{"code", "ADA123"}, {"count", 2}, {"link", "https://k/r/ADA123"}}},
       {"progress", {{"xp", 40}}},
       {"extra", "kept"}});
  snap = user.snapshot();
  EXPECT_EQ(snap["targetScore"], 320);
  EXPECT_EQ(snap["referralCode"], "ADA123");
  EXPECT_EQ(snap["referralCount"], 2);
  EXPECT_EQ(snap["referralLink"], "https://k/r/ADA123");
  EXPECT_EQ(snap["serverProgress"]["xp"], 40);
  EXPECT_EQ(snap["account"]["extra"], "kept");
  // The expected count comes from the same clock, so no fixed number is needed. The two agree only
  // while the exam is not past, since daysToExam stops at 0 and calendarDaysUntil does not.
  EXPECT_EQ(snap["daysToExam"], *calendarDaysUntil(env.clock, "2027-05-10"));

  user.setAccount({{"user", {{"id", "u1"}}}, {"setup", {{"exam_date", "2000-01-01"}}}});
  EXPECT_EQ(user.daysToExam(), 0);  // a past exam never counts below zero

  // Null leaves the record as it was, so u1 is still held; it takes reset to clear it.
  user.setAccount(nullptr);
  EXPECT_EQ(user.userId(), "u1");
  user.reset();
  EXPECT_EQ(user.status(), UserStatus::SignedOut);
  EXPECT_TRUE(user.account().is_null());
}

TEST_F(UserStoreTest, CreatedOnIsTheLocalStudyDateOfTheProfilesCreation) {
  struct Case {
    json createdAt;  // null: the profile has none
    std::chrono::seconds offset;
    json createdOn;
  };
  // In the first row 23:30 UTC plus one hour is 00:30 on the 21st. In the third, 00:30 at +01:00
  // is 23:30 UTC on the 20th. In the fourth, five hours back from 00:30 is 19:30 the day before.
  // Text that does not parse, a number and a missing field all give null.
  const Case cases[] = {
      {"2027-03-20T23:30:00.000Z", 1h, "2027-03-21"},  // half past midnight in Lagos
      {"2027-03-20T23:30:00.000Z", 0h, "2027-03-20"},
      {"2027-03-21T00:30:00+01:00", 0h, "2027-03-20"},  // the server's own offset is read
      {"2027-03-21T00:30:00.000Z", -5h, "2027-03-20"},
      {"soon", 0h, nullptr},
      {12345, 0h, nullptr},
      {nullptr, 0h, nullptr},
  };
  for (const auto& c : cases) {
    env.clock.setUtcOffset(c.offset);
    json user = {{"id", "u1"}};
    // The null row leaves the key out altogether, so it tests a missing field and not a null one.
    if (!c.createdAt.is_null()) user["created_at"] = c.createdAt;
    env.user.setAccount({{"user", user}});
    EXPECT_EQ(env.user.snapshot()["createdOn"], c.createdOn) << c.createdAt << c.offset.count();
  }
}

TEST_F(UserStoreTest, TheAccountIsCachedOnlyWhenAskedAndTheDatabaseIsOpen) {
  const json account = {{"user", {{"id", "u1"}}}};
  env.user.setAccount(account);  // closed database: held in memory only
  env.database.open("u1");
  EXPECT_TRUE(env.database.getMeta("account").is_null());
  env.user.setAccount(account, /*persist=*/false);
  EXPECT_TRUE(env.database.getMeta("account").is_null());
  // The same account is already held in memory, yet it is still written: setAccount does not
  // compare before persisting.
  env.user.setAccount(account);
  EXPECT_EQ(env.database.getMeta("account"), account);
}

TEST_F(UserStoreTest, SavingSetupTwiceOfflineLeavesOneQueuedItemWithTheSecondValues) {
  env.database.open("u1");
  env.user.setAccount({{"user", {{"id", "u1"}}}, {"referral", {{"code", "X"}}}});
  // An item of another kind, queued first, shows that replacing the setup removes setup items
  // only.
  env.outbox.enqueue("flag", {{"question_id", "q"}}, "flag:q");
  const json first = {"english", "mathematics", "physics", "chemistry"};
  const json second = {"english", "biology", "physics", "chemistry"};
  env.user.saveSetup(first, "2027-05-10", 300);
  // The score is sent as text here and must come out as the number 350 in the queue, in memory and
  // in the cache.
  env.user.saveSetup(second, "2027-06-01", "350");

  const json setups = env.database.all("SELECT payload FROM outbox WHERE type = 'setup'");
  ASSERT_EQ(setups.size(), 1u);
  const json expected = {{"subjects", second}, {"exam_date", "2027-06-01"}, {"target_score", 350}};
  EXPECT_EQ(json::parse(setups[0]["payload"].get<std::string>()), expected);
  // One flag and one setup. Had the second save been added beside the first, this would be 3.
  EXPECT_EQ(env.outbox.counts().pending, 2);  // other items are left alone
  EXPECT_EQ(env.user.account()["setup"], expected);
  EXPECT_EQ(env.user.account()["referral"]["code"], "X");
  EXPECT_EQ(env.database.getMeta("account")["setup"], expected);
}

TEST_F(UserStoreTest, SavingSetupWithTheDatabaseClosedFails) {
  env.user.setAccount({{"user", {{"id", "u1"}}}});
  // setAccount passes over a closed database without complaint, so the exception comes from the
  // queueing step after it.
  EXPECT_THROW(env.user.saveSetup(json::array({"english"}), "2027-05-10", 300), std::exception);
}

TEST_F(UserStoreTest, OperationsAreReachableThroughTheCommandTable) {
  env.database.open("u1");
  env.user.setAccount({{"user", {{"id", "u1"}}}});
  // The page may change the setup, never the account record itself.
  EXPECT_THROW(env.call("user", "setAccount", {{"account", {{"user", {{"id", "u2"}}}}}}),
               std::invalid_argument);
  // The refused call must leave the held account alone, not merely throw.
  EXPECT_EQ(env.user.userId(), "u1");
  env.run(env.table.run("core", {{"target", "user"},
                                 {"op", "saveSetup"},
                                 {"args",
                                  {{"subjects", {"english", "physics", "chemistry", "biology"}},
                                   {"examDate", "2027-05-10"},
                                   {"targetScore", 250}}}}));
  // Read through the table, so this also covers the snapshot callback that registerOperations
  // installs.
  const json snap = env.table.snapshot("user");
  EXPECT_EQ(snap["targetScore"], 250);
  EXPECT_TRUE(snap["hasSetup"]);
  // The subjects are a single string where a list is required, and the exam date is missing.
  EXPECT_THROW(
      env.run(env.table.run(
          "core", {{"target", "user"}, {"op", "saveSetup"}, {"args", {{"subjects", "english"}}}})),
      std::exception);
}

}  // namespace
}  // namespace kestrel::account

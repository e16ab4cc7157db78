#include "core/progress/study_date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace kestrel::progress {
namespace {

using namespace std::chrono_literals;

// Puts the process in a time zone for one test and back afterwards.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneGuard() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

runtime::Clock::TimePoint utc(int y, unsigned m, unsigned d, int hour, int minute) {
  using namespace std::chrono;
  return sys_days{year{y} / month{m} / day{d}} + hours{hour} + minutes{minute};
}

TEST(StudyDate, FollowsTheMachinesTimeZone) {
  struct Case {
    const char* zone;
    runtime::Clock::TimePoint at;
    const char* date;
  };
  const Case cases[] = {
      // Lagos is an hour ahead all year: 23:30 UTC is already the next day.
      {"Africa/Lagos", utc(2024, 6, 30, 23, 30), "2024-07-01"},
      {"Africa/Lagos", utc(2024, 12, 31, 22, 59), "2024-12-31"},
      {"Africa/Lagos", utc(2024, 12, 31, 23, 0), "2025-01-01"},
      // London: GMT in winter, BST (UTC+1) from the last Sunday of March.
      {"Europe/London", utc(2024, 3, 30, 23, 30), "2024-03-30"},
      {"Europe/London", utc(2024, 3, 31, 0, 30), "2024-03-31"},
      {"Europe/London", utc(2024, 3, 31, 23, 30), "2024-04-01"},
      {"Europe/London", utc(2024, 10, 26, 23, 30), "2024-10-27"},
      {"Europe/London", utc(2024, 10, 27, 23, 30), "2024-10-27"},
      {"UTC", utc(2024, 2, 29, 23, 59), "2024-02-29"},
      {"America/Los_Angeles", utc(2024, 1, 1, 7, 59), "2023-12-31"},
  };
  runtime::SystemClock clock;
  for (const auto& c : cases) {
    ZoneGuard zone(c.zone);
    EXPECT_EQ(studyDate(clock, c.at), c.date) << c.zone;
  }
}

TEST(StudyDate, AddDaysMovesByCalendarDays) {
  struct Case {
    const char* date;
    int days;
    const char* result;
  };
  const Case cases[] = {
      {"2024-03-31", -1, "2024-03-30"},  {"2024-12-31", 1, "2025-01-01"},
      {"2024-02-28", 1, "2024-02-29"},   {"2023-02-28", 1, "2023-03-01"},
      {"2024-03-01", -1, "2024-02-29"},  {"2025-01-01", -1, "2024-12-31"},
      {"2024-01-31", 30, "2024-03-01"},  {"2024-05-15", 0, "2024-05-15"},
      {"2000-02-28", 366, "2001-02-28"}, {"0999-12-31", 1, "1000-01-01"},
  };
  // The machine's zone, daylight saving included, must not matter.
  ZoneGuard zone("Europe/London");
  for (const auto& c : cases) EXPECT_EQ(addDays(c.date, c.days), c.result) << c.date << c.days;
  for (const char* bad :
       {"", "2024-3-31", "2024/03/31", "2024-02-30", "2024-13-01", "abcd-ef-gh"}) {
    EXPECT_THROW(addDays(bad, 1), std::invalid_argument) << bad;
  }
}

TEST(StudyDate, TheWeekRunsSundayToSaturday) {
  using Week = std::vector<std::string>;
  const Week marchWeek{"2026-03-01", "2026-03-02", "2026-03-03", "2026-03-04",
                       "2026-03-05", "2026-03-06", "2026-03-07"};
  for (const auto& day : marchWeek) EXPECT_EQ(weekOf(day), marchWeek) << day;
  // Across a year's end and a leap day.
  EXPECT_EQ(weekOf("2027-01-01"), (Week{"2026-12-27", "2026-12-28", "2026-12-29", "2026-12-30",
                                        "2026-12-31", "2027-01-01", "2027-01-02"}));
  EXPECT_EQ(weekOf("2024-02-29").front(), "2024-02-25");
  EXPECT_THROW(weekOf("2024-02-30"), std::invalid_argument);
}

TEST(StudyDate, StreakCountsBackFromTodayOrYesterday) {
  struct Case {
    std::vector<std::string> dates;
    int streak;
  };
  const std::string today = "2024-03-01";
  const Case cases[] = {
      {{"2024-03-01", "2024-02-29", "2024-02-27"}, 2},
      {{"2024-02-29", "2024-02-28"}, 2},
      {{"2024-02-28"}, 0},
      {{}, 0},
      {{"2024-03-01"}, 1},
      {{"2024-02-29"}, 1},
      {{"2024-02-26", "2024-02-28", "2024-02-29", "2024-03-01", "2024-03-01", "not-a-date"}, 3},
      {{"2024-03-02", "2024-03-01"}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(streakLength(c.dates, today), c.streak);
}

TEST(StudyDate, StreakAcrossTheSpringChangeInLondon) {
  // 23:30 UTC on the first day of British Summer Time is already 1 April.
  ZoneGuard zone("Europe/London");
  class Fixed : public runtime::Clock {
   public:
    TimePoint now() const override { return utc(2024, 3, 31, 23, 30); }
    std::chrono::seconds utcOffset(TimePoint at) const override { return system.utcOffset(at); }
    runtime::SystemClock system;
  } clock;
  EXPECT_EQ(studyDate(clock), "2024-04-01");
  EXPECT_EQ(streakLength(clock, {"2024-03-31", "2024-03-30", "2024-03-29"}), 3);
  EXPECT_EQ(streakLength(clock, {"2024-03-30"}), 0);
}

}  // namespace
}  // namespace kestrel::progress

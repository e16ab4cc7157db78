#include "core/progress/study_date.h"

#include <chrono>
#include <cstdio>
#include <set>
#include <stdexcept>

namespace kestrel::progress {

namespace {

namespace chr = std::chrono;

std::string format(const chr::year_month_day& ymd) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

int digits(std::string_view text, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') throw std::invalid_argument("not a study date");
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

chr::sys_days parse(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') {
    throw std::invalid_argument("not a study date: " + std::string(date));
  }
  const chr::year_month_day ymd{chr::year{digits(date, 0, 4)},
                                chr::month{static_cast<unsigned>(digits(date, 5, 2))},
                                chr::day{static_cast<unsigned>(digits(date, 8, 2))}};
  if (!ymd.ok()) throw std::invalid_argument("not a study date: " + std::string(date));
  return chr::sys_days{ymd};
}

}  // namespace

std::string studyDate(const runtime::Clock& clock, runtime::Clock::TimePoint at) {
  const auto local = at + clock.utcOffset(at);
  return format(chr::year_month_day{chr::floor<chr::days>(local)});
}

std::string studyDate(const runtime::Clock& clock) {
  return studyDate(clock, clock.now());
}

std::string addDays(std::string_view date, int days) {
  return format(chr::year_month_day{parse(date) + chr::days{days}});
}

std::vector<std::string> weekOf(std::string_view date) {
  const chr::sys_days day = parse(date);
  const chr::sys_days sunday = day - (chr::weekday{day} - chr::Sunday);
  std::vector<std::string> week;
  for (int i = 0; i < 7; ++i) week.push_back(format(chr::year_month_day{sunday + chr::days{i}}));
  return week;
}

int streakLength(const std::vector<std::string>& dates, std::string_view today) {
  const std::set<std::string, std::less<>> held(dates.begin(), dates.end());
  std::string day(today);
  if (!held.contains(day)) day = addDays(today, -1);
  int length = 0;
  while (held.contains(day)) {
    ++length;
    day = addDays(day, -1);
  }
  return length;
}

int streakLength(const runtime::Clock& clock, const std::vector<std::string>& dates) {
  return streakLength(dates, studyDate(clock));
}

}  // namespace kestrel::progress

// The study date: the calendar date of a moment in the machine's local time
// zone, "YYYY-MM-DD". A study day runs from local midnight to local midnight;
// every count of days in the app (streaks, drills, the plan) uses it. The core
// owns the rule: the page reads today, this week and the dates of sessions
// from the stores' snapshots and rows instead of reading its own clock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/clock.h"

namespace kestrel::progress {

std::string studyDate(const runtime::Clock& clock, runtime::Clock::TimePoint at);
std::string studyDate(const runtime::Clock& clock);  // now

// `date` moved by `days` calendar days (negative goes back). Pure calendar
// arithmetic: the same as reading the date at local noon and moving it, so a
// daylight-saving change never skips or repeats a day. Throws
// std::invalid_argument for text that is not "YYYY-MM-DD".
std::string addDays(std::string_view date, int days);

// The seven study dates of the week that holds `date`, Sunday first (weeks
// start on Sunday); throws as addDays does.
std::vector<std::string> weekOf(std::string_view date);

// Consecutive days ending today (or yesterday, when today is not among them yet).
int streakLength(const std::vector<std::string>& dates, std::string_view today);
int streakLength(const runtime::Clock& clock, const std::vector<std::string>& dates);

}  // namespace kestrel::progress

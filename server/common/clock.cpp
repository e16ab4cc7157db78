#include "common/clock.h"

#include <chrono>
#include <cstdio>

namespace devserver {

using namespace std::chrono;

int64_t Clock::nowMs() const {
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + offsetMs_;
}

std::string isoUtc(int64_t ms) {
  sys_time<milliseconds> tp{milliseconds(ms)};
  auto day = floor<days>(tp);
  year_month_day ymd{day};
  hh_mm_ss hms{tp - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                int(hms.minutes().count()), int(hms.seconds().count()),
                int(hms.subseconds().count()));
  return buf;
}

namespace {

bool digits(const std::string& s, size_t at, size_t n, int& out) {
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<int64_t> parseStudyDate(const std::string& text) {
  int y = 0, m = 0, d = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digits(text, 0, 4, y) ||
      !digits(text, 5, 2, m) || !digits(text, 8, 2, d))
    return std::nullopt;
  year_month_day ymd{year(y), month(unsigned(m)), day(unsigned(d))};
  if (!ymd.ok()) return std::nullopt;
  return sys_days(ymd).time_since_epoch().count();
}

std::optional<int64_t> parseIsoUtc(const std::string& text) {
  if (text.size() < 20) return std::nullopt;
  auto date = parseStudyDate(text.substr(0, 10));
  int h = 0, mi = 0, s = 0, ms = 0;
  if (!date || text[10] != 'T' || !digits(text, 11, 2, h) || text[13] != ':' ||
      !digits(text, 14, 2, mi) || text[16] != ':' || !digits(text, 17, 2, s) || h > 23 || mi > 59 ||
      s > 60)
    return std::nullopt;
  size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    size_t start = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == start || at - start > 9) return std::nullopt;
    int frac = 0;
    digits(text, start, std::min<size_t>(3, at - start), frac);
    for (size_t k = at - start; k < 3; ++k) frac *= 10;
    ms = frac;
  }
  if (at + 1 != text.size() || text[at] != 'Z') return std::nullopt;
  return *date * 86400000 + ((h * 60 + mi) * 60 + s) * 1000LL + ms;
}

}  // namespace devserver

#include "core/progress/box_schedule.h"

#include <algorithm>
#include <array>

#include "core/progress/study_date.h"

namespace kestrel::progress {

namespace {

int clampBox(int box) {
  return std::clamp(box, kFirstBox, kTopBox);
}

}  // namespace

int boxInterval(int box) {
  static constexpr std::array<int, kTopBox> kIntervals = {1, 2, 4, 8, 16, 32};
  return kIntervals[static_cast<std::size_t>(clampBox(box) - 1)];
}

BoxMove moveBox(int box, bool right) {
  const int from = clampBox(box);
  if (!right) return {kFirstBox, false};
  if (from == kTopBox) return {kTopBox, true};
  return {from + 1, false};
}

std::string dueAfter(int box, std::string_view today) {
  return addDays(today, boxInterval(box));
}

}  // namespace kestrel::progress

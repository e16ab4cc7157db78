// The six spaced-repetition boxes that both the word drill and the mistake
// notebook schedule by: a right answer moves an item up one box, a wrong one
// sends it back to the first, and each box waits twice as long as the one
// below (1, 2, 4, 8, 16, 32 days), so an item returns just before it would be
// forgotten. One rule here, so a word and a missed question never drift apart.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::progress {

inline constexpr int kFirstBox = 1;
inline constexpr int kTopBox = 6;

// Days until an item in `box` (clamped to 1..6) is due again.
int boxInterval(int box);

struct BoxMove {
  int box;        // the box the item is in after the answer, 1..6
  bool pastLast;  // a right answer in the top box: the item has been learned
};

// The move an answer makes from `box` (clamped to 1..6).
BoxMove moveBox(int box, bool right);

// The study date an item in `box` is due again after an answer on `today`.
std::string dueAfter(int box, std::string_view today);

}  // namespace kestrel::progress

#include "core/net/reply_limits.h"

#include <array>

namespace kestrel::net {

namespace {

using std::chrono::seconds;

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

struct Entry {
  std::string_view prefix;
  ReplyLimits limits;
};

// First matching prefix wins, so the narrower paths come first. Sizes are many
// times what the largest real reply holds: a bank page is 200 questions of about
// 1 KB (more with inline SVG diagrams), an account a few KB.
constexpr std::array kTable{
    // Pages of questions and the study notes: the only large replies, and they
    // may come over a slow mobile link.
    Entry{"/bank/questions", {16 * MiB, seconds(90)}},
    Entry{"/bank/library", {16 * MiB, seconds(90)}},
    Entry{"/bank/manifest", {256 * KiB, seconds(15)}},
    // Sign-out waits for this one: its body is a bare acknowledgement.
    Entry{"/auth/logout", {64 * KiB, seconds(3)}},
    // The account record, a token.
    Entry{"/auth/", {256 * KiB, seconds(15)}},
    Entry{"/app/config", {64 * KiB, seconds(10)}},
    Entry{"/questions/", {64 * KiB, seconds(15)}},
    // The student's whole word history, and the day's feed.
    Entry{"/words/mine", {8 * MiB, seconds(60)}},
    Entry{"/words/feed", {4 * MiB, seconds(60)}},
    // A battle carries its questions.
    Entry{"/battles", {4 * MiB, seconds(60)}},
    Entry{"/stories", {2 * MiB, seconds(30)}},
};

// Everything else (delivery replies, tutor replies, the leaderboard): text and
// an account at most.
constexpr ReplyLimits kOrdinary{1 * MiB, seconds(30)};

}  // namespace

ReplyLimits replyLimitsFor(std::string_view path) {
  path = path.substr(0, path.find('?'));
  for (const Entry& entry : kTable) {
    if (path.starts_with(entry.prefix)) return entry.limits;
  }
  return kOrdinary;
}

}  // namespace kestrel::net

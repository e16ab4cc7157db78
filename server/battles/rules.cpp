/*
 * Works out where a battle stands from its data, its players and a time passed in by the caller;
 * nothing here reads a clock or stores a result. playerDone feeds isClosed, and stateFor,
 * joinRefusal and standings take that closed flag as an argument, so one answer can serve them
 * all. In stateFor and joinRefusal the first matching check wins, so their order matters.
 */
#include "battles/rules.h"

#include <algorithm>
#include <limits>

namespace devserver::battles {

size_t maxPlayers(const std::string& mode) {
  return mode == "duel" ? 2 : 100;
}

int64_t deadlineFor(const Battle& b, int64_t started_at) {
  // A live battle runs on one clock for everyone; late joiners lose what they missed.
  if (b.mode == "live" && b.starts_at) return *b.starts_at + b.minutes * kMinuteMs;
  return started_at + b.minutes * kMinuteMs;
}

bool playerDone(const Battle& b, const Player& p, int64_t now) {
  if (p.submitted_at) return true;
  // Once started, a player is done only after the deadline plus the grace period: a deadline of
  // 600000 means done from 720000 on.
  if (p.started_at) return now >= p.deadline.value_or(0) + kSubmitGraceMs;
  return now >= b.closes_at;
}

bool isClosed(const Battle& b, const std::vector<Player>& players, int64_t now) {
  if (b.ended_at && *b.ended_at <= now) return true;
  bool can_join = now < b.closes_at && players.size() < maxPlayers(b.mode);
  // A free place before closes_at keeps the battle open even if everyone in it has submitted. A
  // full duel can close early, as soon as both players are done.
  if (can_join) return false;
  return std::all_of(players.begin(), players.end(),
                     [&](const Player& p) { return playerDone(b, p, now); });
}

std::string stateFor(const Battle& b, const Player* me, bool closed, int64_t now) {
  if (closed) return "closed";
  if (!me) return "invite";
  if (me->submitted_at) return "waiting";
  if (me->started_at)
    return now < me->deadline.value_or(0) + kSubmitGraceMs ? "playing" : "waiting";
  if (b.mode == "live" && b.starts_at && now < *b.starts_at) return "lobby";
  return now < b.closes_at ? "ready" : "waiting";
}

std::optional<std::string> joinRefusal(const Battle& b, const std::vector<Player>& players,
                                       bool closed, int64_t now) {
  if (closed) return "This battle has ended.";
  if (players.size() >= maxPlayers(b.mode))
    return b.mode == "duel" ? "This face-off already has two players." : "This battle is full.";
  if (now >= b.closes_at)
    return b.mode == "live" ? "Late entry for this battle has closed."
                            : "This battle is closed to new players.";
  return std::nullopt;
}

std::vector<Standing> standings(const std::vector<Player>& players, bool closed) {
  std::vector<Standing> out;
  for (size_t i = 0; i < players.size(); ++i) {
    Standing s{i, std::nullopt, std::nullopt, std::nullopt};
    const Player& p = players[i];
    if (p.submitted_at) {
      s.correct = p.correct.value_or(0);
      s.points = *s.correct * kPointsPerCorrect;
    } else if (closed) {
      s.correct = 0;
      s.points = 0;
    }
    out.push_back(s);
  }
  constexpr int64_t kNoTime = std::numeric_limits<int64_t>::max();
  // Players given zero at the close have no time, so they sort below a submitted zero with a
  // recorded time and tie with one another.
  auto timeOf = [&](const Standing& s) {
    const Player& p = players[s.index];
    return p.submitted_at ? p.time_used_ms.value_or(kNoTime) : kNoTime;
  };
  std::stable_sort(out.begin(), out.end(), [&](const Standing& a, const Standing& b) {
    if (a.points.has_value() != b.points.has_value()) return a.points.has_value();
    if (!a.points) return players[a.index].joined_at < players[b.index].joined_at;
    if (*a.points != *b.points) return *a.points > *b.points;
    return timeOf(a) < timeOf(b);
  });
  // The sort put entries with points first, so the loop stops at the first one without. Points
  // 500, 500 and 400, with equal times on the first two, give ranks 1, 1 and 3.
  for (size_t i = 0; i < out.size() && out[i].points; ++i) {
    bool tied = i > 0 && out[i - 1].points == out[i].points && timeOf(out[i - 1]) == timeOf(out[i]);
    out[i].rank = tied ? out[i - 1].rank : std::optional<int>(int(i) + 1);
  }
  return out;
}

}  // namespace devserver::battles

/*
 * Works out a battle's limits, deadlines, closing and ranking from loaded rows and a time the
 * caller passes in. playerDone feeds isClosed, and the closed flag from there goes into stateFor,
 * joinRefusal and standings. Callers should use one time and one player list throughout, or the
 * answers can disagree.
 */
#include "battles/rules.h"

#include <algorithm>
#include <limits>

namespace devserver::battles {

size_t maxPlayers(const std::string& mode) {
  return mode == "duel" ? 2 : 100;
}

int64_t deadlineFor(const Battle& b, int64_t startedAt) {
  // A live battle runs on one clock for everyone; late joiners lose what they missed.
  if (b.mode == "live" && b.startsAt) return *b.startsAt + b.minutes * kMinuteMs;
  // Other modes, and a live battle with no start time, count from the player's own start: 20
  // minutes adds 1,200,000 ms.
  return startedAt + b.minutes * kMinuteMs;
}

bool playerDone(const Battle& b, const Player& p, int64_t now) {
  if (p.submittedAt) return true;
  // Once started, a player is measured by their own deadline, which may run past closesAt.
  if (p.startedAt) return now >= p.deadline.value_or(0) + kSubmitGraceMs;
  return now >= b.closesAt;
}

bool isClosed(const Battle& b, const std::vector<Player>& players, int64_t now) {
  if (b.endedAt && *b.endedAt <= now) return true;
  // A full duel closes as soon as both are done, but a battle with free places stays open until
  // closesAt even if everyone has submitted.
  bool canJoin = now < b.closesAt && players.size() < maxPlayers(b.mode);
  if (canJoin) return false;
  // With no players this is true, so an empty battle closes at closesAt.
  return std::all_of(players.begin(), players.end(),
                     [&](const Player& p) { return playerDone(b, p, now); });
}

std::string stateFor(const Battle& b, const Player* me, bool closed, int64_t now) {
  if (closed) return "closed";
  if (!me) return "invite";
  if (me->submittedAt) return "waiting";
  // Same limit as playerDone, grace included.
  if (me->startedAt) return now < me->deadline.value_or(0) + kSubmitGraceMs ? "playing" : "waiting";
  if (b.mode == "live" && b.startsAt && now < *b.startsAt) return "lobby";
  return now < b.closesAt ? "ready" : "waiting";
}

std::optional<std::string> joinRefusal(const Battle& b, const std::vector<Player>& players,
                                       bool closed, int64_t now) {
  if (closed) return "This battle has ended.";
  if (players.size() >= maxPlayers(b.mode))
    return b.mode == "duel" ? "This face-off already has two players." : "This battle is full.";
  if (now >= b.closesAt)
    return b.mode == "live" ? "Late entry for this battle has closed."
                            : "This battle is closed to new players.";
  return std::nullopt;
}

std::vector<Standing> standings(const std::vector<Player>& players, bool closed) {
  std::vector<Standing> out;
  for (size_t i = 0; i < players.size(); ++i) {
    Standing s{i, std::nullopt, std::nullopt, std::nullopt};
    const Player& p = players[i];
    if (p.submittedAt) {
      s.correct = p.correct.value_or(0);
      s.points = *s.correct * kPointsPerCorrect;
    } else if (closed) {
      s.correct = 0;
      s.points = 0;
    }
    out.push_back(s);
  }
  // A missing time sorts behind any real one among equal points.
  constexpr int64_t kNoTime = std::numeric_limits<int64_t>::max();
  auto timeOf = [&](const Standing& s) {
    const Player& p = players[s.index];
    return p.submittedAt ? p.timeUsedMs.value_or(kNoTime) : kNoTime;
  };
  std::stable_sort(out.begin(), out.end(), [&](const Standing& a, const Standing& b) {
    if (a.points.has_value() != b.points.has_value()) return a.points.has_value();
    if (!a.points) return players[a.index].joinedAt < players[b.index].joinedAt;
    if (*a.points != *b.points) return *a.points > *b.points;
    return timeOf(a) < timeOf(b);
  });
  // Ties share a place and the next place is skipped: 300, 300, 200 points with equal times on top
  // gives 1, 1, 3.
  for (size_t i = 0; i < out.size() && out[i].points; ++i) {
    bool tied = i > 0 && out[i - 1].points == out[i].points && timeOf(out[i - 1]) == timeOf(out[i]);
    out[i].rank = tied ? out[i - 1].rank : std::optional<int>(int(i) + 1);
  }
  return out;
}

}  // namespace devserver::battles

#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace devserver::battles {

using json = nlohmann::json;

constexpr int64_t kMinuteMs = 60000;
constexpr int64_t kHourMs = 60 * kMinuteMs;
constexpr int64_t kDuelOpenMs = 48 * kHourMs;
constexpr int64_t kLateEntryMs = 2 * kMinuteMs;
// Answers that arrive shortly after the clock ran out still count: the app
// submits at 0:00 and a slow network must not cost the student the battle.
constexpr int64_t kSubmitGraceMs = 2 * kMinuteMs;
constexpr int kPointsPerCorrect = 100;
constexpr int kMaxCreatedPerDay = 30;

struct Battle {
  std::string code, mode, title, creator_id;
  json subjects = json::array(), topics = json::array();
  int question_count = 0, minutes = 0;
  std::optional<int> window_hours;
  int64_t created_at = 0;
  std::optional<int64_t> starts_at;  // live battles only
  int64_t closes_at = 0;             // no one starts after this
  std::optional<int64_t> ended_at;   // ended early by the creator
  std::optional<std::string> rematch_code;
};

struct Player {
  std::string user_id;
  int64_t joined_at = 0;
  std::optional<int64_t> started_at, deadline, submitted_at;
  std::optional<int> correct;
  std::optional<int64_t> time_used_ms;
};

size_t maxPlayers(const std::string& mode);
// When a player who starts at `started_at` must have answered.
int64_t deadlineFor(const Battle& b, int64_t started_at);
// The player can no longer change their result.
bool playerDone(const Battle& b, const Player& p, int64_t now);
bool isClosed(const Battle& b, const std::vector<Player>& players, int64_t now);
// The battle state as the asking student sees it (`me` null for a non-player).
std::string stateFor(const Battle& b, const Player* me, bool closed, int64_t now);
// Why this student may not join, or nothing when they may.
std::optional<std::string> joinRefusal(const Battle& b, const std::vector<Player>& players,
                                       bool closed, int64_t now);

struct Standing {
  size_t index;  // into the players list
  std::optional<int> points, correct, rank;
};
// Players in display order: ranked first by points, time used breaking ties
// (equal points and equal time share a place), then the rest by joining order.
// Until the battle closes only submitted players have points; at the close
// everyone else scores zero.
std::vector<Standing> standings(const std::vector<Player>& players, bool closed);

}  // namespace devserver::battles

// The rules of a battle that need no database: limits, deadlines, who may
// join, the state a student sees and the standings. Kept apart from the
// storage so they are plain functions of the rows and the time.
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
  std::string code, mode, title, creatorId;
  json subjects = json::array(), topics = json::array();
  int questionCount = 0, minutes = 0;
  std::optional<int> windowHours;
  int64_t createdAt = 0;
  std::optional<int64_t> startsAt;  // live battles only
  int64_t closesAt = 0;             // no one starts after this
  std::optional<int64_t> endedAt;   // ended early by the creator
  std::optional<std::string> rematchCode;
};

struct Player {
  std::string userId;
  int64_t joinedAt = 0;
  std::optional<int64_t> startedAt, deadline, submittedAt;
  std::optional<int> correct;
  std::optional<int64_t> timeUsedMs;
};

size_t maxPlayers(const std::string& mode);
// When a player who starts at `startedAt` must have answered.
int64_t deadlineFor(const Battle& b, int64_t startedAt);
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

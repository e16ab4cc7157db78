// Battles between students: a duel, a squad with a window to play in, or a
// live battle at a set time. Every battle route shares one shape (the
// student, the battle's code, the body, one `now` under the storage lock), so
// each is a function of that call.
#include <functional>
#include <set>

#include "account/student_route.h"
#include "battles/store.h"
#include "common/http_json.h"
#include "routes.h"

namespace devserver {
namespace {

using httplib::Request;
using httplib::Response;
using namespace battles;

constexpr int64_t kLiveAheadMaxMs = 7LL * 24 * kHourMs;
constexpr int64_t kRematchLiveLeadMs = 10 * kMinuteMs;
constexpr size_t kListLimit = 100;

std::string codeOf(const Request& req) {
  auto code = normaliseCode(req.matches[1]);
  if (!code) throw HttpError(404, "No battle with that code.");
  return *code;
}

struct Loaded {
  Battle battle;
  std::vector<Player> players;
  const Player* find(const std::string& user) const {
    for (const auto& p : players)
      if (p.userId == user) return &p;
    return nullptr;
  }
};

Loaded loadOr404(SQLite::Database& db, const std::string& code) {
  auto b = loadBattle(db, code);
  if (!b) throw HttpError(404, "No battle with that code.");
  return {*b, loadPlayers(db, code)};
}

int64_t oneOf(const json& body, const char* key, std::initializer_list<int64_t> allowed) {
  int64_t v = requireInt(body, key, INT64_MIN, INT64_MAX);
  for (int64_t a : allowed)
    if (a == v) return v;
  std::string list;
  for (int64_t a : allowed) list += (list.empty() ? "" : ", ") + std::to_string(a);
  throw HttpError(400, std::string("`") + key + "` must be one of " + list + ".");
}

std::vector<std::string> stringList(const json& list, const char* key, size_t maxLen) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& item : list) {
    if (!item.is_string() || item.get_ref<const std::string&>().empty() ||
        item.get_ref<const std::string&>().size() > maxLen)
      throw HttpError(400, std::string("`") + key + "` must be a list of names.");
    if (!seen.insert(item.get<std::string>()).second)
      throw HttpError(400, std::string("`") + key + "` names an entry twice.");
    out.push_back(item);
  }
  return out;
}

// Stores a new battle made by `creator`, who joins it at once.
Battle createBattle(SQLite::Database& db, Battle b, const json& rows) {
  if (createdSince(db, b.creatorId, b.createdAt - 24 * kHourMs) >= kMaxCreatedPerDay)
    throw HttpError(429, "You have started a lot of battles today. Try again tomorrow.");
  b.questionCount = int(rows.size());
  SQLite::Transaction tx(db);
  b.code = newCode(db);
  insertBattle(db, b, rows);
  insertPlayer(db, b.code, b.creatorId, b.createdAt);
  tx.commit();
  return b;
}

void setWindow(Battle& b, int64_t now) {
  if (b.mode == "duel") b.closesAt = now + kDuelOpenMs;
  if (b.mode == "squad") b.closesAt = now + b.windowHours.value_or(24) * kHourMs;
  if (b.mode == "live") b.closesAt = *b.startsAt + kLateEntryMs;
}

Battle parseCreate(const json& body, int64_t now, std::vector<std::string>& subjects,
                   std::vector<std::string>& topics) {
  Battle b;
  b.mode = requireString(body, "mode", 16);
  if (b.mode != "duel" && b.mode != "squad" && b.mode != "live")
    throw HttpError(400, "`mode` must be duel, squad or live.");
  subjects = stringList(requireArray(body, "subjects", 4), "subjects", 32);
  if (subjects.empty()) throw HttpError(400, "`subjects` must name at least one subject.");
  for (const auto& s : subjects)
    if (!isSubjectId(s)) throw HttpError(400, "`subjects` holds an unknown subject.");
  if (body.contains("topics") && !body["topics"].is_null())
    topics = stringList(requireArray(body, "topics", 64), "topics", 64);
  if (!topics.empty() && subjects.size() != 1)
    throw HttpError(400, "`topics` can only narrow a battle of one subject.");
  b.questionCount = int(oneOf(body, "question_count", {10, 20, 30, 40}));
  b.minutes = int(oneOf(body, "minutes", {5, 10, 15, 20, 30}));
  if (b.mode == "squad") b.windowHours = int(oneOf(body, "window_hours", {1, 6, 24, 72}));
  if (b.mode == "live") {
    auto at = parseIsoUtc(requireString(body, "starts_at", 40));
    if (!at) throw HttpError(400, "`starts_at` must be a time like 2026-05-01T15:30:00.000Z.");
    if (*at <= now) throw HttpError(400, "Pick a start time in the future.");
    if (*at > now + kLiveAheadMaxMs)
      throw HttpError(400, "A live battle can start at most a week from now.");
    b.startsAt = *at;
  }
  b.subjects = subjects;
  b.topics = topics;
  return b;
}

// Both players pressing Rematch meet in the same new battle.
json rematch(Context& ctx, SQLite::Database& db, const std::string& user, const std::string& code,
             int64_t now) {
  Loaded l = loadOr404(db, code);
  if (!l.find(user)) throw HttpError(403, "Only players can ask for a rematch.");
  if (!isClosed(l.battle, l.players, now))
    throw HttpError(409, "A rematch can start once this battle has ended.");
  if (l.battle.rematchCode) {
    Loaded next = loadOr404(db, *l.battle.rematchCode);
    bool closed = isClosed(next.battle, next.players, now);
    if (!next.find(user) && !joinRefusal(next.battle, next.players, closed, now)) {
      insertPlayer(db, next.battle.code, user, now);
      next.players = loadPlayers(db, next.battle.code);
    }
    return record(db, next.battle, next.players, user, now, ctx.origin);
  }
  Battle b = l.battle;
  b.creatorId = user;
  b.createdAt = now;
  b.endedAt.reset();
  b.rematchCode.reset();
  if (b.mode == "live")
    b.startsAt = (now + kRematchLiveLeadMs + kMinuteMs - 1) / kMinuteMs * kMinuteMs;
  setWindow(b, now);
  std::vector<std::string> subjects = b.subjects, topics = b.topics;
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  json rows = selectQuestions(ctx.bank, subjects, topics, int(questionRows(db, code).size()), rng);
  if (rows.empty()) throw HttpError(409, "There are no questions left for a rematch.");
  Battle made = createBattle(db, b, rows);
  setRematch(db, code, made.code);
  return record(db, made, loadPlayers(db, made.code), user, now, ctx.origin);
}

enum class Body { None, Optional, Required };

// What every route of one battle works with.
struct BattleCall {
  Context& ctx;
  SQLite::Database& db;
  const std::string& user;
  const std::string& code;
  int64_t now;
  const json& body;
};
using BattleWork = json (*)(const BattleCall& call);

// The student, the battle's code, the body, then the work under the storage
// lock at one `now`.
httplib::Server::Handler battleRoute(Context& ctx, Body kind, BattleWork work) {
  return studentRoute(ctx, [kind, work](Context& shared, const Request& req, Response& res,
                                        const std::string& user) {
    std::string code = codeOf(req);
    json body = kind == Body::Required   ? parseObjectBody(req)
                : kind == Body::Optional ? optionalObjectBody(req)
                                         : json::object();
    json reply = shared.storage.with([&](SQLite::Database& db) {
      return work(BattleCall{shared, db, user, code, shared.clock.nowMs(), body});
    });
    sendJson(res, 200, reply);
  });
}

void listBattles(Context& ctx, const Request&, Response& res, const std::string& user) {
  json list = ctx.storage.with([&](SQLite::Database& db) {
    int64_t now = ctx.clock.nowMs();
    json out = json::array();
    for (const auto& code : codesOf(db, user, kListLimit)) {
      Loaded l = loadOr404(db, code);
      out.push_back(listEntry(l.battle, l.players, user, now));
    }
    return out;
  });
  sendJson(res, 200, {{"battles", list}});
}

void listTopics(Context& ctx, const Request& req, Response& res, const std::string&) {
  std::string subject = req.get_param_value("subject");
  if (!isSubjectId(subject)) throw HttpError(400, "`subject` is not a known subject.");
  sendJson(res, 200, {{"topics", topicCounts(ctx.bank, subject)}});
}

// The questions are drawn before the storage lock is taken; only the insert
// needs it.
void newBattle(Context& ctx, const Request& req, Response& res, const std::string& user) {
  json body = parseObjectBody(req);
  int64_t now = ctx.clock.nowMs();
  std::vector<std::string> subjects, topics;
  Battle b = parseCreate(body, now, subjects, topics);
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  json rows = selectQuestions(ctx.bank, subjects, topics, b.questionCount, rng);
  if (rows.empty()) throw HttpError(400, "There are no questions for that choice yet.");
  b.title = titleFor(b.mode, subjects);
  b.creatorId = user;
  b.createdAt = now;
  setWindow(b, now);
  json reply = ctx.storage.with([&](SQLite::Database& db) {
    Battle made = createBattle(db, b, rows);
    return record(db, made, loadPlayers(db, made.code), user, now, ctx.origin);
  });
  sendJson(res, 200, {{"battle", reply}});
}

json showBattle(const BattleCall& call) {
  Loaded l = loadOr404(call.db, call.code);
  return json{
      {"battle", record(call.db, l.battle, l.players, call.user, call.now, call.ctx.origin)}};
}

// Joining twice is no error: a player already in simply gets the battle.
json joinBattle(const BattleCall& call) {
  Loaded l = loadOr404(call.db, call.code);
  if (!l.find(call.user)) {
    auto refusal =
        joinRefusal(l.battle, l.players, isClosed(l.battle, l.players, call.now), call.now);
    if (refusal) throw HttpError(409, *refusal);
    insertPlayer(call.db, call.code, call.user, call.now);
    l.players = loadPlayers(call.db, call.code);
  }
  return json{
      {"battle", record(call.db, l.battle, l.players, call.user, call.now, call.ctx.origin)}};
}

// The player's clock starts at the first start; starting again returns the
// same deadline, so reopening the app does not buy time.
json startBattle(const BattleCall& call) {
  Loaded l = loadOr404(call.db, call.code);
  const Battle& b = l.battle;
  const Player* me = l.find(call.user);
  if (!me) throw HttpError(403, "Join this battle first.");
  if (isClosed(b, l.players, call.now)) throw HttpError(409, "This battle has ended.");
  if (me->submittedAt) throw HttpError(409, "You have already played this battle.");
  int64_t deadline = 0;
  if (me->startedAt) {
    deadline = *me->deadline;  // coming back: the clock kept running
  } else {
    if (b.startsAt && call.now < *b.startsAt)
      throw HttpError(409, "This battle has not started yet.");
    if (call.now >= b.closesAt)
      throw HttpError(409, "This battle is closed. No one can start any more.");
    deadline = deadlineFor(b, call.now);
    recordStart(call.db, call.code, call.user, call.now, deadline);
    l.players = loadPlayers(call.db, call.code);
  }
  if (call.now >= deadline + kSubmitGraceMs)
    throw HttpError(409, "Your time for this battle is up.");
  return json{{"questions", withoutAnswers(questionRows(call.db, call.code))},
              {"deadline", deadline},
              {"time_limit", b.minutes * 60},
              {"now", isoUtc(call.now)},
              {"battle", record(call.db, b, l.players, call.user, call.now, call.ctx.origin)}};
}

json submitAnswers(const BattleCall& call) {
  const json& body = call.body;
  if (!body.contains("answers") || !body["answers"].is_object())
    throw HttpError(400, "`answers` must map question ids to option numbers.");
  const json& answers = body["answers"];
  Loaded l = loadOr404(call.db, call.code);
  json rows = questionRows(call.db, call.code);
  std::set<std::string> ids;
  for (const auto& row : rows) ids.insert(row.value("id", ""));
  json kept = json::object();
  for (const auto& [id, choice] : answers.items()) {
    if (!ids.count(id))
      throw HttpError(400, "`answers` names a question that is not in this battle.");
    if (choice.is_null()) continue;
    if (!choice.is_number_integer() || choice.get<int64_t>() < 0 || choice.get<int64_t>() > 9)
      throw HttpError(400, "Each answer must be an option number from 0 to 9.");
    kept[id] = choice;
  }
  const Player* me = l.find(call.user);
  if (!me) throw HttpError(403, "Join this battle first.");
  if (!me->startedAt) throw HttpError(409, "Start the battle before sending answers.");
  bool accepted = false;
  // A second submission is answered like the first and never counted again;
  // one after the clock is over is answered too, so the app stops retrying.
  if (!me->submittedAt && !isClosed(l.battle, l.players, call.now) &&
      call.now < *me->deadline + kSubmitGraceMs) {
    int64_t used = std::clamp(std::min(call.now, *me->deadline) - *me->startedAt, int64_t(0),
                              *me->deadline - *me->startedAt);
    recordSubmit(call.db, call.code, call.user, call.now, kept, countCorrect(rows, kept), used);
    l.players = loadPlayers(call.db, call.code);
    accepted = true;
  }
  return json{
      {"battle", record(call.db, l.battle, l.players, call.user, call.now, call.ctx.origin)},
      {"accepted", accepted}};
}

// The answers stay hidden until no one can play any more.
json reviewAnswers(const BattleCall& call) {
  Loaded l = loadOr404(call.db, call.code);
  if (!l.find(call.user)) throw HttpError(403, "Only players can see the answers.");
  if (!isClosed(l.battle, l.players, call.now))
    throw HttpError(409, "Answers unlock when the battle ends.");
  return json{{"questions", questionRows(call.db, call.code)},
              {"answers", storedAnswers(call.db, call.code, call.user)}};
}

// A duel ends by itself; only squads and live battles can be ended early.
json endBattle(const BattleCall& call) {
  Loaded l = loadOr404(call.db, call.code);
  if (l.battle.creatorId != call.user)
    throw HttpError(403, "Only the battle's creator can end it.");
  if (l.battle.mode == "duel")
    throw HttpError(409, "A face-off ends by itself once both of you have played.");
  if (!isClosed(l.battle, l.players, call.now)) {
    setEnded(call.db, call.code, call.now);
    l.battle.endedAt = call.now;
  }
  return json{
      {"battle", record(call.db, l.battle, l.players, call.user, call.now, call.ctx.origin)}};
}

json askRematch(const BattleCall& call) {
  return json{{"battle", rematch(call.ctx, call.db, call.user, call.code, call.now)}};
}

}  // namespace

void registerBattleRoutes(httplib::Server& server, Context& ctx) {
  ctx.storage.with([](SQLite::Database& db) { ensureSchema(db); });
  server.Get(apiPath("/battles"), studentRoute(ctx, listBattles));
  server.Get(apiPath("/battles/topics"), studentRoute(ctx, listTopics));
  server.Post(apiPath("/battles"), studentRoute(ctx, newBattle));
  server.Get(apiPath(R"(/battles/([^/]+))"), battleRoute(ctx, Body::None, showBattle));
  server.Post(apiPath(R"(/battles/([^/]+)/join)"), battleRoute(ctx, Body::Optional, joinBattle));
  server.Post(apiPath(R"(/battles/([^/]+)/start)"), battleRoute(ctx, Body::Optional, startBattle));
  server.Post(apiPath(R"(/battles/([^/]+)/submit)"),
              battleRoute(ctx, Body::Required, submitAnswers));
  server.Get(apiPath(R"(/battles/([^/]+)/review)"), battleRoute(ctx, Body::None, reviewAnswers));
  server.Post(apiPath(R"(/battles/([^/]+)/end)"), battleRoute(ctx, Body::Optional, endBattle));
  server.Post(apiPath(R"(/battles/([^/]+)/rematch)"), battleRoute(ctx, Body::Optional, askRematch));
}

}  // namespace devserver

#include <functional>
#include <set>

#include "auth/student_route.h"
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
      if (p.user_id == user) return &p;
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

std::vector<std::string> stringList(const json& list, const char* key, size_t max_len) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& item : list) {
    if (!item.is_string() || item.get_ref<const std::string&>().empty() ||
        item.get_ref<const std::string&>().size() > max_len)
      throw HttpError(400, std::string("`") + key + "` must be a list of names.");
    if (!seen.insert(item.get<std::string>()).second)
      throw HttpError(400, std::string("`") + key + "` names an entry twice.");
    out.push_back(item);
  }
  return out;
}

// Stores a new battle made by `creator`, who joins it at once.
Battle createBattle(SQLite::Database& db, Battle b, const json& rows) {
  if (createdSince(db, b.creator_id, b.created_at - 24 * kHourMs) >= kMaxCreatedPerDay)
    throw HttpError(429, "You have started a lot of battles today. Try again tomorrow.");
  b.question_count = int(rows.size());
  SQLite::Transaction tx(db);
  b.code = newCode(db);
  insertBattle(db, b, rows);
  insertPlayer(db, b.code, b.creator_id, b.created_at);
  tx.commit();
  return b;
}

void setWindow(Battle& b, int64_t now) {
  if (b.mode == "duel") b.closes_at = now + kDuelOpenMs;
  if (b.mode == "squad") b.closes_at = now + b.window_hours.value_or(24) * kHourMs;
  if (b.mode == "live") b.closes_at = *b.starts_at + kLateEntryMs;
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
  b.question_count = int(oneOf(body, "question_count", {10, 20, 30, 40}));
  b.minutes = int(oneOf(body, "minutes", {5, 10, 15, 20, 30}));
  if (b.mode == "squad") b.window_hours = int(oneOf(body, "window_hours", {1, 6, 24, 72}));
  if (b.mode == "live") {
    auto at = parseIsoUtc(requireString(body, "starts_at", 40));
    if (!at) throw HttpError(400, "`starts_at` must be a time like 2026-05-01T15:30:00.000Z.");
    if (*at <= now) throw HttpError(400, "Pick a start time in the future.");
    if (*at > now + kLiveAheadMaxMs)
      throw HttpError(400, "A live battle can start at most a week from now.");
    b.starts_at = *at;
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
  if (l.battle.rematch_code) {
    Loaded next = loadOr404(db, *l.battle.rematch_code);
    bool closed = isClosed(next.battle, next.players, now);
    if (!next.find(user) && !joinRefusal(next.battle, next.players, closed, now)) {
      insertPlayer(db, next.battle.code, user, now);
      next.players = loadPlayers(db, next.battle.code);
    }
    return record(db, next.battle, next.players, user, now, ctx.origin);
  }
  Battle b = l.battle;
  b.creator_id = user;
  b.created_at = now;
  b.ended_at.reset();
  b.rematch_code.reset();
  if (b.mode == "live")
    b.starts_at = (now + kRematchLiveLeadMs + kMinuteMs - 1) / kMinuteMs * kMinuteMs;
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
using BattleWork = std::function<json(SQLite::Database& db, const std::string& user,
                                      const std::string& code, int64_t now, const json& body)>;

// What every route of one battle shares: the student, the battle's code, the
// body, then the work under the storage lock at one `now`.
httplib::Server::Handler battleRoute(Context& ctx, Body kind, BattleWork work) {
  return studentRoute(ctx, [&ctx, kind, work = std::move(work)](const Request& req, Response& res,
                                                                const std::string& user) {
    std::string code = codeOf(req);
    json body = kind == Body::Required   ? parseObjectBody(req)
                : kind == Body::Optional ? optionalObjectBody(req)
                                         : json::object();
    json reply = ctx.storage.with(
        [&](SQLite::Database& db) { return work(db, user, code, ctx.clock.nowMs(), body); });
    sendJson(res, 200, reply);
  });
}

}  // namespace

void registerBattleRoutes(httplib::Server& server, Context& ctx) {
  ctx.storage.with([](SQLite::Database& db) { ensureSchema(db); });
  server.Get(apiPath("/battles"),
             studentRoute(ctx, [&ctx](const Request&, Response& res, const std::string& user) {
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
             }));

  server.Get(apiPath("/battles/topics"),
             studentRoute(ctx, [&ctx](const Request& req, Response& res, const std::string&) {
               std::string subject = req.get_param_value("subject");
               if (!isSubjectId(subject)) throw HttpError(400, "`subject` is not a known subject.");
               sendJson(res, 200, {{"topics", topicCounts(ctx.bank, subject)}});
             }));

  server.Post(apiPath("/battles"),
              studentRoute(ctx, [&ctx](const Request& req, Response& res, const std::string& user) {
                json body = parseObjectBody(req);
                int64_t now = ctx.clock.nowMs();
                std::vector<std::string> subjects, topics;
                Battle b = parseCreate(body, now, subjects, topics);
                static thread_local std::mt19937_64 rng{std::random_device{}()};
                json rows = selectQuestions(ctx.bank, subjects, topics, b.question_count, rng);
                if (rows.empty())
                  throw HttpError(400, "There are no questions for that choice yet.");
                b.title = titleFor(b.mode, subjects);
                b.creator_id = user;
                b.created_at = now;
                setWindow(b, now);
                json reply = ctx.storage.with([&](SQLite::Database& db) {
                  Battle made = createBattle(db, b, rows);
                  return record(db, made, loadPlayers(db, made.code), user, now, ctx.origin);
                });
                sendJson(res, 200, {{"battle", reply}});
              }));

  server.Get(
      apiPath(R"(/battles/([^/]+))"),
      battleRoute(ctx, Body::None,
                  [&ctx](SQLite::Database& db, const std::string& user, const std::string& code,
                         int64_t now, const json&) {
                    Loaded l = loadOr404(db, code);
                    return json{{"battle", record(db, l.battle, l.players, user, now, ctx.origin)}};
                  }));

  server.Post(
      apiPath(R"(/battles/([^/]+)/join)"),
      battleRoute(ctx, Body::Optional,
                  [&ctx](SQLite::Database& db, const std::string& user, const std::string& code,
                         int64_t now, const json&) {
                    Loaded l = loadOr404(db, code);
                    if (!l.find(user)) {
                      auto refusal =
                          joinRefusal(l.battle, l.players, isClosed(l.battle, l.players, now), now);
                      if (refusal) throw HttpError(409, *refusal);
                      insertPlayer(db, code, user, now);
                      l.players = loadPlayers(db, code);
                    }
                    return json{{"battle", record(db, l.battle, l.players, user, now, ctx.origin)}};
                  }));

  server.Post(
      apiPath(R"(/battles/([^/]+)/start)"),
      battleRoute(ctx, Body::Optional,
                  [&ctx](SQLite::Database& db, const std::string& user, const std::string& code,
                         int64_t now, const json&) {
                    Loaded l = loadOr404(db, code);
                    const Battle& b = l.battle;
                    const Player* me = l.find(user);
                    if (!me) throw HttpError(403, "Join this battle first.");
                    if (isClosed(b, l.players, now)) throw HttpError(409, "This battle has ended.");
                    if (me->submitted_at)
                      throw HttpError(409, "You have already played this battle.");
                    int64_t deadline = 0;
                    if (me->started_at) {
                      deadline = *me->deadline;  // coming back: the clock kept running
                    } else {
                      if (b.starts_at && now < *b.starts_at)
                        throw HttpError(409, "This battle has not started yet.");
                      if (now >= b.closes_at)
                        throw HttpError(409, "This battle is closed. No one can start any more.");
                      deadline = deadlineFor(b, now);
                      recordStart(db, code, user, now, deadline);
                      l.players = loadPlayers(db, code);
                    }
                    if (now >= deadline + kSubmitGraceMs)
                      throw HttpError(409, "Your time for this battle is up.");
                    return json{{"questions", withoutAnswers(questionRows(db, code))},
                                {"deadline", deadline},
                                {"time_limit", b.minutes * 60},
                                {"now", isoUtc(now)},
                                {"battle", record(db, b, l.players, user, now, ctx.origin)}};
                  }));

  server.Post(
      apiPath(R"(/battles/([^/]+)/submit)"),
      battleRoute(ctx, Body::Required,
                  [&ctx](SQLite::Database& db, const std::string& user, const std::string& code,
                         int64_t now, const json& body) {
                    if (!body.contains("answers") || !body["answers"].is_object())
                      throw HttpError(400, "`answers` must map question ids to option numbers.");
                    const json& answers = body["answers"];
                    Loaded l = loadOr404(db, code);
                    json rows = questionRows(db, code);
                    std::set<std::string> ids;
                    for (const auto& row : rows) ids.insert(row.value("id", ""));
                    json kept = json::object();
                    for (const auto& [id, choice] : answers.items()) {
                      if (!ids.count(id))
                        throw HttpError(400,
                                        "`answers` names a question that is not in this battle.");
                      if (choice.is_null()) continue;
                      if (!choice.is_number_integer() || choice.get<int64_t>() < 0 ||
                          choice.get<int64_t>() > 9)
                        throw HttpError(400, "Each answer must be an option number from 0 to 9.");
                      kept[id] = choice;
                    }
                    const Player* me = l.find(user);
                    if (!me) throw HttpError(403, "Join this battle first.");
                    if (!me->started_at)
                      throw HttpError(409, "Start the battle before sending answers.");
                    bool accepted = false;
                    // A second submission is answered like the first and never counted again;
                    // one after the clock is over is answered too, so the app stops retrying.
                    if (!me->submitted_at && !isClosed(l.battle, l.players, now) &&
                        now < *me->deadline + kSubmitGraceMs) {
                      int64_t used = std::clamp(std::min(now, *me->deadline) - *me->started_at,
                                                int64_t(0), *me->deadline - *me->started_at);
                      recordSubmit(db, code, user, now, kept, countCorrect(rows, kept), used);
                      l.players = loadPlayers(db, code);
                      accepted = true;
                    }
                    return json{{"battle", record(db, l.battle, l.players, user, now, ctx.origin)},
                                {"accepted", accepted}};
                  }));

  server.Get(apiPath(R"(/battles/([^/]+)/review)"),
             battleRoute(ctx, Body::None,
                         [](SQLite::Database& db, const std::string& user, const std::string& code,
                            int64_t now, const json&) {
                           Loaded l = loadOr404(db, code);
                           if (!l.find(user))
                             throw HttpError(403, "Only players can see the answers.");
                           if (!isClosed(l.battle, l.players, now))
                             throw HttpError(409, "Answers unlock when the battle ends.");
                           return json{{"questions", questionRows(db, code)},
                                       {"answers", storedAnswers(db, code, user)}};
                         }));

  server.Post(
      apiPath(R"(/battles/([^/]+)/end)"),
      battleRoute(ctx, Body::Optional,
                  [&ctx](SQLite::Database& db, const std::string& user, const std::string& code,
                         int64_t now, const json&) {
                    Loaded l = loadOr404(db, code);
                    if (l.battle.creator_id != user)
                      throw HttpError(403, "Only the battle's creator can end it.");
                    if (l.battle.mode == "duel")
                      throw HttpError(409,
                                      "A face-off ends by itself once both of you have played.");
                    if (!isClosed(l.battle, l.players, now)) {
                      setEnded(db, code, now);
                      l.battle.ended_at = now;
                    }
                    return json{{"battle", record(db, l.battle, l.players, user, now, ctx.origin)}};
                  }));

  server.Post(apiPath(R"(/battles/([^/]+)/rematch)"),
              battleRoute(ctx, Body::Optional,
                          [&ctx](SQLite::Database& db, const std::string& user,
                                 const std::string& code, int64_t now, const json&) {
                            return json{{"battle", rematch(ctx, db, user, code, now)}};
                          }));
}

}  // namespace devserver

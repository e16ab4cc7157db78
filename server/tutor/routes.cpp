// The AI tutor's threads: one conversation per student and question, answered
// by the stand-in tutor.
#include "routes.h"
#include "account/student_route.h"
#include "common/clock.h"
#include "common/http_json.h"
#include "common/text.h"
#include "tutor/answers.h"
#include "tutor/threads.h"

namespace devserver {
namespace {

using httplib::Request;
using httplib::Response;

constexpr size_t kMaxMessageBytes = 2000;
constexpr int kMaxThreadMessages = 200;

// The app shows its "busy" line for this reason.
bool unavailable(const Context& ctx, Response& res) {
  if (ctx.tutorAvailable) return false;
  sendJson(res, 503, {{"message", "The tutor is busy right now."}, {"reason", "unavailable"}});
  return true;
}

// One thread per student and question: asking again opens the same one.
void openThreadFor(Context& ctx, const Request& req, Response& res, const std::string& user) {
  if (unavailable(ctx, res)) return;
  std::string question = requireString(parseObjectBody(req), "question_id", 64);
  if (!ctx.bank.hasQuestion(question)) throw HttpError(404, "That question is not in the bank.");
  json thread = ctx.storage.with([&](SQLite::Database& db) {
    json t = openThread(db, user, question, isoUtc(ctx.clock.nowMs()));
    t["messages"] = threadMessages(db, t["id"]);
    return t;
  });
  sendJson(res, 200, {{"thread", thread}});
}

void listMessages(Context& ctx, const Request& req, Response& res, const std::string& user) {
  if (unavailable(ctx, res)) return;
  std::string id = req.matches[1];
  json messages = ctx.storage.with([&](SQLite::Database& db) {
    if (!threadQuestion(db, user, id)) throw HttpError(404, "No such conversation.");
    return threadMessages(db, id);
  });
  sendJson(res, 200, {{"messages", messages}});
}

// The question and its answer are stored together, so a thread never holds a
// question without its reply.
void askTutor(Context& ctx, const Request& req, Response& res, const std::string& user) {
  if (unavailable(ctx, res)) return;
  std::string id = req.matches[1];
  json body = parseObjectBody(req);
  std::string content = trimmed(optionalString(body, "content", kMaxMessageBytes).value_or(""));
  if (content.empty()) throw HttpError(400, "`content` is required.");
  json reply = ctx.storage.with([&](SQLite::Database& db) -> json {
    auto questionId = threadQuestion(db, user, id);
    if (!questionId) throw HttpError(404, "No such conversation.");
    auto question = ctx.bank.question(*questionId);
    if (!question) throw HttpError(404, "That question is no longer in the bank.");
    int count = messageCount(db, id);
    if (count + 2 > kMaxThreadMessages)
      throw HttpError(400, "This conversation is full. Ask about another question.");
    const std::string now = isoUtc(ctx.clock.nowMs());
    SQLite::Transaction tx(db);
    json asked = addMessage(db, id, "user", content, now);
    json answer = addMessage(db, id, "assistant", tutorAnswer(*question, content, count == 0), now);
    tx.commit();
    return {{"thread_id", id}, {"user_message", asked}, {"message", answer}};
  });
  sendJson(res, 200, reply);
}

}  // namespace

void registerTutorRoutes(httplib::Server& server, Context& ctx) {
  ctx.storage.with([](SQLite::Database& db) { createTutorTables(db); });
  server.Post(apiPath("/ai/threads"), studentRoute(ctx, openThreadFor));
  server.Get(apiPath(R"(/ai/threads/([^/]+)/messages)"), studentRoute(ctx, listMessages));
  server.Post(apiPath(R"(/ai/threads/([^/]+)/messages)"), studentRoute(ctx, askTutor));
}

}  // namespace devserver

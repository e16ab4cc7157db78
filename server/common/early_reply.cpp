#include "common/early_reply.h"

#include <string>
#include <utility>

namespace devserver {
namespace {

// Not a path a route of the API uses; reaching it with nothing kept is a 404.
constexpr const char* kEarlyPath = "/_early-reply";

// The answer kept for the request this worker thread is serving.
thread_local EarlyAnswer kept;

// The methods whose body the server reads before it routes.
bool hasBodyToRead(const httplib::Request& req) {
  return req.method == "POST" || req.method == "PUT" || req.method == "PATCH" ||
         req.method == "DELETE";
}

void giveKept(const httplib::Request&, httplib::Response& res) {
  EarlyAnswer answer = std::exchange(kept, nullptr);
  if (!answer) {
    res.status = 404;
    return;
  }
  answer(res);
}

}  // namespace

void registerEarlyReplies(httplib::Server& server) {
  server.Post(kEarlyPath, giveKept);
  server.Put(kEarlyPath, giveKept);
  server.Patch(kEarlyPath, giveKept);
  server.Delete(kEarlyPath, giveKept);
}

void beginRequest() {
  kept = nullptr;
}

httplib::Server::HandlerResponse replyEarly(const httplib::Request& req, httplib::Response& res,
                                            EarlyAnswer answer) {
  if (!hasBodyToRead(req)) {
    answer(res);
    return httplib::Server::HandlerResponse::Handled;
  }
  // The server hands pre-routing a const view of the request it is about to
  // route; pointing that request at the deferring route (and reading its body
  // as raw bytes) is what lets the server consume the body first.
  auto& routed = const_cast<httplib::Request&>(req);
  routed.path = kEarlyPath;
  routed.headers.erase("Content-Encoding");
  kept = std::move(answer);
  return httplib::Server::HandlerResponse::Unhandled;
}

}  // namespace devserver

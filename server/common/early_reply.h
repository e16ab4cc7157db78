// Replies decided before routing that keep a kept-alive connection in step.
//
// The server's pre-routing stage runs before it reads the request body. A reply
// sent from there leaves that body unread in the stream, and the next request
// on the same connection is parsed from it and refused with "400 Bad request."
// (a client's retry after an injected 503 would be lost that way). So a request
// that carries a body is not answered there: its answer is kept for this worker
// thread and the request goes on to a route of its own, which the server
// reaches only after it has read the body (within the body limit) and which
// then gives the kept answer. A body marked as compressed is read as it came,
// never inflated.
#pragma once

#include <httplib.h>

#include <functional>

namespace devserver {

using EarlyAnswer = std::function<void(httplib::Response&)>;

// Registers the route that gives deferred answers (every method that has a body).
void registerEarlyReplies(httplib::Server& server);

// From the pre-routing handler, at the start of every request: forgets an
// answer an earlier request on this thread left behind.
void beginRequest();

// From the pre-routing handler: answers now when the request has no body to
// read, or defers `answer` until the server has read it. Either way the
// request is handled; return the result to the server.
httplib::Server::HandlerResponse replyEarly(const httplib::Request& req, httplib::Response& res,
                                            EarlyAnswer answer);

}  // namespace devserver

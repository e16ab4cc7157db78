// The one gate in front of every route that acts for a signed-in student: the
// bearer token is looked up before the handler runs, so a handler is written
// for a known student and never repeats the check. Handlers are plain
// functions of the shared context, so each routes.cpp registers a table of
// method + path → handler.
#pragma once

#include <httplib.h>

#include <functional>
#include <string>

#include "context.h"

namespace devserver {

// A route only a signed-in student may call; `user` is the student's id.
using StudentHandler = std::function<void(Context& ctx, const httplib::Request&, httplib::Response&,
                                          const std::string& user)>;

// guarded() for those routes: the bearer token is checked before anything else,
// so a missing, expired or revoked one is a 401 whatever the request holds.
httplib::Server::Handler studentRoute(Context& ctx, StudentHandler handler);

}  // namespace devserver

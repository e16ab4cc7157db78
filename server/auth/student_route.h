#pragma once

#include <httplib.h>

#include <functional>
#include <string>

#include "context.h"

namespace devserver {

// A route only a signed-in student may call; `user` is the student's id.
using StudentHandler =
    std::function<void(const httplib::Request&, httplib::Response&, const std::string& user)>;

// guarded() for those routes: the bearer token is checked before anything else,
// so a missing, expired or revoked one is a 401 whatever the request holds.
httplib::Server::Handler studentRoute(Context& ctx, StudentHandler handler);

}  // namespace devserver

// The route families the server is made of, and the helpers every family
// registers with. Each family's routes.cpp keeps its handlers as named
// functions and registers them as a table of method + path → handler, so the
// paths the app depends on can be read in one place per area.
#pragma once

#include <httplib.h>

#include <functional>
#include <string>
#include <string_view>

#include "common/http_json.h"
#include "context.h"

namespace devserver {

// Route families; each registers its paths on the server.
void registerAccountRoutes(httplib::Server& server, Context& ctx);
void registerSignInPages(httplib::Server& server, Context& ctx);
void registerSessionRoutes(httplib::Server& server, Context& ctx);
void registerBankRoutes(httplib::Server& server, Context& ctx);
void registerAppRoutes(httplib::Server& server, Context& ctx);
void registerDevRoutes(httplib::Server& server, Context& ctx);
void registerBattleRoutes(httplib::Server& server, Context& ctx);
void registerStoryRoutes(httplib::Server& server, Context& ctx);
void registerWordRoutes(httplib::Server& server, Context& ctx);
void registerTutorRoutes(httplib::Server& server, Context& ctx);
void registerProgressRoutes(httplib::Server& server, Context& ctx);
void registerWebPages(httplib::Server& server, Context& ctx);
void registerImageRoutes(httplib::Server& server, Context& ctx);

// Every API path starts here; the web pages, the sign-in form, photos and
// images live outside it on the same origin.
constexpr char kApi[] = "/api";

// An API path or path pattern: `rest` after the prefix.
inline std::string apiPath(std::string_view rest) {
  return kApi + std::string(rest);
}

// A route anyone may call (no token), with HttpError turned into its reply.
using OpenHandler = std::function<void(Context& ctx, const httplib::Request&, httplib::Response&)>;

// A page outside the API that answers for itself (its own status and body).
inline httplib::Server::Handler withContext(Context& ctx, OpenHandler handler) {
  return [&ctx, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    handler(ctx, req, res);
  };
}

inline httplib::Server::Handler openRoute(Context& ctx, OpenHandler handler) {
  return guarded(
      [&ctx, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        handler(ctx, req, res);
      });
}

}  // namespace devserver

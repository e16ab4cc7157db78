// The app's version check: the oldest version still served and the newest
// one, with where to get it. Open to anyone, as the app asks before sign-in.
#include <set>

#include "common/http_json.h"
#include "routes.h"

namespace devserver {
namespace {

void showAppConfig(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  static const std::set<std::string> kPlatforms = {"desktop", "android", "ios", "web"};
  if (!kPlatforms.count(req.get_param_value("platform")))
    throw HttpError(400, "`platform` must be desktop, android, ios or web.");
  json app;
  {
    std::lock_guard lock(ctx.appMutex);
    app = ctx.appConfig;
  }
  if (!app.contains("update_url")) app["update_url"] = ctx.origin + "/download";
  sendJson(res, 200, {{"app", app}});
}

}  // namespace

void registerAppRoutes(httplib::Server& server, Context& ctx) {
  server.Get(apiPath("/app/config"), openRoute(ctx, showAppConfig));
}

}  // namespace devserver

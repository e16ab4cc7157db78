// The question bank as the app downloads it: the manifest of revisions, the
// pages of one subject's questions, and the library.
#include <climits>

#include "account/student_route.h"
#include "common/http_json.h"
#include "routes.h"

namespace devserver {
namespace {

using httplib::Request;
using httplib::Response;

void manifest(Context& ctx, const Request&, Response& res, const std::string&) {
  sendJson(res, 200, ctx.bank.manifest());
}

// The page is kept as text, so it goes out as it is instead of through json.
void questionPage(Context& ctx, const Request& req, Response& res, const std::string&) {
  std::string subject = req.get_param_value("subject");
  if (!isSubjectId(subject)) throw HttpError(400, "`subject` is not a known subject.");
  int page = int(queryInt(req, "page", 1, 1, 1000000));
  int since = int(queryInt(req, "since", 0, 0, INT_MAX));
  res.status = 200;
  res.set_content(ctx.bank.pageText(subject, page, since), "application/json");
}

void library(Context& ctx, const Request&, Response& res, const std::string&) {
  sendJson(res, 200, ctx.bank.library());
}

}  // namespace

void registerBankRoutes(httplib::Server& server, Context& ctx) {
  server.Get(apiPath("/bank/manifest"), studentRoute(ctx, manifest));
  server.Get(apiPath("/bank/questions"), studentRoute(ctx, questionPage));
  server.Get(apiPath("/bank/library"), studentRoute(ctx, library));
}

}  // namespace devserver

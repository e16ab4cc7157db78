// The browser sign-in pages on the web origin: a small form, then a redirect to
// the app's kestrelapp: callback with a one-time code bound to the PKCE challenge.
#include <cctype>

#include "account/accounts.h"
#include "common/crypto.h"
#include "common/http_json.h"
#include "common/text.h"
#include "routes.h"
#include "web/pages.h"

namespace devserver {
namespace {

bool isUrlSafe(const std::string& s, size_t min, size_t max) {
  if (s.size() < min || s.size() > max) return false;
  for (unsigned char c : s)
    if (!std::isalnum(c) && c != '-' && c != '_' && c != '.' && c != '~') return false;
  return true;
}

bool isEmail(const std::string& s) {
  auto at = s.find('@');
  if (at == std::string::npos || at == 0 || at + 1 >= s.size() || s.size() > 254) return false;
  for (unsigned char c : s)
    if (c <= ' ' || c == '<' || c == '>' || c == '"' || c >= 0x7f) return false;
  return s.find('@', at + 1) == std::string::npos;
}

struct StartParams {
  std::string state, challenge, ref;
};

// The values carried from the app through the form; refused unless well formed
// so nothing from the address can change the page or the callback link.
// Once the state is known good, a refusal goes back to the app as the
// callback's error (the app would otherwise wait for a callback that never comes).
StartParams readStart(const httplib::Request& req, httplib::Response& res, bool& refused) {
  StartParams p{req.get_param_value("state"), req.get_param_value("challenge"),
                req.get_param_value("ref")};
  if (!isUrlSafe(p.state, 8, 256)) throw HttpError(400, "The sign-in link is missing its state.");
  auto refuse = [&](const char* error) {
    res.set_redirect("kestrelapp://auth/callback?state=" + p.state + "&error=" + error, 302);
    refused = true;
    return p;
  };
  refused = false;
  if (p.challenge.size() != 43 || !isUrlSafe(p.challenge, 43, 43))
    return refuse("The%20sign-in%20link%20is%20missing%20its%20challenge.");
  if (!p.ref.empty()) {
    if (p.ref.size() > 20) p.ref.resize(20);
    for (char& c : p.ref) {
      if (!std::isalnum(static_cast<unsigned char>(c)))
        return refuse("The%20invitation%20code%20is%20not%20valid.");
      c = char(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  return p;
}

// Refuses a new account past the per-address limit (an existing one signs in).
void redirectWithCode(Context& ctx, const httplib::Request& req, httplib::Response& res,
                      const StartParams& p, const std::string& name, const std::string& email) {
  std::string code = randomToken(32);
  ctx.storage.with([&](SQLite::Database& db) {
    SQLite::Transaction tx(db);
    // Codes nobody exchanged in time are dead weight (and hashes to guess at).
    SQLite::Statement purge(db, "DELETE FROM auth_codes WHERE expires_at <= ?");
    purge.bind(1, ctx.clock.nowMs());
    purge.exec();
    bool created = false;
    std::string user = findOrCreateUser(ctx, db, name, email, p.ref, created, [&] {
      if (!ctx.signups.admit(req.remote_addr, ctx.clock.nowMs()))
        throw HttpError(429, SignUpLimit::kRefusal);
    });
    SQLite::Statement ins(db,
                          "INSERT INTO auth_codes (hash, user_id, challenge, is_new, expires_at) "
                          "VALUES (?, ?, ?, ?, ?)");
    ins.bind(1, sha256Hex(code));
    ins.bind(2, user);
    ins.bind(3, p.challenge);
    ins.bind(4, created ? 1 : 0);
    ins.bind(5, ctx.clock.nowMs() + kCodeLifetimeMs);
    ins.exec();
    tx.commit();
  });
  res.set_redirect("kestrelapp://auth/callback?state=" + p.state + "&code=" + code, 302);
}

std::string formPage(const StartParams& p, const std::string& name, const std::string& email,
                     const std::string& problem) {
  std::string html = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Sign in to Kestrel</title>
<style>body{font-family:sans-serif;max-width:26rem;margin:3rem auto;padding:0 1rem;color:#111}
label{display:block;margin-top:1rem;font-weight:600}input{width:100%;padding:.6rem;font-size:1rem;box-sizing:border-box}
.actions{margin-top:1.5rem;display:flex;gap:.75rem}button{padding:.6rem 1.2rem;font-size:1rem}
.problem{color:#b00020}</style></head><body><main>
<h1>Sign in to Kestrel</h1><p>Continue to the Kestrel desktop app.</p>
)";
  if (!problem.empty())
    html += "<p class=\"problem\" role=\"alert\">" + htmlEscape(problem) + "</p>\n";
  html += R"(<form method="post" action="/auth/desktop/start">
<input type="hidden" name="state" value=")" +
          htmlEscape(p.state) + R"(">
<input type="hidden" name="challenge" value=")" +
          htmlEscape(p.challenge) + R"(">
<input type="hidden" name="ref" value=")" +
          htmlEscape(p.ref) + R"(">
<label for="name">Name</label><input id="name" name="name" autocomplete="name" required maxlength="80" value=")" +
          htmlEscape(name) + R"(">
<label for="email">E-mail</label><input id="email" name="email" type="email" autocomplete="email" required maxlength="254" value=")" +
          htmlEscape(email) + R"(">
<div class="actions"><button type="submit" name="action" value="approve">Continue</button>
<button type="submit" name="action" value="decline" formnovalidate>Cancel</button></div>
</form></main></body></html>
)";
  return html;
}

// The form page loads nothing, posts only back here (whose answer redirects to
// the app's link), and cannot be framed: another site must not dress it up or
// click through it for the student.
void sendForm(httplib::Response& res, int status, const std::string& html) {
  res.status = status;
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; form-action 'self' kestrelapp:; "
                 "base-uri 'none'; frame-ancestors 'none'");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Cache-Control", "no-store");
  res.set_content(html, "text/html; charset=utf-8");
}

// Without --auto-approve the student sees the form; with it (the tests)
// the browser is sent straight back to the app with a code.
void showForm(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  bool refused = false;
  StartParams p = readStart(req, res, refused);
  if (refused) return;
  std::string name = trimmed(req.get_param_value("name"));
  std::string email = trimmed(req.get_param_value("email"));
  if (name.size() > 80 || (!email.empty() && !isEmail(email)))
    throw HttpError(400, "The name or e-mail is not valid.");
  if (ctx.config.autoApprove) {
    if (email.empty()) email = "student-" + randomToken(6) + "@example.test";
    if (name.empty()) name = "Student";
    redirectWithCode(ctx, req, res, p, name, email);
    return;
  }
  sendForm(res, 200, formPage(p, name, email, ""));
}

// A refusal is shown on the form again with what the student typed.
void submitForm(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  bool refused = false;
  StartParams p = readStart(req, res, refused);
  if (refused) return;
  if (req.get_param_value("action") == "decline") {
    res.set_redirect("kestrelapp://auth/callback?state=" + p.state + "&error=cancelled", 302);
    return;
  }
  std::string name = trimmed(req.get_param_value("name"));
  std::string email = trimmed(req.get_param_value("email"));
  if (name.empty() || name.size() > 80 || !isEmail(email)) {
    sendForm(res, 400,
             formPage(p, name.substr(0, 80), email.substr(0, 254),
                      "Enter your name and a valid e-mail address."));
    return;
  }
  try {
    redirectWithCode(ctx, req, res, p, name, email);
  } catch (const HttpError& e) {
    if (e.status != 429) throw;
    // Said on the form itself, where the student can still sign in instead.
    sendForm(res, 429, formPage(p, name, email, e.what()));
  }
}

}  // namespace

void registerSignInPages(httplib::Server& server, Context& ctx) {
  server.Get("/auth/desktop/start", openRoute(ctx, showForm));
  server.Post("/auth/desktop/start", openRoute(ctx, submitForm));
}

}  // namespace devserver

// The plain pages on the web origin: legal pages, the download page, and the
// landing pages of invitation and battle links, which hand the code to the app.
#include "web/pages.h"

#include <cctype>
#include <optional>

#include "common/http_json.h"
#include "routes.h"

namespace devserver {

std::string htmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

using httplib::Request;
using httplib::Response;

// A code from an address: letters and digits only, upper-cased; nothing otherwise.
std::optional<std::string> linkCode(const std::string& raw, size_t min, size_t max) {
  if (raw.size() < min || raw.size() > max) return std::nullopt;
  std::string code;
  for (unsigned char c : raw) {
    if (!std::isalnum(c) || c >= 0x80) return std::nullopt;
    code += char(std::toupper(c));
  }
  return code;
}

// `body` is trusted markup: everything that came from outside is escaped before.
void sendPage(Response& res, int status, const std::string& title, const std::string& body) {
  res.status = status;
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; "
                 "base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_content(R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>)" + htmlEscape(title) +
                      R"( · Kestrel</title>
<style>body{font-family:system-ui,sans-serif;max-width:40rem;margin:0 auto;padding:1rem 1.25rem;color:#0A0F2C;line-height:1.55}
header a{font-weight:800;color:#00952E;text-decoration:none;font-size:1.25rem}
a{color:#1E2B6B}.code{font-size:1.75rem;font-weight:800;letter-spacing:.15em}
.button{display:inline-block;background:#00952E;color:#fff;padding:.7rem 1.3rem;border-radius:.6rem;text-decoration:none;font-weight:700}
.button:focus-visible,a:focus-visible{outline:3px solid #FFB800;outline-offset:2px}
footer{margin-top:3rem;font-size:.9rem;color:#4A4F6A}</style></head>
<body><header><a href="/">Kestrel</a></header>
<main id="main"><h1>)" +
                      htmlEscape(title) + "</h1>\n" + body + R"(</main>
<footer><nav aria-label="About Kestrel"><a href="/download">Download</a> · <a href="/terms">Terms of Use</a> · <a href="/privacy">Privacy Policy</a></nav></footer>
</body></html>
)",
                  "text/html; charset=utf-8");
}

void sendNotFound(Response& res, const std::string& what) {
  sendPage(res, 404, "Link not found",
           "<p>" + htmlEscape(what) +
               " Check the link you were sent, or ask your friend to send it again.</p>\n"
               "<p><a href=\"/\">Go to the Kestrel home page</a></p>\n");
}

const char* kTerms =
    R"(<p>Kestrel helps you prepare for the JAMB UTME with practice questions, mock exams, a word drill and friend battles.</p>
<h2>Your account</h2>
<p>Keep your sign-in to yourself. You are responsible for what is posted from your account.</p>
<h2>Fair use</h2>
<p>Do not post photos of other people without their consent, anything hateful or unsafe, or exam material you have no right to share. We may remove content and close accounts that break these rules.</p>
<h2>Study content</h2>
<p>Questions and explanations are written to help you learn. They are checked with care, but they are not official JAMB material. Report a question from the app if you find a mistake.</p>
<h2>No guarantee of results</h2>
<p>Scores in Kestrel are estimates for practice; they do not predict your UTME result.</p>
)";

const char* kPrivacy = R"(<p>This page says what Kestrel keeps about you and why.</p>
<h2>What we keep</h2>
<ul><li>Your name and e-mail address, to sign you in.</li>
<li>Your subjects, exam date and target score, to plan your study.</li>
<li>Your finished exams, word drills and battle results, to count your XP, streaks and rankings.</li>
<li>Study Proof photos you post; they disappear after 24 hours.</li></ul>
<h2>What others see</h2>
<p>Leaderboards show only your first name and the initial of your last name. Your answers are never shown to other students.</p>
<h2>On your computer</h2>
<p>The app keeps your questions and progress in a database on your computer so you can study offline, and your sign-in in your desktop's keyring. Signing out keeps that data on the computer; deleting your account removes it there and here.</p>
<h2>Deleting your account</h2>
<p>You can delete your account from the profile screen. Everything above is removed.</p>
)";

void homePage(const Request& req, Response& res) {
  std::string body =
      "<p>Past questions, timed mock exams, a daily word drill and an AI tutor for the JAMB "
      "UTME. Works offline.</p>\n";
  if (auto ref = linkCode(req.get_param_value("ref"), 4, 20))
    body += "<p>A friend invited you. <a href=\"/join/" + htmlEscape(*ref) +
            "\">Join with their code</a>.</p>\n";
  body += "<p><a class=\"button\" href=\"/download\">Download Kestrel</a></p>\n";
  sendPage(res, 200, "Prepare smarter for JAMB", body);
}

void termsPage(const Request&, Response& res) {
  sendPage(res, 200, "Terms of Use", kTerms);
}

void privacyPage(const Request&, Response& res) {
  sendPage(res, 200, "Privacy Policy", kPrivacy);
}

// A development server has no installer to offer; the page says how to build one.
void downloadPage(Context& ctx, const Request&, Response& res) {
  std::string version;
  {
    std::lock_guard lock(ctx.appMutex);
    version = ctx.appConfig.value("latest_version", "");
  }
  std::string body = "<p>Kestrel for Linux";
  if (!version.empty()) body += ", version " + htmlEscape(version);
  body +=
      ".</p>\n<p>This is a development server: it offers no installer. Build the app from its "
      "source tree with <code>make build</code>, or run it with <code>make run</code>.</p>\n";
  sendPage(res, 200, "Download Kestrel", body);
}

// An invitation link opens the app with the friend's code; the page is the
// fallback when the app is not installed.
void invitationPage(const Request& req, Response& res) {
  auto code = linkCode(req.matches[1], 4, 20);
  if (!code) return sendNotFound(res, "This invitation link is not valid.");
  const std::string c = htmlEscape(*code);
  sendPage(res, 200, "You're invited to Kestrel",
           "<p>Your friend's invitation code:</p>\n<p class=\"code\">" + c +
               "</p>\n<p><a class=\"button\" href=\"kestrelapp://join/" + c +
               "\">Open in Kestrel</a></p>\n<p>The code is applied when you sign in. No app "
               "yet? <a href=\"/download\">Download Kestrel</a>, then open this link again.</p>\n");
}

void battlePage(const Request& req, Response& res) {
  auto code = linkCode(req.matches[1], 6, 6);
  if (!code) return sendNotFound(res, "This battle link is not valid.");
  const std::string c = htmlEscape(*code);
  sendPage(res, 200, "You've been challenged",
           "<p>A friend challenged you to a Kestrel battle. Battle code:</p>\n<p class=\"code\">" +
               c + "</p>\n<p><a class=\"button\" href=\"kestrelapp://b/" + c +
               "\">Open the battle in Kestrel</a></p>\n<p>No app yet? <a "
               "href=\"/download\">Download Kestrel</a>, then open this link again.</p>\n");
}

}  // namespace

void registerWebPages(httplib::Server& server, Context& ctx) {
  server.Get("/", homePage);
  server.Get("/terms", termsPage);
  server.Get("/privacy", privacyPage);
  server.Get("/download", withContext(ctx, downloadPage));
  server.Get(R"(/join/([^/]*))", invitationPage);
  server.Get(R"(/b/([^/]*))", battlePage);
}

}  // namespace devserver

/*
 * Checks the story rules at two levels. The first tests call the byte, text and file name helpers
 * directly; the others go through HTTP against the server that the fixture provides, signing in
 * fresh students and comparing what each one sees. Time is moved with requests to the development
 * clock, so review and expiry need no waiting. A few tests also look into the database and the
 * photo folder, to catch rows or files that no answer would show.
 */
#include "stories/store.h"

#include <algorithm>
#include <thread>

#include "test_support.h"

namespace devserver::testing {
namespace {

using namespace std::string_literals;

// --- checks that need no server ------------------------------------------------

TEST(StoryPhotos, TheTypeComesFromTheBytesNotTheName) {
  struct Case {
    std::string bytes;
    std::optional<std::string> kind;
  };
  // The `s` suffix keeps the zero bytes inside the RIFF samples; as plain C strings they would end
  // after \x10 and never reach the format name. The WAVE sample shares its first four bytes with
  // WebP, and the two-byte sample is a JPEG signature cut short.
  std::vector<Case> cases = {
      {"\xFF\xD8\xFF\xE0rest"s, "jpg"},
      {"\x89PNG\r\n\x1A\n....", "png"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "webp"},
      {"RIFF\x10\0\0\0WAVEfmt "s, std::nullopt},
      {"GIF89a......", std::nullopt},
      {"<svg xmlns='http://www.w3.org/2000/svg'/>", std::nullopt},
      {"\xFF\xD8", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(stories::imageKind(c.bytes), c.kind) << c.bytes;
}

TEST(StoryCaptions, CharactersAreCountedAndBrokenTextRefused) {
  EXPECT_EQ(stories::utf8Length("Organic chem, day 3"), 19u);
  // Six characters in ten bytes: three plain letters, a two-byte é, a space and a four-byte emoji.
  EXPECT_EQ(stories::utf8Length("caf\u00e9 \U0001F4DA"), 6u);
  EXPECT_EQ(stories::utf8Length(""), 0u);
  // In order: an overlong slash, a sequence cut short, a surrogate, a stray continuation byte and
  // a value past 0x10FFFF.
  for (const std::string& bad :
       {"\xC0\xAF"s, "\xE2\x82"s, "\xED\xA0\x80"s, "a\x80z"s, "\xF5\x80\x80\x80"s})
    EXPECT_FALSE(stories::utf8Length(bad)) << "accepted broken text";
}

TEST(StoryPhotos, OnlyGeneratedNamesAreFileNames) {
  EXPECT_TRUE(stories::isPhotoFileName("AbCdEfGhIjKlMnOp_-12.webp"));
  // The names fail for different reasons: the part before the last dot is too short, the extension
  // is unknown, or the length fits but a slash or a second dot sits in the name.
  for (const char* bad : {"../../etc/passwd", "short.jpg", "AbCdEfGhIjKlMnOp_-12.svg",
                          "AbCdEfGhIjKlMnOp/../x.jpg", "AbCdEfGhIjKlMnOp..jpg", ".jpg"})
    EXPECT_FALSE(stories::isPhotoFileName(bad)) << bad;
}

// --- the feed through HTTP -----------------------------------------------------

const std::string kPng = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR fake photo bytes"s;

// Common ground for the HTTP tests: helpers to set the review delay, move the clock, upload, and
// pick stories out of a feed.
class StoriesTest : public ServerFixture {
 protected:
  // The base goes first, because setting the delay is already a request to the server. A delay of
  // 0 makes a new story live at once; tests about the review set their own.
  void SetUp() override {
    ServerFixture::SetUp();
    setReviewDelay(0);
  }

  void setReviewDelay(int64_t ms) { postJson("/_dev/stories", "", {{"review_delay_ms", ms}}); }
  // Shifts add up: two calls move the clock by their sum.
  void shift(int64_t ms) { postJson("/_dev/clock", "", {{"shift_ms", ms}}); }

  // Returns the raw result, for tests that expect a refusal; post is for uploads that should
  // succeed.
  httplib::Result upload(const std::string& token, httplib::MultipartFormDataItems items) {
    return client().Post("/api/stories", bearer(token), items);
  }

  // Posts a photo and answers its story record.
  json post(const std::string& token, const std::string& caption = "Day 3 of optics",
            const std::string& bytes = kPng) {
    auto res = upload(token, {{"image", bytes, "proof.png", "image/png"},
                              {"caption", caption, "", ""},
                              {"subject", "physics", "", ""},
                              {"stats[questions]", "20", "", ""},
                              {"stats[accuracy]", "85", "", ""}});
    EXPECT_TRUE(res);
    // EXPECT_TRUE records the failure but carries on, so this return keeps an empty result from
    // being dereferenced.
    if (!res) return json();
    EXPECT_EQ(res->status, 200) << res->body;
    return json::parse(res->body)["story"];
  }

  json groups(const std::string& token) { return getJson("/api/stories", token)["groups"]; }

  // The stories of the group whose author is not the asking student, by story id.
  static json findStory(const json& groups, const std::string& id) {
    // Searches all groups, the asking student's own included, and answers null when no story has
    // the id.
    for (const auto& g : groups)
      for (const auto& s : g["stories"])
        if (s["id"] == id) return s;
    return nullptr;
  }

  // Cuts the origin off the url, leaving a path that client() can request.
  std::string photoPath(const json& story) {
    std::string url = story["url"];
    return url.substr(url.find("/media/"));
  }
};

TEST_F(StoriesTest, PendingUntilReviewedThenLiveForOthers) {
  // Has to come before the post, because a story carries its own review time and a later change of
  // the delay would not move it.
  setReviewDelay(60000);
  std::string ada = signIn()["token"], ben = signIn()["token"];
  json story = post(ada);
  EXPECT_EQ(story["status"], "pending");
  EXPECT_EQ(story["caption"], "Day 3 of optics");
  EXPECT_EQ(story["subject"], "physics");
  // The form sends "20" and "85" as text; the record holds them as numbers.
  EXPECT_EQ(story["stats"], json({{"questions", 20}, {"accuracy", 85}}));
  EXPECT_TRUE(story["my_reaction"].is_null());

  json own = groups(ada);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_TRUE(own[0]["user"]["is_me"]);
  // An author's own stories count as seen, even before anyone has opened them.
  EXPECT_FALSE(own[0]["has_unseen"]);
  EXPECT_EQ(own[0]["stories"][0]["status"], "pending");
  EXPECT_TRUE(groups(ben).empty()) << "a photo under review is shown to no one else";

  // Exactly the delay, which is enough: a story is pending only while now is below its review
  // time.
  shift(60000);
  json feed = getJson("/api/stories", ben);
  EXPECT_EQ(feed["reactions"], json({"🔥", "💪", "📚"}));
  ASSERT_EQ(feed["groups"].size(), 1u);
  const json& g = feed["groups"][0];
  EXPECT_FALSE(g["user"]["is_me"]);
  EXPECT_TRUE(g["has_unseen"]);
  // With a single story in the group, its creation time is also the group's latest.
  EXPECT_EQ(g["latest_at"], story["created_at"]);
  const json& s = g["stories"][0];
  EXPECT_FALSE(s["seen"]);
  EXPECT_FALSE(s.contains("status") || s.contains("views") || s.contains("reactions"))
      << "counts are the author's alone";
  EXPECT_EQ(groups(ada)[0]["stories"][0]["status"], "live");

  // Asked for without a token, since the photo rule takes no viewer. The body must match the
  // upload byte for byte.
  auto photo = client().Get(photoPath(s));
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->status, 200);
  EXPECT_EQ(photo->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(photo->body, kPng);
}

TEST_F(StoriesTest, ViewsAndReactionsReachTheAuthorOnly) {
  std::string ada = signIn()["token"], ben = signIn()["token"], cal = signIn()["token"];
  std::string id = post(ada)["id"];
  // The repeated id counts once and the unknown one is skipped without failing the request.
  json counted = postJson("/api/stories/views", ben, {{"ids", {id, id, "st_unknown"}}});
  EXPECT_EQ(counted["counted"], 1);
  // A view already stored is not counted again, so the author's total below stays at 1.
  postJson("/api/stories/views", ben, {{"ids", {id}}});
  postJson("/api/stories/views", ada, {{"ids", {id}}});  // the author's own look is no view
  EXPECT_FALSE(groups(ben)[0]["has_unseen"]);
  // Ben's view must not mark the story as seen for Cal.
  EXPECT_TRUE(groups(cal)[0]["has_unseen"]);

  postJson("/api/stories/" + id + "/react", ben, {{"emoji", "🔥"}});
  postJson("/api/stories/" + id + "/react", cal, {{"emoji", "🔥"}});
  postJson("/api/stories/" + id + "/react", cal, {{"emoji", "📚"}});  // a new pick replaces
  EXPECT_EQ(findStory(groups(ben), id)["my_reaction"], "🔥");
  json mine = findStory(groups(ada), id);
  EXPECT_EQ(mine["views"], 1);
  // Cal's second pick took the place of the first, so 🔥 is left with Ben's alone, and the emoji
  // nobody chose is listed with 0.
  EXPECT_EQ(mine["reactions"], json({{"🔥", 1}, {"💪", 0}, {"📚", 1}}));

  // An explicit null takes the reaction back; leaving the key out, as tried below, is an error.
  json undone = postJson("/api/stories/" + id + "/react", ben, {{"emoji", nullptr}});
  EXPECT_TRUE(undone["my_reaction"].is_null());
  EXPECT_TRUE(findStory(groups(ben), id)["my_reaction"].is_null());
  EXPECT_EQ(findStory(groups(ada), id)["reactions"]["🔥"], 0);

  postJson("/api/stories/" + id + "/react", ben, {{"emoji", "🍕"}}, 400);
  postJson("/api/stories/" + id + "/react", ben, json::object(), 400);
  postJson("/api/stories/" + id + "/react", ben, {{"emoji", 1}}, 400);
  postJson("/api/stories/" + id + "/react", ada, {{"emoji", "🔥"}}, 403);
  postJson("/api/stories/views", ben, {{"ids", "all"}}, 400);
}

TEST_F(StoriesTest, ReportsHideFromTheReporterAndEnoughTakeItDown) {
  std::string ada = signIn()["token"], ben = signIn()["token"], cal = signIn()["token"],
              dan = signIn()["token"], eve = signIn()["token"];
  json story = post(ada);
  std::string id = story["id"];
  // Neither this unknown reason nor the author's own report may count, or the story would come
  // down before the third valid one.
  postJson("/api/stories/" + id + "/report", ben, {{"reason", "hate"}}, 400);
  postJson("/api/stories/" + id + "/report", ada, {{"reason", "spam"}}, 403);
  postJson("/api/stories/" + id + "/report", ben, {{"reason", "not_study"}});
  EXPECT_TRUE(groups(ben).empty());
  EXPECT_FALSE(groups(cal).empty());
  // Ben's first report already hid the story from him, so to him it no longer exists. That also
  // keeps him from adding to the count.
  postJson("/api/stories/" + id + "/report", ben, {{"reason", "spam"}}, 404);

  // With Ben's, these make the three different reporters that kReportsToRemove asks for.
  postJson("/api/stories/" + id + "/report", cal, {{"reason", "spam"}});
  postJson("/api/stories/" + id + "/report", dan, {{"reason", "other"}});
  EXPECT_TRUE(groups(eve).empty()) << "three reports take a story down";
  json mine = findStory(groups(ada), id);
  EXPECT_EQ(mine["status"], "rejected");
  EXPECT_FALSE(mine.contains("url"));
  // Uses the link from the upload's answer, as the feed no longer gives one. A link saved earlier
  // has to stop working too.
  auto photo = client().Get(photoPath(story));
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->status, 404);
}

TEST_F(StoriesTest, ReviewerVerdictRejectsAPhoto) {
  setReviewDelay(60000);
  std::string ada = signIn()["token"], ben = signIn()["token"];
  std::string id = post(ada)["id"];
  postJson("/_dev/stories", "", {{"id", id}, {"verdict", "rejected"}});
  // Twice the review delay: without the verdict the story would be live by now, so this shows that
  // time does not undo a rejection.
  shift(120000);
  EXPECT_EQ(findStory(groups(ada), id)["status"], "rejected");
  EXPECT_TRUE(groups(ben).empty());
}

TEST_F(StoriesTest, BlockingHidesBothWays) {
  std::string ada = signIn()["token"], ben = signIn()["token"], cal = signIn()["token"];
  std::string adaStory = post(ada)["id"];
  post(ada, "second");
  post(ben, "ben's notes");
  postJson("/api/stories/" + adaStory + "/block", ada, json::object(), 403);
  postJson("/api/stories/" + adaStory + "/block", ben, json::object());
  // The block was made through one story, yet Ada's second one is gone as well, because it applies
  // to the author.
  json ben_feed = groups(ben);
  ASSERT_EQ(ben_feed.size(), 1u);
  EXPECT_TRUE(ben_feed[0]["user"]["is_me"]);
  json ada_feed = groups(ada);
  ASSERT_EQ(ada_feed.size(), 1u);
  EXPECT_TRUE(ada_feed[0]["user"]["is_me"]) << "the blocked author no longer sees the blocker";
  // Cal has no part in the block and still gets both groups.
  EXPECT_EQ(groups(cal).size(), 2u);
  // Answered as if the story were unknown, though Ben still holds a valid id.
  postJson("/api/stories/" + adaStory + "/react", ben, {{"emoji", "🔥"}}, 404);
}

TEST_F(StoriesTest, DeletingAnAccountTakesItsStoriesAndTracesWithIt) {
  json ada = signIn();
  std::string a = ada["token"], adaId = ada["account"]["user"]["id"];
  std::string ben = signIn()["token"], cal = signIn()["token"], dan = signIn()["token"];
  // Three authors with one photo each, which is where the file count further down starts from.
  std::string adaStory = post(a)["id"], ben_story = post(ben)["id"], cal_story = post(cal)["id"];
  // Ada's traces on others' stories...
  postJson("/api/stories/views", a, {{"ids", {ben_story}}});
  postJson("/api/stories/" + ben_story + "/react", a, {{"emoji", "🔥"}});
  // Comes after the view and the reaction, because a report hides the story from its reporter and
  // later calls on it would get 404.
  postJson("/api/stories/" + ben_story + "/report", a, {{"reason", "spam"}});
  postJson("/api/stories/" + cal_story + "/block", a, json::object());
  // ...and others' on hers.
  postJson("/api/stories/views", ben, {{"ids", {adaStory}}});
  postJson("/api/stories/" + adaStory + "/react", ben, {{"emoji", "📚"}});
  postJson("/api/stories/" + adaStory + "/report", ben, {{"reason", "other"}});
  postJson("/api/stories/" + adaStory + "/block", dan, json::object());

  auto gone = client().Delete("/api/auth/account", bearer(a));
  ASSERT_TRUE(gone);
  ASSERT_EQ(gone->status, 200);

  // Counts straight from the tables, since leftover rows would not show in any feed. ?1 finds what
  // Ada did and ?2 what others left on her story; one surviving row makes the sum more than 0.
  const int left = server_->context().storage.with([&](SQLite::Database& db) {
    SQLite::Statement q(
        db,
        "SELECT (SELECT COUNT(*) FROM stories WHERE user_id = ?1 OR id = ?2) + "
        "(SELECT COUNT(*) FROM story_views WHERE user_id = ?1 OR story_id = ?2) + "
        "(SELECT COUNT(*) FROM story_reactions WHERE user_id = ?1 OR story_id = ?2) + "
        "(SELECT COUNT(*) FROM story_reports WHERE user_id = ?1 OR story_id = ?2) + "
        "(SELECT COUNT(*) FROM story_blocks WHERE blocker_id = ?1 OR blocked_id = ?1)");
    q.bind(1, adaId);
    q.bind(2, adaStory);
    q.executeStep();
    return q.getColumn(0).getInt();
  });
  EXPECT_EQ(left, 0);
  // Three photos were uploaded, and only Ada's should have left the folder.
  int photos = 0;
  for ([[maybe_unused]] const auto& f :
       std::filesystem::directory_iterator(dir_ / "db" / "stories"))
    ++photos;
  EXPECT_EQ(photos, 2) << "Ada's photo is removed, Ben's and Cal's stay";
  // Ben still sees Cal's story and his own.
  EXPECT_EQ(groups(ben).size(), 2u);
}

TEST_F(StoriesTest, OnlyTheAuthorDeletes) {
  std::string ada = signIn()["token"], ben = signIn()["token"];
  json story = post(ada);
  std::string id = story["id"];
  // Takes the file name from the story's url while the story still exists, so the disk can be
  // checked before and after the delete.
  auto file =
      dir_ / "db" / "stories" / photoPath(story).substr(std::string("/media/stories/").size());
  EXPECT_TRUE(std::filesystem::exists(file));

  auto other = client().Delete("/api/stories/" + id, bearer(ben));
  ASSERT_TRUE(other);
  // Ben can see the story, so the answer is 403; 404 is for stories that are gone.
  EXPECT_EQ(other->status, 403);
  auto own = client().Delete("/api/stories/" + id, bearer(ada));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 200);
  EXPECT_TRUE(groups(ada).empty());
  EXPECT_TRUE(groups(ben).empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  // A deleted story counts as unknown even to its author.
  auto again = client().Delete("/api/stories/" + id, bearer(ada));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 404);
  // The encoded slashes must not turn the id into a path; it is simply an id that does not exist.
  auto bad = client().Delete("/api/stories/..%2F..%2Fetc", bearer(ada));
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 404);
}

TEST_F(StoriesTest, StoriesExpireAfterADay) {
  std::string ada = signIn()["token"], ben = signIn()["token"];
  json story = post(ada);
  std::string id = story["id"];
  // Stops one second before the limit, where the story must still show; the next shift completes
  // the full day.
  shift(stories::kLifetimeMs - 1000);
  EXPECT_EQ(groups(ben).size(), 1u);
  shift(1000);
  EXPECT_TRUE(groups(ben).empty());
  // Expiry hides a story from its author too, unlike a pending or rejected state.
  EXPECT_TRUE(groups(ada).empty());
  postJson("/api/stories/" + id + "/react", ben, {{"emoji", "🔥"}}, 404);
  auto photo = client().Get(photoPath(story));
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->status, 404);
}

TEST_F(StoriesTest, UploadsAreChecked) {
  std::string ada = signIn()["token"];
  using Items = httplib::MultipartFormDataItems;
  // A valid image part shared by the cases, so that only the other field can cause a refusal.
  const httplib::MultipartFormData png{"image", kPng, "proof.png", "image/png"};
  auto text = [](const char* name, const std::string& value) {
    return httplib::MultipartFormData{name, value, "", ""};
  };
  // 140 characters but 560 bytes, so the case passes only if the limit counts characters.
  std::string emoji140;
  for (int i = 0; i < 140; ++i) emoji140 += "📚";
  struct Case {
    const char* why;
    Items items;
    int status;
  };
  // The script case has the right name and type but the wrong bytes, and gets 415. The oversized
  // one keeps a real PNG signature, so that its size is what is refused. Two cases are accepted,
  // well below the daily limit of 10.
  std::vector<Case> cases = {
      {"no photo", {text("caption", "hi")}, 400},
      {"a script named like a photo",
       {{"image", "<script>alert(1)</script>", "proof.jpg", "image/jpeg"}},
       415},
      {"141 characters", {png, text("caption", std::string(141, 'x'))}, 400},
      {"140 characters of emoji", {png, text("caption", emoji140)}, 200},
      {"two-line caption", {png, text("caption", "one\ntwo")}, 400},
      {"broken text", {png, text("caption", "\xC0\xAF")}, 400},
      {"unknown subject", {png, text("subject", "alchemy")}, 400},
      {"score as words", {png, text("stats[score]", "lots")}, 400},
      {"score over 400", {png, text("stats[score]", "401")}, 400},
      {"unknown figure", {png, text("stats[iq]", "150")}, 400},
      {"just the photo", {png}, 200},
      {"too large",
       {{"image", kPng + std::string(stories::kMaxImageBytes, 'x'), "p.png", "image/png"}},
       413},
  };
  for (const auto& c : cases) {
    auto res = upload(ada, c.items);
    ASSERT_TRUE(res) << c.why;
    EXPECT_EQ(res->status, c.status) << c.why << ": " << res->body;
    // A refusal also has to carry a message text, not only a status.
    if (res->status >= 400) {
      EXPECT_TRUE(json::parse(res->body, nullptr, false)["message"].is_string()) << c.why;
    }
  }
  // Larger than the server accepts for a whole request, not just for a photo; the status is the
  // same 413.
  auto whole = upload(
      ada, {{"image", kPng + std::string(DevServer::kMaxBodyBytes, 'x'), "p.png", "image/png"}});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 413);
  // A JSON body in place of the multipart form is refused.
  postJson("/api/stories", ada, {{"image", "data:image/png;base64,AAAA"}}, 400);
}

TEST_F(StoriesTest, ADailyLimitOnPosting) {
  std::string ada = signIn()["token"];
  // Uses up the ten places, so the next upload is the first one over the limit.
  for (int i = 0; i < stories::kMaxPerDay; ++i) post(ada, "note " + std::to_string(i));
  auto res = upload(ada, {{"image", kPng, "p.png", "image/png"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 429);
  // After a full day the earlier posts fall outside the window, since postedSince counts only what
  // is newer than its start.
  shift(stories::kLifetimeMs);
  post(ada, "a new day");
}

// Checking the count and adding the row must act as one step. If two uploads could both read a
// count of 9, both would be stored and the limit would be passed.
TEST_F(StoriesTest, UploadsAtTheSameMomentStillKeepTheDailyLimit) {
  std::string ada = signIn()["token"];
  // Large photos keep each upload busy between its check and its insert.
  const std::string photo = kPng + std::string(1500 * 1024, 'p');
  // 16 uploads for 10 places, so 6 have to be refused.
  constexpr int kUploads = stories::kMaxPerDay + 6;
  // Sized before the threads start, so each one writes only its own element and no lock is needed.
  std::vector<int> statuses(kUploads, 0);
  std::vector<std::thread> uploads;
  for (int i = 0; i < kUploads; ++i)
    uploads.emplace_back([&, i] {
      auto res = upload(ada, {{"image", photo, "p.png", "image/png"}});
      // A failed connection is noted as -1, which makes the count of 429 answers below come out
      // too low and the test fail.
      statuses[i] = res ? res->status : -1;
    });
  // The results may be read only after all threads have finished.
  for (auto& t : uploads) t.join();
  const auto accepted = std::count(statuses.begin(), statuses.end(), 200);
  EXPECT_EQ(accepted, stories::kMaxPerDay);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), kUploads - accepted);
  // The answers alone are not proof, so the rows are counted as well.
  const int stored = server_->context().storage.with(
      [](SQLite::Database& db) { return db.execAndGet("SELECT COUNT(*) FROM stories").getInt(); });
  EXPECT_EQ(stored, stories::kMaxPerDay);
  // A refused upload leaves no photo behind.
  int files = 0;
  for ([[maybe_unused]] const auto& f :
       std::filesystem::directory_iterator(dir_ / "db" / "stories"))
    ++files;
  EXPECT_EQ(files, stories::kMaxPerDay);
}

TEST_F(StoriesTest, EveryCallNeedsALiveSession) {
  json ada = signIn();
  std::string token = ada["token"];
  // Posted while the session is still valid, so the calls below name a real story and their 401
  // comes from the session.
  std::string id = post(token)["id"];
  postJson("/_dev/revoke", "", {{"user_id", ada["account"]["user"]["id"]}});
  // No token and a revoked token have to be treated alike by every route.
  for (const std::string& t : {std::string(), token}) {
    getJson("/api/stories", t, 401);
    postJson("/api/stories/views", t, {{"ids", {id}}}, 401);
    postJson("/api/stories/" + id + "/react", t, {{"emoji", "🔥"}}, 401);
    postJson("/api/stories/" + id + "/report", t, {{"reason", "spam"}}, 401);
    postJson("/api/stories/" + id + "/block", t, json::object(), 401);
    auto del = client().Delete("/api/stories/" + id, bearer(t));
    ASSERT_TRUE(del);
    EXPECT_EQ(del->status, 401);
    auto up = upload(t, {{"image", kPng, "p.png", "image/png"}});
    ASSERT_TRUE(up);
    EXPECT_EQ(up->status, 401);
  }
}

}  // namespace
}  // namespace devserver::testing

// The bank routine against the real dev server: paged first installs that
// resume where they were cut off, re-checks of complete subjects by count and
// revision, withdrawn subjects. The library step is the library area's
// (core/library/library_download_test.cpp).
#include "core/bank/bank_download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/bank/bank_state.h"
#include "core/runtime/errors.h"
#include "core/testing/bank_rig.h"

#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace kestrel::bank {
namespace {

using testing::CoreRig;
using testing::DevServerProcess;
using testing::drive;
using testing::SignedIn;
using testing::TempDir;

// Pairs a progress report with what the database held at that moment, so a test can check that a
// page was stored before it was reported, not only that the numbers add up.
struct Report {
  BankProgress progress;
  std::optional<SubjectState> saved;  // the subject's entry as stored when the report came
};

class BankDownloadTest : public ::testing::Test {
 protected:
  // `edit` may change the written content before the server reads it.
  void startServer(std::vector<std::pair<std::string, int>> bank, bool withLibrary = true,
                   const std::function<void(const std::filesystem::path&)>& edit = {}) {
    testing::writeBankFixture(content.path(), bank, withLibrary);
    if (edit) edit(content.path());
    server = std::make_unique<DevServerProcess>(std::vector<std::string>{}, content.str());
    session = testing::signInDirect(*server);
    rig = std::make_unique<CoreRig>(*server, session);
    bank_ =
        std::make_unique<BankDownload>(rig->io.get_executor(), rig->database, rig->api, rig->clock);
  }

  // One run of the routine; every report is kept with the entry saved at that moment.
  BankState sync(const std::string& watch = "physics",
                 std::vector<std::string> firstSubjects = {}) {
    reports.clear();
    return drive(rig->io,
                 bank_->syncBank(
                     session.userId,
                     [this, watch](const BankProgress& p) {
                       const BankState stored = loadBankState(rig->database);
                       auto it = stored.subjects.find(watch);
                       reports.push_back({p, it == stored.subjects.end()
                                                 ? std::nullopt
                                                 : std::optional<SubjectState>(it->second)});
                     },
                     std::move(firstSubjects)));
  }

  // The subjects whose pages arrived, in the order they arrived.
  std::vector<std::string> subjectsFetched() const {
    std::vector<std::string> order;
    for (const Report& r : reports)
      if (r.progress.subject && (order.empty() || order.back() != *r.progress.subject))
        order.push_back(*r.progress.subject);
    return order;
  }

  BankState saved() { return loadBankState(rig->database); }
  // As in a database from before the record: the next run has to count.
  void forgetRecordedCount(const std::string& subject) {
    BankState state = saved();
    state.subjects[subject].stored.reset();
    saveBankState(rig->database, state);
  }
  long long questions(const std::string& subject) {
    return rig->count("SELECT COUNT(*) AS n FROM questions WHERE subject = ?", {subject});
  }

  // Whether a fault queued for `path` is still waiting, i.e. nothing asked for the path since.
  bool faultStillQueued(const std::string& pathAndQuery) {
    // The probe is a request like any other, so it uses up the fault it finds. Ask once per queued
    // fault, and queue it with status 500, the only status recognised here.
    auto res = server->client().Get(pathAndQuery,
                                    httplib::Headers{{"Authorization", "Bearer " + session.token}});
    return res && res->status == 500;
  }

  TempDir content;
  std::unique_ptr<DevServerProcess> server;
  SignedIn session;
  std::unique_ptr<CoreRig> rig;
  std::unique_ptr<BankDownload> bank_;
  std::vector<Report> reports;
};

TEST_F(BankDownloadTest, FirstInstallFetchesEveryPageAndSavesWhereToResume) {
  startServer({{"physics", 1200}});
  const BankState state = sync();

  ASSERT_EQ(reports.size(), 8u);  // the plan, six pages, the end
  EXPECT_EQ(reports[0].progress.phase, SyncPhase::Downloading);
  EXPECT_EQ(reports[0].progress.done, 0);
  EXPECT_EQ(reports[0].progress.total, 1200);
  EXPECT_FALSE(reports[0].saved.has_value()) << "nothing to resume before page 1 is stored";
  for (int page = 1; page <= 6; ++page) {
    const Report& r = reports[static_cast<std::size_t>(page)];
    EXPECT_EQ(r.progress.done, 200 * page);
    EXPECT_EQ(r.progress.subject, "physics");
    // The resume point passes each page as it is stored; the last page's
    // store is followed by the subject's completion below.
    ASSERT_TRUE(r.saved) << "page " << page;
    EXPECT_FALSE(r.saved->complete);
    EXPECT_EQ(r.saved->nextPage, std::min(page + 1, 6)) << "once page " << page << " was stored";
  }
  EXPECT_EQ(reports[7].progress.phase, SyncPhase::Complete);
  EXPECT_EQ(reports[7].progress.done, 1200);
  EXPECT_EQ(reports[7].progress.total, 1200);

  const SubjectState entry = state.entry("physics");
  EXPECT_TRUE(entry.complete);
  EXPECT_EQ(entry.version, 1);
  EXPECT_EQ(entry.nextPage, 1);
  EXPECT_EQ(entry.stored, 1200) << "what the database holds is recorded for the next run";
  EXPECT_TRUE(state.syncedAt.has_value());
  EXPECT_EQ(state.library, false) << "without a library step the marker is left alone";
  EXPECT_EQ(toJson(saved()), toJson(state)) << "the returned state is the saved one";
  EXPECT_EQ(questions("physics"), 1200);

  // Absent fields land as NULL and the bank's defaults; the content stays JSON text.
  const json plain = rig->database.get("SELECT * FROM questions WHERE id = 'physics-00000'");
  EXPECT_TRUE(plain["topic"].is_null());
  EXPECT_TRUE(plain["year"].is_null());
  EXPECT_TRUE(plain["difficulty"].is_null());
  EXPECT_EQ(plain["version"], 1);
  EXPECT_EQ(plain["n"], 4);
  EXPECT_EQ(json::parse(plain["c"].get<std::string>())["b"], "Question 0");
  const json full = rig->database.get("SELECT * FROM questions WHERE id = 'physics-00001'");
  EXPECT_EQ(full["topic"], "topic-1");
  EXPECT_EQ(full["year"], 2011);
}

TEST_F(BankDownloadTest, CutOffAfterPageThreeResumesAtPageFour) {
  startServer({{"physics", 1200}});
  server->fault("/api/bank/questions", 0, 3);  // three pages go through
  // Faults on one path are used in the order they were queued, so this one meets the request for
  // page 4. That request goes out before page 3 is written, but its failure only surfaces when the
  // loop awaits it, so page 3 is still committed.
  server->fault("/api/bank/questions", 503);
  try {
    sync();
    FAIL() << "the fourth page failed, so must the routine";
  } catch (const runtime::ApiError& e) {
    EXPECT_EQ(e.status(), 503);
  }
  const SubjectState cut = saved().entry("physics");
  EXPECT_FALSE(cut.complete);
  EXPECT_EQ(cut.nextPage, 4);
  EXPECT_EQ(questions("physics"), 600);
  // syncedAt is set only after all subjects and the library have been handled, so an aborted first
  // run leaves it empty.
  EXPECT_FALSE(saved().syncedAt.has_value());
  // The manifest offers 1200 and 600 rows are stored, so 600 are pending.
  EXPECT_EQ(drive(rig->io, bank_->estimatePendingDownload()), 600);

  sync();
  ASSERT_EQ(reports.size(), 5u);  // the plan, pages 4 to 6, the end
  // Progress starts from the pages already held: (4 - 1) * 200 = 600. The total remains the whole
  // subject, so a progress bar carries on instead of starting over.
  EXPECT_EQ(reports[0].progress.done, 600);
  EXPECT_EQ(reports[0].progress.total, 1200);
  EXPECT_EQ(reports[1].progress.done, 800);
  EXPECT_EQ(reports.back().progress.done, 1200);
  EXPECT_EQ(questions("physics"), 1200);
  EXPECT_TRUE(saved().entry("physics").complete);
  EXPECT_EQ(drive(rig->io, bank_->estimatePendingDownload()), 0);
}

TEST_F(BankDownloadTest, CompleteSubjectWhoseCountDriftedIsDownloadedAgainFromPageOne) {
  startServer({{"physics", 450}});
  sync();
  rig->database.run("DELETE FROM questions WHERE id = 'physics-00007'");
  rig->database.run(
      "INSERT INTO questions (id, subject, c) VALUES ('physics-stale-1', 'physics', '{}'), "
      "('physics-stale-2', 'physics', '{}')");
  forgetRecordedCount("physics");

  sync();
  ASSERT_EQ(reports.size(), 5u);  // the plan, three pages, the end
  EXPECT_EQ(reports[0].progress.done, 0);
  EXPECT_EQ(reports[0].progress.total, 450);
  EXPECT_EQ(questions("physics"), 450);
  EXPECT_EQ(rig->count("SELECT COUNT(*) AS n FROM questions WHERE id LIKE 'physics-stale%'"), 0)
      << "what the server no longer has goes with the re-download";
  EXPECT_TRUE(saved().entry("physics").complete);
}

TEST_F(BankDownloadTest, NewerRevisionFetchesOnlyChangesSinceTheStoredOneWithoutResumePoints) {
  // Chemistry is the control: it gets no new revision, so the later runs should make no plan for
  // it.
  startServer({{"physics", 450}, {"chemistry", 30}});
  sync();
  for (int i = 0; i < 8; ++i)  // revisions 2 to 9, each over the same 250 questions
    server->post("/_dev/bank/publish", {{"subject", "physics"}, {"count", 250}});
  BankState state = saved();
  // Winding the stored revision back to 7 while the manifest says 9 makes the routine ask with
  // since=7. The row count still matches, so this is the incremental path and not a full
  // replacement.
  state.subjects["physics"].version = 7;
  saveBankState(rig->database, state);

  // The second page of changes fails first: the entry must still say "complete at 7".
  server->fault("/api/bank/questions", 0, 1);
  server->fault("/api/bank/questions", 500);
  EXPECT_THROW(sync(), runtime::ApiError);
  for (const Report& r : reports) {
    if (!r.saved) continue;
    EXPECT_TRUE(r.saved->complete);
    // Changes from the first page are already stored here, yet the entry stays at 7 because
    // incremental pages write no state entry. The next run asks for the same changes again, which
    // is harmless as rows are replaced by id.
    EXPECT_EQ(r.saved->version, 7);
    EXPECT_EQ(r.saved->nextPage, 1);
  }
  EXPECT_EQ(saved().entry("physics").version, 7);

  sync();
  ASSERT_EQ(reports.size(), 4u);  // the plan (nothing expected), two pages of changes, the end
  EXPECT_EQ(reports[0].progress.total, 0);
  EXPECT_EQ(reports[1].progress.done, 200);
  EXPECT_EQ(reports[1].progress.total, 200) << "total grows with what arrives";
  EXPECT_EQ(reports[2].progress.done, 250) << "only the 250 questions changed after 7";
  for (const Report& r : reports) EXPECT_EQ(r.saved->nextPage, 1);
  const SubjectState entry = saved().entry("physics");
  EXPECT_TRUE(entry.complete);
  // The new revision is the highest among the received rows and the manifest's own, and is saved
  // only once the last page of changes is in.
  EXPECT_EQ(entry.version, 9);
  EXPECT_EQ(questions("physics"), 450);
  const json revised = rig->database.get("SELECT * FROM questions WHERE id = 'physics-00000'");
  EXPECT_EQ(revised["version"], 9);
  EXPECT_NE(revised["c"].get<std::string>().find("Revised in revision 9"), std::string::npos);
  EXPECT_EQ(saved().entry("chemistry").version, 1) << "the other subject is untouched";
}

TEST_F(BankDownloadTest, UnchangedBankMakesNoPageRequest) {
  startServer({{"physics", 250}});
  const auto savesBefore = rig->database.saveCount();
  sync();
  EXPECT_GT(rig->database.saveCount(), savesBefore);  // what was installed is saved at once
  server->fault("/api/bank/questions", 500);

  // Nothing new: only the bank state changed, and its save is left to the schedule.
  const auto savesAfterInstall = rig->database.saveCount();
  const BankState state = sync();
  EXPECT_EQ(rig->database.saveCount(), savesAfterInstall);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].progress.phase, SyncPhase::Idle);
  EXPECT_EQ(reports[1].progress.phase, SyncPhase::Complete);
  EXPECT_EQ(state.entry("physics").stored, 250);
  EXPECT_TRUE(faultStillQueued("/api/bank/questions?subject=physics&page=1&since=0"));
}

// A complete subject is judged by the count its database recorded: a run that
// stores nothing never counts the table, and a record that disagrees with the
// manifest downloads the subject again, which records the count anew.
TEST_F(BankDownloadTest, CompleteSubjectIsJudgedByItsRecordedCount) {
  startServer({{"physics", 250}});
  sync();
  rig->database.run("DELETE FROM questions WHERE id = 'physics-00007'");
  server->fault("/api/bank/questions", 500);
  sync();
  EXPECT_TRUE(faultStillQueued("/api/bank/questions?subject=physics&page=1&since=0"))
      << "the record, not a count of the table, said nothing changed";
  EXPECT_EQ(saved().entry("physics").stored, 250);

  BankState state = saved();
  state.subjects["physics"].stored = 249;
  saveBankState(rig->database, state);
  sync();
  ASSERT_EQ(reports.size(), 4u);  // the plan, two pages, the end
  EXPECT_EQ(questions("physics"), 250);
  EXPECT_EQ(saved().entry("physics").stored, 250);
}

// Every page that changes a complete subject clears its record in the page's
// own transaction: a run cut off after it leaves a database that counts again.
TEST_F(BankDownloadTest, ChangesCutOffMidwayLeaveNoRecordBehind) {
  startServer({{"physics", 450}});
  sync();
  server->post("/_dev/bank/publish", {{"subject", "physics"}, {"count", 250}});
  server->fault("/api/bank/questions", 0, 1);
  server->fault("/api/bank/questions", 500);
  EXPECT_THROW(sync(), runtime::ApiError);
  const SubjectState cut = saved().entry("physics");
  EXPECT_TRUE(cut.complete);
  EXPECT_EQ(cut.version, 1);
  EXPECT_FALSE(cut.stored.has_value());

  sync();
  EXPECT_EQ(saved().entry("physics").stored, 450);
  EXPECT_EQ(saved().entry("physics").version, 2);
}

TEST_F(BankDownloadTest, WithdrawnSubjectLosesItsQuestions) {
  startServer({{"physics", 20}});
  sync();
  rig->database.run(
      "INSERT INTO questions (id, subject, c) VALUES ('fr-1', 'french', '{}'), ('fr-2', 'french', "
      "'{}')");
  BankState state = saved();
  // The state entry is needed as well as the rows: withdrawn subjects are found by walking the
  // saved entries, so rows without an entry would not be noticed.
  state.subjects["french"] = {true, 3, 1};
  saveBankState(rig->database, state);

  const BankState after = sync();
  EXPECT_EQ(questions("french"), 0);
  EXPECT_EQ(after.subjects.count("french"), 0u);
  EXPECT_EQ(saved().subjects.count("french"), 0u);
  EXPECT_EQ(questions("physics"), 20);
}

TEST_F(BankDownloadTest, SecondCallDuringARunGetsThatRunsResult) {
  startServer({{"physics", 450}});
  std::optional<BankState> first;
  int secondReports = 0;
  // The lambda is a coroutine that reaches its captures through the closure object, so it is kept
  // in a named variable that outlives the drive call below.
  auto both = [&]() -> boost::asio::awaitable<BankState> {
    boost::asio::co_spawn(rig->io, bank_->syncBank(session.userId, nullptr),
                          [&](std::exception_ptr, BankState s) { first = std::move(s); });
    // Lets the first call start (and take the flight) before the second comes in.
    co_await boost::asio::post(rig->io, boost::asio::use_awaitable);
    co_return co_await bank_->syncBank(session.userId,
                                       [&](const BankProgress&) { ++secondReports; });
  };
  const BankState second = drive(rig->io, both());
  // The joining call can finish before the first call's completion handler has run. This keeps the
  // loop turning until it has, for at most 100 waits of 10 ms, about a second.
  for (int i = 0; i < 100 && !first; ++i) rig->io.run_one_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(toJson(*first), toJson(second));
  EXPECT_EQ(secondReports, 0) << "the joining call's callback is not used";
  EXPECT_EQ(questions("physics"), 450);
}

TEST_F(BankDownloadTest, PagesNeverLandInAnotherStudentsDatabase) {
  startServer({{"physics", 450}});
  rig->database.close();
  rig->database.open("someone-else");
  // The session's user id no longer matches the open database, and that is checked before the
  // manifest is even requested.
  EXPECT_THROW(sync(), std::runtime_error);
  EXPECT_EQ(questions("physics"), 0);
}

TEST_F(BankDownloadTest, MalformedManifestChangesNothingAndFailsTheRun) {
  startServer({{"physics", 20}});
  sync();
  const json before = toJson(saved());
  // An empty or unreadable subject list must be an error, not "no subjects": taken at face value,
  // it would make each saved subject look withdrawn and delete its questions.
  const std::vector<std::string> manifests = {
      R"({"page_size":200})",                                       // no subjects
      R"({"subjects":null,"page_size":200})",                       // null
      R"({"subjects":{},"page_size":200})",                         // empty
      R"({"subjects":["physics"],"page_size":200})",                // not a map
      R"({"subjects":{"physics":{"version":1}},"page_size":200})",  // no count
      R"({"subjects":{"physics":{"count":"20","version":1}}})",     // count as text
      R"({"subjects":{"physics":{"count":-3,"version":1}}})",       // negative
      R"({"subjects":{"physics":{"count":1e300,"version":1}}})",    // beyond any integer
      R"({"subjects":{"physics":{"count":20,"version":1e300}}})",   // the same for a revision
      R"({"subjects":{"physics":null}})",                           // entry not an object
      R"([1,2])",                                                   // not an object
      std::string(100000, '[') + std::string(100000, ']'),          // nested past any limit
  };
  for (const std::string& manifest : manifests) {
    server->lie("/api/bank/manifest", manifest);
    EXPECT_THROW(sync(), std::exception) << manifest;
    EXPECT_EQ(questions("physics"), 20) << manifest;
    // The manifest is parsed before anything is written, so even syncedAt must be unchanged.
    EXPECT_EQ(toJson(saved()), before) << manifest;
    // Drops whatever is still queued, so that one case's reply cannot be served to the next.
    server->clearFaults();
  }
}

TEST_F(BankDownloadTest, UnreadableItemsAreSkippedCountedAndNeverStored) {
  startServer({{"physics", 3}});
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const json good = {{"id", "physics-good-1"}, {"subject", "physics"}, {"c", R"({"b":"Fine"})"}};
  const json page = {
      {"data",
       {good,
        {{"id", "physics-null-subject"}, {"subject", nullptr}, {"c", "{}"}},
        {{"id", "physics-not-json"}, {"subject", "physics"}, {"c", "{not json"}},
        {{"id", "physics-deep"}, {"subject", "physics"}, {"c", deep}},
        {{"id", "physics-other"}, {"subject", "chemistry"}, {"c", "{}"}},
        {{"id", "physics-huge-v"}, {"subject", "physics"}, {"v", 1e300}, {"c", "{}"}},
        {{"id", 7}, {"c", "{}"}},
        "not an item",
        {{"id", "physics-good-2"}, {"c", {{"b", "Also fine"}}}}}},
      {"has_more", "yes"}};
  server->lie("/api/bank/questions", page.dump());
  ::testing::internal::CaptureStderr();
  const BankState state = sync();
  const std::string log = ::testing::internal::GetCapturedStderr();

  // Two of the nine items are usable; the second good one has no subject and carries its content
  // as an object instead of text. Two rows against a count of 3 also means that the next run would
  // see a drift and download the subject again.
  EXPECT_EQ(questions("physics"), 2);
  EXPECT_EQ(rig->count("SELECT COUNT(*) AS n FROM questions WHERE id IN "
                       "('physics-good-1', 'physics-good-2')"),
            2);
  EXPECT_NE(log.find("[bank] skipped 7 unreadable questions"), std::string::npos) << log;
  EXPECT_TRUE(state.syncedAt.has_value()) << "a bad page does not stop the download";
}

TEST_F(BankDownloadTest, RefusedItemCountsTowardItsSubjectSoTheNextRunFetchesNothing) {
  // One question of the real bank carries content nested too deeply to decode.
  startServer({{"physics", 450}}, true, [](const std::filesystem::path& dir) {
    const auto file = dir / "questions" / "physics.json";
    json items = json::parse(std::ifstream(file));
    json deep = {{"b", "Too deep"}};
    for (int i = 0; i < 80; ++i) deep = {{"x", deep}};
    items[3]["c"] = deep;
    std::ofstream(file) << items.dump();
  });
  server->fault("/api/bank/questions", 0, 1);  // page 1 (with the bad item) arrives, then a cut
  server->fault("/api/bank/questions", 503);
  EXPECT_THROW(sync(), runtime::ApiError);
  EXPECT_EQ(saved().entry("physics").refused, 1) << "kept with the resume point";

  sync();
  EXPECT_EQ(questions("physics"), 449);
  const SubjectState entry = saved().entry("physics");
  EXPECT_TRUE(entry.complete);
  EXPECT_EQ(entry.refused, 1);
  EXPECT_EQ(drive(rig->io, bank_->estimatePendingDownload()), 0);

  server->fault("/api/bank/questions", 500);
  sync();
  ASSERT_EQ(reports.size(), 2u) << "nothing to plan";
  EXPECT_EQ(reports[0].progress.phase, SyncPhase::Idle);
  EXPECT_TRUE(faultStillQueued("/api/bank/questions?subject=physics&page=1&since=0"))
      << "no page of the subject was asked for";
  EXPECT_EQ(questions("physics"), 449);
}

TEST_F(BankDownloadTest, SubjectsGoInTheManifestsOrderWithTheStudentsOwnFirst) {
  startServer({{"physics", 20}, {"biology", 20}, {"english", 20}, {"chemistry", 20}});
  // The server lists its subjects in an order of its own, not by id.
  const std::string manifest =
      R"({"subjects":{"physics":{"count":20,"version":1},"biology":{"count":20,"version":1},)"
      R"("english":{"count":20,"version":1},"chemistry":{"count":20,"version":1}},)"
      R"("page_size":200,"library":false})";
  struct Case {
    std::vector<std::string> students;
    std::vector<std::string> fetched;
  };
  const Case cases[] = {
      {{}, {"physics", "biology", "english", "chemistry"}},
      {{"english", "chemistry", "mathematics", "crs"},
       {"english", "chemistry", "physics", "biology"}},
  };
  for (const Case& c : cases) {
    rig->database.run("DELETE FROM questions");
    saveBankState(rig->database, BankState{});
    server->lie("/api/bank/manifest", manifest);
    sync("physics", c.students);
    EXPECT_EQ(subjectsFetched(), c.fetched);
    EXPECT_EQ(questions("biology"), 20);
  }
}

TEST_F(BankDownloadTest, ServerWhoseHasMoreStaysTrueIsNotFollowedForever) {
  startServer({{"physics", 20}});
  const json page = {{"data", {{{"id", "physics-00000"}, {"subject", "physics"}, {"c", "{}"}}}},
                     {"has_more", true}};
  // Queued far more often than the routine may ask, so only its own page cap can end the loop. For
  // 20 questions the cap is 20 / 200 + 2 = 2, which gives four reports: the plan, two pages and
  // the end.
  server->lie("/api/bank/questions", page.dump(), 5000);
  sync();
  EXPECT_LE(reports.size(), 5u) << "one page of 20 questions, then the routine must stop";
  EXPECT_EQ(reports.back().progress.phase, SyncPhase::Complete);
}

TEST_F(BankDownloadTest, DriftedSubjectKeepsItsQuestionsUntilTheNewOnesAreIn) {
  startServer({{"physics", 450}});
  sync();
  rig->database.run("DELETE FROM questions WHERE id = 'physics-00007'");
  rig->database.run(
      "INSERT INTO questions (id, subject, c) VALUES ('physics-stale-1', 'physics', '{}'), "
      "('physics-stale-2', 'physics', '{}')");
  forgetRecordedCount("physics");

  server->fault("/api/bank/questions", 0, 1);  // page 1 arrives, page 2 fails
  server->fault("/api/bank/questions", 503);
  EXPECT_THROW(sync(), runtime::ApiError);
  EXPECT_EQ(questions("physics"), 451) << "a cut re-download leaves what was there";
  EXPECT_EQ(rig->count("SELECT COUNT(*) AS n FROM questions WHERE id = 'physics-00001'"), 1);
  EXPECT_TRUE(saved().entry("physics").complete);

  server->fault("/api/bank/questions", 0, 1, /*drop=*/true);  // cut off at page 1
  EXPECT_THROW(sync(), runtime::ApiError);
  EXPECT_EQ(questions("physics"), 451);

  sync();
  EXPECT_EQ(questions("physics"), 450);
  EXPECT_EQ(rig->count("SELECT COUNT(*) AS n FROM questions WHERE id LIKE 'physics-stale%'"), 0);
  EXPECT_TRUE(saved().entry("physics").complete);
}

}  // namespace
}  // namespace kestrel::bank

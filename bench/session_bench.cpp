// Study-loop costs, each as a ratio to a baseline measured in the same run on
// the same database (a 20,000-question bank with 50,000 answers, and with
// `--scale` also 100,000 questions with 500,000 answers — a student's full
// year — so how each cost grows with the data is visible):
//  - starting a mock (English 60 + three subjects of 40: selection with the
//    student's history, decoding, the session row) vs a plain random
//    selection of the same counts without history;
//  - submitting a 180-question mock (attempts, session update, outbox item,
//    the immediate save) vs the same rows written by bare sqlite3 and a checkpoint;
//  - refreshing the progress store vs one plain grouped scan of the attempts.
//
//   kestrel-bench-session [RUNS] [--scale]
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "bench/baseline.h"
#include "bench/figure.h"
#include "core/account/user_store.h"
#include "core/app/progress_sources.h"
#include "core/bank/question_stats.h"
#include "core/bank/question_store.h"
#include "core/progress/progress_store.h"
#include "core/session/exam_store.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrel;
using json = nlohmann::json;
using bench::ms;
using bench::quantile;

const std::vector<std::string> kMockSubjects{"english", "physics", "chemistry", "biology"};
// Fourteen subjects share the bank; the four of the mock hold most of it.
const std::vector<std::string> kOtherSubjects{
    "mathematics", "economics", "government", "literature", "commerce",
    "accounting",  "geography", "crs",        "irs",        "agriculture"};

std::string content(int i) {
  json c{{"b", "Question " + std::to_string(i) + " asks something of moderate length about it?"},
         {"o", {"The first option", "The second option", "The third option", "The fourth"}},
         {"a", i % 4},
         {"e", "Because the second law says so, and the working shows it step by step."}};
  return c.dump();
}

struct Rig : bench::CoreRig {
  explicit Rig(const fs::path& dir)
      : CoreRig(dir),
        questions({db, notifier, outbox}),
        progress({db, notifier, clock, [] { return json(); }, app::progressSources(db)}),
        user({notifier, db, outbox, clock}),
        exam({io.get_executor(), notifier, clock, timers, db, outbox, questions, progress, user}) {
    questions.registerOperations(table);
    progress.registerOperations(table);
    exam.registerOperations(table);
  }

  bank::QuestionStore questions;
  progress::ProgressStore progress;
  account::UserStore user;
  session::ExamStore exam;
};

// The bank and the history of one benchmark size.
struct Size {
  int questions;
  int attempts;
};

void fill(store::Database& db, const Size& size) {
  std::mt19937 random(7);
  std::vector<std::string> subjectOf(static_cast<std::size_t>(size.questions));
  std::vector<store::SetEntry> rows;
  const int perMockSubject = size.questions / 5;
  for (int i = 0; i < size.questions; ++i) {
    // A fifth each for the mock's subjects, the rest spread over the others.
    subjectOf[i] = i < 4 * perMockSubject
                       ? kMockSubjects[static_cast<std::size_t>(i / perMockSubject)]
                       : kOtherSubjects[static_cast<std::size_t>(i % 10)];
    rows.push_back(
        {"INSERT INTO questions (id, subject, topic, year, difficulty, c) "
         "VALUES (?, ?, ?, ?, ?, ?)",
         {"q" + std::to_string(i), subjectOf[i], "topic-" + std::to_string(i % 12), 2000 + i % 24,
          i % 3 ? "medium" : "hard", content(i)}});
    if (rows.size() == 1000) {
      db.runSet(rows);
      rows.clear();
    }
  }
  // The question stats a submit keeps beside each answer.
  std::vector<std::array<int, 2>> tally(static_cast<std::size_t>(size.questions));
  for (int i = 0; i < size.attempts; ++i) {
    const int q = static_cast<int>(random() % static_cast<unsigned>(size.questions));
    const bool right = random() % 3 != 0;
    tally[static_cast<std::size_t>(q)][0] += 1;
    tally[static_cast<std::size_t>(q)][1] += right ? 1 : 0;
    const int day = static_cast<int>(random() % 60);
    char date[16];
    std::snprintf(date, sizeof date, "2026-%02d-%02d", 10 + day / 30, 1 + day % 28);
    rows.push_back(
        {"INSERT INTO attempts (question_id, subject, topic, correct, session_id, "
         "study_date, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
         {"q" + std::to_string(q), subjectOf[static_cast<std::size_t>(q)],
          "topic-" + std::to_string(q % 12), right ? 1 : 0, "s" + std::to_string(i / 40), date,
          std::string(date) + "T10:00:00.000Z"}});
    if (rows.size() == 1000) {
      db.runSet(rows);
      rows.clear();
    }
  }
  json tallies = json::array();
  for (int q = 0; q < size.questions; ++q) {
    const auto& [seen, right] = tally[static_cast<std::size_t>(q)];
    if (seen > 0) tallies.push_back({"q" + std::to_string(q), seen, right});
  }
  db.runSet({bank::countAnswers(std::move(tallies))});
  db.flush();
}

// The same counts picked at random with no look at the history.
void plainMockSelection(store::Database& db) {
  for (const auto& subject : kMockSubjects) {
    db.all(
        "SELECT id, subject, topic, year, difficulty, c FROM questions WHERE subject = ? "
        "ORDER BY RANDOM() LIMIT ?",
        {subject, subject == "english" ? 60 : 40});
  }
}

// What a submit must write at the least, with bare sqlite3 on the same file:
// one attempt row per question and the session row in one transaction, then
// the checkpoint that makes it durable.
void bareSubmitWrite(const fs::path& file, const json& questions, int run) {
  const std::string session = "bare-" + std::to_string(run);
  bench::bareDurableWrite(
      file,
      "INSERT INTO attempts (question_id, subject, topic, correct, session_id, study_date, "
      "created_at) VALUES (?, ?, ?, ?, ?, '2026-12-01', '2026-12-01T10:00:00.000Z')",
      static_cast<int>(questions.size()),
      [&](sqlite3_stmt* insert, int i) {
        const json& q = questions[static_cast<std::size_t>(i)];
        const std::string id = q["id"], subject = q["subject"];
        const std::string topic = q["topic"].is_string() ? q["topic"].get<std::string>() : "";
        sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, subject.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, topic.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 4, run % 2);
        sqlite3_bind_text(insert, 5, session.c_str(), -1, SQLITE_TRANSIENT);
      },
      "UPDATE sessions SET status = status WHERE rowid = (SELECT MAX(rowid) FROM sessions);");
}

// Medians of one size, for the growth table.
struct Costs {
  double start, plainStart, submit, bareSubmit, refresh, scan;
};

// Every figure names its size, so the summary reads the two sizes side by side.
std::string label(const char* figure, const Size& size) {
  return bench::atSize(figure, std::to_string(size.questions / 1000) + "k questions, " +
                                   std::to_string(size.attempts / 1000) + "k answers");
}

Costs measure(const Size& size, int runs) {
  const bench::ScratchDir dir("session-" + std::to_string(size.questions));
  Rig rig(dir.path());
  rig.db.open("bench");
  fill(rig.db, size);
  const fs::path file = rig.db.fileFor("bench");
  Costs costs{};

  std::vector<double> start, startAndRow, plain;
  json mock;
  for (int run = 0; run < runs; ++run) {
    start.push_back(ms([&] { mock = rig.questions.selectMock(kMockSubjects); }));
    startAndRow.push_back(
        start.back() + ms([&] {
          session::StartRequest r{"mock", kMockSubjects, mock["questions"], 7200, "UTME Mock Exam"};
          rig.exam.startSession(std::move(r));
        }));
    plain.push_back(ms([&] { plainMockSelection(rig.db); }));
  }
  std::printf("start a mock (%zu questions; %d in the bank, %d answers), %d runs:\n",
              mock["questions"].size(), size.questions, size.attempts, runs);
  std::printf(
      "  selectMock median %.2f ms, p95 %.2f ms; plain random selection median "
      "%.2f ms, p95 %.2f ms\n",
      quantile(start, 0.5), quantile(start, 0.95), quantile(plain, 0.5), quantile(plain, 0.95));
  std::printf("  ratio median %.2f, p95 %.2f; with the session row: median %.2f\n",
              quantile(start, 0.5) / quantile(plain, 0.5),
              quantile(start, 0.95) / quantile(plain, 0.95),
              quantile(startAndRow, 0.5) / quantile(plain, 0.5));
  bench::reportFigure(label("mock start vs plain random selection", size).c_str(),
                      quantile(start, 0.5) / quantile(plain, 0.5), bench::Goal::AtMost, 1.5);
  costs.start = quantile(start, 0.5);
  costs.plainStart = quantile(plain, 0.5);

  std::vector<double> submit, baseline;
  for (int run = 0; run < runs; ++run) {
    session::StartRequest r{"mock", kMockSubjects, mock["questions"], 7200, "UTME Mock Exam"};
    rig.exam.startSession(std::move(r));
    for (const auto& q : mock["questions"]) rig.exam.answer(q["id"], run % 4);
    rig.exam.persistNow();
    rig.db.flush();
    submit.push_back(ms([&] { rig.exam.submit(); }));
    rig.settle();  // the refreshes the submit leaves behind, outside the timing
    baseline.push_back(ms([&] { bareSubmitWrite(file, mock["questions"], run); }));
  }
  std::printf(
      "submit a 180-question mock: median %.2f ms; the same rows by bare sqlite3 + "
      "checkpoint median %.2f ms\n",
      quantile(submit, 0.5), quantile(baseline, 0.5));
  bench::reportFigure(
      label("submit a 180-question mock vs bare sqlite3 + checkpoint", size).c_str(),
      quantile(submit, 0.5) / quantile(baseline, 0.5), bench::Goal::AtMost, 1.1);
  costs.submit = quantile(submit, 0.5);
  costs.bareSubmit = quantile(baseline, 0.5);

  std::vector<double> refresh, count;
  for (int run = 0; run < runs; ++run) {
    refresh.push_back(ms([&] { rig.progress.refresh(); }));
    count.push_back(ms([&] {
      rig.db.all(
          "SELECT subject, COUNT(*) AS n, TOTAL(correct) AS k FROM attempts NOT INDEXED "
          "GROUP BY subject");
    }));
  }
  std::printf(
      "progress refresh over %d answers: median %.2f ms; one grouped scan of the answers median "
      "%.2f ms; ratio %.2f\n",
      size.attempts + runs * 180, quantile(refresh, 0.5), quantile(count, 0.5),
      quantile(refresh, 0.5) / quantile(count, 0.5));
  bench::reportFigure(label("progress refresh vs one grouped scan", size).c_str(),
                      quantile(refresh, 0.5) / quantile(count, 0.5), bench::Goal::AtMost, 1.3);
  costs.refresh = quantile(refresh, 0.5);
  costs.scan = quantile(count, 0.5);
  rig.db.close();
  return costs;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = bench::runsFrom(argc, argv);
  const bool scale = argc > 2 && std::strcmp(argv[2], "--scale") == 0;
  const Size base{20000, 50000};
  const Costs small = measure(base, runs);
  if (!scale) return 0;
  const Size year{100000, 500000};
  std::printf("\n");
  const Costs large = measure(year, runs);
  // Five times the questions and ten times the answers: a cost that grows no
  // faster than its data stays within those factors.
  std::printf("\ngrowth from %dk/%dk to %dk/%dk (questions/answers), medians:\n",
              base.questions / 1000, base.attempts / 1000, year.questions / 1000,
              year.attempts / 1000);
  auto row = [](const char* what, double a, double b, const char* data) {
    std::printf("  %-34s %8.2f ms -> %8.2f ms  x%.1f  (%s)\n", what, a, b, b / a, data);
  };
  row("mock start", small.start, large.start, "questions x5");
  row("  plain random selection", small.plainStart, large.plainStart, "questions x5");
  row("submit a mock", small.submit, large.submit, "answers x10");
  row("  bare sqlite3 + checkpoint", small.bareSubmit, large.bareSubmit, "answers x10");
  row("progress refresh", small.refresh, large.refresh, "answers x10");
  row("  one grouped scan", small.scan, large.scan, "answers x10");
  return 0;
}

// Word drill costs, each as a ratio to a baseline measured in the same run:
//  - finishing a 15-question drill (15 schedule updates, the drill row, the
//    outbox item, saved at once) vs the same rows written by bare sqlite3 and
//    a checkpoint on the same file;
//  - building a daily quiz (5 day words, 5 review words) and a review quiz
//    with a 2,000-word known sample and a 500-word pool, vs one 60 Hz frame;
//  - listing the word bank (myWords) with 3,000 scheduled words vs one plain
//    indexed scan of word_progress joined to words.
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/baseline.h"
#include "bench/figure.h"
#include "core/app/progress_sources.h"
#include "core/progress/progress_store.h"
#include "core/progress/study_date.h"
#include "core/words/word_quiz.h"
#include "core/words/words_store.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrel;
using json = nlohmann::json;
using bench::median;
using bench::ms;

// Rows fill() gives to both words and word_progress, ids w0 to w2999. The drill's words (w0 to
// w14) and the review words (w0 to w4) lie inside that range.
constexpr int kScheduled = 3000;
constexpr int kKnown = 2000;
constexpr int kPool = 500;
constexpr int kDrillWords = 15;

// The same i gives the same record, and its id "w" + i is the key that ties fill()'s rows to the
// drill results. Every third word is a verb: w0, w3, w6.
json wordRecord(int i) {
  const std::string n = std::to_string(i);
  return {{"id", "w" + n},
          {"word", "word" + n},
          {"pos", i % 3 ? "adjective" : "verb"},
          {"meaning", "the meaning of word " + n},
          {"synonyms", {"syn" + n + "a", "syn" + n + "b"}},
          {"antonyms", {"ant" + n}},
          {"examples", {"A sentence with word" + n + " in it."}}};
}

// progress is declared before words because members are built in declaration order and words is
// handed progress by its constructor.
struct Rig : bench::CoreRig {
  explicit Rig(const fs::path& dir)
      : CoreRig(dir),
        progress({db, notifier, clock, [] { return json(); }, app::progressSources(db)}),
        words({io.get_executor(), notifier, clock, db, api, outbox, progress}) {
    // Registered as the app does, so the state events of a finish find their stores.
    progress.registerOperations(table);
    words.registerOperations(table);
  }

  progress::ProgressStore progress;
  words::WordsStore words;
};

void fill(store::Database& db) {
  std::vector<store::SetEntry> rows;
  for (int i = 0; i < kScheduled; ++i) {
    const json w = wordRecord(i);
    rows.push_back({"INSERT INTO words (id, word, drill_date, data) VALUES (?, ?, NULL, ?)",
                    {w["id"], w["word"], w.dump()}});
    // Boxes cycle through 1 to 6 and due dates through 300 days from 2026-06-01, so the words
    // don't share one box or date: w7 gets box 2 and 2026-06-08.
    rows.push_back(
        {"INSERT INTO word_progress (word_id, box, due_on, correct, wrong, learned_on, "
         "updated_at) VALUES (?, ?, ?, 1, 0, '2026-01-01', '2026-01-01T00:00:00.000Z')",
         {w["id"], 1 + i % 6, progress::addDays("2026-06-01", i % 300)}});
    // Each word adds two entries, so a batch goes out after every 500 words. 3,000 words make
    // exactly six batches and leave nothing over; the check after the loop catches the rest for
    // other counts.
    if (rows.size() >= 1000) {
      db.runSet(rows);
      rows.clear();
    }
  }
  if (!rows.empty()) db.runSet(rows);
  db.flush();
}

// The rows a finish writes at the least.
void bareFinishWrite(const fs::path& file, int run) {
  // The quotes belong to the tag, since it is spliced into the SQL as a literal: run 3 gives
  // 'bare-3'. It changes with each run because the outbox statement is a plain INSERT, without the
  // OR REPLACE of the others.
  const std::string tag = "'bare-" + std::to_string(run) + "'";
  bench::bareDurableWrite(
      file,
      "INSERT OR REPLACE INTO word_progress (word_id, box, due_on, correct, wrong, learned_on, "
      "updated_at) VALUES (?, 2, '2026-12-17', 1, 0, '2026-12-15', '2026-12-15T08:00:00.000Z')",
      kDrillWords,
      [](sqlite3_stmt* insert, int i) {
        const std::string id = "w" + std::to_string(i);
        // id dies when this lambda returns, so SQLite must take its own copy; SQLITE_STATIC would
        // leave the statement with a dangling pointer.
        sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      },
      "INSERT OR REPLACE INTO word_drills (date, status, correct, total, xp, study_date, "
      "completed_at, synced) VALUES (" +
          tag +
          ", 'done', 12, 15, 56, '2026-12-15', '2026-12-15T08:00:00.000Z', 0); "
          "INSERT INTO outbox (id, type, payload, attempts, next_at, created_at) VALUES (" +
          tag + ", 'words', '{}', 0, 0, '2026-12-15T08:00:00.000Z');");
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = bench::runsFrom(argc, argv);
  const bench::ScratchDir dir("words");
  {
    // The inner block destroys the rig before dir, so the database object never outlives its
    // scratch directory.
    Rig rig(dir.path());
    rig.db.open("bench");
    fill(rig.db);
    const fs::path file = rig.db.fileFor("bench");

    std::map<std::string, bool> results;
    // Words 0, 5 and 10 are wrong, which leaves 12 right of 15: the totals passed to finish() and
    // written in the bare row. Change them together.
    for (int i = 0; i < kDrillWords; ++i) results["w" + std::to_string(i)] = i % 5 != 0;
    std::vector<double> finish, bare;
    for (int run = 0; run < runs; ++run) {
      // A new date for each run, from 2020-01-01 on, so no run finishes a drill that an earlier
      // one already finished. The 15 words stay the same.
      const std::string date = progress::addDays("2020-01-01", run);
      finish.push_back(ms([&] { rig.words.finish(date, results, 12, 15); }));
      // Outside both timers, so what it waits for counts neither as finish time nor as bare write
      // time.
      rig.settle();
      bare.push_back(ms([&] { bareFinishWrite(file, run); }));
    }
    std::printf(
        "finish a %d-question drill: median %.2f ms; the same rows by bare sqlite3 + checkpoint "
        "median %.2f ms; ratio %.2f (goal <= 2)\n",
        kDrillWords, median(finish), median(bare), median(finish) / median(bare));
    // The goal stands here and again in the printed text, as it does for the other two figures;
    // change both.
    bench::reportFigure("word drill finish vs bare sqlite3", median(finish) / median(bare),
                        bench::Goal::AtMost, 2);

    json day = json::array(), review = json::array(), known = json::array(), pool = json::array();
    // Ids from w100000 up keep the day words apart from the known sample, while the review words
    // below are also its first five.
    for (int i = 0; i < 5; ++i) day.push_back(wordRecord(100000 + i));
    for (int i = 0; i < 5; ++i) review.push_back(wordRecord(i));
    for (int i = 0; i < kKnown; ++i) known.push_back(wordRecord(i));
    for (int i = 0; i < kPool; ++i)
      pool.push_back({{"w", "pool" + std::to_string(i)}, {"pos", i % 2 ? "adjective" : "verb"}});
    std::vector<double> build;
    for (int run = 0; run < runs; ++run) {
      // Both quizzes are timed as one, so the median is their sum: 4 ms would give a ratio of
      // 0.25.
      build.push_back(ms([&] {
        words::buildDrill(day, review, known, pool, "drill:2026-12-15");
        words::buildReview(review, known, pool, "review:" + std::to_string(run));
      }));
    }
    std::printf(
        "buildDrill + buildReview (5+5 words, %d known, %d pool): median %.3f ms; ratio to one "
        "60 Hz frame (16 ms) %.3f (goal <= 1)\n",
        kKnown, kPool, median(build), median(build) / 16.0);
    bench::reportFigure("word quiz build vs one frame", median(build) / 16.0, bench::Goal::AtMost,
                        1);

    std::vector<double> list, scan;
    // The two reads alternate within each run, so a slow spell of the machine weighs on both
    // medians.
    for (int run = 0; run < runs; ++run) {
      list.push_back(ms([&] { rig.words.myWords(); }));
      scan.push_back(ms([&] {
        rig.db.all(
            "SELECT w.data, p.box, p.due_on, p.correct, p.wrong, p.learned_on FROM word_progress "
            "p JOIN words w ON w.id = p.word_id");
      }));
    }
    std::printf(
        "myWords with %d scheduled words: median %.2f ms; one plain indexed join scan median "
        "%.2f ms; ratio %.2f (goal <= 2)\n",
        kScheduled, median(list), median(scan), median(list) / median(scan));
    bench::reportFigure("word list vs a plain join scan", median(list) / median(scan),
                        bench::Goal::AtMost, 2);
    rig.db.close();
  }
  return 0;
}

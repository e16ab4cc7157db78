// The "library" store: the study notes and the set-novel guide the bank
// download installed, read from the student's database so they open offline.
// The screen reloads them on every visit; the snapshot keeps only what the last
// read found (its state and the notes per subject), never the texts themselves.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrel::runtime {
class CommandTable;
class StateNotifier;
}  // namespace kestrel::runtime

namespace kestrel::store {
class Database;
}

namespace kestrel::account {
class UserStore;
}

namespace kestrel::bank {
class QuestionStore;
}

namespace kestrel::library {

using json = nlohmann::json;

// The subjects the notes are offered under: English first, then the student's
// subjects in their order; with none chosen, the subjects that have notes.
std::vector<std::string> listedSubjects(const std::vector<std::string>& chosen,
                                        const std::vector<std::string>& withNotes);

// What the library store works with.
struct LibraryDeps {
  store::Database& database;
  runtime::StateNotifier& state;
  const account::UserStore& user;
  bank::QuestionStore& questions;
};

class LibraryStore {
 public:
  static constexpr const char* kTarget = "library";

  explicit LibraryStore(LibraryDeps deps);
  LibraryStore(const LibraryStore&) = delete;
  LibraryStore& operator=(const LibraryStore&) = delete;

  // Target "library", snapshot {status, hasNovel, noteCounts: {subject: n}}.
  // Ops: load.
  void registerOperations(runtime::CommandTable& table);
  json snapshot() const;

  // Reads every library row: {status: "loading" | "empty" | "ready", novel (or
  // null), subjects: [listed subject ids], notes: {subject: [note] in load
  // order}, practiceTopics: {subject: [topic ids with questions on the device]}}.
  // "loading" while no database is open. A row whose content cannot be read is
  // left out and logged.
  json load();
  void reset();

 private:
  store::Database& database_;
  runtime::StateNotifier& state_;
  const account::UserStore& user_;
  bank::QuestionStore& questions_;
  std::string status_ = "loading";
  bool hasNovel_ = false;
  std::map<std::string, std::int64_t> noteCounts_;
};

}  // namespace kestrel::library

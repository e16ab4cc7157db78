#include "core/library/library_store.h"

#include <algorithm>
#include <exception>

#include "core/account/user_store.h"
#include "core/bank/question_store.h"
#include "core/library/library_items.h"
#include "core/library/library_tables.h"
#include "core/runtime/args.h"
#include "core/runtime/command_table.h"
#include "core/runtime/log.h"
#include "core/runtime/state_notifier.h"
#include "core/store/database.h"

namespace kestrel::library {

namespace {

const std::string kEnglish = "english";

// The topic ids of a subject that have questions on the device.
json practiceTopicsOf(bank::QuestionStore& questions, const std::string& subject) {
  json ids = json::array();
  for (const auto& entry : questions.topics(subject)) {
    const std::string topic = runtime::textOr(entry, "topic");
    if (!topic.empty()) ids.push_back(topic);
  }
  return ids;
}

}  // namespace

std::vector<std::string> listedSubjects(const std::vector<std::string>& chosen,
                                        const std::vector<std::string>& withNotes) {
  std::vector<std::string> listed{kEnglish};
  for (const auto& subject : chosen.empty() ? withNotes : chosen) {
    if (std::find(listed.begin(), listed.end(), subject) == listed.end()) listed.push_back(subject);
  }
  return listed;
}

LibraryStore::LibraryStore(LibraryDeps deps)
    : database_(deps.database), state_(deps.state), user_(deps.user), questions_(deps.questions) {
  database_.ownTables(libraryTables());
}

void LibraryStore::registerOperations(runtime::CommandTable& table) {
  table
      .store(
          kTarget, [this] { return snapshot(); }, [this] { reset(); })
      .op("load", [this] { return load(); });
}

json LibraryStore::snapshot() const {
  return {{"status", status_}, {"hasNovel", hasNovel_}, {"noteCounts", noteCounts_}};
}

json LibraryStore::load() {
  json result{{"status", "loading"},
              {"novel", nullptr},
              {"subjects", json::array()},
              {"notes", json::object()},
              {"practiceTopics", json::object()}};
  if (!database_.isOpen()) return result;

  json novel = nullptr;
  json notes = json::object();
  std::vector<std::string> withNotes;  // in load order, each once
  for (const auto& row : database_.all("SELECT * FROM library ORDER BY subject, title")) {
    const std::string id = runtime::textOr(row, "id");
    try {
      const json content = parseContent(runtime::textOr(row, "c"));
      if (runtime::textOr(row, "type") == "novel") {
        novel = novelGuide(content);  // a later guide replaces an earlier one
        continue;
      }
      const std::string subject = runtime::textOr(row, "subject");
      if (subject.empty()) throw std::runtime_error("a note without a subject");
      if (!notes.contains(subject)) {
        notes[subject] = json::array();
        withNotes.push_back(subject);
      }
      notes[subject].push_back(classNote(id, runtime::textOr(row, "title"), content));
    } catch (const std::exception& e) {
      runtime::logLine("library", "could not open " + id + ": " + e.what());
    }
  }

  const bool ready = !novel.is_null() || !notes.empty();
  json subjects = json::array();
  json practiceTopics = json::object();
  if (ready) {
    for (const auto& subject : listedSubjects(user_.subjects(), withNotes)) {
      subjects.push_back(subject);
      practiceTopics[subject] = practiceTopicsOf(questions_, subject);
    }
  }

  status_ = ready ? "ready" : "empty";
  hasNovel_ = !novel.is_null();
  noteCounts_.clear();
  for (const auto& [subject, list] : notes.items()) noteCounts_[subject] = std::ssize(list);
  state_.changed(kTarget);

  result["status"] = status_;
  result["novel"] = std::move(novel);
  result["subjects"] = std::move(subjects);
  result["notes"] = std::move(notes);
  result["practiceTopics"] = std::move(practiceTopics);
  return result;
}

void LibraryStore::reset() {
  status_ = "loading";
  hasNovel_ = false;
  noteCounts_.clear();
  state_.changed(kTarget);
}

}  // namespace kestrel::library

// The question bank and library the dev server serves, loaded from the sample
// content at start. Held in memory with each question's served row made once
// per revision, so a download copies text instead of rebuilding JSON.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace devserver {

using json = nlohmann::json;

// The 14 subject ids the app knows.
const std::vector<std::string>& subjectIds();
bool isSubjectId(const std::string& id);

struct BankItem {
  std::string id;
  std::string subject;
  std::string topic;
  std::optional<int> year;
  std::optional<std::string> difficulty;
  int v = 1;
  json c;  // content object; served as JSON text
};

struct LibraryItem {
  std::string id, type, subject, title;
  int version = 1;
  json c;
};

// The question bank and library the server offers, with their revisions.
class Bank {
 public:
  static constexpr int kPageSize = 200;

  // Reads questions/{subject}.json and library.json under `dir` (either may be missing).
  // Items that do not have the agreed shape are skipped and reported in `warnings`.
  void load(const std::filesystem::path& dir, std::vector<std::string>& warnings);
  void addQuestion(BankItem item);
  void addLibraryItem(LibraryItem item);
  void addSynthetic(int count);

  json manifest() const;
  // One page of the subject's items whose revision is above `since`, as the
  // JSON text served and as a document.
  std::string pageText(const std::string& subject, int page, int since) const;
  json page(const std::string& subject, int page, int since) const;
  json library() const;
  // The correct option of a question, or nothing when the bank lacks it.
  std::optional<int> answerOf(const std::string& id) const;
  bool hasQuestion(const std::string& id) const;
  // A copy of the question with this id, or nothing when the bank lacks it.
  std::optional<BankItem> question(const std::string& id) const;
  // Rewrites up to `count` questions of the subject under a new revision.
  json publishRevision(const std::string& subject, int count);

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::string, std::vector<BankItem>> subjects_;  // each sorted by id
  std::unordered_map<std::string, std::pair<std::string, size_t>> index_;
  // Each question's row as served, made once per revision: a page is then
  // copied together, never serialised item by item.
  std::unordered_map<std::string, std::string> rowText_;
  std::vector<LibraryItem> library_;
  int libraryVersion_ = 0;

  void reindex(const std::string& subject);
  void cacheRow(const BankItem& item);
};

}  // namespace devserver

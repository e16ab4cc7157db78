/*
 * Turns an account id and full name into the key, short name and initials that others see. Both
 * database lookups go through lookUp, which hands the stored name to the overload without a
 * database, so the format is decided in one place.
 */
#include "account/people.h"

#include <cctype>
#include <vector>

#include "common/crypto.h"

namespace devserver {
namespace {

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!current.empty()) out.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// The first character of a word, whole even when it takes several UTF-8 bytes.
std::string firstChar(const std::string& word) {
  // UTF-8 continuation bytes have the form 10xxxxxx: for C3 89 the loop stops at n = 2.
  size_t n = 1;
  while (n < word.size() && (static_cast<unsigned char>(word[n]) & 0xC0) == 0x80) ++n;
  std::string c = word.substr(0, n);
  // Only single-byte characters are raised; toupper on one byte of a longer one could break it.
  if (c.size() == 1) c[0] = char(std::toupper(static_cast<unsigned char>(c[0])));
  return c;
}

}  // namespace

PublicPerson publicPerson(const std::string& userId, const std::string& fullName) {
  PublicPerson p;
  // Made from the id alone, so a changed name keeps the key.
  p.key = sha256Hex("person:" + userId).substr(0, 16);
  auto parts = words(fullName);
  if (parts.empty()) {
    p.name = "Student";
    p.initials = "S";
  } else if (parts.size() == 1) {
    p.name = parts[0];
    p.initials = firstChar(parts[0]);
  } else {
    // Middle names drop out: "Ada Grace Obi" becomes "Ada O." and "AO".
    p.name = parts.front() + " " + firstChar(parts.back()) + ".";
    p.initials = firstChar(parts.front()) + firstChar(parts.back());
  }
  return p;
}

namespace {

PublicPerson lookUp(SQLite::Statement& q, const std::string& userId) {
  // publicPeople reuses one statement, which must be reset before it takes a new id.
  q.reset();
  q.bind(1, userId);
  if (!q.executeStep()) {
    PublicPerson gone = publicPerson(userId, "");
    gone.name = "Former student";
    gone.initials = "?";
    return gone;
  }
  return publicPerson(userId, q.getColumn(0).getString());
}

constexpr const char* kNameQuery = "SELECT name FROM users WHERE id = ?";

}  // namespace

PublicPerson publicPerson(SQLite::Database& db, const std::string& userId) {
  SQLite::Statement q(db, kNameQuery);
  return lookUp(q, userId);
}

std::vector<PublicPerson> publicPeople(SQLite::Database& db, const std::vector<std::string>& ids) {
  SQLite::Statement q(db, kNameQuery);
  std::vector<PublicPerson> out;
  out.reserve(ids.size());
  for (const auto& id : ids) out.push_back(lookUp(q, id));
  return out;
}

}  // namespace devserver

// How students appear to each other. Battles and stories never show an account
// id or a full name, so every public view of a student goes through here.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <string>
#include <vector>

namespace devserver {

// How one student appears to others in battles and on the story ring: an opaque
// stable key (never the account id), a short public name and initials.
struct PublicPerson {
  std::string key;
  std::string name;  // first name and the initial of the last, "Ada O."
  std::string initials;
};

PublicPerson publicPerson(const std::string& userId, const std::string& fullName);
// Looks the student up; someone whose account is gone reads as a former student.
PublicPerson publicPerson(SQLite::Database& db, const std::string& userId);
// The same for many students with one prepared query: a battle of a hundred
// players is read on every poll, and a query compiled per player made each
// reply wait on the storage lock far longer than the work needs.
std::vector<PublicPerson> publicPeople(SQLite::Database& db, const std::vector<std::string>& ids);

}  // namespace devserver

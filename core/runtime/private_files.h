// The student's data folder and the files in it are readable by the student's
// own account only. Their study history, name and e-mail sit there, and a home
// folder other accounts may traverse is common; the umask the app was started
// with must not decide who else can read them.
#pragma once

#include <filesystem>

namespace kestrel::runtime {

// Creates `dir` (and missing parents) and leaves it 0700. Throws
// std::filesystem::filesystem_error when it cannot be made.
void makePrivateDir(const std::filesystem::path& dir);

// Creates `file` empty as 0600 when it is missing, and leaves it 0600. SQLite
// gives a database's -wal, -shm and -journal the mode of the database file, so
// a database opened after this keeps them 0600 too. Throws on failure.
void makePrivateFile(const std::filesystem::path& file);

// For a folder an earlier build made with the umask: the folder becomes 0700,
// every plain file directly inside it 0600. Links and sub-folders are left as
// they are; a missing folder is fine. Never throws; failures are logged.
void tightenPrivateDir(const std::filesystem::path& dir);

}  // namespace kestrel::runtime

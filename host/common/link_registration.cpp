#include "host/common/link_registration.h"

#include <gio/gio.h>
#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "host/common/app_config.h"

namespace kestrel::host {

namespace {

using KeyFilePtr = std::unique_ptr<GKeyFile, decltype(&g_key_file_free)>;
constexpr const char* kEntryGroup = "Desktop Entry";
constexpr const char* kDefaultsGroup = "Default Applications";

KeyFilePtr newKeyFile() {
  return {g_key_file_new(), &g_key_file_free};
}

[[noreturn]] void fail(const std::string& what, GError* error) {
  std::string text = what;
  if (error) {
    text += ": ";
    text += error->message;
    g_error_free(error);
  }
  throw std::runtime_error(text);
}

// The launch line: the program in double quotes, then the link placeholder. Quoting
// follows the desktop entry rules so no path can change what the line runs.
std::string launchLine(const std::string& program) {
  std::string out = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\" %u";
}

std::string schemeType() {
  return "x-scheme-handler/" + std::string(config::kLinkScheme);
}

bool hasMimeType(const std::string& list, const std::string& type) {
  std::size_t start = 0;
  while (start <= list.size()) {
    const auto end = list.find(';', start);
    if (list.substr(start, end == std::string::npos ? std::string::npos : end - start) == type) {
      return true;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

void ensureDir(const std::string& dir) {
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
    throw std::runtime_error("cannot create " + dir + ": " + g_strerror(errno));
  }
}

void saveKeyFile(GKeyFile* file, const std::string& path) {
  GError* error = nullptr;
  if (!g_key_file_save_to_file(file, path.c_str(), &error)) fail("cannot write " + path, error);
}

void writeEntry(const std::string& path, const std::string& exec) {
  const std::string type = schemeType();
  auto file = newKeyFile();
  GError* error = nullptr;
  const auto flags =
      static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS);
  const bool update = g_file_test(path.c_str(), G_FILE_TEST_EXISTS) &&
                      g_key_file_load_from_file(file.get(), path.c_str(), flags, &error) &&
                      g_key_file_has_group(file.get(), kEntryGroup);
  g_clear_error(&error);
  if (update) {
    char* current = g_key_file_get_string(file.get(), kEntryGroup, "MimeType", nullptr);
    std::string mime = current ? current : "";
    g_free(current);
    if (!hasMimeType(mime, type)) {
      g_key_file_set_string(file.get(), kEntryGroup, "MimeType", (type + ";" + mime).c_str());
    }
    g_key_file_set_string(file.get(), kEntryGroup, "Exec", exec.c_str());
  } else {
    file = newKeyFile();
    const std::string name(config::kProductName);
    g_key_file_set_string(file.get(), kEntryGroup, "Type", "Application");
    g_key_file_set_string(file.get(), kEntryGroup, "Name", name.c_str());
    g_key_file_set_string(file.get(), kEntryGroup, "Exec", exec.c_str());
    g_key_file_set_string(file.get(), kEntryGroup, "Terminal", "false");
    g_key_file_set_string(file.get(), kEntryGroup, "MimeType", (type + ";").c_str());
    g_key_file_set_string(file.get(), kEntryGroup, "NoDisplay", "true");
  }
  saveKeyFile(file.get(), path);
}

// The desktop's cache of handlers; without the tool the entry still works once
// the desktop rescans, so a missing tool is only worth a log line.
void refreshDesktopDatabase(const std::string& folder) {
  std::vector<std::string> argv{"update-desktop-database", folder};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  GError* error = nullptr;
  gint status = 0;
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                              G_SPAWN_STDERR_TO_DEV_NULL);
  if (!g_spawn_sync(nullptr, args.data(), nullptr, flags, nullptr, nullptr, nullptr, nullptr,
                    &status, &error) ||
      !g_spawn_check_wait_status(status, &error)) {
    std::cerr << "[links] could not refresh the desktop database: " << error->message << "\n";
    g_error_free(error);
  }
}

void setDefaultHandler(const std::string& configHome, const std::string& entryName) {
  ensureDir(configHome);
  const std::string path = configHome + "/mimeapps.list";
  auto file = newKeyFile();
  if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    GError* error = nullptr;
    const auto flags =
        static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS);
    // Never overwrite a list we cannot read: it holds the user's other choices.
    if (!g_key_file_load_from_file(file.get(), path.c_str(), flags, &error)) {
      fail("cannot read " + path, error);
    }
  }
  g_key_file_set_string(file.get(), kDefaultsGroup, schemeType().c_str(), entryName.c_str());
  saveKeyFile(file.get(), path);
}

std::string runningExecutable() {
  GError* error = nullptr;
  char* target = g_file_read_link("/proc/self/exe", &error);
  if (!target) fail("cannot find the running program", error);
  std::string path = target;
  g_free(target);
  return path;
}

}  // namespace

LinkRegistration currentLinkRegistration() {
  LinkRegistration where;
  where.dataHome = g_get_user_data_dir();
  where.configHome = g_get_user_config_dir();
  where.executable = runningExecutable();
  if (const char* appImage = std::getenv("APPIMAGE"); appImage && *appImage) {
    where.appImage = appImage;
  }
  return where;
}

std::string registerLinkHandler(const LinkRegistration& where) {
  const std::string folder = where.dataHome + "/applications";
  ensureDir(folder);
  char* base = g_path_get_basename(where.executable.c_str());
  const std::string entryName = std::string(base) + "-handler.desktop";
  g_free(base);
  const std::string entryPath = folder + "/" + entryName;
  writeEntry(entryPath, launchLine(where.appImage.value_or(where.executable)));
  refreshDesktopDatabase(folder);
  setDefaultHandler(where.configHome, entryName);
  return entryPath;
}

}  // namespace kestrel::host

// The window host's command line, read before GTK starts. `--help` and
// `--version` must answer where there is no display at all (a script, a package
// manager's hook, a terminal over ssh), and a mistyped option must say so with
// the usual status 2 instead of opening a window that ignores it. Everything
// else (the "kestrelapp:" link, GTK's own options) goes on to the window as it
// was given: link intake keeps its own rule.
#pragma once

#include <string>
#include <vector>

namespace kestrel::host {

// The exit status of a command line that cannot be used, as coreutils and
// getopt-based tools use it.
inline constexpr int kUsageErrorStatus = 2;

struct CommandLine {
  enum class Action { RunWindow, ShowHelp, ShowVersion, Refuse };
  Action action = Action::RunWindow;
  std::string problem;  // with Refuse: what is wrong, one line without the program name
};

// Reads a full argument list (program path first). `automationBuilt` says
// whether this build accepts "--automation".
CommandLine readCommandLine(const std::vector<std::string>& argv, bool automationBuilt);

// The text `--help` prints, also the source of the manual page.
std::string usageText(bool automationBuilt);

// The line `--version` prints: "kestrel <version>".
std::string versionText();

}  // namespace kestrel::host

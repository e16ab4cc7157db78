#include "host/common/command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "host/common/app_config.h"

namespace kestrel::host {
namespace {

// GTK 3 reads these itself in gtk_init (its and GDK's option groups); they
// pass through untouched. The first group takes a value, as "--name=value" or
// as the next argument.
constexpr std::array<std::string_view, 8> kGtkValueOptions = {
    "--display",   "--class",        "--name",      "--gtk-module",
    "--gtk-debug", "--gtk-no-debug", "--gdk-debug", "--gdk-no-debug"};
constexpr std::string_view kGtkFlagOption = "--g-fatal-warnings";

bool isGtkValueOption(std::string_view name) {
  return std::find(kGtkValueOptions.begin(), kGtkValueOptions.end(), name) !=
         kGtkValueOptions.end();
}

CommandLine refuse(std::string problem) {
  return {CommandLine::Action::Refuse, std::move(problem)};
}

}  // namespace

CommandLine readCommandLine(const std::vector<std::string>& argv, bool automationBuilt) {
  CommandLine out;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;  // the rest is positional, whatever it looks like
    if (arg.size() < 2 || arg[0] != '-') continue;  // the link, or "-"
    // The first of --help and --version wins, as in the GNU tools; a bad
    // option before it is still reported.
    if (arg == "--help" || arg == "-h") {
      if (out.action == CommandLine::Action::RunWindow) out.action = CommandLine::Action::ShowHelp;
      continue;
    }
    if (arg == "--version") {
      if (out.action == CommandLine::Action::RunWindow) {
        out.action = CommandLine::Action::ShowVersion;
      }
      continue;
    }
    if (arg == "--automation" && automationBuilt) continue;
    if (arg == kGtkFlagOption) continue;
    const std::string_view name = arg.substr(0, arg.find('='));
    if (isGtkValueOption(name)) {
      if (name.size() == arg.size()) {
        if (i + 1 == argv.size()) return refuse("option '" + std::string(name) + "' needs a value");
        ++i;
      }
      continue;
    }
    return refuse("unknown option '" + std::string(arg) + "'");
  }
  return out;
}

std::string usageText(bool automationBuilt) {
  std::string text =
      "Usage: kestrel [OPTION]... [LINK]\n"
      "Open Kestrel, the personal tutor for Nigeria's JAMB UTME entrance exam.\n"
      "\n"
      "LINK is a kestrelapp: address, as the browser opens at the end of a sign-in\n"
      "or as a friend's battle invitation gives it; the window takes it up. When\n"
      "Kestrel is already running, this launch hands its LINK to the open window,\n"
      "brings that window to the front and ends.\n"
      "\n"
      "Options:\n";
  if (automationBuilt) {
    text += "      --automation   let WebKitWebDriver drive the window (test builds only)\n";
  }
  text +=
      "  -h, --help         show this help and exit\n"
      "      --version      show the version and exit\n"
      "\n"
      "GTK's standard options (such as --display=DISPLAY) are accepted as well.\n"
      "\n"
      "Exit status:\n"
      "  0  the window was closed, or the LINK was handed to the open window\n"
      "  1  the window could not start (no display, for example)\n"
      "  2  the command line could not be used\n";
  return text;
}

std::string versionText() {
  return "kestrel " + std::string(config::kVersion) + "\n";
}

}  // namespace kestrel::host

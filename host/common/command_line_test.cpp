#include "host/common/command_line.h"

#include <gtest/gtest.h>

namespace kestrel::host {
namespace {

using Action = CommandLine::Action;

TEST(CommandLine, ActionPerArgumentList) {
  struct Case {
    std::vector<std::string> args;  // after the program path
    bool automationBuilt;
    Action action;
    std::string problem;
  };
  const Case cases[] = {
      {{}, false, Action::RunWindow, ""},
      // The link and anything else positional go on to link intake untouched.
      {{"kestrelapp://b/ABC123"}, false, Action::RunWindow, ""},
      {{"kestrelapp://b/ABC123", "extra"}, false, Action::RunWindow, ""},
      {{"-"}, false, Action::RunWindow, ""},
      {{"--help"}, false, Action::ShowHelp, ""},
      {{"-h"}, false, Action::ShowHelp, ""},
      {{"--version"}, false, Action::ShowVersion, ""},
      {{"kestrelapp://b/ABC123", "--version"}, false, Action::ShowVersion, ""},
      // The first of the two wins.
      {{"--version", "--help"}, false, Action::ShowVersion, ""},
      {{"--help", "--version"}, false, Action::ShowHelp, ""},
      // Only a build with automation knows --automation.
      {{"--automation", "kestrelapp://b/ABC123"}, true, Action::RunWindow, ""},
      {{"--automation"}, false, Action::Refuse, "unknown option '--automation'"},
      {{"--verbose"}, false, Action::Refuse, "unknown option '--verbose'"},
      {{"-x"}, false, Action::Refuse, "unknown option '-x'"},
      {{"--help=all"}, false, Action::Refuse, "unknown option '--help=all'"},
      {{"--HELP"}, false, Action::Refuse, "unknown option '--HELP'"},
      // A bad option is reported even when help was asked for.
      {{"--help", "--bogus"}, false, Action::Refuse, "unknown option '--bogus'"},
      // After "--" nothing is an option.
      {{"--", "--bogus"}, false, Action::RunWindow, ""},
      {{"--", "--help"}, false, Action::RunWindow, ""},
      // GTK's own options pass through, with their value attached or following.
      {{"--display=:1", "kestrelapp://b/ABC123"}, false, Action::RunWindow, ""},
      {{"--display", ":1"}, false, Action::RunWindow, ""},
      {{"--class", "Kestrel", "--name=kestrel", "--g-fatal-warnings"},
       false,
       Action::RunWindow,
       ""},
      {{"--gtk-module", "canberra-gtk-module"}, false, Action::RunWindow, ""},
      // The value that follows a GTK option is not read as an option itself.
      {{"--name", "--help"}, false, Action::RunWindow, ""},
      {{"--display"}, false, Action::Refuse, "option '--display' needs a value"},
      {{"--displayx=:1"}, false, Action::Refuse, "unknown option '--displayx=:1'"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{"/usr/bin/kestrel"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string label;
    for (const auto& a : c.args) label += "[" + a + "]";
    SCOPED_TRACE(label + (c.automationBuilt ? " automation" : ""));
    const CommandLine read = readCommandLine(argv, c.automationBuilt);
    EXPECT_EQ(read.action, c.action);
    EXPECT_EQ(read.problem, c.problem);
  }
}

TEST(CommandLine, ProgramPathIsNeverAnOption) {
  EXPECT_EQ(readCommandLine({"--version"}, false).action, Action::RunWindow);
  EXPECT_EQ(readCommandLine({}, false).action, Action::RunWindow);
}

TEST(CommandLine, HelpNamesTheLinkAndOnlyTheOptionsThisBuildHas) {
  const std::string plain = usageText(false);
  const std::string automation = usageText(true);
  EXPECT_TRUE(plain.starts_with("Usage: kestrel [OPTION]... [LINK]\n")) << plain;
  for (const std::string* text : {&plain, &automation}) {
    EXPECT_NE(text->find("kestrelapp:"), std::string::npos);
    EXPECT_NE(text->find("--help"), std::string::npos);
    EXPECT_NE(text->find("--version"), std::string::npos);
  }
  EXPECT_EQ(plain.find("--automation"), std::string::npos);
  EXPECT_NE(automation.find("--automation"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::host

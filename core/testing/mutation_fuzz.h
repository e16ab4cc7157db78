// A bounded, deterministic mutation fuzzer that runs inside a gtest case.
//
// Each target starts from a small seed corpus kept in the repository
// (tests/fuzz/corpus/<target>/, one input per file) and feeds `body` a fixed
// number of mutated inputs: byte flips, inserts, deletions, repeats, splices of
// two corpus entries and tokens from the target's dictionary. The seed is fixed,
// so a failure replays. `make test` runs the default count in both the normal and
// the sanitizer build; KESTREL_FUZZ_RUNS sets another (`make fuzz` runs longer).
//
// Why not libFuzzer: the code under test is built by GCC, and coverage-guided
// fuzzing would need a second, clang-built copy of every library; this runner
// needs none and runs under the same sanitizers as the other suites.
//
// A crash kills the test binary, which fails the suite; the input being run is
// written first to fuzz-crash-<target> in the working folder so it can join
// the corpus. A broken property is reported by the body (EXPECT_*), and the
// runner adds the input, hex-escaped, to the failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace kestrel::testing {

struct FuzzFigures {
  size_t executions = 0;
  size_t corpus = 0;
};

namespace fuzz_detail {

inline std::string& current() {
  static std::string input;
  return input;
}
inline std::string& crashFile() {
  static std::string path;
  return path;
}

inline constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

inline struct sigaction* previousActions() {
  static struct sigaction saved[std::size(kCrashSignals)];
  return saved;
}

inline void restoreActions() {
  for (size_t i = 0; i < std::size(kCrashSignals); ++i)
    ::sigaction(kCrashSignals[i], &previousActions()[i], nullptr);
}

// Async-signal-safe: writes the input in flight and hands the signal back to
// whoever had it (the sanitizer's report, or the default death): a fault
// recurs on return, and abort() raises again.
inline void onCrash(int) {
  const int fd = ::open(crashFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    [[maybe_unused]] auto n = ::write(fd, current().data(), current().size());
    ::close(fd);
  }
  restoreActions();
}

inline void watchCrashes() {
  struct sigaction action {};
  action.sa_handler = onCrash;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kCrashSignals); ++i)
    ::sigaction(kCrashSignals[i], &action, &previousActions()[i]);
}

inline std::string printable(std::string_view input) {
  std::string out;
  for (unsigned char c : input.substr(0, 400)) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += char(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  if (input.size() > 400) out += "... (" + std::to_string(input.size()) + " bytes)";
  return out;
}

#ifndef KESTREL_FUZZ_CORPUS
#error "KESTREL_FUZZ_CORPUS must name the seed corpus folder (tests/fuzz/corpus)"
#endif

// Named by the build, not found from __FILE__: cached compiles record paths
// relative to the checkout, which would point elsewhere at run time.
inline std::filesystem::path corpusRoot() {
  return KESTREL_FUZZ_CORPUS;
}

inline size_t runsFromEnvironment(size_t fallback) {
  const char* text = std::getenv("KESTREL_FUZZ_RUNS");
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text, &end, 10);
  return (end && *end == '\0' && n > 0) ? size_t(n) : fallback;
}

}  // namespace fuzz_detail

inline std::vector<std::string> loadCorpus(const std::string& target) {
  std::vector<std::string> corpus;
  const auto dir = fuzz_detail::corpusRoot() / target;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return corpus;
}

// A dictionary for targets that read JSON: its punctuation and literals, the
// values readers get wrong (negative zero, out-of-range and unsafe integers,
// escaped NUL, a lone surrogate, bytes that are not UTF-8, deep nesting),
// then the target's own tokens (its field names).
inline std::vector<std::string> jsonTokens(std::vector<std::string> own = {}) {
  std::vector<std::string> tokens = {"{",
                                     "}",
                                     "[",
                                     "]",
                                     "\"",
                                     ":",
                                     ",",
                                     "null",
                                     "true",
                                     "false",
                                     "-1",
                                     "0",
                                     "-0",
                                     "1.5",
                                     "1e999",
                                     "9007199254740993",
                                     "99999999999999999999",
                                     "\\u0000",
                                     "\\ud800",
                                     "\\\"",
                                     "\xff\xfe",
                                     "[[[[[[[["};
  tokens.insert(tokens.end(), std::make_move_iterator(own.begin()),
                std::make_move_iterator(own.end()));
  return tokens;
}

// Runs `body` on every corpus entry, then on mutated inputs until `runs`
// executions in all. `dictionary` holds tokens worth inserting whole.
inline FuzzFigures fuzz(const std::string& target,
                        const std::function<void(std::string_view)>& body,
                        const std::vector<std::string>& dictionary = {},
                        size_t defaultRuns = 4000) {
  std::vector<std::string> corpus = loadCorpus(target);
  EXPECT_FALSE(corpus.empty()) << "no seed corpus for " << target;
  if (corpus.empty()) corpus.emplace_back();
  const size_t runs = fuzz_detail::runsFromEnvironment(defaultRuns);

  fuzz_detail::crashFile() = "fuzz-crash-" + target;
  fuzz_detail::watchCrashes();

  std::mt19937_64 rng(0x6b657374726c);  // fixed: a failure replays
  auto pick = [&](size_t n) { return n == 0 ? size_t(0) : size_t(rng() % n); };
  auto mutate = [&](std::string input) {
    const int steps = 1 + int(rng() % 4);
    for (int i = 0; i < steps; ++i) {
      switch (rng() % 7) {
        case 0:  // flip a bit
          if (!input.empty()) input[pick(input.size())] ^= char(1u << (rng() % 8));
          break;
        case 1:  // a random byte in
          input.insert(input.begin() + long(pick(input.size() + 1)), char(rng() & 0xff));
          break;
        case 2:  // a stretch out
          if (!input.empty()) {
            const size_t at = pick(input.size());
            input.erase(at, 1 + pick(std::min<size_t>(16, input.size() - at)));
          }
          break;
        case 3:  // a stretch repeated
          if (!input.empty() && input.size() < 4096) {
            const size_t at = pick(input.size());
            const std::string piece = input.substr(at, 1 + pick(32));
            for (int k = 1 + int(rng() % 8); k > 0; --k) input.insert(at, piece);
          }
          break;
        case 4:  // a dictionary token in
          if (!dictionary.empty())
            input.insert(pick(input.size() + 1), dictionary[pick(dictionary.size())]);
          break;
        case 5: {  // spliced with another corpus entry
          const std::string& other = corpus[pick(corpus.size())];
          input = input.substr(0, pick(input.size() + 1)) + other.substr(pick(other.size() + 1));
          break;
        }
        default:  // cut short
          input.resize(pick(input.size() + 1));
          break;
      }
    }
    return input;
  };

  FuzzFigures figures{0, corpus.size()};
  for (size_t i = 0; i < runs; ++i) {
    std::string& input = fuzz_detail::current();
    input = i < corpus.size() ? corpus[i] : mutate(corpus[pick(corpus.size())]);
    body(input);
    ++figures.executions;
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << target << " input: \"" << fuzz_detail::printable(input) << '"';
      break;
    }
  }
  fuzz_detail::restoreActions();
  std::printf("[fuzz] %s: %zu executions from %zu seeds\n", target.c_str(), figures.executions,
              figures.corpus);
  return figures;
}

}  // namespace kestrel::testing

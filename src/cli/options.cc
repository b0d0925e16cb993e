/*
 * Sorts a command's argument list into options and plain arguments, and words the messages for
 * options it does not know. ParseArguments walks the list once and looks up each word led by "-"
 * among the command's own options, then among the help switches. It keeps only the first error but
 * reads on, so that a later "--help" still wins. Unknown names go to UnknownOption, which sends
 * start-up switches back before the command and otherwise asks NearestName for a suggestion.
 * NearestName compares names with their dashes stripped, using EditDistance.
 */
#include "cli/options.h"

#include <algorithm>

#include "frame/startup.h"

namespace duduved {
namespace {

// Searched after the command's own options, so every command accepts these without listing them.
constexpr KnownOption kHelpOptions[] = {{"--help", false}, {"-h", false}};

// Edits (insert, delete, replace, swap of neighbours) that turn `a` into `b`.
size_t EditDistance(std::string_view a, std::string_view b) {
  // d[i][j] holds the distance between the first i bytes of `a` and the first j bytes of `b`; row
  // 0 and column 0 are the costs of pure inserts and deletes.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Two neighbouring bytes in swapped order cost one edit, not two: "sotr" against "sort"
      // gives 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// Lets "--help" and "-h" be compared as "help" and "h", so a missing or extra dash costs nothing.
std::string_view WithoutDashes(std::string_view name) {
  while (!name.empty() && name.front() == '-') name.remove_prefix(1);
  return name;
}

const KnownOption* FindKnownOption(std::string_view name,
                                   std::span<const KnownOption> known_options) {
  for (const KnownOption& option_info : known_options) {
    if (option_info.name == name) return &option_info;
  }
  for (const KnownOption& option_info : kHelpOptions) {
    if (option_info.name == name) return &option_info;
  }
  return nullptr;
}

std::string UnknownOption(std::string_view name, std::span<const KnownOption> known_options) {
  std::string message = "unknown option '" + std::string(name) + "'";
  // A start-up switch placed after the command ends up here; the message points to its right place
  // rather than to a look-alike option.
  if (FindStartupSwitch(name) != nullptr) {
    return message + ": start-up switches stand before the command (duduved-cli " +
           std::string(name) + " COMMAND ...)";
  }
  std::vector<std::string_view> known;
  for (const KnownOption& option_info : known_options) known.push_back(option_info.name);
  known.push_back("--help");
  const std::string nearest = NearestName(name, known);
  return nearest.empty() ? message : message + " (did you mean " + nearest + "?)";
}

}  // namespace

// The closest name within the allowed distance wins, and ties keep the earlier name. Only when
// none is close enough does a prefix count, and only if exactly one known name begins with the
// given one. Example: "--sotr" is bare "sotr", four letters, so one edit is allowed, and "--sort"
// at distance 1 is returned. A name made only of dashes gives nothing.
std::string NearestName(std::string_view given, std::span<const std::string_view> known) {
  const std::string_view bare = WithoutDashes(given);
  if (bare.empty()) return {};
  // A short name allows one slip, a longer one two.
  const size_t allowed = bare.size() < 5 ? 1 : 2;
  std::string_view best;
  // Starts one past the limit, so only distances up to `allowed` can become best.
  size_t best_distance = allowed + 1;
  size_t prefix_matches = 0;
  std::string_view prefix_match;
  for (std::string_view name : known) {
    const std::string_view known_bare = WithoutDashes(name);
    const size_t distance = EditDistance(bare, known_bare);
    if (distance < best_distance) {
      best = name;
      best_distance = distance;
    }
    // Prefixes count only from three letters on; shorter ones would match too many names.
    if (bare.size() >= 3 && known_bare.substr(0, bare.size()) == bare) {
      ++prefix_matches;
      prefix_match = name;
    }
  }
  if (!best.empty()) return std::string(best);
  return prefix_matches == 1 ? std::string(prefix_match) : std::string();
}

// Appends to `out` without clearing it first.
std::string ParseArguments(const std::vector<std::string>& args,
                           std::span<const KnownOption> known_options, ParsedArguments* out) {
  std::string error;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Everything after "--" is an argument, even words beginning with "-".
    if (arg == "--") {
      out->arguments.insert(out->arguments.end(), args.begin() + static_cast<ptrdiff_t>(i) + 1,
                            args.end());
      break;
    }
    // "-" alone and words without a leading dash are arguments.
    if (arg.size() < 2 || arg[0] != '-') {
      out->arguments.push_back(arg);
      continue;
    }
    // Only words starting with "--" split at their first "="; "-h=x" is looked up whole and is
    // unknown. Example: "--out=a=b" gives the name "--out" and the value "a=b".
    const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    const std::string_view name = std::string_view(arg).substr(0, equals);
    const KnownOption* option_info = FindKnownOption(name, known_options);
    if (option_info == nullptr) {
      // Only the first error is kept; the loop goes on, so a later "--help" is still seen.
      if (error.empty()) error = UnknownOption(name, known_options);
      continue;
    }
    if (option_info->name == "--help" || option_info->name == "-h") {
      if (equals != std::string::npos && error.empty()) error = "--help takes no value";
      out->help = true;
      continue;
    }
    GivenOption given{option_info->name, {}};
    if (!option_info->takes_value) {
      if (equals != std::string::npos && error.empty()) {
        error = std::string(option_info->name) + " takes no value";
      }
    } else if (equals != std::string::npos) {
      given.value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next word is taken as the value even if it begins with "-": "--out -x" gives "-x".
      given.value = args[++i];
    } else {
      if (error.empty()) error = std::string(option_info->name) + " needs a value";
      continue;
    }
    out->options.push_back(std::move(given));
  }
  // A help request discards any error, so the command's help is shown instead.
  return out->help ? std::string() : error;
}

}  // namespace duduved

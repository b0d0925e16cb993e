// The options of duduved-cli's commands: "--name value" and "--name=value", "--" before
// arguments that begin with "-", "--help" (or "-h") on every command, and a suggestion of the
// nearest known option for one that is not known.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duduved {

struct KnownOption {
  std::string_view name;  // with its dashes: "--codepage"
  bool takes_value;
};

struct GivenOption {
  std::string_view name;  // the option_info's name
  std::string value;      // empty for an option without a value
};

struct ParsedArguments {
  bool help = false;                 // "--help" or "-h" stood among the options
  std::vector<GivenOption> options;  // in the order given
  std::vector<std::string> arguments;
};

// Sorts `args` into options of `known_options` and arguments. "-" alone is an argument (standard
// input). Returns an error message, empty when all is well; a "--help" anywhere before "--" sets
// `help` and wins over any error.
std::string ParseArguments(const std::vector<std::string>& args,
                           std::span<const KnownOption> known_options, ParsedArguments* out);

// The known name nearest to `given` (a few letters apart, or the only one it begins), or empty.
std::string NearestName(std::string_view given, std::span<const std::string_view> known);

}  // namespace duduved

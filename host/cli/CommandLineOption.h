// SPDX-License-Identifier: MIT
// One word of a command line read as an option, "--name value" or "--name=value". [main-thread]
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class CommandLineOption {
  public:
    // Reads args[at]: a word "--name=value" splits at its first '='; any other word is the name whole.
    // value() may take the next word as the value and moves at past it.
    CommandLineOption(const std::vector<std::string>& args, std::size_t& at);

    const std::string& name() const { return name_; }
    // Whether the value was written after '=' (a flag then has one it does not take).
    bool hasInlineValue() const { return inlineValue_.has_value(); }
    // The value after '=', or else the next word; throws UsageError(missing) when the line ends first.
    std::string value(const std::string& missing);

  private:
    const std::vector<std::string>& args_;
    std::size_t& at_;
    std::string name_;
    std::optional<std::string> inlineValue_;
};

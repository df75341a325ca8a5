// SPDX-License-Identifier: MIT
// [main-thread]
#include "host/cli/CommandLineOption.h"

#include "host/errors/UsageError.h"

// Splits a word into name and inline value at once, but takes the following word only when value()
// is asked for it.
CommandLineOption::CommandLineOption(const std::vector<std::string>& args, std::size_t& at)
    : args_(args), at_(at), name_(args[at]) {
    if (name_.starts_with("--"))
        if (auto eq = name_.find('='); eq != std::string::npos) {
            inlineValue_ = name_.substr(eq + 1);
            name_.resize(eq);
        }
}

std::string CommandLineOption::value(const std::string& missing) {
    if (inlineValue_) return *inlineValue_;
    if (at_ + 1 >= args_.size()) throw UsageError(missing);
    // Moves the caller's own index, so its loop goes on behind the value.
    return args_[++at_];
}

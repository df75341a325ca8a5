// SPDX-License-Identifier: MIT
// The program's side of the command module: the commands that show the view are opened from it on first use
// (the module brings the window system and JACK with it, which analyze never needs). [main-thread]
#include "host/cli/Commands.h"
#include "host/engine/ProgramLayout.h"
#include "host/errors/HostError.h"

#include <dlfcn.h>

namespace {

using RunHostCommand = int (*)(const char* name, const std::vector<std::string>& args);

int runInModule(const char* name, const std::vector<std::string>& args) {
    static RunHostCommand run = [] {
        const std::string& path = programLayout().hostCommands;
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            throw HostError(std::string("the host's command module cannot be loaded: ") + ::dlerror());
        auto entry = reinterpret_cast<RunHostCommand>(::dlsym(module, "quillaneRunHostCommand"));
        if (entry == nullptr) throw HostError(std::string("the host's command module has no entry: ") + path);
        return entry;
    }();
    return run(name, args);
}

} // namespace

int runCommand(const Command& command, const std::vector<std::string>& args) {
    if (!command.inModule) return command.run(args);
    const int status = runInModule(command.name, args);
    if (status < 0) throw HostError(std::string("the host's command module has no command ") + command.name);
    return status;
}

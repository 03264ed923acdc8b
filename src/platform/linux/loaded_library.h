#pragma once

#include <dlfcn.h>

namespace tavlo {

// A library opened at run time, so that a run that never needs it never maps it. Its functions are
// bound by name; it stays loaded for the life of the process.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const char *name) : handle_(dlopen(name, RTLD_NOW | RTLD_LOCAL)) {}

    template <class Function> void bind(Function *&function, const char *name) {
        function =
            handle_ != nullptr ? reinterpret_cast<Function *>(dlsym(handle_, name)) : nullptr;
        complete_ = complete_ && function != nullptr;
    }
    // Opened, and every function bound so far found.
    [[nodiscard]] bool isComplete() const { return handle_ != nullptr && complete_; }

private:
    void *handle_;
    bool complete_ = true;
};

} // namespace tavlo

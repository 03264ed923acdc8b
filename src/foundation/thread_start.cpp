#include "foundation/thread_start.h"

#include <algorithm>

#include <signal.h>
#include <unistd.h>

namespace tavlo {

namespace {

// Room for the handler and the stack walk it does.
constexpr std::size_t kAlternateStackSize = 64 * 1024;

std::size_t alternateStackSize() {
    const auto least = ::sysconf(_SC_SIGSTKSZ);
    return std::max(kAlternateStackSize, least > 0 ? static_cast<std::size_t>(least) : 0);
}

} // namespace

AlternateSignalStack::AlternateSignalStack() {
    const auto size = alternateStackSize();
    stack_ = std::make_unique<unsigned char[]>(size);
    stack_t stack{};
    stack.ss_sp = stack_.get();
    stack.ss_size = size;
    installed_ = ::sigaltstack(&stack, nullptr) == 0;
}

AlternateSignalStack::~AlternateSignalStack() {
    if (installed_) {
        stack_t disabled{};
        disabled.ss_flags = SS_DISABLE;
        ::sigaltstack(&disabled, nullptr);
    }
}

} // namespace tavlo

#include "foundation/thread_start.h"

#include <algorithm>

#include <signal.h>
#include <sys/mman.h>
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

// Mapped rather than allocated: its pages become resident only if a signal is ever handled on it,
// not for every thread all day.
AlternateSignalStack::AlternateSignalStack() {
    const auto size = alternateStackSize();
    void *mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) {
        return;
    }
    stack_ = mapped;
    size_ = size;
    stack_t stack{};
    stack.ss_sp = stack_;
    stack.ss_size = size;
    installed_ = ::sigaltstack(&stack, nullptr) == 0;
}

AlternateSignalStack::~AlternateSignalStack() {
    if (installed_) {
        stack_t disabled{};
        disabled.ss_flags = SS_DISABLE;
        ::sigaltstack(&disabled, nullptr);
    }
    if (stack_ != nullptr) {
        ::munmap(stack_, size_);
    }
}

} // namespace tavlo

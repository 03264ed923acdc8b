/*
 * Gathers the user, home, host and program folder from the system, with the environment filling in
 * only for a user name or home the account record lacks; a lookup that fails is passed over
 * without an error.
 */
#include "diagnostics/reporter/process_identity.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace tavlo {

CrashReportIdentity currentProcessIdentity() {
    CrashReportIdentity identity;
    if (const passwd *entry = ::getpwuid(::getuid())) {
        identity.userName = entry->pw_name ? entry->pw_name : "";
        identity.homeDirectory = entry->pw_dir ? entry->pw_dir : "";
    }
    if (const char *user = std::getenv("USER"); identity.userName.empty() && user) {
        identity.userName = user;
    }
    if (const char *home = std::getenv("HOME"); identity.homeDirectory.empty() && home) {
        identity.homeDirectory = home;
    }
    std::array<char, 256> host{};
    // The last byte is held back and stays zero, so a cut name is still terminated.
    if (::gethostname(host.data(), host.size() - 1) == 0) {
        identity.hostName = host.data();
    }
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        identity.programDirectory = executable.parent_path().string();
    }
    return identity;
}

} // namespace tavlo

// Runs a command as any user can run it in a user and mount namespace of its own, on a root of its
// own (a tmpfs with the host's folders bound in, as bubblewrap builds one) that shows a sandbox
// information file at /.flatpak-info of the caller's choosing:
//   tavlo_foreign_sandbox --info FILE -- COMMAND...       a copy of FILE, on the root's tmpfs
//   tavlo_foreign_sandbox --never-answering -- COMMAND... a FUSE file whose server never answers:
//       the command holds the server's end and never reads it, so that every open, read or
//       attribute the kernel does not have at hand waits for as long as the command lives.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder the new root is built on; the mount namespace keeps it from the host.
constexpr const char *kRoot = "/mnt";

int fail(const std::string &what) {
    std::fprintf(stderr, "tavlo_foreign_sandbox: %s: %s\n", what.c_str(), std::strerror(errno));
    return 1;
}

bool write(const std::string &path, const std::string &text) {
    std::ofstream file(path);
    file << text;
    file.flush();
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool neverAnswering = mode == "--never-answering";
    const int commandStart = neverAnswering ? 3 : 4;
    if ((!neverAnswering && mode != "--info") || argc <= commandStart ||
        std::string(argv[commandStart - 1]) != "--") {
        std::fprintf(
            stderr,
            "usage: tavlo_foreign_sandbox (--info FILE | --never-answering) -- COMMAND...\n");
        return 2;
    }
    std::string info;
    if (!neverAnswering) {
        std::ifstream file(argv[2]);
        info.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    char **command = argv + commandStart;

    const auto user = ::getuid();
    const auto group = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        return fail("unshare");
    }
    if (!write("/proc/self/setgroups", "deny") ||
        !write("/proc/self/uid_map", "0 " + std::to_string(user) + " 1") ||
        !write("/proc/self/gid_map", "0 " + std::to_string(group) + " 1")) {
        return fail("id maps");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return fail("private mounts");
    }
    if (::mount("tmpfs", kRoot, "tmpfs", 0, "mode=0755") != 0) {
        return fail("root");
    }
    for (const auto &entry : std::filesystem::directory_iterator("/")) {
        const auto target = std::string(kRoot) + entry.path().string();
        if (entry.is_symlink()) {
            std::filesystem::create_symlink(std::filesystem::read_symlink(entry.path()), target);
        } else if (entry.is_directory() && entry.path() != kRoot) {
            std::filesystem::create_directory(target);
            if (::mount(entry.path().c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) !=
                0) {
                return fail("bind " + entry.path().string());
            }
        }
    }
    const auto infoPath = std::string(kRoot) + "/.flatpak-info";
    if (!write(infoPath, info)) {
        return fail("information file");
    }
    if (neverAnswering) {
        // The device is opened inside the namespace: FUSE serves only the namespace that opened it.
        const int server = ::open("/dev/fuse", O_RDWR);
        if (server < 0) {
            return fail("/dev/fuse");
        }
        // Owned by the caller's user and without allow_other: the caller's user, and so a reader of
        // that user outside the namespace, is let through to the server (with allow_other only the
        // namespace's own processes would be, and every other reader refused at once).
        const auto options =
            "fd=" + std::to_string(server) + ",rootmode=100444,user_id=0,group_id=0";
        if (::mount("never-answering", infoPath.c_str(), "fuse", MS_NOSUID | MS_NODEV,
                    options.c_str()) != 0) {
            return fail("fuse");
        }
    }
    if (::chroot(kRoot) != 0 || ::chdir("/") != 0) {
        return fail("chroot");
    }
    ::execvp(command[0], command);
    return fail(std::string("exec ") + command[0]);
}

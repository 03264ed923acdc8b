#pragma once

#include <chrono>
#include <filesystem>

#include <QObject>

class QLocalServer;
class QLocalSocket;

namespace tavlo {

// Keeps the program to one running instance per user. The first instance holds a lock file and
// listens on a local socket, both in an owner-only (0700) runtime folder; a later launch finds the
// lock taken, sends "reopen" over the socket and exits. The lock dies with its process, so a
// crashed instance never blocks the next start. Connections from other users are refused. Main
// thread.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Role {
        primary,   // this process runs the program and answers later launches
        secondary, // another instance runs: signal it and exit
        alone,     // the runtime folder cannot be trusted: run without the single-instance rule
    };

    explicit SingleInstance(std::filesystem::path runtimeDirectory, QObject *parent = nullptr);
    ~SingleInstance() override;

    [[nodiscard]] Role claim();
    // Secondary only: asks the running instance to reopen; false when it could not be reached in
    // time.
    [[nodiscard]] bool signalReopen(std::chrono::milliseconds timeout);

    [[nodiscard]] std::filesystem::path socketPath() const { return directory_ / "instance"; }

Q_SIGNALS:
    void reopenRequested();

private:
    [[nodiscard]] bool preparePrivateDirectory() const;
    void acceptConnections();
    void readRequest(QLocalSocket *socket);

    std::filesystem::path directory_;
    int lockFd_ = -1;
    QLocalServer *server_ = nullptr;
};

} // namespace tavlo

#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include <QObject>

class QSocketNotifier;

namespace tavlo {

// Turns Unix signals (SIGTERM, SIGINT, SIGHUP) into a Qt signal on the main thread. The handler
// only writes the signal number into a pipe, the one thing a signal handler may safely do; the
// event loop reads it. A signal that arrives before the loop runs waits in the pipe. One instance
// per process. Main thread.
class UnixSignalWatcher final : public QObject {
    Q_OBJECT

public:
    explicit UnixSignalWatcher(std::initializer_list<int> watched, QObject *parent = nullptr);
    ~UnixSignalWatcher() override; // restores the previous handlers

    [[nodiscard]] bool isWatching() const { return notifier_ != nullptr; }

Q_SIGNALS:
    void signalReceived(int signalNumber);

private:
    void drain();

    struct Previous;
    std::vector<std::unique_ptr<Previous>> previous_;
    int readFd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace tavlo

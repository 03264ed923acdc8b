#include "platform/qt/single_instance.h"

#include <cerrno>

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/file_io.h"

namespace tavlo {

namespace {

constexpr QByteArrayView kReopenRequest = "reopen\n";
// Nothing longer is ever sent; a peer that sends more is not one of us.
constexpr qint64 kMaximumRequestBytes = 64;
constexpr auto kIdleConnectionLimit = std::chrono::seconds{2};

bool peerIsThisUser(QLocalSocket &socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const auto fd = static_cast<int>(socket.socketDescriptor());
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(std::filesystem::path runtimeDirectory, QObject *parent)
    : QObject(parent), directory_(std::move(runtimeDirectory)) {}

SingleInstance::~SingleInstance() {
    if (server_ != nullptr) {
        server_->close(); // removes the socket file while the lock is still held
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
}

// The folder must be ours alone: a folder another user made (possible in the shared temporary
// folder) could hand our socket to them.
bool SingleInstance::preparePrivateDirectory() const {
    if (!createPrivateDirectories(directory_)) {
        return false;
    }
    struct stat status {};
    if (::lstat(directory_.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::getuid()) {
        return false;
    }
    if ((status.st_mode & 077) != 0 && ::chmod(directory_.c_str(), 0700) != 0) {
        return false;
    }
    return true;
}

SingleInstance::Role SingleInstance::claim() {
    if (!preparePrivateDirectory()) {
        return Role::alone;
    }
    const auto lockPath = directory_ / "instance.lock";
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        return Role::alone;
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        const bool taken = errno == EWOULDBLOCK;
        ::close(lockFd_);
        lockFd_ = -1;
        return taken ? Role::secondary : Role::alone;
    }
    // Holding the lock, any socket file left is a crashed instance's.
    const auto path = QString::fromStdString(socketPath().string());
    QLocalServer::removeServer(path);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        delete server_;
        server_ = nullptr;
        return Role::primary; // still the only instance; later launches just cannot reach it
    }
    connect(server_, &QLocalServer::newConnection, this, [this] { acceptConnections(); });
    return Role::primary;
}

bool SingleInstance::signalReopen(std::chrono::milliseconds timeout) {
    const auto path = QString::fromStdString(socketPath().string());
    const QDeadlineTimer deadline(timeout);
    // The running instance may hold the lock a moment before it listens.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            socket.write(kReopenRequest.data(), kReopenRequest.size());
            const bool sent =
                socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
            socket.disconnectFromServer();
            return sent;
        }
        QThread::msleep(50);
    }
    return false;
}

void SingleInstance::acceptConnections() {
    while (auto *socket = server_->nextPendingConnection()) {
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // A peer that connects and says nothing is dropped.
        QTimer::singleShot(kIdleConnectionLimit, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0) {
            readRequest(socket);
        }
    }
}

void SingleInstance::readRequest(QLocalSocket *socket) {
    if (socket->bytesAvailable() > kMaximumRequestBytes) {
        socket->abort();
        return;
    }
    if (!socket->canReadLine()) {
        return;
    }
    const auto line = socket->readLine(kMaximumRequestBytes);
    socket->disconnectFromServer();
    if (QByteArrayView(line) == kReopenRequest) {
        Q_EMIT reopenRequested();
    }
}

} // namespace tavlo

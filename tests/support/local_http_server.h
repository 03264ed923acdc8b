/*
 * Serves canned HTTP answers over loopback. One thread accepts connections and gives each its own
 * worker, which reads a single request, records it, looks up its route, waits out the delay and
 * answers. Routes and recorded requests are shared with the test under one mutex. Blocking steps
 * are cut into short waits that check a stop flag, so the destructor can join the threads.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tavlo {

// A small HTTP/1.1 server on 127.0.0.1 with a free port, on threads of its own, for tests of code
// that talks to outside services. Each path answers as its route says (status, headers, body, a
// delay before answering, or a dropped connection); unknown paths answer 404. It records every
// request it read. Any thread; stops and joins in its destructor.
class LocalHttpServer {
public:
    struct Response {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::chrono::milliseconds delay{0};
        // The request is still recorded and the delay still applies; then the connection closes
        // without a byte of answer.
        bool dropConnection = false;
    };
    struct Request {
        std::string method;
        std::string path;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // Ignores case in the name, as HTTP does, and returns the first match. A missing header
        // and an empty one both give an empty string.
        [[nodiscard]] std::string header(const std::string &name) const {
            for (const auto &[key, value] : headers) {
                if (lower(key) == lower(name)) {
                    return value;
                }
            }
            return {};
        }
    };

    // If binding or listening fails, `port_` stays 0 and no thread starts, which isRunning reports
    // as false.
    LocalHttpServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free one; getsockname below reads back which.
        address.sin_port = 0;
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0) {
            return;
        }
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~LocalHttpServer() {
        // The order matters: once the acceptor is joined no worker can be added, so `workers_` can
        // be walked without its lock, and the listener closes only when nothing polls it.
        stopping_ = true;
        if (acceptor_.joinable()) {
            acceptor_.join();
        }
        for (auto &worker : workers_) {
            worker.join();
        }
        ::close(listener_);
    }
    LocalHttpServer(const LocalHttpServer &) = delete;
    LocalHttpServer &operator=(const LocalHttpServer &) = delete;

    [[nodiscard]] bool isRunning() const { return port_ != 0; }
    [[nodiscard]] std::uint16_t port() const { return port_; }
    [[nodiscard]] std::string url(const std::string &path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // The path must match the request target exactly, query string included. A request already
    // being answered keeps its copy of the old response.
    void route(const std::string &path, Response response) {
        const std::lock_guard lock(mutex_);
        routes_[path] = std::move(response);
    }
    [[nodiscard]] std::vector<Request> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    static std::string lower(std::string text) {
        for (auto &c : text) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return text;
    }

    void acceptLoop() {
        while (!stopping_) {
            pollfd descriptor{listener_, POLLIN, 0};
            // The 20 ms limit lets the loop notice `stopping_` even when nobody connects.
            if (::poll(&descriptor, 1, 20) <= 0) {
                continue;
            }
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0) {
                continue;
            }
            const std::lock_guard lock(workersMutex_);
            workers_.emplace_back([this, connection] {
                serve(connection);
                ::close(connection);
            });
        }
    }

    // Reads until the headers and the announced body are in, or the peer stops sending.
    bool readRequest(int connection, Request &request) {
        std::string data;
        char buffer[4096];
        std::size_t headerEnd = std::string::npos;
        std::size_t wanted = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{5};
        while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
            // The 4 is the blank-line separator. For "GET / HTTP/1.1", "Content-Length: 5" and the
            // body "hello", `headerEnd` is 33, so reading ends at 33 + 4 + 5 = 42 bytes.
            if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + wanted) {
                break;
            }
            pollfd descriptor{connection, POLLIN, 0};
            if (::poll(&descriptor, 1, 20) <= 0) {
                continue;
            }
            const auto received = ::recv(connection, buffer, sizeof buffer, 0);
            if (received <= 0) {
                return false;
            }
            data.append(buffer, static_cast<std::size_t>(received));
            // Searches the whole buffer, since the separator may be split across two reads, and
            // only until first found, so a blank line in the body changes nothing.
            if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
                parseHead(data.substr(0, headerEnd), request);
                const auto length = request.header("Content-Length");
                wanted = length.empty() ? 0 : std::stoul(length);
            }
        }
        if (headerEnd == std::string::npos) {
            return false;
        }
        request.body = data.substr(headerEnd + 4, wanted);
        return true;
    }

    // Takes the head without its closing blank line. The last line therefore ends at the head's
    // size, and stepping 2 past it ends the loop.
    static void parseHead(const std::string &head, Request &request) {
        std::size_t start = 0;
        bool first = true;
        while (start <= head.size()) {
            auto end = head.find("\r\n", start);
            if (end == std::string::npos) {
                end = head.size();
            }
            const auto line = head.substr(start, end - start);
            if (first) {
                const auto space = line.find(' ');
                request.method = line.substr(0, space);
                // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the 6 - 3 - 1 =
                // 2 characters from 4: "/a".
                request.path = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
                first = false;
            } else if (const auto colon = line.find(':'); colon != std::string::npos) {
                auto value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                request.headers.emplace_back(line.substr(0, colon), value);
            }
            start = end + 2;
        }
    }

    void serve(int connection) {
        Request request;
        if (!readRequest(connection, request)) {
            return;
        }
        Response response;
        response.status = 404;
        {
            // Recording comes before answering, so a client holding its answer finds its request
            // in requests(). The lock is released before the delay, so a slow route does not hold
            // up other connections.
            const std::lock_guard lock(mutex_);
            requests_.push_back(request);
            if (const auto found = routes_.find(request.path); found != routes_.end()) {
                response = found->second;
            }
        }
        const auto until = std::chrono::steady_clock::now() + response.delay;
        while (!stopping_ && std::chrono::steady_clock::now() < until) {
            // Sleeps in 5 ms slices so a long delay cannot hold up the destructor.
            std::this_thread::sleep_for(std::chrono::milliseconds{5});
        }
        if (response.dropConnection || stopping_) {
            return;
        }
        std::string text = "HTTP/1.1 " + std::to_string(response.status) + " Answer\r\n";
        text += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        text += "Connection: close\r\n";
        for (const auto &[name, value] : response.headers) {
            text += name + ": " + value + "\r\n";
        }
        text += "\r\n" + response.body;
        std::size_t sent = 0;
        while (sent < text.size() && !stopping_) {
            // One send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a client
            // that hung up into an error return instead of a signal that would end the test
            // process.
            const auto written = ::send(connection, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (written <= 0) {
                return;
            }
            sent += static_cast<std::size_t>(written);
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    // Set by the destructor's thread and read by the acceptor and the workers without a lock, so
    // it must be atomic.
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex workersMutex_;
    std::vector<std::thread> workers_; // guarded by workersMutex_ until the acceptor is joined
    mutable std::mutex mutex_;
    std::map<std::string, Response> routes_; // guarded by mutex_
    std::vector<Request> requests_;          // guarded by mutex_
};

} // namespace tavlo

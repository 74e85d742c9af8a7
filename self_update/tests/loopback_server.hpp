/*
 * One background thread handles accepted connections one at a time. serve reads the request head
 * and takes the path between the first two spaces. It then copies the matching responder out of
 * routes_ under mutex_ and calls it with the socket, or answers 404 when none matches. route and
 * body may be called while the server runs; a later route for the same path replaces the earlier
 * one. The destructor sets stopping_ and shuts the listener, so the blocked accept returns and the
 * loop ends.
 */
#pragma once

// A tiny HTTP server on 127.0.0.1 for the updater's tests: each path answers with whatever its responder
// writes to the socket, so tests can send odd statuses, chunked bodies or cut connections.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace self_update::testing {

inline void send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE, which would
        // end the whole test process. Partial sends resume from where they stopped.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return;  // the client went away
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

inline std::string response(int status, const std::string& reason, std::string_view body,
                            const std::string& extra_headers = "") {
    // Content-Length is always the body's size. Each extra header must end in its own CRLF,
    // because the blank line follows directly: a 200 with body "ab" yields a Content-Length of 2
    // before the blank line and the two bytes.
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
           extra_headers + "\r\n" + std::string(body);
}

// A listening socket on 127.0.0.1 with a port the system picked.
struct LoopbackListener {
    int fd = -1;
    unsigned short port = 0;

    LoopbackListener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // A zeroed address leaves the port at 0, which asks the system for a free one. getsockname
        // then reads back the port it chose.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd, 16);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    ~LoopbackListener() { ::close(fd); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // Wakes a thread blocked in accept so it can see that the server is stopping.
    void shutdown() const { ::shutdown(fd, SHUT_RDWR); }
};

class LoopbackServer {
  public:
    using Responder = std::function<void(int fd)>;

    // The thread starts in the initializer list, and serve uses listener_, mutex_ and routes_.
    // thread_ must therefore stay declared after them so it is constructed last.
    LoopbackServer() : thread_([this] { serve(); }) {}

    ~LoopbackServer() {
        // stopping_ is set before the listener is shut, so the accept that then fails sees it and
        // the loop exits before join.
        stopping_ = true;
        listener_.shutdown();
        thread_.join();
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(listener_.port) + path;
    }

    void route(const std::string& path, Responder responder) {
        const std::lock_guard lock(mutex_);
        routes_[path] = std::move(responder);
    }
    void body(const std::string& path, std::string body) {
        route(path, [b = std::move(body)](int fd) { send_all(fd, response(200, "OK", b)); });
    }
    // Counts accepted connections, including those whose request could not be read.
    int requests() const { return requests_; }

  private:
    void serve() {
        while (!stopping_) {
            const int fd = ::accept(listener_.fd, nullptr, nullptr);
            if (fd < 0) continue;
            std::string request;
            char buf[1024];
            // Reads until the blank line that ends the headers, or until the client stops sending.
            // Any request body is left unread.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            ++requests_;
            // For "GET /probe HTTP/1.1", start is 4 and the path is "/probe". A query string stays
            // part of the path and must be routed exactly.
            const auto start = request.find(' ') + 1;
            const std::string path = request.substr(start, request.find(' ', start) - start);
            // The responder is copied out so it runs without mutex_ held.
            Responder responder;
            {
                const std::lock_guard lock(mutex_);
                const auto it = routes_.find(path);
                if (it != routes_.end()) responder = it->second;
            }
            if (responder) {
                responder(fd);
            } else {
                send_all(fd, response(404, "Not Found", ""));
            }
            ::shutdown(fd, SHUT_WR);
            while (::recv(fd, buf, sizeof buf, 0) > 0) {
            }
            ::close(fd);
        }
    }

    LoopbackListener listener_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::map<std::string, Responder> routes_;
    std::thread thread_;
};

}  // namespace self_update::testing

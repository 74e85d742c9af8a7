#pragma once

// A tiny HTTP server on 127.0.0.1 for the updater's tests: each path answers with whatever its responder
// writes to the connection, so tests can send odd statuses, chunked bodies or cut connections. Blocking
// Asio sockets, so the same server runs on Linux and Windows.

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace self_update::testing {

using Connection = boost::asio::ip::tcp::socket;

inline void send_all(Connection& connection, std::string_view data) {
    boost::system::error_code ec;  // the client may have gone away
    boost::asio::write(connection, boost::asio::buffer(data.data(), data.size()), ec);
}

inline std::string response(int status, const std::string& reason, std::string_view body,
                            const std::string& extra_headers = "") {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
           extra_headers + "\r\n" + std::string(body);
}

// A listening socket on 127.0.0.1 with a port the system picked. A thread blocked in accept() is woken
// for shutdown by a connection of its own, after the stop flag is set.
struct LoopbackListener {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor{
        io, boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)};
    unsigned short port = acceptor.local_endpoint().port();
    std::atomic<bool> stopping{false};

    // Blocks for the next client; nothing once stopping.
    std::optional<Connection> accept() {
        for (;;) {
            Connection c(io);
            boost::system::error_code ec;
            acceptor.accept(c, ec);
            if (stopping) return std::nullopt;
            if (!ec) return c;
        }
    }

    void stop() {
        stopping = true;
        boost::asio::io_context waker_io;
        Connection waker(waker_io);
        boost::system::error_code ec;
        waker.connect(acceptor.local_endpoint(), ec);
    }
};

// Reads a request's head (up to the blank line) from a plain or TLS stream; what arrived before the client
// went away, if it left first.
template <class Stream>
std::string read_request_head(Stream& c) {
    std::string request;
    char buf[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
        boost::system::error_code ec;
        const std::size_t n = c.read_some(boost::asio::buffer(buf), ec);
        if (ec || n == 0) break;
        request.append(buf, n);
    }
    return request;
}

class LoopbackServer {
  public:
    using Responder = std::function<void(Connection&)>;

    LoopbackServer() : thread_([this] { serve(); }) {}

    ~LoopbackServer() {
        listener_.stop();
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
        route(path, [b = std::move(body)](Connection& c) { send_all(c, response(200, "OK", b)); });
    }
    int requests() const { return requests_; }

  private:
    void serve() {
        while (auto connection = listener_.accept()) {
            Connection& c = *connection;
            const std::string request = read_request_head(c);
            ++requests_;
            const auto start = request.find(' ') + 1;
            const std::string path = request.substr(start, request.find(' ', start) - start);
            Responder responder;
            {
                const std::lock_guard lock(mutex_);
                const auto it = routes_.find(path);
                if (it != routes_.end()) responder = it->second;
            }
            if (responder) {
                responder(c);
            } else {
                send_all(c, response(404, "Not Found", ""));
            }
            boost::system::error_code ec;
            c.shutdown(Connection::shutdown_send, ec);
            char buf[1024];
            while (!ec) c.read_some(boost::asio::buffer(buf), ec);
            c.close(ec);
        }
    }

    LoopbackListener listener_;
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::map<std::string, Responder> routes_;
    std::thread thread_;
};

}  // namespace self_update::testing

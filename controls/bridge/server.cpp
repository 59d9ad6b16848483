#include "server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "calls.h"
#include "gate.h"
#include "log.h"
#include "platform/system.h"
#include "reader_thread.h"

namespace bridge {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

namespace {

constexpr std::size_t kHeaderLimit = 8 * 1024;
// The longest call: a write of 4095 GBK bytes as escaped JSON, and more.
constexpr std::size_t kBodyLimit = 64 * 1024;
constexpr std::size_t kFileLimit = 1024 * 1024;
constexpr auto kIdleTimeout = std::chrono::seconds(30);
// JSON nesting a call needs: the request object and its argument array.
constexpr int kMaxDepth = 3;

std::string header(const Request& req, http::field f) {
    auto it = req.find(f);
    return it == req.end() ? std::string() : std::string(it->value());
}

bool validFileName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.'))
            return false;
    return name.find("..") == std::string::npos;
}

const char* contentType(const std::string& name) {
    auto ends = [&](const char* s) {
        std::size_t n = std::char_traits<char>::length(s);
        return name.size() >= n && name.compare(name.size() - n, n, s) == 0;
    };
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".js")) return "text/javascript; charset=utf-8";
    if (ends(".css")) return "text/css; charset=utf-8";
    if (ends(".png")) return "image/png";
    return "application/octet-stream";
}

}  // namespace

struct Server::Impl {
    Impl(Gate& g, Log& l, const std::string& w) : gate(g), log(l), webDir(w), acceptor(io) {}

    Gate& gate;
    Log& log;
    std::string webDir;
    // Sessions count themselves out here, the last ones while the io_context
    // below is destroyed.
    std::atomic<int> connections{0};
    asio::io_context io;
    tcp::acceptor acceptor;
    // Declared last: stopped first, so that calls still queued finish while
    // the io_context that takes their answers still exists.
    ReaderThread reader;

    void accept();
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, Server::Impl& server) : stream_(std::move(socket)), server_(server) {
        ++server_.connections;
    }
    ~Session() { --server_.connections; }

    void start() { read(); }

private:
    void read() {
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        parser_->body_limit(kBodyLimit);
        stream_.expires_after(kIdleTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        if (ec == http::error::body_limit || ec == http::error::header_limit) {
            Request none;
            send(plain(none, http::status::payload_too_large, "too large"), false);
            return;
        }
        if (ec) return close();
        request_ = parser_->release();
        handle();
    }

    Response plain(const Request& req, http::status status, const std::string& text) {
        Response res{status, req.version() ? req.version() : 11};
        res.set(http::field::content_type, "text/plain; charset=utf-8");
        res.set(http::field::cache_control, "no-store");
        res.body() = text;
        return res;
    }

    Response jsonAnswer(http::status status, const nlohmann::json& body, const std::string& origin) {
        Response res{status, request_.version()};
        res.set(http::field::content_type, "application/json; charset=utf-8");
        res.set(http::field::cache_control, "no-store");
        // Only the allowed origin itself, never "*".
        if (!origin.empty()) {
            res.set(http::field::access_control_allow_origin, origin);
            res.set(http::field::vary, "Origin");
        }
        res.body() = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return res;
    }

    void refuse(Verdict v, const std::string& origin) {
        server_.log.line(std::string("refused ") + verdictText(v) + " origin=" + Log::quoted(origin) +
                         " host=" + Log::quoted(header(request_, http::field::host)));
        send(jsonAnswer(http::status::forbidden, {{"error", verdictText(v)}}, ""), request_.keep_alive());
    }

    void handle() {
        const std::string host = header(request_, http::field::host);
        const std::string origin = header(request_, http::field::origin);
        const std::string target(request_.target());
        if (target == "/call") {
            if (request_.method() == http::verb::options) return preflight(host, origin);
            if (request_.method() != http::verb::post)
                return send(plain(request_, http::status::method_not_allowed, "POST a call"), false);
            Verdict v = server_.gate.judgeCall(host, origin);
            if (v != Verdict::Allowed) return refuse(v, origin);
            return startCall(origin);
        }
        if (!server_.gate.hostAllowed(host)) return refuse(Verdict::BadHost, origin);
        if (request_.method() != http::verb::get)
            return send(plain(request_, http::status::method_not_allowed, "not here"), false);
        serveFile(target == "/" ? "index.html" : target.substr(1));
    }

    void preflight(const std::string& host, const std::string& origin) {
        Verdict v = server_.gate.judgeCall(host, origin);
        if (v != Verdict::Allowed) return refuse(v, origin);
        Response res{http::status::no_content, request_.version()};
        res.set(http::field::access_control_allow_origin, origin);
        res.set(http::field::vary, "Origin");
        res.set(http::field::access_control_allow_methods, "POST");
        res.set(http::field::access_control_allow_headers, "Content-Type");
        res.set(http::field::access_control_max_age, "600");
        // Chromium asks before a public page reaches a loopback address.
        if (header(request_, "Access-Control-Request-Private-Network") == "true")
            res.set("Access-Control-Allow-Private-Network", "true");
        send(std::move(res), request_.keep_alive());
    }

    static std::string header(const Request& req, const char* name) {
        auto it = req.find(name);
        return it == req.end() ? std::string() : std::string(it->value());
    }
    static std::string header(const Request& req, http::field f) { return bridge::header(req, f); }

    void startCall(const std::string& origin) {
        const std::string type = header(request_, http::field::content_type);
        if (type.rfind("application/json", 0) != 0)
            return send(jsonAnswer(http::status::unsupported_media_type, {{"error", "a call is application/json"}},
                                   origin),
                        request_.keep_alive());
        int depth = 0;
        nlohmann::json call = nlohmann::json::parse(
            request_.body(),
            [&depth](int d, nlohmann::json::parse_event_t, nlohmann::json&) {
                if (d > depth) depth = d;
                return d <= kMaxDepth;
            },
            false);
        if (call.is_discarded() || depth > kMaxDepth)
            return send(jsonAnswer(http::status::bad_request, {{"error", "the body is not a call in JSON"}}, origin),
                        request_.keep_alive());
        // A PIN entry may keep the reader for a minute: no idle time-out
        // while the call waits or runs.
        stream_.expires_never();
        auto self = shared_from_this();
        bool taken = server_.reader.post([self, call = std::move(call), origin] {
            const auto start = std::chrono::steady_clock::now();
            Answer answer = bridge::call(call);
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                  start)
                                .count();
            self->server_.log.line("call origin=" + Log::quoted(origin) + " " + answer.summary +
                                   (answer.refused ? " refused" : "") + " " + std::to_string(ms) + " ms");
            asio::post(self->stream_.get_executor(), [self, answer = std::move(answer), origin] {
                self->send(self->jsonAnswer(answer.refused ? http::status::bad_request : http::status::ok,
                                            answer.body, origin),
                           self->request_.keep_alive());
            });
        });
        if (!taken)
            send(jsonAnswer(http::status::service_unavailable, {{"error", "the reader is busy"}}, origin),
                 request_.keep_alive());
    }

    void serveFile(const std::string& name) {
        std::vector<unsigned char> bytes;
        if (!validFileName(name) ||
            !platform::readFile(server_.webDir + platform::kPathSeparator + name, bytes, kFileLimit))
            return send(plain(request_, http::status::not_found, "no such file"), request_.keep_alive());
        Response res{http::status::ok, request_.version()};
        res.set(http::field::content_type, contentType(name));
        res.set(http::field::cache_control, "no-store");
        res.set("X-Content-Type-Options", "nosniff");
        // The demo page is the bridge's own: no other page may frame it.
        res.set("Content-Security-Policy",
                "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'");
        res.body().assign(bytes.begin(), bytes.end());
        send(std::move(res), request_.keep_alive());
    }

    void send(Response res, bool keepAlive) {
        res.keep_alive(keepAlive);
        res.prepare_payload();
        auto out = std::make_shared<Response>(std::move(res));
        stream_.expires_after(kIdleTimeout);
        http::async_write(stream_, *out, [self = shared_from_this(), out, keepAlive](beast::error_code ec, std::size_t) {
            if (ec || !keepAlive) return self->close();
            self->read();
        });
    }

    void close() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Request request_;
    Server::Impl& server_;
};

}  // namespace

void Server::Impl::accept() {
    acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (ec == asio::error::operation_aborted) return;
        } else if (connections.load() >= kMaxConnections) {
            beast::error_code ignored;
            socket.close(ignored);
        } else {
            std::make_shared<Session>(std::move(socket), *this)->start();
        }
        accept();
    });
}

Server::Server(Gate& gate, Log& log, const std::string& webDir) : impl_(new Impl(gate, log, webDir)) {}

Server::~Server() = default;

bool Server::listen(unsigned short port, std::string& error) {
    beast::error_code ec;
    // Loopback only, whatever the port: the bridge is for pages on this desk.
    tcp::endpoint at(asio::ip::make_address_v4("127.0.0.1"), port);
    impl_->acceptor.open(at.protocol(), ec);
    if (!ec) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) impl_->acceptor.bind(at, ec);
    if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    impl_->gate.setPort(this->port());
    impl_->accept();
    return true;
}

unsigned short Server::port() const { return impl_->acceptor.local_endpoint().port(); }

void Server::run() { impl_->io.run(); }

void Server::stop() {
    asio::post(impl_->io, [this] {
        beast::error_code ec;
        impl_->acceptor.close(ec);
        impl_->io.stop();
    });
}

}  // namespace bridge

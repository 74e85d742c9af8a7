// The download: HTTP/1.1 GET over TLS (or plain TCP to the loopback host), redirects re-checked against the
// URL rule, the size cap enforced before and while reading, the body hashed as it arrives.

#include <openssl/x509v3.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/url.hpp>
#include <condition_variable>
#include <keldora/platform/os_files.hpp>
#include <keldora/platform/sha256.hpp>
#include <memory>
#include <mutex>
#include <self_update/updater.hpp>
#include <span>
#include <thread>

#include "digest_compare.hpp"
#include "text_trim.hpp"

namespace self_update {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace kp = keldora::platform;
using tcp = asio::ip::tcp;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t CHUNK_BYTES = std::size_t{256} * 1024;
// The most one read puts into the body. A read returns only once its room is full, so without this bound
// a declared body would arrive in one read: the hasher and the progress report would learn of it only
// when it is complete.
constexpr std::size_t PIECE_BYTES = std::size_t{1} << 20;

using Progress = decltype(UpdateSettings::on_progress);

// What is being fetched decides its size cap, its failure texts and whether its digest is computed.
struct FetchRules {
    std::uint64_t max_bytes;
    const char* insecure_url;  // followed by the URL
    const char* send_failed;
    const char* chunk_failed;
    const char* http_error;  // followed by the status code and its reason
    const char* declared_too_large;
    const char* read_too_large;
    bool hash_body;
    const Progress* progress;  // may be null or empty
};

FetchRules build_rules(const Progress& progress) {
    return FetchRules{MAX_UPDATE_BYTES,
                      "Insecure download URL rejected. OTA updates must be downloaded over HTTPS: ",
                      "Failed to send update download request",
                      "Error reading response chunk",
                      "Update server returned HTTP error: ",
                      "Update payload exceeds maximum allowed limit (150 MB)",
                      "Update binary download exceeded 150 MB safety threshold. Download aborted.",
                      true,
                      &progress};
}

constexpr FetchRules FEED_RULES{MAX_FEED_BYTES,
                                "Insecure feed URL rejected. Update feeds must be fetched over HTTPS: ",
                                "Failed to send update feed request",
                                "Error reading update feed",
                                "Update feed server returned HTTP error: ",
                                "Update feed exceeds maximum allowed size (64 KiB)",
                                "Update feed exceeds maximum allowed size (64 KiB)",
                                false,
                                nullptr};

UpdateError insecure_url(const FetchRules& rules, std::string_view url) {
    return UpdateError{rules.insecure_url + std::string(url), std::nullopt};
}

UpdateError send_failed(const FetchRules& rules, std::string cause) {
    return UpdateError{rules.send_failed, std::move(cause)};
}

struct Endpoint {
    bool tls = false;
    std::string host;
    std::string port;
    std::string target;
    std::string host_header;
};

std::optional<Endpoint> endpoint_of(std::string_view url) {
    const auto parsed = boost::urls::parse_uri(url);
    if (!parsed || !parsed->has_authority()) return std::nullopt;
    const boost::urls::url_view& u = *parsed;
    Endpoint e;
    e.tls = u.scheme() == "https";
    e.host = u.host_address();
    if (e.host.empty()) return std::nullopt;
    e.port = u.has_port() ? std::string(u.port()) : (e.tls ? "443" : "80");
    e.target = std::string(u.encoded_path());
    if (e.target.empty()) e.target = "/";
    if (u.has_query()) e.target += "?" + std::string(u.encoded_query());
    e.host_header = std::string(u.encoded_host_and_port());
    return e;
}

// Reason phrases of the registered status codes; anything else is "<unknown status code>".
std::string status_text(unsigned code) {
    static constexpr std::pair<unsigned, const char*> REASONS[] = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {102, "Processing"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {207, "Multi-Status"},
        {208, "Already Reported"},
        {226, "IM Used"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    };
    for (const auto& [known, reason] : REASONS) {
        if (known == code) return std::to_string(code) + " " + reason;
    }
    return std::to_string(code) + " <unknown status code>";
}

// Hashes a buffer that is filled front to back on another thread, so the digest is ready as soon as the
// last byte arrives instead of costing a pass after it.
class BackgroundHasher {
  public:
    explicit BackgroundHasher(const char* base) : base_(base), thread_([this] { run(); }) {}
    BackgroundHasher(const BackgroundHasher&) = delete;
    BackgroundHasher& operator=(const BackgroundHasher&) = delete;
    ~BackgroundHasher() { stop(true); }

    void publish(std::size_t filled) {
        {
            const std::lock_guard lock(mutex_);
            filled_ = filled;
        }
        wake_.notify_one();
    }

    std::string finish() {
        stop(false);
        return digest_.finish_hex();
    }

  private:
    void stop(bool abandon) {
        if (!thread_.joinable()) return;
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
            abandon_ = abandon;
        }
        wake_.notify_one();
        thread_.join();
    }

    void run() {
        std::size_t hashed = 0;
        for (;;) {
            std::size_t filled = 0;
            bool done = false;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return filled_ > hashed || done_; });
                if (abandon_) return;
                filled = filled_;
                done = done_;
            }
            if (filled > hashed) {
                digest_.update(std::string_view(base_ + hashed, filled - hashed));
                hashed = filled;
            } else if (done) {
                return;
            }
        }
    }

    const char* base_;
    keldora::platform::Sha256 digest_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::size_t filled_ = 0;  // under mutex_
    bool done_ = false;       // under mutex_
    bool abandon_ = false;    // under mutex_
    std::thread thread_;      // last: starts after the fields it reads
};

// A body of undeclared length, held in fixed blocks while it arrives and joined once at the end. One
// growing buffer would copy everything at each doubling and, while it does, hold the old and the new
// buffer together (1.7 times the payload at 150 MiB); the join holds at most one block twice.
class BlockBody {
  public:
    // Spare room in the last block, starting a new block when it is full.
    std::span<char> room() {
        if (blocks_.empty() || last_used_ == BLOCK_BYTES) {
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(BLOCK_BYTES));
            last_used_ = 0;
        }
        return {blocks_.back().get() + last_used_, BLOCK_BYTES - last_used_};
    }
    void commit(std::size_t n) {
        last_used_ += n;
        size_ += n;
    }
    std::size_t size() const { return size_; }

    // The body as one string; each block is released as soon as it has been copied.
    std::string join() {
        std::string out;
        out.reserve(size_);  // reserved, not written: its pages are touched block by block below
        for (std::size_t i = 0; i < blocks_.size(); ++i) {
            const std::size_t n = i + 1 == blocks_.size() ? last_used_ : BLOCK_BYTES;
            out.append(blocks_[i].get(), n);
            blocks_[i].reset();
        }
        blocks_.clear();
        return out;
    }

  private:
    static constexpr std::size_t BLOCK_BYTES = std::size_t{4} * 1024 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t last_used_ = 0;
    std::size_t size_ = 0;
};

struct Fetched {
    std::string body;
    std::string sha256_hex;
};

// What one request/response exchange ended with: the body, a redirect to follow, or a failure.
struct Redirect {
    std::string location;
};
using Exchange = std::variant<Fetched, Redirect, UpdateError>;

template <typename Stream>
asio::awaitable<Exchange> exchange(Stream& stream, const Endpoint& endpoint, const FetchRules& rules) {
    http::request<http::empty_body> request{http::verb::get, endpoint.target, 11};
    request.set(http::field::host, endpoint.host_header);
    auto [write_error, written] = co_await http::async_write(stream, request, use_tuple);
    if (write_error) co_return send_failed(rules, write_error.message());

    beast::flat_buffer buffer;
    http::response_parser<http::buffer_body> parser;
    parser.body_limit(boost::none);  // the cap below is ours, with our messages
    auto [header_error, header_bytes] = co_await http::async_read_header(stream, buffer, parser, use_tuple);
    if (header_error) co_return send_failed(rules, header_error.message());

    const unsigned code = parser.get().result_int();
    if (code == 301 || code == 302 || code == 303 || code == 307 || code == 308) {
        const auto location = parser.get().find(http::field::location);
        if (location != parser.get().end()) co_return Redirect{std::string(location->value())};
    }
    if (code < 200 || code > 299) {
        co_return UpdateError{rules.http_error + status_text(code), std::nullopt};
    }
    Fetched fetched;
    keldora::platform::Sha256 digest;
    // Beast sizes each socket read by the buffer's spare capacity: without room it reads 512 bytes at a time.
    buffer.reserve(CHUNK_BYTES);
    BlockBody blocks;
    const boost::optional<std::uint64_t> declared = parser.content_length();
    if (declared) {
        if (*declared > rules.max_bytes) co_return UpdateError{rules.declared_too_large, std::nullopt};
        // The parser stops at the declared length, so the body is read straight into its final place.
        fetched.body.resize(static_cast<std::size_t>(*declared));
    }
    std::optional<BackgroundHasher> hasher;
    if (declared && rules.hash_body) hasher.emplace(fetched.body.data());
    const Progress* progress = rules.progress != nullptr && *rules.progress ? rules.progress : nullptr;
    const std::optional<std::uint64_t> total =
        declared ? std::optional<std::uint64_t>(*declared) : std::nullopt;
    std::size_t received = 0;
    while (!parser.is_done()) {
        const std::span<char> spare =
            declared ? std::span<char>(fetched.body).subspan(received) : blocks.room();
        char* const into = spare.data();
        const std::size_t room = std::min(spare.size(), PIECE_BYTES);
        parser.get().body().data = into;
        parser.get().body().size = room;
        auto [read_error, read_bytes] = co_await http::async_read(stream, buffer, parser, use_tuple);
        if (read_error == http::error::need_buffer) read_error = {};
        if (read_error) co_return UpdateError{rules.chunk_failed, read_error.message()};
        const std::size_t n = room - parser.get().body().size;
        if (received + n > rules.max_bytes) co_return UpdateError{rules.read_too_large, std::nullopt};
        received += n;
        if (hasher) {
            hasher->publish(received);
        } else {
            if (!declared) blocks.commit(n);
            if (rules.hash_body) digest.update(std::string_view(into, n));
        }
        if (progress != nullptr && n != 0) (*progress)(received, total);
    }
    if (!declared) fetched.body = blocks.join();
    if (rules.hash_body) fetched.sha256_hex = hasher ? hasher->finish() : digest.finish_hex();
    co_return fetched;
}

asio::awaitable<Exchange> request_once(const Endpoint& endpoint, UpdateContext& context,
                                       std::chrono::steady_clock::time_point deadline,
                                       const FetchRules& rules) {
    auto executor = co_await asio::this_coro::executor;
    tcp::resolver resolver(executor);
    const std::string host = endpoint.host;
    const std::string port = endpoint.port;
    auto [resolve_error, addresses] = co_await resolver.async_resolve(host, port, use_tuple);
    if (resolve_error) co_return send_failed(rules, resolve_error.message());

    beast::tcp_stream tcp_stream(executor);
    tcp_stream.expires_at(deadline);  // one overall time-out for the whole request
    auto [connect_error, connected] = co_await tcp_stream.async_connect(addresses, use_tuple);
    if (connect_error) co_return send_failed(rules, connect_error.message());

    if (!endpoint.tls) co_return co_await exchange(tcp_stream, endpoint, rules);

    // TLS is set up here, on the first download, never at program start.
    ssl::context tls(ssl::context::tls_client);
    kp::load_system_root_certificates(SSL_CTX_get_cert_store(tls.native_handle()));
    if (const auto& extra = context.settings().extra_ca_file) tls.load_verify_file(extra->string());
    tls.set_verify_mode(ssl::verify_peer);
    beast::ssl_stream<beast::tcp_stream> stream(std::move(tcp_stream), tls);
    SSL* native = stream.native_handle();
    boost::system::error_code address_error;
    const auto literal = asio::ip::make_address(host, address_error);
    if (address_error) {
        SSL_set_tlsext_host_name(native, host.c_str());  // SNI
        SSL_set1_host(native, host.c_str());             // the certificate must name this host
    } else {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(native), literal.to_string().c_str());
    }
    auto [handshake_error] = co_await stream.async_handshake(ssl::stream_base::client, use_tuple);
    if (handshake_error) co_return send_failed(rules, handshake_error.message());
    co_return co_await exchange(stream, endpoint, rules);
}

// `rules` must outlive the fetch. The caller has checked `url` against the URL rule; redirect targets are
// checked here.
asio::awaitable<Result<Fetched>> fetch(std::string url, UpdateContext& context, const FetchRules& rules) {
    const auto deadline = std::chrono::steady_clock::now() + context.settings().request_timeout;
    for (std::size_t redirects = 0;; ++redirects) {
        const std::optional<Endpoint> endpoint = endpoint_of(url);
        if (!endpoint) co_return send_failed(rules, "malformed URL: " + url);
        Exchange result = co_await request_once(*endpoint, context, deadline, rules);
        if (auto* fetched = std::get_if<Fetched>(&result)) co_return std::move(*fetched);
        if (auto* failure = std::get_if<UpdateError>(&result)) co_return std::move(*failure);
        if (redirects == context.settings().max_redirects) co_return send_failed(rules, "too many redirects");
        // A relative Location is resolved against the URL that answered; the result must pass the rule
        // itself, so https is never downgraded.
        const std::string& location = std::get<Redirect>(result).location;
        boost::urls::url next;
        const auto base = boost::urls::parse_uri(url);
        const auto reference = boost::urls::parse_uri_reference(location);
        if (!base || !reference || !boost::urls::resolve(*base, *reference, next)) {
            co_return send_failed(rules, "malformed redirect location: " + location);
        }
        url = std::string(next.buffer());
        if (!is_allowed_download_url(url)) co_return insecure_url(rules, url);
    }
}

}  // namespace

asio::awaitable<Result<std::string>> download_and_verify(const UpdateMetadata& metadata,
                                                         std::shared_ptr<UpdateContext> context) {
    const UpdateSettings& s = context->settings();
    const std::string& version = metadata.version_available;
    if (const auto key = key_with_control_character(metadata)) {
        co_return UpdateError{control_character_refusal(*key), std::nullopt};
    }
    context->mark_attempted(version);
    if (!is_newer_version(s.current_version, version)) {
        co_return UpdateError{
            "Available version '" + version + "' is not newer than current '" + s.current_version + "'",
            std::nullopt};
    }
    const FetchRules rules = build_rules(s.on_progress);
    if (!is_allowed_download_url(metadata.download_url)) co_return insecure_url(rules, metadata.download_url);
    s.out("[OTA UPDATER] Securely downloading update binary v" + version + " from " + metadata.download_url +
          "\n");

    std::string url = metadata.download_url;
    Result<Fetched> fetched = co_await fetch(std::move(url), *context, rules);
    if (auto* failure = std::get_if<UpdateError>(&fetched)) co_return std::move(*failure);
    Fetched& download = std::get<Fetched>(fetched);

    if (!digest_equal_ignoring_case(trim_unicode_space(metadata.sha256), download.sha256_hex)) {
        co_return UpdateError{"Cryptographic integrity mismatch! Expected SHA-256: " + metadata.sha256 +
                                  ", Computed: " + download.sha256_hex,
                              std::nullopt};
    }
    if (!metadata.signature_hex) {
        co_return UpdateError{
            "[OTA SECURITY] CRITICAL: Update v" + version +
                " rejected — Ed25519 signature absent. All OTA binaries MUST carry a server-signed "
                "Ed25519 signature. Unsigned binary discarded.",
            std::nullopt};
    }
    if (auto failure = verify_update_signature(s.signing_key_hex, metadata.sha256, *metadata.signature_hex)) {
        co_return std::move(*failure);
    }
    s.out("[OTA UPDATER] SHA-256 integrity verified successfully for v" + version + " (" +
          std::to_string(download.body.size()) + " bytes)\n");
    co_return std::move(download.body);
}

asio::awaitable<Result<UpdateMetadata>> fetch_announcement(std::string feed_url,
                                                           std::shared_ptr<UpdateContext> context) {
    if (!is_allowed_download_url(feed_url)) co_return insecure_url(FEED_RULES, feed_url);
    Result<Fetched> fetched = co_await fetch(std::move(feed_url), *context, FEED_RULES);
    if (auto* failure = std::get_if<UpdateError>(&fetched)) co_return std::move(*failure);
    Result<UpdateMetadata> parsed = parse_update_metadata(std::get<Fetched>(fetched).body);
    if (const auto* metadata = std::get_if<UpdateMetadata>(&parsed)) {
        // Its texts are printed: the intake's refusal applies here too.
        if (const auto key = key_with_control_character(*metadata)) {
            co_return UpdateError{control_character_refusal(*key), std::nullopt};
        }
    }
    co_return parsed;
}

}  // namespace self_update

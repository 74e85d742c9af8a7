// A loopback HTTPS server whose certificate the client does not know: refused. With that certificate
// given to the client as an extra trust anchor, the same download succeeds.

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/ssl.hpp>
#include <keldora/platform/os_files.hpp>

#include "harness.hpp"

using namespace self_update;
using namespace self_update::testing;

namespace {

// A P-256 key and a certificate signed with that same key, making it its own issuer. A client
// trusts it only when given its PEM as a CA file.
struct SelfSigned {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;

    SelfSigned() {
        key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        cert = X509_new();
        // The value 2 denotes an X.509 v3 certificate, which extensions such as subjectAltName
        // require.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from a minute ago for an hour, which leaves room for small clock differences.
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        // Hostname checks compare the URL's host against this DNS subjectAltName.
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "DNS:localhost");
        X509_add_ext(cert, san, -1);
        X509_EXTENSION_free(san);
        X509_sign(cert, key, EVP_sha256());
    }
    ~SelfSigned() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    void write_pem(const fs::path& p) const {
        FILE* f = std::fopen(p.string().c_str(), "w");
        PEM_write_X509(f, cert);
        std::fclose(f);
    }
};

// Serves one body over TLS on 127.0.0.1 to every connection until destroyed.
class TlsServer {
  public:
    TlsServer(const SelfSigned& identity, std::string body) : body_(std::move(body)) {
        // The certificate and key are installed before the thread starts, so the first handshake
        // has them.
        SSL_CTX_use_certificate(tls_.native_handle(), identity.cert);
        SSL_CTX_use_PrivateKey(tls_.native_handle(), identity.key);
        thread_ = std::thread([this] { serve(); });
    }
    ~TlsServer() {
        tcp_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const {
        return "https://localhost:" + std::to_string(tcp_.port) + path;
    }

  private:
    LoopbackListener tcp_;

    void serve() {
        while (auto connection = tcp_.accept()) {
            boost::asio::ssl::stream<Connection&> stream(*connection, tls_);
            boost::system::error_code ec;
            stream.handshake(boost::asio::ssl::stream_base::server, ec);
            // A handshake the client aborts, as the untrusting client does, just moves on to the
            // next connection.
            if (ec) continue;
            // The request head is read and ignored, so every path gets the same body.
            read_request_head(stream);
            const std::string reply = response(200, "OK", body_);
            boost::asio::write(stream, boost::asio::buffer(reply), ec);
            // Sends the TLS close_notify before the connection is dropped.
            stream.shutdown(ec);
        }
    }

    std::string body_;
    boost::asio::ssl::context tls_{boost::asio::ssl::context::tls_server};
    std::thread thread_;
};

const std::string BUILD = "tls-delivered build";

}  // namespace

TEST(Tls, UntrustedCertificateIsRefusedTrustedOneWorks) {
    SelfSigned identity;
    TlsServer server(identity, BUILD);

    Harness untrusting;
    // Default settings do not trust the self-signed certificate, so the request fails. The error's
    // cause carries OpenSSL's verify text.
    const auto refused = untrusting.download(untrusting.signed_metadata("1.2.0", server.url("/kc"), BUILD));
    EXPECT_EQ(failure_of(refused), "Failed to send update download request");
    ASSERT_TRUE(std::get<UpdateError>(refused).cause.has_value());
    EXPECT_NE(std::get<UpdateError>(refused).cause->find("certificate verify failed"), std::string::npos)
        << *std::get<UpdateError>(refused).cause;

    fs::path ca;
    Harness trusting([&](UpdateSettings& s) {
        // The process id keeps parallel test processes from sharing the file. It is written inside
        // tweak so it exists before the context is built.
        ca = fs::temp_directory_path() /
             ("keldora-test-ca-" + std::to_string(keldora::platform::current_process_id()) + ".pem");
        identity.write_pem(ca);
        s.extra_ca_file = ca;
    });
    const auto fetched = trusting.download(trusting.signed_metadata("1.2.0", server.url("/kc"), BUILD));
    EXPECT_EQ(failure_of(fetched), "<succeeded>");
    fs::remove(ca);
}

// OpenSSL reads no Windows certificate store by itself; the system roots are loaded into the client's
// store explicitly (and from OpenSSL's default locations on Linux).
TEST(Tls, SystemRootStoreIsLoaded) {
    X509_STORE* store = X509_STORE_new();
    // The function returns how many roots it added; a count above zero shows the store was filled.
    EXPECT_GT(keldora::platform::load_system_root_certificates(store), 0U);
    X509_STORE_free(store);
}

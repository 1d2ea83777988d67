/*
 * Runs a GnuTLS client session over a socket that the caller keeps. Open loads the trusted
 * authorities, installs the transport callbacks and performs the handshake; Receive and Send then
 * move data through the session. GnuTLS reaches the socket through those callbacks, which take the
 * descriptor and wait options from Impl and leave the socket's errno there for the method that
 * called GnuTLS. Because this state is shared, calls on one session must not overlap.
 */
#include "platform/Tls.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <poll.h>

#include <cerrno>
#include <mutex>

namespace tavora::net {

namespace {

// A local static is built on first use, so the mutex and the path it guards are ready whatever the
// order of static initialisation.
std::mutex& TrustMutex() {
    static std::mutex m;
    return m;
}

std::string& TrustFile() {
    static std::string path;
    return path;
}

}  // namespace

// Lives on the heap so that the address given to GnuTLS stays valid when the session object is
// handed out. The abort signal in wait is borrowed and must outlive the call that uses it.
struct TTlsSession::Impl {
    gnutls_session_t session = nullptr;
    gnutls_certificate_credentials_t credentials = nullptr;
    int fd = -1;
    TWaitOptions wait;
    int lastError = 0;

    ~Impl() {
        // The session goes first because it refers to the credentials without owning them. Either
        // may still be null when Open gave up early.
        if (session) gnutls_deinit(session);
        if (credentials) gnutls_certificate_free_credentials(credentials);
    }

    static ssize_t Pull(gnutls_transport_ptr_t p, void* data, size_t size) {
        auto* self = static_cast<Impl*>(p);
        int error = 0;
        const long n = ReceiveSome(self->fd, data, size, self->wait, &error);
        if (n < 0) {
            self->lastError = error;
            // GnuTLS takes EAGAIN and EINTR as a request to retry; these values make the failure
            // final. The exact cause, such as an abort, stays in lastError.
            gnutls_transport_set_errno(self->session, error == ErrTimedOut ? ETIMEDOUT : EIO);
            return -1;
        }
        return n;
    }

    static ssize_t Push(gnutls_transport_ptr_t p, const void* data, size_t size) {
        auto* self = static_cast<Impl*>(p);
        int error = 0;
        // SendAll sends the whole block or fails, so GnuTLS never sees a partial write here.
        const long n = SendAll(self->fd, data, size, self->wait, &error);
        if (n < 0) {
            self->lastError = error;
            gnutls_transport_set_errno(self->session, EIO);
            return -1;
        }
        return n;
    }

    // Whether data can be read within ms; the abort signal ends the wait.
    static int PullTimeout(gnutls_transport_ptr_t p, unsigned int ms) {
        auto* self = static_cast<Impl*>(p);
        // poll() ignores a negative descriptor, so without an abort signal the second entry never
        // fires.
        pollfd fds[2] = {{self->fd, POLLIN, 0}, {self->wait.abort ? self->wait.abort->Fd() : -1, POLLIN, 0}};
        int timeout = ms == GNUTLS_INDEFINITE_TIMEOUT ? self->wait.timeoutMs : static_cast<int>(ms);
        // An indefinite wait takes the session's own limit: 5000 stays 5000, while 0 becomes -1,
        // which is no limit for poll(). An ms of 0 stays 0 and only looks.
        if (timeout <= 0 && ms == GNUTLS_INDEFINITE_TIMEOUT) timeout = -1;
        for (;;) {
            const int n = ::poll(fds, 2, timeout);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return -1;
            // Tested before the data, so an abort wins when both are ready.
            if (fds[1].revents) {
                gnutls_transport_set_errno(self->session, EIO);
                return -1;
            }
            return n > 0 ? 1 : 0;
        }
    }
};

TTlsSession::TTlsSession() : impl_(std::make_unique<Impl>()) {}
TTlsSession::~TTlsSession() = default;

std::unique_ptr<TTlsSession> TTlsSession::Open(int fd, const std::string& host, const TWaitOptions& wait,
                                               std::string* error) {
    std::string dummy;
    std::string& why = error ? *error : dummy;
    why.clear();
    // The constructor is private, so make_unique cannot reach it. On each failure below, s is
    // destroyed and frees what was set up so far.
    std::unique_ptr<TTlsSession> s(new TTlsSession);
    Impl& d = *s->impl_;
    d.fd = fd;
    d.wait = wait;
    auto fail = [&](const std::string& text) {
        why = text;
        return std::unique_ptr<TTlsSession>();
    };
    // The certificate check takes a C string, so a name with a zero byte inside would be checked
    // only up to that byte.
    if (host.empty() || host.find('\0') != std::string::npos) return fail("No host name to check the certificate");
    if (gnutls_certificate_allocate_credentials(&d.credentials) < 0) return fail("TLS is not available");
    std::string trust;
    {
        // The path is copied under the lock so that loading the certificates does not hold it.
        std::lock_guard<std::mutex> lock(TrustMutex());
        trust = TrustFile();
    }
    const int loaded = trust.empty()
                           ? gnutls_certificate_set_x509_system_trust(d.credentials)
                           : gnutls_certificate_set_x509_trust_file(d.credentials, trust.c_str(), GNUTLS_X509_FMT_PEM);
    // Both loaders return the number of certificates, so 0 fails as well: with no authority,
    // nothing could be verified.
    if (loaded <= 0) return fail("No trusted certificate authorities");
    if (gnutls_init(&d.session, GNUTLS_CLIENT) < 0) return fail("TLS is not available");
    // Server name indication is for names only, not for addresses.
    const bool isAddress = host.find_first_not_of("0123456789.") == std::string::npos;
    if (!isAddress) gnutls_server_name_set(d.session, GNUTLS_NAME_DNS, host.data(), host.size());
    gnutls_set_default_priority(d.session);
    gnutls_credentials_set(d.session, GNUTLS_CRD_CERTIFICATE, d.credentials);
    // Makes the handshake itself check the chain and the host name, so a peer that fails either
    // never yields a session.
    gnutls_session_set_verify_cert(d.session, host.c_str(), 0);
    gnutls_transport_set_ptr(d.session, &d);
    gnutls_transport_set_pull_function(d.session, &Impl::Pull);
    gnutls_transport_set_push_function(d.session, &Impl::Push);
    gnutls_transport_set_pull_timeout_function(d.session, &Impl::PullTimeout);
    int rc;
    // Results that are not fatal, such as a warning alert, call for another round. An abort leaves
    // the loop with rc still negative, so it ends in the failure branch below.
    do {
        rc = gnutls_handshake(d.session);
    } while (rc < 0 && gnutls_error_is_fatal(rc) == 0 && !(wait.abort && wait.abort->IsSet()));
    if (rc == GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR) {
        std::string text = "The server's certificate is not trusted";
        gnutls_datum_t out{};
        const unsigned status = gnutls_session_get_verify_cert_status(d.session);
        // On success GnuTLS allocates the text in out, which has to be released with gnutls_free.
        if (gnutls_certificate_verification_status_print(status, gnutls_certificate_type_get(d.session), &out, 0) ==
            0) {
            text += std::string(": ") + reinterpret_cast<const char*>(out.data);
            gnutls_free(out.data);
        }
        return fail(text);
    }
    if (rc < 0) {
        // The socket's own error says more than the general transport error GnuTLS would report
        // for it.
        if (d.lastError) return fail("TLS handshake failed: " + ErrorText(d.lastError));
        return fail(std::string("TLS handshake failed: ") + gnutls_strerror(rc));
    }
    return s;
}

long TTlsSession::Receive(void* buffer, std::size_t size, const TWaitOptions& wait, int* error) {
    Impl& d = *impl_;
    // Set before GnuTLS is called, since the callbacks read the options from here; lastError is
    // cleared so that an earlier failure is not reported again.
    d.wait = wait;
    d.lastError = 0;
    int dummy = 0;
    int& err = error ? *error : dummy;
    err = 0;
    for (;;) {
        const ssize_t n = gnutls_record_recv(d.session, buffer, size);
        if (n >= 0) return static_cast<long>(n);
        // GnuTLS wants another call although no data came; the loop hides this from the caller and
        // checks for an abort between rounds.
        if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) {
            if (wait.abort && wait.abort->IsSet()) {
                err = ErrAborted;
                return -1;
            }
            continue;
        }
        // Many servers close without a closing alert; that ends the answer
        // as the end of the connection does.
        if (n == GNUTLS_E_PREMATURE_TERMINATION) return 0;
        // EIO stands for failures within TLS itself, where the socket reported nothing.
        err = d.lastError ? d.lastError : EIO;
        return -1;
    }
}

long TTlsSession::Send(const void* buffer, std::size_t size, const TWaitOptions& wait, int* error) {
    Impl& d = *impl_;
    d.wait = wait;
    d.lastError = 0;
    int dummy = 0;
    int& err = error ? *error : dummy;
    err = 0;
    const char* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        // One call sends at most one record, so a large block takes several rounds: with records
        // of 16384 bytes, 40000 go as 16384, 16384 and 7232.
        const ssize_t n = gnutls_record_send(d.session, p + done, size - done);
        // done is unchanged here, so the retry passes the same pointer and size, as GnuTLS
        // requires.
        if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) {
            if (wait.abort && wait.abort->IsSet()) {
                err = ErrAborted;
                return -1;
            }
            continue;
        }
        if (n < 0) {
            err = d.lastError ? d.lastError : EIO;
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

void SetTlsTrustFile(const std::string& pemPath) {
    std::lock_guard<std::mutex> lock(TrustMutex());
    // Takes effect for sessions opened later; those already open keep the authorities they loaded.
    TrustFile() = pemPath;
}

}  // namespace tavora::net

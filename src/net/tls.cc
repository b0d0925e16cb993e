/*
 * Runs client TLS over the program's own socket calls: a custom BIO method reads and writes
 * through Sockets(), and finds the socket by the number stored as the BIO's data. TlsContext
 * builds one client SSL_CTX that verifies the peer, accepts TLS 1.2 or newer, and trusts the
 * system roots plus an optional CA file. Each TlsChannel makes an SSL from that context, sets the
 * host name or address to check, and offers any session given by SetResume, which therefore has to
 * come before Handshake. Handshake drives SSL_connect in a loop, waiting on the socket until a
 * deadline. It attaches a stack VerifyNote through an ex_data slot, so VerifyCallback can keep the
 * first certificate error and the leaf's names for the refusal message. After the handshake, Recv
 * and Send give socket-like results through Result, which also records which way to wait.
 */
#include "net/tls.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/errors.h"
#include "platform/socket_api.h"

namespace duduved {
namespace {

// What the verification saw of the server's certificate, for the message of a refusal.
struct VerifyNote {
  // Stays X509_V_OK until the first failed check; VerifyCallback writes only while it still holds
  // that value, so later errors in the same chain do not replace the first one.
  int error = X509_V_OK;
  std::string names;  // the names the certificate is for, "a, b"
};

int NoteIndex() {
  // One ex_data slot for the whole process, made on first use; the function-local static makes
  // that creation happen once, even with concurrent first callers.
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// The DNS names and IP addresses of the certificate's subjectAltName, or else its common name.
std::string CertificateNames(X509* cert) {
  std::string names;
  auto add = [&names](const std::string& name) {
    if (!names.empty()) names += ", ";
    names += name;
  };
  auto* alt =
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  if (alt != nullptr) {
    for (int i = 0; i < sk_GENERAL_NAME_num(alt); ++i) {
      const GENERAL_NAME* name = sk_GENERAL_NAME_value(alt, i);
      if (name->type == GEN_DNS) {
        const ASN1_STRING* s = name->d.dNSName;
        add(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                        static_cast<size_t>(ASN1_STRING_length(s))));
      } else if (name->type == GEN_IPADD) {
        const ASN1_OCTET_STRING* ip = name->d.iPAddress;
        const int length = ASN1_STRING_length(ip);
        // Only 4-byte (IPv4) and 16-byte (IPv6) addresses can be shown; an entry of any other
        // length is skipped.
        if (length == 4 || length == 16) {
          IpAddress address;
          address.family = length == 4 ? IpAddress::kIPv4 : IpAddress::kIPv6;
          std::memcpy(address.bytes.data(), ASN1_STRING_get0_data(ip), static_cast<size_t>(length));
          add(IpAddressText(address));
        }
      }
    }
    // X509_get_ext_d2i returned a decoded structure that the caller owns, so it is freed here.
    GENERAL_NAMES_free(alt);
  }
  // The common name is read only when no DNS name or address was found; a certificate whose
  // subjectAltName holds only a URI, for instance, falls back to its CN.
  if (names.empty()) {
    X509_NAME* subject = X509_get_subject_name(cert);
    int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (at >= 0) {
      const ASN1_STRING* cn = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at));
      add(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(cn)),
                      static_cast<size_t>(ASN1_STRING_length(cn))));
    }
  }
  return names.empty() ? "no name" : names;
}

// Keeps the first failure of the chain or the host check with the names of the leaf.
int VerifyCallback(int ok, X509_STORE_CTX* store) {
  // The verdict is returned unchanged, so a failure is recorded but never overruled, and the
  // handshake still fails.
  if (ok) return ok;
  SSL* ssl =
      static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* note =
      ssl == nullptr ? nullptr : static_cast<VerifyNote*>(SSL_get_ex_data(ssl, NoteIndex()));
  if (note != nullptr && note->error == X509_V_OK) {
    note->error = X509_STORE_CTX_get_error(store);
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    if (leaf != nullptr) note->names = CertificateNames(leaf);
  }
  return ok;
}

// The bytes of a channel go through the environment's socket calls, so a test's replacement of
// those calls sees (and may fail) them as it does for a plain connection.
int SocketOf(BIO* bio) { return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio))); }

int BioRead(BIO* bio, char* buffer, size_t size, size_t* read) {
  // Cleared first, so a retry flag from an earlier call does not outlive a read that succeeded or
  // failed for good.
  BIO_clear_retry_flags(bio);
  SocketApi& api = Sockets();
  int64_t n = api.Recv(SocketOf(bio), buffer, size);
  if (n > 0) {
    *read = static_cast<size_t>(n);
    return 1;
  }
  // Recv returning 0 is the peer's orderly close; the EOF flag lets BIO_CTRL_EOF, Handshake and
  // Result tell it apart from a socket error.
  if (n == 0) {
    BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
  } else if (api.LastError() == kSocketWouldBlock) {
    BIO_set_retry_read(bio);
  }
  *read = 0;
  return 0;
}

int BioWrite(BIO* bio, const char* data, size_t size, size_t* written) {
  BIO_clear_retry_flags(bio);
  SocketApi& api = Sockets();
  int64_t n = api.Send(SocketOf(bio), data, size);
  if (n > 0) {
    *written = static_cast<size_t>(n);
    return 1;
  }
  if (n < 0 && api.LastError() == kSocketWouldBlock) BIO_set_retry_write(bio);
  *written = 0;
  return 0;
}

long BioCtrl(BIO* bio, int command, long, void*) {  // NOLINT(runtime/int): OpenSSL's type
  switch (command) {
    case BIO_CTRL_FLUSH:
      // This BIO buffers nothing, so a flush has nothing to do and reports success.
      return 1;
    case BIO_CTRL_EOF:
      return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0 ? 1 : 0;
    default:
      return 0;
  }
}

int BioCreate(BIO* bio) {
  // Marks the BIO ready at once; its only state is the socket number that BIO_set_data stores
  // later.
  BIO_set_init(bio, 1);
  return 1;
}

BIO_METHOD* SocketBioMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "duduved socket");
    BIO_meth_set_read_ex(m, BioRead);
    BIO_meth_set_write_ex(m, BioWrite);
    BIO_meth_set_ctrl(m, BioCtrl);
    BIO_meth_set_create(m, BioCreate);
    return m;
  }();
  return method;
}

// The reason of the first queued OpenSSL error, and the queue emptied.
std::string TakeErrorReason() {
  unsigned long code = ERR_get_error();  // NOLINT(runtime/int): OpenSSL's type
  // The rest of the queue is dropped so that this thread's next OpenSSL call starts from an empty
  // queue.
  ERR_clear_error();
  if (code == 0) return "";
  const char* reason = ERR_reason_error_string(code);
  if (reason != nullptr) return reason;
  // A code without a reason string falls back to the whole error line, which ERR_error_string_n
  // cuts to fit the 256 bytes.
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

bool IsUnexpectedEof() {
  // Peeks without removing, leaving the queue for the caller to take or clear.
  unsigned long code = ERR_peek_error();  // NOLINT(runtime/int): OpenSSL's type
  return code != 0 && ERR_GET_LIB(code) == ERR_LIB_SSL &&
         ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
}

}  // namespace

TlsContext::TlsContext(const std::string& ca_file) {
  ctx_ = SSL_CTX_new(TLS_client_method());
  if (ctx_ == nullptr) throw EIdTlsError("TLS cannot be set up: " + TakeErrorReason());
  SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
  // With SSL_VERIFY_PEER a failed chain or host check ends the handshake; VerifyCallback only
  // observes the failure.
  SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, VerifyCallback);
  // Partial writes let a send go on where the socket took only part of a record.
  SSL_CTX_set_mode(ctx_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // Fewer, larger socket reads in a bulk transfer.
  SSL_CTX_set_read_ahead(ctx_, 1);
  SSL_CTX_set_default_verify_paths(ctx_);
  ERR_clear_error();  // a missing system store is no failure: the CA file may be all there is
  if (!ca_file.empty() && SSL_CTX_load_verify_locations(ctx_, ca_file.c_str(), nullptr) != 1) {
    std::string reason = TakeErrorReason();
    // The constructor leaves by an exception, so the destructor will not run; the context is freed
    // here instead.
    SSL_CTX_free(ctx_);
    ctx_ = nullptr;
    throw EIdTlsError("cannot read the CA file " + ca_file + (reason.empty() ? "" : ": " + reason));
  }
}

TlsContext::~TlsContext() { SSL_CTX_free(ctx_); }

TlsChannel::TlsChannel(const TlsContext& context, int socket, const std::string& host)
    : host_(host) {
  ssl_ = SSL_new(context.Get());
  if (ssl_ == nullptr) throw EIdTlsError("TLS cannot be set up: " + TakeErrorReason());
  BIO* bio = BIO_new(SocketBioMethod());
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(socket)));
  // One BIO serves both directions, and the SSL takes ownership of it, freeing it in SSL_free.
  SSL_set_bio(ssl_, bio, bio);
  std::string name = host;
  // Strips the brackets of a URL-style IPv6 literal, so "[::1]" becomes "::1", which set1_ip_asc
  // can parse; "[]" is left as it is.
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
  // An address is checked against the certificate's addresses, a name against its names.
  if (X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) != 1) {
    // The text is not an address: the parse error is dropped, and the text is checked as a DNS
    // name, with wildcards matching only whole labels. It is also sent as SNI, which an address
    // never is.
    ERR_clear_error();
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    SSL_set1_host(ssl_, name.c_str());
    SSL_set_tlsext_host_name(ssl_, name.c_str());
  }
}

TlsChannel::~TlsChannel() { SSL_free(ssl_); }

void TlsChannel::Handshake(int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  // A negative timeout counts as 0.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  if (resume_) SSL_set_session(ssl_, resume_.get());
  VerifyNote note;
  // VerifyCallback finds this stack note through the SSL's ex_data while SSL_connect runs.
  SSL_set_ex_data(ssl_, NoteIndex(), &note);
  SocketApi& api = Sockets();
  BIO* bio = SSL_get_rbio(ssl_);
  for (;;) {
    // Each round starts with an empty error queue, so SSL_get_error and IsUnexpectedEof see only
    // this SSL_connect's errors.
    ERR_clear_error();
    const int ret = SSL_connect(ssl_);
    if (ret == 1) break;
    const int error = SSL_get_error(ssl_, ret);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      // The time left is recomputed each round, so all the waits together stay within timeout_ms;
      // with 5000 ms and 3200 ms spent, the next wait gets 1800 ms.
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left < 0) left = 0;
      int ready = error == SSL_ERROR_WANT_READ
                      ? api.WaitReadable(SocketOf(bio), static_cast<int>(left))
                      : api.WaitWritable(SocketOf(bio), static_cast<int>(left));
      if (ready < 0) throw EIdSocketError(api.LastError());
      // A wait that ends with nothing ready means the deadline has passed.
      if (ready == 0) throw EIdSocketError(kSocketTimedOut);
      continue;
    }
    // The handshake has failed for good, so the pointer to the local note is taken off the SSL
    // before the note is read and the call leaves.
    SSL_set_ex_data(ssl_, NoteIndex(), nullptr);
    // Certificate failures are checked before socket and protocol causes, because the note states
    // them in terms a user can act on.
    if (note.error == X509_V_ERR_HOSTNAME_MISMATCH ||
        note.error == X509_V_ERR_IP_ADDRESS_MISMATCH) {
      ERR_clear_error();
      throw EIdTlsError("certificate is for " + note.names + ", not " + host_);
    }
    if (note.error != X509_V_OK) {
      ERR_clear_error();
      throw EIdTlsError(std::string("certificate not trusted: ") +
                        X509_verify_cert_error_string(note.error));
    }
    if (error == SSL_ERROR_SYSCALL || (error == SSL_ERROR_SSL && IsUnexpectedEof())) {
      ERR_clear_error();
      // An EOF flag, or no socket error at all, means the server hung up rather than the socket
      // call failing.
      if (BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0 || api.LastError() == 0) {
        throw EIdTlsError("TLS handshake failed: the server closed the connection");
      }
      throw EIdSocketError(api.LastError());
    }
    std::string reason = TakeErrorReason();
    throw EIdTlsError("TLS handshake failed" + (reason.empty() ? "" : ": " + reason));
  }
  SSL_set_ex_data(ssl_, NoteIndex(), nullptr);
}

int64_t TlsChannel::Result(int ret, bool reading) {
  const int error = SSL_get_error(ssl_, ret);
  switch (error) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
      // SSL_read may need the socket to be writable, and SSL_write may need it readable, so the
      // direction comes from OpenSSL, not from the call being made.
      waits_ = error == SSL_ERROR_WANT_WRITE ? Wait::kWritable : Wait::kReadable;
      return -1;  // the socket's last error is 10035: the BIO's call found nothing to do
    case SSL_ERROR_ZERO_RETURN:
      return 0;  // close_notify
    case SSL_ERROR_SYSCALL:
    case SSL_ERROR_SSL:
      // Only a read treats a bare close as the end: it returns 0 as for close_notify, and
      // CutShort() tells the two apart.
      if (reading &&
          (IsUnexpectedEof() || BIO_test_flags(SSL_get_rbio(ssl_), BIO_FLAGS_IN_EOF) != 0)) {
        ERR_clear_error();
        cut_short_ = true;
        return 0;
      }
      // A syscall failure with nothing queued came from the socket itself; -1 leaves the socket's
      // LastError for the caller.
      if (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) return -1;  // a socket error
      break;
    default:
      break;
  }
  std::string reason = TakeErrorReason();
  throw EIdTlsError("TLS connection failed" + (reason.empty() ? "" : ": " + reason));
}

int64_t TlsChannel::Recv(char* buffer, size_t size) {
  // Cleared so that Result's SSL_get_error sees only this call's errors.
  ERR_clear_error();
  size_t done = 0;
  // Reset so that Waits() reports kNothing after a call that moved bytes.
  waits_ = Wait::kNothing;
  int ret = SSL_read_ex(ssl_, buffer, size, &done);
  return ret == 1 ? static_cast<int64_t>(done) : Result(ret, true);
}

int64_t TlsChannel::Send(const char* data, size_t size) {
  ERR_clear_error();
  size_t done = 0;
  waits_ = Wait::kNothing;
  int ret = SSL_write_ex(ssl_, data, size, &done);
  return ret == 1 ? static_cast<int64_t>(done) : Result(ret, false);
}

bool TlsChannel::SendCloseNotify() {
  // The flag is set before the attempt, so an attempt that fails is not repeated either.
  if (close_sent_) return true;
  close_sent_ = true;
  ERR_clear_error();
  int ret = SSL_shutdown(ssl_);
  ERR_clear_error();
  // SSL_shutdown returns 0 once close_notify is sent but the peer's has not yet arrived, and a
  // negative value when it could not be sent now.
  return ret >= 0;
}

TlsSession TlsChannel::Session() const {
  // SSL_get1_session adds a reference, which the SSL_SESSION_free deleter releases when the last
  // TlsSession copy goes away.
  SSL_SESSION* session = SSL_get1_session(ssl_);
  if (session == nullptr) return {};
  return TlsSession(session, SSL_SESSION_free);
}

std::string TlsChannel::Protocol() const { return SSL_get_version(ssl_); }

}  // namespace duduved

// errno to the Windows error numbers that the program's messages and logs show. The one place
// where system error values are translated.
#pragma once

namespace duduved {

// What a failing call was doing, where the same errno means different things.
enum class FileOp { kFile, kFolder };

// File errors: ENOENT 2, ENOTDIR 3, EMFILE/ENFILE 4, EACCES/EPERM/EROFS/EISDIR 5, EBUSY/ETXTBSY 32,
// EEXIST 183 for folders and 80 for files, ENOSPC 112, ENAMETOOLONG 206; any other value as itself.
int WindowsErrorFromErrno(int err, FileOp op = FileOp::kFile);

// Socket errors: the Windows Sockets numbers (ECONNREFUSED 10061, ETIMEDOUT 10060 ...); a value
// without a counterpart is shown as itself.
int SocketErrorFromErrno(int err);

// Run-time codes of the file layer's own faults.
inline constexpr int kErrorReadBeyondEnd = 100;
inline constexpr int kErrorDiskFull = 101;
inline constexpr int kErrorFileNotOpen = 103;
inline constexpr int kErrorInvalidNumericInput = 106;
// A count that no longer fits its 32-bit field (the Windows number for an arithmetic overflow).
inline constexpr int kErrorCounterOverflow = 534;

// The Windows Sockets numbers that the network layer raises or tests for by name.
inline constexpr int kSocketInterrupted = 10004;          // a wait ended by an abort request
inline constexpr int kSocketWouldBlock = 10035;           // nothing to receive or no room yet
inline constexpr int kSocketNotSocket = 10038;            // the socket is gone
inline constexpr int kSocketAddressInUse = 10048;         // bind: address and port are taken
inline constexpr int kSocketAddressNotAvailable = 10049;  // bind or connect: no such address
inline constexpr int kSocketShutDown = 10058;             // sent or received after the close
inline constexpr int kSocketTimedOut = 10060;             // a bounded wait ran out
// Connect from a bound address: the host has no address of its family.
inline constexpr int kSocketAddressFamilyNotSupported = 10047;

// The resolver's own numbers (they have no entry in the socket error texts).
inline constexpr int kSocketHostNotFound = 11001;  // a name the resolver cannot find
inline constexpr int kSocketTryAgain = 11002;      // no answer yet from the name server
inline constexpr int kSocketNoRecovery = 11003;    // the name server failed for good

// A getaddrinfo() result (EAI_...) as a socket error number; EAI_SYSTEM goes through
// SocketErrorFromErrno with the given errno.
int SocketErrorFromResolver(int eai_error, int err);

}  // namespace duduved

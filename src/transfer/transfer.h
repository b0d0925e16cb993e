// Sending one local file to the FTP server and fetching one from it: the names involved, the log
// lines of every step, the replacement of a fetched file, and the number of the last failure.
// The same operations serve the transfer window and the terminal through a TransferSession.
#pragma once

#include <cstdint>
#include <string>

#include "transfer/transfer_session.h"

namespace duduved {

// The number of the last failure of the last operation, 0 when it had none; 0 at program start.
extern int32_t LastFtpError;

inline constexpr int32_t kFtpErrorFetch = 500;         // fetching the file failed
inline constexpr int32_t kFtpErrorFetchConnect = 501;  // connect, login or size query (fetch)
inline constexpr int32_t kFtpErrorSendConnect = 502;   // connect or login (send)
inline constexpr int32_t kFtpErrorStore = 503;         // storing the file failed

// The folder of FtpSettings and the file name of `path`, with a "/" between them when the folder
// is not empty and does not end in one: "pub" and ".../ord.txt" give "pub/ord.txt".
std::string RemoteName(const std::string& folder, const std::string& path);
// Beside a fetched file: the temporary file it arrives in, and its previous version.
std::string TemporaryName(const std::string& path);  // extension "tmp"
std::string PreviousName(const std::string& path);   // extension "old"
// Everything of `path` up to and including its last "/" (empty without one).
std::string FolderOfPath(const std::string& path);

// Size of a file that can be opened for reading, or -1 (no such file, a folder, no access, or a
// size beyond 32 bits, which neither the progress bar nor a size query can carry). Never throws.
int32_t LocalFileSize(const std::string& path);

// Sends the local file `path` to the server as RemoteName. Shows the session's view at the start
// and hides it at the end; every step is logged; LastFtpError tells the outcome (0, 502 or 503)
// and the session keeps its cause. Host, port, passive mode, user and password come from
// FtpSettings after EnsureFtpSettings with the session's override; the client's password is
// written back to FtpSettings at the end. Returns whether the server took the file (a local file
// that cannot be opened ends the send early with LastFtpError still 0).
bool SendFil(TransferSession& session, const std::string& path);

// Fetches RemoteName into the temporary name beside `path` and, when the whole file arrived (as
// many bytes as the server's size; a count that differs is a failed fetch, 500, whatever the
// server replied) and it is not empty, puts it in place of `path`: the previous-name file is
// deleted, `path` becomes the previous name and the temporary file becomes `path`; no rename
// replaces an existing file, and `path` gets its name back when the last rename fails. A
// temporary file that is not put in place is removed: a failed or empty fetch leaves `path` and
// its previous version as they were. LastFtpError tells the outcome (0, 500 or 501) and the session
// keeps its cause, as it does for a remote file the server does not know, an empty one or a failed
// rename. Returns whether the fetched file is now `path`.
bool HentFil(TransferSession& session, const std::string& path);

// LastFtpError back to 0 (tests).
void ResetTransferState();

}  // namespace duduved

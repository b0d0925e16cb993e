#include "transfer/transfer.h"

#include <exception>
#include <limits>

#include "frame/fileutil.h"
#include "frame/short_string.h"
#include "frame/textfil.h"
#include "net/ftp.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "transfer/ftp_settings.h"
#include "transfer/transfer_view.h"

namespace duduved {

int32_t LastFtpError = 0;

namespace {

// A name beside `path` with another extension. Where that would be `path` itself (a file that
// already has the extension), the extension is added instead, so the file never stands in for
// its own temporary or previous version.
std::string NameBeside(const std::string& path, const std::string& extension) {
  std::string name = ReplaceExtension(path, extension);
  if (name == path) name = path + "." + extension;
  return name;
}

// Host, port, passive mode, TLS, user and password from FtpSettings; port 0 stands for 21. The
// window was shown before the stored settings were loaded, so its caption follows the host.
void HandSettingsToClient(TIdFTP& client, TransferView& view) {
  view.SetCaption(FtpSettings.host);
  client.SetHost(FtpSettings.host);
  client.SetPort(FtpSettings.port == 0 ? TIdFTP::kDefaultPort : FtpSettings.port);
  client.SetPassive(FtpSettings.passive);
  client.SetUseTLS(FtpSettings.tls);
  client.SetCAFile(FtpSettings.ca_file);
  client.SetUser(FtpSettings.user_name);
  client.SetPassword(FtpSettings.password);
}

void WritePasswordBack(const TIdFTP& client) { FtpSettings.password = CutShort(client.Password()); }

// Puts the fetched file in place: the previous-name file is deleted, `path` becomes the previous
// name and the temporary file becomes `path`. Each step is tried whatever the one before gave;
// as no rename replaces an existing file, a failed step leaves every version under its own name.
// When only the last rename fails, `path` gets its own name back rather than exist only under
// the previous one. Returns an empty text, or why the fetched file is not `path`.
std::string PutInPlace(const std::string& path, const std::string& temporary_name,
                       const std::string& previous_name) {
  if (DeleteFile(previous_name) == 0) {
    LogLine("FTP: slettet midlertidig fil: " + previous_name);
  }
  const bool moved_aside = RenameNoReplace(path, previous_name) == 0;
  if (moved_aside) LogLine("FTP: endret navn på " + path + " til " + previous_name);
  const int error = RenameNoReplace(temporary_name, path);
  if (error == 0) {
    LogLine("FTP: endret navn på " + temporary_name + " til " + path);
    return {};
  }
  std::string cause =
      "cannot rename " + temporary_name + " to " + path + " (error " + std::to_string(error) + ")";
  if (moved_aside) {
    if (RenameNoReplace(previous_name, path) == 0) {
      LogLine("FTP: endret navn på " + previous_name + " til " + path);
    } else {
      cause += "; " + path + " is left as " + previous_name;
    }
  }
  return cause;
}

// Removes the temporary file of a fetch that did not put it in place; a folder standing under
// that name is not the fetch's and stays. Returns an empty text, or what went wrong.
std::string RemoveTemporaryFile(const std::string& temporary_name) {
  if (!FileExists(temporary_name)) return {};
  const int error = DeleteFile(temporary_name);
  if (error == 0) return {};
  const std::string code = std::to_string(error);
  LogLine("ADVARSEL: FTP: kan ikke slette " + temporary_name + " (feil nr. " + code + ")");
  return "cannot delete " + temporary_name + " (error " + code + ")";
}

// `cause` and `more` as one text.
void AddCause(std::string& cause, const std::string& more) {
  if (more.empty()) return;
  cause += cause.empty() ? more : "; " + more;
}

}  // namespace

std::string RemoteName(const std::string& folder, const std::string& path) {
  std::string name = folder;
  if (!name.empty() && name.back() != '/') name += '/';
  return name + FileNamePart(path);
}

std::string TemporaryName(const std::string& path) { return NameBeside(path, "tmp"); }

std::string PreviousName(const std::string& path) { return NameBeside(path, "old"); }

std::string FolderOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int32_t LocalFileSize(const std::string& path) {
  File file;
  if (file.Open(path, File::Mode::kRead) != 0) return -1;
  int error = 0;
  const int64_t size = file.Size(&error);
  file.Close();
  if (size < 0 || size > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(size);
}

bool SendFil(TransferSession& session, const std::string& path) {
  TIdFTP& client = session.Client();
  TransferView& view = session.View();
  LastFtpError = 0;
  session.last_failure_cause_.clear();
  view.ShowView();
  view.SetFileLabel(FileNamePart(path));
  LogLine("FTP: Starter ny sesjon for opplasting av " + path);
  view.SetProgressPosition(0);
  const int32_t size = LocalFileSize(path);
  if (size < 0) {
    LogLine("FTP: Kan ikke finne filstørrelse, avbryter.");
    view.HideView();
    return false;
  }
  view.SetProgressMax(size);

  EnsureFtpSettings(session.Override());
  HandSettingsToClient(client, view);
  LogLine("FTP: Kobler til " + client.Host() + " som bruker " + client.User());
  try {
    client.ConnectServer(true);
  } catch (const std::exception& error) {
    LogLine("FTP: Feil nr. 502, kunne ikke koble til");
    LastFtpError = kFtpErrorSendConnect;
    session.last_failure_cause_ = error.what();
  }
  bool stored = false;
  if (client.IsConnected()) {
    try {
      client.StoreFile(path, RemoteName(FtpSettings.folder, path), false);
      stored = true;
    } catch (const std::exception& error) {
      LogLine("FTP: Feil nr. 503, kunne ikke laste opp " + path);
      LastFtpError = kFtpErrorStore;
      session.last_failure_cause_ = error.what();
    }
    client.CloseConnection();
    LogLine("FTP: Kobler fra.");
  }
  view.HideView();
  WritePasswordBack(client);
  return stored;
}

bool HentFil(TransferSession& session, const std::string& path) {
  TIdFTP& client = session.Client();
  TransferView& view = session.View();
  LastFtpError = 0;
  session.last_failure_cause_.clear();
  view.ShowView();
  const std::string file_name = FileNamePart(path);
  view.SetFileLabel(file_name);
  LogLine("FTP: Starter ny sesjon for nedlasting av " + file_name + " til " + FolderOfPath(path));
  view.SetProgressPosition(0);

  EnsureFtpSettings(session.Override());
  const std::string remote_name = RemoteName(FtpSettings.folder, path);
  const std::string temporary_name = TemporaryName(path);
  const std::string previous_name = PreviousName(path);
  HandSettingsToClient(client, view);
  const std::string host = client.Host();
  const std::string user = client.User();
  LogLine("FTP: Kobler til " + host + " som bruker " + user);
  view.RepaintNow();
  int32_t remote_size = -1;
  try {
    client.ConnectServer(true);
    remote_size = client.RemoteFileSize(remote_name);
    if (remote_size == -1) {
      session.last_failure_cause_ = client.ReplyLines().empty() ? "" : client.ReplyLines().back();
      LogLine("FTP: finner ikke filen " + remote_name + ", avbryter forbindelse");
      client.CloseConnection();
      LogLine("FTP: " + host + " frakoblet");
      view.HideView();
      return false;
    }
    view.SetProgressMax(remote_size);
    LogLine("FTP: filstørrelse " + std::to_string(remote_size));
  } catch (const std::exception& error) {
    LogLine("FTP: Feil nr. 501, kunne ikke koble til " + host + " med brukernavn " + user);
    LastFtpError = kFtpErrorFetchConnect;
    session.last_failure_cause_ = error.what();
  }
  bool fetched_into_temporary = false;
  if (client.IsConnected()) {
    LogLine("FTP: Tilkoblet, henter filen " + remote_name);
    const auto fetch_failed = [&](const std::string& cause) {
      LogLine("FTP: Feil nr. 500, kan ikke laste ned filen " + path +
              ". Sjekk at filen ikke er i bruk.");
      LastFtpError = kFtpErrorFetch;
      session.last_failure_cause_ = cause;
    };
    fetched_into_temporary = true;
    try {
      client.FetchFile(remote_name, temporary_name, true);
      // A data connection that ends early looks like the end of the file, and the server may
      // still report success: only the count tells a cut file from a whole one.
      const int64_t received = FileSizeBytes(temporary_name);
      if (remote_size >= 0 && received != remote_size) {
        fetch_failed("received " + std::to_string(received) + " of " + std::to_string(remote_size) +
                     " bytes");
      }
    } catch (const std::exception& error) {
      fetch_failed(error.what());
    }
    client.CloseConnection();
    LogLine("FTP: Kobler fra.");
  }
  view.HideView();

  bool replaced = false;
  // An empty file is never taken for the local one.
  if (LastFtpError == 0 && fetched_into_temporary) {
    if (FileSizeBytes(temporary_name) > 0) {
      session.last_failure_cause_ = PutInPlace(path, temporary_name, previous_name);
      replaced = session.last_failure_cause_.empty();
    } else {
      session.last_failure_cause_ = "the remote file is empty; " + path + " left unchanged";
    }
  }
  // What was not put in place goes: a failed fetch leaves nothing beside the local file.
  if (fetched_into_temporary && !replaced) {
    AddCause(session.last_failure_cause_, RemoveTemporaryFile(temporary_name));
  }
  WritePasswordBack(client);
  return replaced;
}

void ResetTransferState() { LastFtpError = 0; }

}  // namespace duduved

// SendFil and HentFil against a real FTP server on 127.0.0.1: the files on both sides, the log
// lines, LastFtpError and what the view was left showing.
#include "transfer/transfer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "frame/fileutil.h"
#include "frame/settings.h"
#include "frame/textfil.h"
#include "net/ftp.h"
#include "support/ftp_server_fixture.h"
#include "support/scripted_peer.h"
#include "tests/frame/frame_test_env.h"
#include "transfer/ftp_settings.h"
#include "transfer/transfer_view.h"

namespace duduved {
namespace {

using Lines = std::vector<std::string>;
using ::testing::StartsWith;

// What the session keeps as the cause of a refused connection.
constexpr char kRefusedCause[] = "Socket Error # 10061\r\nConnection refused.";
using testing::FtpTestServer;
using testing::PatternBytes;
using testing::ReadFile;
using testing::WriteFile;

// A view that keeps what a window would show, with the progress bar's range rules.
class StateView : public TransferView {
 public:
  // showings counts only hidden-to-shown changes, so repeated ShowView calls while visible count
  // once.
  void ShowView() override {
    if (!visible) ++showings;  // FormShow runs only from hidden to shown
    visible = true;
  }
  void HideView() override { visible = false; }
  void SetFileLabel(const std::string& text) override { label = text; }
  // A maximum outside 0..INT32_MAX is refused and leaves the old one in place.
  bool SetProgressMax(int64_t maximum) override {
    if (maximum < 0 || maximum > std::numeric_limits<int32_t>::max()) return false;
    progress_max = maximum;
    return true;
  }
  // A position must lie between 0 and the current maximum. The maximum must therefore be set
  // before the position during a transfer.
  bool SetProgressPosition(int64_t position) override {
    if (position < 0 || position > progress_max) return false;
    progress_position = position;
    return true;
  }
  void RepaintProgress() override {}
  void SetPanelText(int panel, const std::string& text) override { panels[panel] = text; }
  void RepaintStatusBar() override {}
  void RepaintNow() override { ++whole_repaints; }

  bool visible = false;
  int showings = 0;
  int whole_repaints = 0;
  std::string label = "filnavn.ending";
  int64_t progress_max = 100;
  int64_t progress_position = 0;
  // Panel 0 holds the byte count, panel 1 the connection state.
  std::string panels[2] = {"0", kPanelReady};
};

// Member order matters: session_ takes view_ by reference and must be built after it, and client_
// refers into session_. The clock is fixed so that every log line starts with the known test
// stamp.
class TransferTest : public testing::FtpServerTest {
 protected:
  TransferTest() {
    OpenSettings(home_ / "SKELVARO.INI");
    LogFileName = home_ / "duduved.log";
    env_.clock = frametest::TestTime;
  }

  // The base class starts the server first, so ServerPort is known when the settings point at it.
  void SetUp() override {
    FtpServerTest::SetUp();
    UseServer(FtpTestServer::kUser, FtpTestServer::kPassword);
  }

  void UseServer(const std::string& user, const std::string& password) {
    FtpSettings.host = "127.0.0.1";
    FtpSettings.port = ServerPort();
    FtpSettings.user_name = user;
    FtpSettings.password = password;
  }

  // The messages of the log, without their time stamps.
  Lines Log() const {
    // Tests remove the log file to see one operation's lines only, so a missing file means no
    // lines. Each line must begin with the fixed stamp, which is cut off.
    Lines messages;
    if (!std::filesystem::exists(LogFileName)) return messages;
    for (const std::string& line : frametest::Lines(ReadFile(LogFileName))) {
      EXPECT_EQ(0u, line.rfind(frametest::kTestStamp, 0)) << line;
      messages.push_back(line.substr(std::string(frametest::kTestStamp).size()));
    }
    return messages;
  }

  // The local files that a fetch of `name` may touch, with their contents; "-" for none.
  std::string LocalState(const std::string& name) const {
    // The target, its temporary name and its previous name, in that order, joined with " | ".
    std::string state;
    for (const std::string& path :
         {LocalPath(name), TemporaryName(LocalPath(name)), PreviousName(LocalPath(name))}) {
      if (!state.empty()) state += " | ";
      state += std::filesystem::is_regular_file(path) ? ReadFile(path) : "-";
    }
    return state;
  }

  std::string SendStart(const std::string& path) const {
    return "FTP: Starter ny sesjon for opplasting av " + path;
  }
  std::string FetchStart(const std::string& name) const {
    return "FTP: Starter ny sesjon for nedlasting av " + name + " til " + LocalPath("");
  }
  std::string Connecting() const {
    return "FTP: Kobler til 127.0.0.1 som bruker " + FtpSettings.user_name;
  }

  // Binding and closing a loopback listener yields a port where a connection is refused.
  static int RefusedPort() {
    int port = 0;
    ::close(testing::ListenLoopback(&port));  // nobody listens there now
    return port;
  }

  frametest::FakeHome home_;
  testing::TestEnv env_;
  StateView view_;
  TransferSession session_{view_};
  TIdFTP& client_ = session_.Client();
};

// The file name is cut at its first dot, with dots in folder names ignored, and then given .tmp or
// .old; "liste.dic.bak" becomes "liste.tmp". When that would give back the path itself, the
// extension is appended instead. RemoteName joins with exactly one '/'. FolderOfPath keeps the
// trailing slash and is empty for a bare name.
TEST_F(TransferTest, NamesOfOneOperation) {
  const struct {
    std::string folder, path, remote, temporary, previous, folder_of_path;
  } cases[] = {
      {"pub", "/d/ord.txt", "pub/ord.txt", "/d/ord.tmp", "/d/ord.old", "/d/"},
      {"pub/", "/d/ord.txt", "pub/ord.txt", "/d/ord.tmp", "/d/ord.old", "/d/"},
      {"", "/d/ord.txt", "ord.txt", "/d/ord.tmp", "/d/ord.old", "/d/"},
      {"a/b", "/d.x/liste.dic.bak", "a/b/liste.dic.bak", "/d.x/liste.tmp", "/d.x/liste.old",
       "/d.x/"},
      {"", "ord", "ord", "ord.tmp", "ord.old", ""},
      // A file that has the extension already is never its own temporary or previous version.
      {"", "/d/ord.tmp", "ord.tmp", "/d/ord.tmp.tmp", "/d/ord.old", "/d/"},
      {"", "/d/ord.old", "ord.old", "/d/ord.tmp", "/d/ord.old.old", "/d/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder + " " + c.path);
    EXPECT_EQ(c.remote, RemoteName(c.folder, c.path));
    EXPECT_EQ(c.temporary, TemporaryName(c.path));
    EXPECT_EQ(c.previous, PreviousName(c.path));
    EXPECT_EQ(c.folder_of_path, FolderOfPath(c.path));
  }
}

// A read-only file is still measured. A missing path and a folder both give -1.
TEST_F(TransferTest, LocalFileSizeReadsWhatCanBeRead) {
  WriteFile(LocalPath("a"), "12345");
  ::chmod(LocalPath("a").c_str(), 0444);
  WriteFile(LocalPath("empty"), "");
  EXPECT_EQ(5, LocalFileSize(LocalPath("a")));
  EXPECT_EQ(0, LocalFileSize(LocalPath("empty")));
  EXPECT_EQ(-1, LocalFileSize(LocalPath("missing")));
  EXPECT_EQ(-1, LocalFileSize(LocalPath("")));  // the folder
}

// Each mode sends and then fetches once, and the view is shown once per operation: 2 operations ×
// 2 modes gives the 4 showings checked at the end.
TEST_F(TransferTest, SendThenFetchRoundTripInBothModes) {
  for (const bool passive : {false, true}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    const std::string name = passive ? "passiv.dic" : "aktiv.dic";
    const std::string bytes = PatternBytes(200000, passive ? 2 : 3);
    std::filesystem::create_directory(LocalPath("out"));
    const std::string source = LocalPath("out/" + name);
    WriteFile(source, bytes);
    FtpSettings.passive = passive;
    // Removing the log before each operation keeps Log() to that operation's lines.
    std::filesystem::remove(LogFileName);

    EXPECT_TRUE(SendFil(session_, source));
    EXPECT_EQ(0, LastFtpError);
    EXPECT_EQ(bytes, ReadFile(RootPath(name)));
    EXPECT_EQ((Lines{SendStart(source), Connecting(), "FTP: Kobler fra."}), Log());
    EXPECT_EQ(passive, client_.Passive());
    EXPECT_FALSE(client_.IsConnected());
    EXPECT_FALSE(view_.visible);
    EXPECT_EQ(name, view_.label);
    EXPECT_EQ(200000, view_.progress_max);
    EXPECT_EQ(200000, view_.progress_position);
    EXPECT_EQ("200000", view_.panels[0]);
    EXPECT_EQ(kPanelDisconnected, view_.panels[1]);

    // A first fetch: nothing to delete or move aside, only the temporary file is renamed.
    std::filesystem::remove(LogFileName);
    const std::string target = LocalPath(name);
    EXPECT_TRUE(HentFil(session_, target));
    EXPECT_EQ(0, LastFtpError);
    EXPECT_EQ(bytes + " | - | -", LocalState(name));
    EXPECT_EQ((Lines{FetchStart(name), Connecting(), "FTP: filstørrelse 200000",
                     "FTP: Tilkoblet, henter filen " + name, "FTP: Kobler fra.",
                     "FTP: endret navn på " + TemporaryName(target) + " til " + target}),
              Log());
    EXPECT_FALSE(view_.visible);
    EXPECT_EQ(200000, view_.progress_position);
    EXPECT_EQ(kPanelDisconnected, view_.panels[1]);
  }
  EXPECT_EQ(4, view_.showings);
}

// The order of steps is: delete the old previous version, move the current file to .old, then
// rename the temporary file onto the path. Exactly one whole repaint happens, before connecting.
TEST_F(TransferTest, FetchReplacesTheLocalFileAndKeepsThePreviousVersion) {
  WriteFile(RootPath("ord.txt"), "ny versjon");
  WriteFile(LocalPath("ord.txt"), "gjeldende");
  WriteFile(LocalPath("ord.old"), "eldre");
  const std::string path = LocalPath("ord.txt");
  EXPECT_TRUE(HentFil(session_, path));
  EXPECT_EQ(0, LastFtpError);
  EXPECT_EQ("ny versjon | - | gjeldende", LocalState("ord.txt"));
  EXPECT_EQ((Lines{FetchStart("ord.txt"), Connecting(), "FTP: filstørrelse 10",
                   "FTP: Tilkoblet, henter filen ord.txt", "FTP: Kobler fra.",
                   "FTP: slettet midlertidig fil: " + LocalPath("ord.old"),
                   "FTP: endret navn på " + path + " til " + LocalPath("ord.old"),
                   "FTP: endret navn på " + LocalPath("ord.tmp") + " til " + path}),
            Log());
  EXPECT_EQ(1, view_.whole_repaints);  // before connecting
}

// For a target already ending in .old, the previous name is ord.old.old, so the old version is
// kept.
TEST_F(TransferTest, FetchIntoAFileWithThePreviousNamesExtensionKeepsItsOldVersion) {
  WriteFile(RootPath("ord.old"), "ny");
  WriteFile(LocalPath("ord.old"), "gammel");
  EXPECT_TRUE(HentFil(session_, LocalPath("ord.old")));
  EXPECT_EQ("ny", ReadFile(LocalPath("ord.old")));
  EXPECT_EQ("gammel", ReadFile(LocalPath("ord.old.old")));
}

// The previous name is a non-empty folder, so it can be neither deleted nor replaced. The fetch
// reports false while LastFtpError stays 0, since the transfer itself succeeded. The temporary
// file is removed, the current file stays in place, and no delete or rename line is logged.
TEST_F(TransferTest, FetchWhenThePreviousNameCannotBeDeletedLeavesEveryVersionInPlace) {
  WriteFile(RootPath("ord.txt"), "ny versjon");
  WriteFile(LocalPath("ord.txt"), "gjeldende");
  // A folder under the previous name: it cannot be deleted, and no rename replaces it.
  std::filesystem::create_directories(LocalPath("ord.old/inni"));
  EXPECT_FALSE(HentFil(session_, LocalPath("ord.txt")));
  EXPECT_EQ(0, LastFtpError);
  EXPECT_EQ("cannot rename " + LocalPath("ord.tmp") + " to " + LocalPath("ord.txt") + " (error 80)",
            session_.LastFailureCause());
  EXPECT_EQ("gjeldende", ReadFile(LocalPath("ord.txt")));
  EXPECT_FALSE(std::filesystem::exists(LocalPath("ord.tmp")));
  EXPECT_TRUE(std::filesystem::is_directory(LocalPath("ord.old/inni")));
  EXPECT_EQ((Lines{FetchStart("ord.txt"), Connecting(), "FTP: filstørrelse 10",
                   "FTP: Tilkoblet, henter filen ord.txt", "FTP: Kobler fra."}),
            Log());
}

// The last rename fails after the local file was moved aside: the local file gets its name
// back when it can, and the temporary file goes either way. What gets in the way is made at
// the moment the log tells that the local file moved aside.
TEST_F(TransferTest, FetchWhoseLastRenameFailsPutsTheLocalFileBack) {
  // Each log line reads the clock. The hook sees the move-aside line as the last message when the
  // clock is next read, so the obstacle appears between that move and the final rename.
  const std::string path = LocalPath("ord.txt");
  const std::string moved_aside = "FTP: endret navn på " + path + " til " + LocalPath("ord.old");
  const struct {
    const char* what;
    bool folder_at_path;  // else the temporary file vanishes
    std::string state;    // LocalState afterwards
    std::string cause;
    Lines last_lines;  // after the line of the move aside
  } cases[] = {
      {"temporary file gone",
       false,
       "gjeldende | - | -",
       "cannot rename " + LocalPath("ord.tmp") + " to " + path + " (error 2)",
       {"FTP: endret navn på " + LocalPath("ord.old") + " til " + path}},
      {"folder at the path",
       true,
       "- | - | gjeldende",
       "cannot rename " + LocalPath("ord.tmp") + " to " + path + " (error 80); " + path +
           " is left as " + LocalPath("ord.old"),
       {}},
  };
  WriteFile(RootPath("ord.txt"), "ny versjon");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(LogFileName);
    WriteFile(path, "gjeldende");
    WriteFile(LocalPath("ord.old"), "eldre");
    // The hook captures `c` by reference, which is why it is replaced with the plain clock right
    // after HentFil returns.
    env_.clock = [&] {
      if (LastLogMessage() == moved_aside) {
        if (c.folder_at_path) {
          std::filesystem::create_directory(path);
        } else {
          std::filesystem::remove(LocalPath("ord.tmp"));
        }
      }
      return frametest::TestTime();
    };
    // A temporary file that vanished lets the current file move back from .old. A folder at the
    // path blocks that, so the file stays as .old, and the cause says so.
    EXPECT_FALSE(HentFil(session_, path));
    env_.clock = frametest::TestTime;
    EXPECT_EQ(0, LastFtpError);
    EXPECT_EQ(c.cause, session_.LastFailureCause());
    EXPECT_EQ(c.state, LocalState("ord.txt"));
    Lines expected = {FetchStart("ord.txt"),
                      Connecting(),
                      "FTP: filstørrelse 10",
                      "FTP: Tilkoblet, henter filen ord.txt",
                      "FTP: Kobler fra.",
                      "FTP: slettet midlertidig fil: " + LocalPath("ord.old"),
                      moved_aside};
    expected.insert(expected.end(), c.last_lines.begin(), c.last_lines.end());
    EXPECT_EQ(expected, Log());
    // remove_all clears the folder the second case creates at the path, so each case starts from
    // plain files.
    std::filesystem::remove_all(path);
    std::filesystem::remove_all(LocalPath("ord.old"));
  }
}

// A missing file and a folder both fail the size check before any connection is made, so the
// status panel keeps its ready text.
TEST_F(TransferTest, SendOfAFileThatCannotBeOpenedMakesNoConnection) {
  std::filesystem::create_directory(LocalPath("mappe"));
  for (const std::string& path : {LocalPath("missing.txt"), LocalPath("mappe")}) {
    std::filesystem::remove(LogFileName);
    EXPECT_FALSE(SendFil(session_, path));
    EXPECT_EQ(0, LastFtpError);
    EXPECT_EQ((Lines{SendStart(path), "FTP: Kan ikke finne filstørrelse, avbryter."}), Log());
    EXPECT_FALSE(view_.visible);
    EXPECT_EQ(kPanelReady, view_.panels[1]);  // no connection was tried
  }
}

// On a send, a refused connection and a rejected login both give 502. Only the start of the cause
// is checked, because the server words its own reply.
TEST_F(TransferTest, SendFailuresToConnectOrLogIn) {
  const std::string path = LocalPath("ord.txt");
  WriteFile(path, "ord");
  const struct {
    const char* what;
    bool refused;
    const char* cause;  // its start: the server's reply line goes on with its own words
  } cases[] = {{"connect refused", true, kRefusedCause}, {"wrong password", false, "530 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UseServer(FtpTestServer::kUser, c.refused ? FtpTestServer::kPassword : "feil");
    if (c.refused) FtpSettings.port = RefusedPort();
    std::filesystem::remove(LogFileName);
    EXPECT_FALSE(SendFil(session_, path));
    EXPECT_EQ(502, LastFtpError);
    EXPECT_THAT(session_.LastFailureCause(), StartsWith(c.cause));
    EXPECT_EQ((Lines{SendStart(path), Connecting(), "FTP: Feil nr. 502, kunne ikke koble til"}),
              Log());
    EXPECT_FALSE(view_.visible);
    EXPECT_FALSE(std::filesystem::exists(RootPath("ord.txt")));
  }
}

// The anonymous login may only read, so the store gets 550 and the send gives 503. The session
// still disconnects, and no remote file is left behind.
TEST_F(TransferTest, FailedStoreIsReportedAndCleanedUp) {
  // Anonymous logins may read only: the server refuses the store.
  UseServer("anonymous", "visitorpw");
  const std::string path = LocalPath("ord.txt");
  WriteFile(path, "ord");
  EXPECT_FALSE(SendFil(session_, path));
  EXPECT_EQ(503, LastFtpError);
  EXPECT_THAT(session_.LastFailureCause(), StartsWith("550 "));
  EXPECT_EQ((Lines{SendStart(path), Connecting(), "FTP: Feil nr. 503, kunne ikke laste opp " + path,
                   "FTP: Kobler fra."}),
            Log());
  EXPECT_FALSE(client_.IsConnected());
  EXPECT_FALSE(view_.visible);
  EXPECT_EQ(kPanelDisconnected, view_.panels[1]);
  EXPECT_FALSE(std::filesystem::exists(RootPath("ord.txt")));

  // The next operation starts from 0 again, without a cause.
  UseServer(FtpTestServer::kUser, FtpTestServer::kPassword);
  // Each operation clears LastFtpError and the failure cause at its start.
  SendFil(session_, path);
  EXPECT_EQ(0, LastFtpError);
  EXPECT_EQ("", session_.LastFailureCause());
}

// A read-only source can be sent. An empty one sets the progress maximum to 0, which the view
// accepts.
TEST_F(TransferTest, SendsReadOnlyAndEmptyFiles) {
  WriteFile(LocalPath("les.txt"), "bare lesing");
  ::chmod(LocalPath("les.txt").c_str(), 0444);
  WriteFile(LocalPath("tom.txt"), "");
  SendFil(session_, LocalPath("les.txt"));
  EXPECT_EQ(0, LastFtpError);
  EXPECT_EQ("bare lesing", ReadFile(RootPath("les.txt")));
  SendFil(session_, LocalPath("tom.txt"));
  EXPECT_EQ(0, LastFtpError);
  EXPECT_EQ(0, view_.progress_max);
  EXPECT_EQ("", ReadFile(RootPath("tom.txt")));
}

// On a fetch, both connect failures give 501, and the local file and its neighbours are left as
// they were.
TEST_F(TransferTest, FetchFailuresToConnectOrLogIn) {
  WriteFile(RootPath("ord.txt"), "ny versjon");
  WriteFile(LocalPath("ord.txt"), "gjeldende");
  for (const bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "connect refused" : "wrong password");
    UseServer(FtpTestServer::kUser, refused ? FtpTestServer::kPassword : "feil");
    if (refused) FtpSettings.port = RefusedPort();
    std::filesystem::remove(LogFileName);
    EXPECT_FALSE(HentFil(session_, LocalPath("ord.txt")));
    EXPECT_EQ(501, LastFtpError);
    if (refused) {
      EXPECT_EQ(kRefusedCause, session_.LastFailureCause());
    } else {
      EXPECT_THAT(session_.LastFailureCause(), StartsWith("530 "));
    }
    EXPECT_EQ((Lines{FetchStart("ord.txt"), Connecting(),
                     "FTP: Feil nr. 501, kunne ikke koble til 127.0.0.1 med brukernavn tester"}),
              Log());
    EXPECT_FALSE(view_.visible);
    EXPECT_EQ("gjeldende | - | -", LocalState("ord.txt"));
  }
}

// A missing remote file ends at the size query. LastFtpError stays 0, the cause holds the server's
// reply, and the log ends with a different disconnect line.
TEST_F(TransferTest, FetchOfAMissingRemoteFileEndsAtTheSizeQuery) {
  WriteFile(LocalPath("ord.txt"), "gjeldende");
  FtpSettings.folder = "pub";
  EXPECT_FALSE(HentFil(session_, LocalPath("ord.txt")));
  EXPECT_EQ(0, LastFtpError);
  // The server's answer to the size query.
  EXPECT_THAT(session_.LastFailureCause(), StartsWith("550 "));
  EXPECT_EQ((Lines{FetchStart("ord.txt"), Connecting(),
                   "FTP: finner ikke filen pub/ord.txt, avbryter forbindelse",
                   "FTP: 127.0.0.1 frakoblet"}),
            Log());
  EXPECT_FALSE(client_.IsConnected());
  EXPECT_FALSE(view_.visible);  // hidden like every other ending
  EXPECT_EQ("gjeldende | - | -", LocalState("ord.txt"));
}

// A zero-size remote file is refused after the download. The current file and its .old copy are
// untouched, and no temporary file is left.
TEST_F(TransferTest, AnEmptyRemoteFileNeverReplacesTheLocalOneAndLeavesNothingBehind) {
  WriteFile(RootPath("ord.txt"), "");
  WriteFile(LocalPath("ord.txt"), "gjeldende");
  WriteFile(LocalPath("ord.old"), "eldre");
  EXPECT_FALSE(HentFil(session_, LocalPath("ord.txt")));
  EXPECT_EQ(0, LastFtpError);
  EXPECT_EQ("the remote file is empty; " + LocalPath("ord.txt") + " left unchanged",
            session_.LastFailureCause());
  EXPECT_EQ((Lines{FetchStart("ord.txt"), Connecting(), "FTP: filstørrelse 0",
                   "FTP: Tilkoblet, henter filen ord.txt", "FTP: Kobler fra."}),
            Log());
  EXPECT_FALSE(view_.visible);
  EXPECT_EQ("gjeldende | - | eldre", LocalState("ord.txt"));
}

// Greeting, "user " answered with 331, "pass ", the type command and "syst".
void ScriptedLogin(testing::PeerSession& s) {
  // The four replies answer, in order, the user, password, type and syst commands.
  s.Reply("220 ready");
  for (const char* reply : {"331 password please", "230 logged in", "200 type set", "215 UNIX"}) {
    s.Command();
    s.Reply(reply);
  }
}

// A server whose data connection ends early: the size query, "PASV" and "retr " are answered
// as for a whole file, `sent` bytes go across and the transfer is still reported as done.
void ServeCutShort(testing::PeerSession& s, const std::string& size_reply,
                   const std::string& sent) {
  // After the login, the next command is the size query, answered with size_reply.
  ScriptedLogin(s);
  s.Command();
  s.Reply(size_reply);
  s.Command();
  int port = 0;
  const int listen_fd = testing::ListenLoopback(&port);
  // The passive reply carries the port as high and low bytes: port 50001 gives 50001/256 = 195 and
  // 50001%256 = 81.
  s.Reply("227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
          std::to_string(port % 256) + ")");
  s.Command();
  // The data connection is accepted only after the retr command arrives. The bytes are then sent
  // and the socket closed before 226 reports completion.
  testing::PeerSocket data = testing::AcceptOne(listen_fd);
  ::close(listen_fd);
  s.Reply("150 sending");
  data.Send(sent);
  data.Close();
  s.Reply("226 transfer complete");
  s.WaitClosed();
}

// The received size differs from the announced one, too little or too much, while the server
// reports success. The fetch gives 500, and neither the current file nor .old is replaced.
TEST_F(TransferTest, AFetchThatReceivesOtherThanTheGivenSizeFailsAndReplacesNothing) {
  const struct {
    const char* what;
    std::string size_reply;
    size_t sent;
    std::string cause;
  } cases[] = {
      {"cut short", "213 300000", 150000, "received 150000 of 300000 bytes"},
      {"nothing came", "213 300000", 0, "received 0 of 300000 bytes"},
      {"more than announced", "213 10", 11, "received 11 of 10 bytes"},
  };
  const std::string path = LocalPath("ord.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(path, "gjeldende");
    WriteFile(LocalPath("ord.old"), "eldre");
    std::filesystem::remove(LogFileName);
    testing::ScriptedPeer peer(
        [&](testing::PeerSession& s) { ServeCutShort(s, c.size_reply, PatternBytes(c.sent)); });
    FtpSettings.port = peer.Port();
    // ServeCutShort answers PASV, so the client must be in passive mode.
    FtpSettings.passive = true;
    EXPECT_FALSE(HentFil(session_, path));
    peer.Join();
    EXPECT_EQ(500, LastFtpError);
    EXPECT_EQ(c.cause, session_.LastFailureCause());
    EXPECT_EQ("gjeldende | - | eldre", LocalState("ord.txt"));
    // substr(4) drops the "213 " reply code, leaving the size text the log repeats.
    const std::string size = c.size_reply.substr(4);
    EXPECT_EQ((Lines{FetchStart("ord.txt"), Connecting(), "FTP: filstørrelse " + size,
                     "FTP: Tilkoblet, henter filen ord.txt",
                     "FTP: Feil nr. 500, kan ikke laste ned filen " + path +
                         ". Sjekk at filen ikke er i bruk.",
                     "FTP: Kobler fra."}),
              Log());
  }
}

// A folder at the temporary name stops the download from creating its file. That gives 500, and
// the current file is kept.
TEST_F(TransferTest, AFailedFetchLeavesTheLocalFile) {
  WriteFile(RootPath("ord.txt"), "ny versjon");
  WriteFile(LocalPath("ord.txt"), "gjeldende");
  // The temporary file cannot be created where a folder stands.
  std::filesystem::create_directory(LocalPath("ord.tmp"));
  const std::string path = LocalPath("ord.txt");
  EXPECT_FALSE(HentFil(session_, path));
  EXPECT_EQ(500, LastFtpError);
  EXPECT_EQ("Cannot create file " + LocalPath("ord.tmp"), session_.LastFailureCause());
  EXPECT_EQ((Lines{FetchStart("ord.txt"), Connecting(), "FTP: filstørrelse 10",
                   "FTP: Tilkoblet, henter filen ord.txt",
                   "FTP: Feil nr. 500, kan ikke laste ned filen " + path +
                       ". Sjekk at filen ikke er i bruk.",
                   "FTP: Kobler fra."}),
            Log());
  EXPECT_FALSE(view_.visible);
  EXPECT_EQ("gjeldende | - | -", LocalState("ord.txt"));
}

// Resetting FtpSettings to the built-in values forces the send to load the stored section: folder,
// port, passive flag and the password read back unscrambled.
TEST_F(TransferTest, StoredSettingsAreUsedWithTheirPortAndPassiveMode) {
  SelectSection("SERVER-SETTING-FTP");
  WriteSetting("server", "127.0.0.1");
  WriteSetting("folder", "pub");
  WriteSetting("username", FtpTestServer::kUser);
  WriteSetting("password", PasswordSettingValue(ScramblePassword(FtpTestServer::kPassword)));
  WriteSettingInt("port", ServerPort());
  WriteSettingInt("passive", 1);
  ResetSection();
  FtpSettings = TFtpSettings{};  // the built-in values: localhost, anonymous, port 21
  std::filesystem::create_directory(RootPath("pub"));
  WriteFile(LocalPath("ord.txt"), "lagret oppsett");

  SendFil(session_, LocalPath("ord.txt"));
  EXPECT_EQ(0, LastFtpError);
  EXPECT_EQ("lagret oppsett", ReadFile(RootPath("pub/ord.txt")));
  EXPECT_TRUE(client_.Passive());
  EXPECT_EQ(ServerPort(), client_.Port());
  EXPECT_EQ("secret", FtpSettings.password);
}

// The session's override port replaces the refused port held in FtpSettings.
TEST_F(TransferTest, TheSessionsOverrideLiesOverTheSettings) {
  FtpSettings.port = RefusedPort();
  FtpSettingsOverride override_values;
  override_values.port = ServerPort();
  TransferSession session(view_, override_values);
  WriteFile(LocalPath("ord.txt"), "ord");
  EXPECT_TRUE(SendFil(session, LocalPath("ord.txt")));
  EXPECT_EQ(0, LastFtpError);
  EXPECT_EQ("ord", ReadFile(RootPath("ord.txt")));
}

// The CR LF in the user name is refused before any connection, so nothing reaches port 21, yet the
// client's port is already set from 0 to 21.
TEST_F(TransferTest, PortZeroStandsFor21) {
  FtpSettings.port = 0;
  FtpSettings.user_name = "linje\r\nskift";  // refused before any connection is made
  EXPECT_FALSE(HentFil(session_, LocalPath("ord.txt")));
  EXPECT_EQ(501, LastFtpError);
  EXPECT_EQ(21, client_.Port());
}

}  // namespace
}  // namespace duduved

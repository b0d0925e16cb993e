// The progress line on a real terminal: duduved-cli fetches a file from a scripted server that
// sends it slowly, with standard error on a pseudo-terminal of a given width. Every redraw fits
// the width, also after the terminal is made narrower during the run, and the line is wiped
// before anything else is written.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cli/run_cli.h"
#include "support/scripted_peer.h"

namespace duduved {
namespace {

using testing::ListenLoopback;
using testing::PeerSession;
using testing::ScriptedPeer;
using testing::TempDir;

constexpr char kRemoteName[] = "en-ganske-lang-ordliste-med-et-langt-navn.txt";
constexpr size_t kChunk = 8 << 10;
constexpr int kChunks = 40;

// An FTP server for one passive fetch that sends the file in pieces with pauses between them,
// so that the transfer lasts long enough for the progress line to be drawn. `on_size` runs when
// the size is asked for: the client's transfer view exists then and nothing is drawn yet.
void SlowFetch(PeerSession& s, const std::function<void()>& on_size) {
  s.Reply("220 ready");
  s.Command();  // user
  s.Reply("331 password please");
  s.Command();  // pass
  s.Reply("230 logged in");
  s.Command();  // type
  s.Reply("200 ok");
  s.Command();  // syst
  s.Reply("215 UNIX");
  s.Command();  // SIZE
  on_size();
  s.Reply("213 " + std::to_string(kChunk * kChunks));
  s.Command();  // PASV
  int port = 0;
  const int listener = ListenLoopback(&port);
  s.Reply("227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
          std::to_string(port % 256) + ")");
  s.Command();  // retr
  testing::PeerSocket data = testing::AcceptOne(listener);
  ::close(listener);
  s.Reply("150 here it comes");
  for (int i = 0; i < kChunks && data.Send(std::string(kChunk, 'a')); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  data.Close();
  s.Reply("226 done");
  s.WaitClosed();
}

struct PtyRun {
  int status = -1;
  std::string output;  // everything written to the terminal
};

// Runs duduved-cli with its standard output and error on a pseudo-terminal `columns` wide,
// reading all it writes; `resize_to`, when not 0, is the width set when the size is asked for.
PtyRun RunOnTerminal(const TempDir& home, int columns, int resize_to) {
  std::atomic<int> master{-1};
  ScriptedPeer peer([&](PeerSession& s) {
    SlowFetch(s, [&] {
      if (resize_to == 0) return;
      winsize narrower{24, static_cast<unsigned short>(resize_to), 0, 0};
      ::ioctl(master, TIOCSWINSZ, &narrower);
    });
  });
  const std::string program = std::string(DUDUVED_BINARY_DIR) + "/src/cli/duduved-cli";
  std::vector<std::string> args = {
      program,     "fetch",  "--host", "127.0.0.1",       "--port", std::to_string(peer.Port()),
      "--passive", "--user", "ola",    home / kRemoteName};
  std::vector<std::string> env = testing::TestEnvironment(home.Path());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  winsize size{24, static_cast<unsigned short>(columns), 0, 0};
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
  if (pid == 0) {
    if (::chdir(home.Path().c_str()) == 0) ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  PtyRun run;
  if (pid < 0) return run;
  master = terminal;
  char buffer[4096];
  for (;;) {
    pollfd p{terminal, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) break;
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child and its terminal are gone
    run.output.append(buffer, static_cast<size_t>(n));
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  ::close(terminal);
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return run;
}

// Each redraw of the line: the text between a carriage return and the erase to the line's end.
// (A line end on the terminal is CR LF, which holds no redraw.)
std::vector<std::string> Redraws(const std::string& output) {
  std::vector<std::string> redraws;
  size_t at = 0;
  while ((at = output.find('\r', at)) != std::string::npos) {
    const size_t erase = output.find("\033[K", at);
    const size_t stop = output.find_first_of("\r\n", at + 1);
    if (erase != std::string::npos && (stop == std::string::npos || erase < stop)) {
      redraws.push_back(output.substr(at + 1, erase - at - 1));
    }
    ++at;
  }
  return redraws;
}

size_t ColumnsOf(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

TEST(ProgressPtyTest, TheLineFitsTheTerminalAndFollowsItsSize) {
  const struct { int columns, resize_to; } cases[] = {{60, 0}, {60, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " then " + std::to_string(c.resize_to));
    TempDir home;
    const PtyRun run = RunOnTerminal(home, c.columns, c.resize_to);
    ASSERT_EQ(0, run.status) << run.output;
    const size_t width = static_cast<size_t>(c.resize_to != 0 ? c.resize_to : c.columns);
    size_t widest = 0;
    size_t drawn = 0;
    for (const std::string& redraw : Redraws(run.output)) {
      EXPECT_LT(ColumnsOf(redraw), width) << redraw;
      widest = std::max(widest, ColumnsOf(redraw));
      drawn += redraw.empty() ? 0 : 1;
    }
    EXPECT_GE(drawn, 2u) << run.output;
    // Wide enough to show that the narrower terminal was followed.
    if (c.resize_to == 0) {
      EXPECT_GT(widest, 40u);
    }
    // The last redraw is wiped before the summary line.
    const size_t summary = run.output.find("duduved-cli: fetched");
    ASSERT_NE(std::string::npos, summary) << run.output;
    const std::string before = run.output.substr(0, summary);
    EXPECT_EQ(before.size() - 4, before.rfind("\r\033[K")) << before;
  }
}

}  // namespace
}  // namespace duduved

// Benchmark driver: one fetch or one store with TIdFTP, so a script can time it and measure its
// peak memory beside another client doing the same. With CAFILE the connection runs under TLS,
// the server's certificate trusted through that file.
//   ftp_bench_driver fetch|store active|passive HOST PORT USER PASSWORD REMOTE LOCAL [CAFILE]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "net/ftp.h"

int main(int argc, char** argv) {
  if (argc != 9 && argc != 10) {
    std::fprintf(stderr,
                 "usage: %s fetch|store active|passive HOST PORT USER PASSWORD REMOTE LOCAL "
                 "[CAFILE]\n",
                 argv[0]);
    return 2;
  }
  const std::string direction = argv[1];
  duduved::TIdFTP ftp;
  ftp.SetPassive(std::string(argv[2]) == "passive");
  ftp.SetHost(argv[3]);
  ftp.SetPort(std::atoi(argv[4]));
  ftp.SetUser(argv[5]);
  ftp.SetPassword(argv[6]);
  if (argc == 10) {
    ftp.SetUseTLS(true);
    ftp.SetCAFile(argv[9]);
  }
  try {
    ftp.ConnectServer();
    if (direction == "fetch") {
      ftp.FetchFile(argv[7], argv[8], true);
    } else {
      ftp.StoreFile(argv[8], argv[7]);
    }
    ftp.CloseConnection();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ftp_bench_driver: %s\n", e.what());
    return 1;
  }
  return 0;
}

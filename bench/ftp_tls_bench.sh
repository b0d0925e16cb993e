#!/usr/bin/env bash
# FTP over TLS benchmark: TIdFTP with TLS required (bench target ftp_bench_driver with a CA file)
# against curl --ssl-reqd, fetching and storing the same file from and to one real server with
# explicit TLS on 127.0.0.1 (tests/support/ftp_server.py, certificates made by
# tests/support/make_test_certs.sh). curl is compared in passive mode; the curl of Debian 12
# fails active FTPS data connections, so active mode shows our figures alone. Prints the time
# and peak memory of each side by side, the throughput ratio (ours/curl, target at least 0.9)
# and our peak memory for a small and a large file (it must not grow with the size).
#   bench/ftp_tls_bench.sh BUILD_DIR  (FTP_BENCH_MIB=512, FTP_BENCH_SMALL_MIB=32, FTP_BENCH_RUNS=5)
set -euo pipefail

build=${1:?usage: ftp_tls_bench.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
driver=$(find "$build" -name ftp_bench_driver -type f -perm -u+x | head -n 1)
[ -n "$driver" ] || { echo "ftp_tls_bench.sh: no ftp_bench_driver under $build" >&2; exit 1; }
mib=${FTP_BENCH_MIB:-512}
small_mib=${FTP_BENCH_SMALL_MIB:-32}
runs=${FTP_BENCH_RUNS:-5}
user=bench
password=bench-secret

work=$(mktemp -d)
server_pid=""
cleanup() {
  # The server's end by our signal is no failure of the benchmark.
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/root" "$work/local" "$work/certs"
/bin/sh "$here/../tests/support/make_test_certs.sh" "$work/certs"
ca="$work/certs/ca.pem"

# The server prints its port on its first line.
coproc SERVER { exec /usr/bin/python3 "$here/../tests/support/ftp_server.py" \
  --root "$work/root" --user "$user" --password "$password" --certfile "$work/certs/server.pem"; }
server_pid=$SERVER_PID
read -r -t 20 port <&"${SERVER[0]}" || { echo "ftp_tls_bench.sh: the FTP server did not start" >&2; exit 1; }

head -c "$((mib << 20))" /dev/urandom > "$work/root/big.bin"
head -c "$((small_mib << 20))" /dev/urandom > "$work/root/small.bin"
cp "$work/root/big.bin" "$work/local/up.bin"
cp "$work/root/small.bin" "$work/local/up-small.bin"
url="ftp://$user:$password@127.0.0.1:$port"

# run COMMAND...: runs the command $runs times; prints "best_seconds peak_kib".
run() {
  local best="" peak=0 t0 t1 secs kib
  for _ in $(seq "$runs"); do
    rm -f "$work/local/down.bin" "$work/root/up.bin"
    t0=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/mem" "$@"
    t1=$(date +%s%N)
    secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
    kib=$(tail -n 1 "$work/mem")
    best=$(awk -v a="$best" -v b="$secs" 'BEGIN { print (a == "" || b < a) ? b : a }')
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  echo "$best $peak"
}

check_same() {  # the copy must be byte-identical
  cmp -s "$1" "$2" || { echo "ftp_tls_bench.sh: $2 differs from $1" >&2; exit 1; }
}

ours() {  # ours DIRECTION MODE REMOTE LOCAL: the command line of our driver, TLS required
  cmd=("$driver" "$1" "$2" 127.0.0.1 "$port" "$user" "$password" "$3" "$4" "$ca")
}
curl_cmd() {  # curl_cmd fetch|store REMOTE_OR_LOCAL: curl doing the same, passive, TLS required
  cmd=(curl -s -S --ssl-reqd --cacert "$ca")
  if [ "$1" = fetch ]; then
    cmd+=(-o "$work/local/down.bin" "$url/$2")
  else
    cmd+=(-T "$2" "$url/up.bin")
  fi
}

row() {  # row NAME OUR_T CURL_T OUR_KIB CURL_KIB (curl figures "-" when not compared)
  awk -v n="$1" -v s="$mib" -v a="$2" -v b="$3" -v am="$4" -v bm="$5" 'BEGIN {
    if (b == "-") printf "%-16s %10.3f %10s %12.1f %12s %10d %10s %8s\n", n, a, "-", s / a, "-", am, "-", "-";
    else printf "%-16s %10.3f %10.3f %12.1f %12.1f %10d %10d %8.3f\n", n, a, b, s / a, s / b, am, bm, b / a }'
}

printf '%s MiB file over TLS, best of %s runs, server: pyftpdlib with TLS on 127.0.0.1\n\n' "$mib" "$runs"
printf '%-16s %10s %10s %12s %12s %10s %10s %8s\n' "transfer" "ours s" "curl s" "ours MiB/s" \
  "curl MiB/s" "ours KiB" "curl KiB" "ratio"
for mode in passive active; do
  ours fetch "$mode" big.bin "$work/local/down.bin"
  read -r our_t our_m < <(run "${cmd[@]}")
  check_same "$work/root/big.bin" "$work/local/down.bin"
  curl_t=- curl_m=-
  if [ "$mode" = passive ]; then
    curl_cmd fetch big.bin
    read -r curl_t curl_m < <(run "${cmd[@]}")
    check_same "$work/root/big.bin" "$work/local/down.bin"
  fi
  row "fetch $mode" "$our_t" "$curl_t" "$our_m" "$curl_m"

  ours store "$mode" up.bin "$work/local/up.bin"
  read -r our_t our_m < <(run "${cmd[@]}")
  check_same "$work/local/up.bin" "$work/root/up.bin"
  curl_t=- curl_m=-
  if [ "$mode" = passive ]; then
    curl_cmd store "$work/local/up.bin"
    read -r curl_t curl_m < <(run "${cmd[@]}")
    check_same "$work/local/up.bin" "$work/root/up.bin"
  fi
  row "store $mode" "$our_t" "$curl_t" "$our_m" "$curl_m"
done

echo
echo "Peak memory of ours by file size (must not grow with the size):"
ours fetch passive small.bin "$work/local/down.bin"
read -r _ small_fetch < <(run "${cmd[@]}")
ours fetch passive big.bin "$work/local/down.bin"
read -r _ big_fetch < <(run "${cmd[@]}")
ours store passive up.bin "$work/local/up-small.bin"
read -r _ small_store < <(run "${cmd[@]}")
ours store passive up.bin "$work/local/up.bin"
read -r _ big_store < <(run "${cmd[@]}")
printf '  fetch: %s MiB %s KiB, %s MiB %s KiB\n' "$small_mib" "$small_fetch" "$mib" "$big_fetch"
printf '  store: %s MiB %s KiB, %s MiB %s KiB\n' "$small_mib" "$small_store" "$mib" "$big_store"
echo "ratio = curl time / our time (our throughput over curl's); target >= 0.9"

#!/usr/bin/env bash
# FTP benchmark: TIdFTP (bench target ftp_bench_driver) against curl, fetching and storing the
# same file from and to one real server on 127.0.0.1, in active and passive mode. Prints the
# time and peak memory of each side by side, then the throughput ratio (ours/curl, target at
# least 0.95, with --tls 0.9) and our peak memory for a small and a large file (it must not grow
# with the size). With --tls both sides require explicit TLS (curl --ssl-reqd) against the server
# with TLS and certificates made by tests/support/make_test_certs.sh; the curl of Debian 12 fails
# active FTPS data connections, so active mode then shows our figures alone.
#   bench/ftp_bench.sh [--tls] BUILD_DIR  (FTP_BENCH_MIB=512, FTP_BENCH_SMALL_MIB=32, FTP_BENCH_RUNS=5)
set -euo pipefail

tls=0
if [ "${1:-}" = --tls ]; then
  tls=1
  shift
fi
build=${1:?usage: ftp_bench.sh [--tls] BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
driver=$(find "$build" -name ftp_bench_driver -type f -perm -u+x | head -n 1)
[ -n "$driver" ] || { echo "ftp_bench.sh: no ftp_bench_driver under $build" >&2; exit 1; }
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
mkdir -p "$work/root" "$work/local"
server_args=(--root "$work/root" --user "$user" --password "$password")
ca=""
if [ "$tls" = 1 ]; then
  mkdir -p "$work/certs"
  /bin/sh "$here/../tests/support/make_test_certs.sh" "$work/certs"
  ca="$work/certs/ca.pem"
  server_args+=(--certfile "$work/certs/server.pem")
fi

# The server prints its port on its first line.
coproc SERVER { exec /usr/bin/python3 "$here/../tests/support/ftp_server.py" "${server_args[@]}"; }
server_pid=$SERVER_PID
read -r -t 20 port <&"${SERVER[0]}" || { echo "ftp_bench.sh: the FTP server did not start" >&2; exit 1; }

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
  cmp -s "$1" "$2" || { echo "ftp_bench.sh: $2 differs from $1" >&2; exit 1; }
}

ours() {  # ours DIRECTION MODE REMOTE LOCAL: the command line of our driver (TLS with a CA file)
  cmd=("$driver" "$1" "$2" 127.0.0.1 "$port" "$user" "$password" "$3" "$4" ${ca:+"$ca"})
}
curl_cmd() {  # curl_cmd fetch|store MODE REMOTE_OR_LOCAL: curl doing the same
  cmd=(curl -s -S)
  [ "$tls" = 1 ] && cmd+=(--ssl-reqd --cacert "$ca")
  [ "$2" = active ] && cmd+=(--ftp-port 127.0.0.1)
  if [ "$1" = fetch ]; then
    cmd+=(-o "$work/local/down.bin" "$url/$3")
  else
    cmd+=(-T "$3" "$url/up.bin")
  fi
}

row() {  # row NAME OUR_T CURL_T OUR_KIB CURL_KIB (curl figures "-" when not compared)
  awk -v n="$1" -v s="$mib" -v a="$2" -v b="$3" -v am="$4" -v bm="$5" 'BEGIN {
    if (b == "-") printf "%-16s %10.3f %10s %12.1f %12s %10d %10s %8s\n", n, a, "-", s / a, "-", am, "-", "-";
    else printf "%-16s %10.3f %10.3f %12.1f %12.1f %10d %10d %8.3f\n", n, a, b, s / a, s / b, am, bm, b / a }'
}

printf '%s MiB file%s, best of %s runs, server: pyftpdlib on 127.0.0.1\n\n' "$mib" \
  "$([ "$tls" = 1 ] && echo ' over TLS')" "$runs"
printf '%-16s %10s %10s %12s %12s %10s %10s %8s\n' "transfer" "ours s" "curl s" "ours MiB/s" \
  "curl MiB/s" "ours KiB" "curl KiB" "ratio"
for mode in active passive; do
  compared=1
  [ "$tls" = 1 ] && [ "$mode" = active ] && compared=0
  ours fetch "$mode" big.bin "$work/local/down.bin"
  read -r our_t our_m < <(run "${cmd[@]}")
  check_same "$work/root/big.bin" "$work/local/down.bin"
  curl_t=- curl_m=-
  if [ "$compared" = 1 ]; then
    curl_cmd fetch "$mode" big.bin
    read -r curl_t curl_m < <(run "${cmd[@]}")
    check_same "$work/root/big.bin" "$work/local/down.bin"
  fi
  row "fetch $mode" "$our_t" "$curl_t" "$our_m" "$curl_m"

  ours store "$mode" up.bin "$work/local/up.bin"
  read -r our_t our_m < <(run "${cmd[@]}")
  check_same "$work/local/up.bin" "$work/root/up.bin"
  curl_t=- curl_m=-
  if [ "$compared" = 1 ]; then
    curl_cmd store "$mode" "$work/local/up.bin"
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
echo "ratio = curl time / our time (our throughput over curl's); target >= $([ "$tls" = 1 ] && echo 0.9 || echo 0.95)"

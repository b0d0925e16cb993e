#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a temporary root and checks it as a user would meet
# it: the fields and files of the package, duduved-cli run from the unpacked root, the menu entry,
# the manual page, and lintian's verdict. Exits with 77 (skipped) where dpkg-deb is missing.
#
# Usage: package_test.sh BUILD_DIR DEB_FILE VERSION HAS_UI(0|1)
set -uo pipefail

build=$1
deb=$2
version=$3
has_ui=$4

if ! command -v dpkg-deb >/dev/null; then
  echo "dpkg-deb is missing: the package cannot be built or unpacked"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Always packs anew, so that the package checked is that of the current build.
rm -f "$deb"
if ! cmake --build "$build" --target package >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: the package was not built"
  exit 1
fi
if [ ! -f "$deb" ]; then
  cat "$work/cpack.log"
  echo "FAIL: no $deb after the package build"
  exit 1
fi

# Control fields. Depends comes from the libraries the programs are linked with.
field() { dpkg-deb --field "$deb" "$1"; }
expect_field() {
  local got
  got=$(field "$1")
  [ "$got" = "$2" ] || fail "field $1 is '$got', expected '$2'"
}
expect_field Package duduved
expect_field Version "$version-1"
expect_field Section utils
expect_field Priority optional
depends=$(field Depends)
needed=(libc6 libstdc++6)
[ "$has_ui" = 1 ] && needed+=(libqt6widgets6)
for library in "${needed[@]}"; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: '$depends'"
done

root=$work/root
dpkg -x "$deb" "$root"

files=(
  usr/bin/duduved-cli
  usr/share/man/man1/duduved-cli.1.gz
  usr/share/doc/duduved/copyright
  usr/share/doc/duduved/changelog.Debian.gz
)
if [ "$has_ui" = 1 ]; then
  files+=(usr/bin/duduved usr/share/applications/duduved.desktop usr/share/man/man1/duduved.1.gz)
  for size in 16 32 48 64 128 256; do
    files+=("usr/share/icons/hicolor/${size}x${size}/apps/duduved.png")
  done
fi
for file in "${files[@]}"; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done
outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "files outside /usr: $outside"
[ ! -e "$root/usr/local" ] || fail "the package installs into /usr/local"

# The unpacked duduved-cli, with a home of its own: its settings and folders land there.
home=$work/home
mkdir -p "$home"
run_cli() {
  (cd "$work" && env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$home/.local/share" \
    LANG=C.UTF-8 "$root/usr/bin/duduved-cli" "$@")
}
expect_run() {  # expect_run LINE ARGUMENTS...: exit status 0 and LINE among the output lines
  local line=$1 out status
  shift
  out=$(run_cli "$@" 2>&1)
  status=$?
  [ "$status" -eq 0 ] || fail "duduved-cli $* ended with $status: $out"
  grep -qxF -- "$line" <<<"$out" || fail "duduved-cli $* did not print '$line': $out"
}
expect_run "Usage: duduved-cli [SWITCHES] COMMAND [OPTIONS] ARGUMENTS" --help
expect_run "duduved-cli $version" --version
# A real run: the engines work from the package, the duplicate and the digit-initial word go.
printf 'Alfa/XY\r\nalfa\r\n1kro\r\nBeta\r\n' >"$work/list.dic"
expect_run "WrittenWords: 2" convert list.dic
[ "$(cat "$work/list.txt" 2>/dev/null)" = $'alfa\r\nbeta\r' ] || fail "list.txt holds the wrong words"
[ -f "$home/.local/share/Skelvaro/etc/SKELVARO.INI" ] || fail "no settings file under the home"

# The manual page is made from --help: it names every command. Its source writes "-" as "\-".
page=$(gzip -dc "$root/usr/share/man/man1/duduved-cli.1.gz" | sed 's/\\-/-/g')
grep -q '^duduved-cli - convert and sort' <<<"$page" || fail "the manual page has no NAME line"
for command in convert sort install folder send fetch ftp-settings; do
  grep -q "$command" <<<"$page" || fail "the manual page does not mention $command"
done

if [ "$has_ui" = 1 ] && command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/duduved.desktop" ||
    fail "desktop-file-validate refuses the menu entry"
fi

if command -v lintian >/dev/null; then
  # lintian says when it runs as root; that line is no finding.
  lintian --fail-on error --display-info "$deb" 2> >(grep -v 'root privileges' >&2) ||
    fail "lintian reports errors"
else
  echo "lintian is missing: the package is not linted"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the package $deb passed"

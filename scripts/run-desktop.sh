#!/usr/bin/env bash
# Opens the desktop program on the user's display: run-desktop.sh PROGRAM [ARGUMENTS...].
# Without a display it says so and how to get one, instead of failing inside Qt.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 PROGRAM [ARGUMENTS...]" >&2
  exit 2
fi
program="$1"
shift

# A platform chosen by hand (offscreen, vnc, xcb ...) is the user's business.
if [ -n "${QT_QPA_PLATFORM:-}" ] || [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi

cat >&2 <<MESSAGE
duduved: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open.

To get one:
  - run 'make run' from a terminal on a desktop session, or log in with X forwarding (ssh -X);
  - or start it on a virtual display and look at it with a screenshot:
        sudo apt-get install -y --no-install-recommends xvfb xauth imagemagick
        xvfb-run -a sh -c '$program & sleep 3; import -window root /tmp/duduved.png; kill \$!'
  - or serve it over VNC and connect with a VNC viewer on port 5900:
        QT_QPA_PLATFORM=vnc $program
MESSAGE
exit 1

#!/usr/bin/env bash
# A private X session for the desktop tests: Xvfb on a free display, openbox
# as the window manager and trayer as the tray host.
#
#   x-session.sh start DIR          start it; DIR/env then holds DISPLAY=:N
#   x-session.sh stop DIR           end everything it started
#   x-session.sh restart-tray DIR   end the tray host and start a new one
#   x-session.sh stop-tray DIR      end the tray host
#   x-session.sh start-tray DIR     start a tray host
#
# The processes' ids are kept in DIR. A watchdog ends the session when the
# process that started it (CTest) is gone, so a run that is cut short leaves
# nothing behind either.
set -euo pipefail

cmd="${1:?start, stop or restart-tray}"
dir="${2:?state directory}"

# shellcheck source=../support/wait-for.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/wait-for.sh"

tray_is_up() { xprop -root -display "$DISPLAY" _NET_SUPPORTING_WM_CHECK >/dev/null && \
  xwininfo -root -tree -display "$DISPLAY" | grep -q '("panel" "trayer")'; }

start_tray() {
  # trayer now and then exits at once or never shows its panel on a loaded
  # machine (seen when several test runs share the two cores): a fresh one
  # is tried before the session is given up.
  local attempt
  for attempt in 1 2 3; do
    trayer --edge bottom --align right --widthtype request --height 24 --transparent false \
      --SetDockType true </dev/null >>"$dir/trayer.log" 2>&1 &
    echo $! >"$dir/trayer.pid"
    wait_for 10 tray_is_up && return 0
    echo "trayer attempt $attempt: no panel after 10 s" >>"$dir/trayer.log"
    stop_pids "$dir/trayer.pid"
  done
  echo "trayer did not start" >&2
  return 1
}

alive() { # pid; a process that has ended but is not yet reaped counts as gone
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  stat="${stat##*) }" # the state follows the command name in parentheses
  [[ -n "$stat" && "${stat:0:1}" != Z ]]
}

stop_pids() { # files...
  local pids=() f pid
  for f in "$@"; do
    [[ -f "$f" ]] || continue
    pid="$(cat "$f")"
    rm -f "$f"
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null && pids+=("$pid")
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do alive "$pid" || break; sleep 0.1; done
    alive "$pid" && kill -9 "$pid" 2>/dev/null
  done
  return 0
}

stop_all() {
  stop_pids "$dir/trayer.pid" "$dir/openbox.pid" "$dir/xvfb.pid"
  rm -f "$dir/env"
}

case "$cmd" in
start)
  mkdir -p "$dir"
  stop_all
  stop_pids "$dir/watchdog.pid"
  : >"$dir/display"
  # -displayfd picks a free display number and writes it once the server is up.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" \
    </dev/null >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  display_written() { [[ -s "$dir/display" ]]; }
  wait_for 20 display_written || { echo "Xvfb did not start" >&2; stop_all; exit 1; }
  export DISPLAY=":$(tr -d '[:space:]' <"$dir/display")"

  openbox </dev/null >"$dir/openbox.log" 2>&1 &
  echo $! >"$dir/openbox.pid"
  wm_is_up() { xprop -root -display "$DISPLAY" _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
  wait_for 20 wm_is_up || { echo "openbox did not start" >&2; stop_all; exit 1; }
  start_tray || { stop_all; exit 1; }

  # Ends the session when the starter has gone without stopping it.
  starter=$PPID
  (
    while kill -0 "$starter" 2>/dev/null && [[ -f "$dir/env" ]]; do sleep 1; done
    [[ -f "$dir/env" ]] && "$0" stop "$dir"
  ) </dev/null >/dev/null 2>&1 &
  echo $! >"$dir/watchdog.pid"

  echo "DISPLAY=$DISPLAY" >"$dir/env"
  echo "X session on $DISPLAY"
  ;;
stop)
  stop_all
  # The watchdog leaves by itself once the env file is gone.
  if [[ -f "$dir/watchdog.pid" ]]; then
    pid="$(cat "$dir/watchdog.pid")"
    rm -f "$dir/watchdog.pid"
    [[ "$pid" != "$PPID" ]] && kill "$pid" 2>/dev/null || true
  fi
  echo "X session ended"
  ;;
restart-tray | stop-tray | start-tray)
  export DISPLAY
  DISPLAY="$(sed -n 's/^DISPLAY=//p' "$dir/env")"
  [[ "$cmd" != start-tray ]] && stop_pids "$dir/trayer.pid"
  if [[ "$cmd" == stop-tray ]]; then
    tray_is_gone() { ! xwininfo -root -tree -display "$DISPLAY" | grep -q '("panel" "trayer")'; }
    wait_for 10 tray_is_gone
  else
    start_tray
  fi
  ;;
*)
  echo "unknown command: $cmd" >&2
  exit 2
  ;;
esac

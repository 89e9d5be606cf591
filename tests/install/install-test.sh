#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks what lands where and
# that the desktop files validate, then starts the installed jotbox on the
# desktop tests' X session and watches (strace) that it reads its shipped
# files from the prefix and nothing from the build or source tree.
#
#   install-test.sh SOURCE_DIR BUILD_DIR PROJECT_VERSION DESKTOP_STATE_DIR
set -euo pipefail

src="$(cd "${1:?source dir}" && pwd)"
build="$(cd "${2:?build dir}" && pwd)"
version="${3:?project version}"
state="${4:?desktop session state dir}"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

work="$(mktemp -d "${TMPDIR:-/tmp}/pinwell-install.XXXXXX")"
prefix="$work/prefix"
pidfile="$work/jotbox.pid"
tracer=""
cleanup() {
  local rc=$? jotbox=""
  set +e
  [[ -s "$pidfile" ]] && jotbox="$(cat "$pidfile")"
  if [[ -n "$jotbox" && -n "$tracer" ]]; then
    kill "$jotbox" 2>/dev/null
    for _ in $(seq 100); do kill -0 "$tracer" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$tracer" 2>/dev/null && kill -9 "$jotbox" 2>/dev/null
    wait "$tracer" 2>/dev/null
  fi
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT

# shellcheck source=../support/wait-for.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/wait-for.sh"

for tool in cmake desktop-file-validate appstreamcli file gzip man strace xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool (scripts/deps installs it)" >&2; exit 1; }
done

# ---- the layout ----
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; echo "cmake --install failed" >&2; exit 1; }

for program in jotbox jotboxcvt; do
  [[ -x "$prefix/bin/$program" ]] && ok "bin/$program" || fail "bin/$program missing or not executable"
done

# Every shipped file except the pictures (compiled into the program), byte for byte.
share="$prefix/share/pinwell"
if diff -r -x icons "$src/assets" "$share" >"$work/assets.diff"; then
  ok "share/pinwell holds assets/ without icons"
else
  fail "share/pinwell differs from assets/:"; cat "$work/assets.diff" >&2
fi
[[ ! -e "$share/icons" ]] || fail "share/pinwell/icons should not be installed"

for size in 16 24 32 48; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/pinwell.png"
  if [[ "$(file "$icon")" == *"PNG image data, $size x $size,"* ]]; then
    ok "icon ${size}x${size}"
  else
    fail "icon ${size}x${size}: $(file "$icon" 2>&1)"
  fi
done
svg="$prefix/share/icons/hicolor/scalable/apps/pinwell.svg"
if python3 -c 'import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); sys.exit(r.tag != "{http://www.w3.org/2000/svg}svg")' "$svg"; then
  ok "scalable icon is an SVG document"
else
  fail "scalable icon $svg is not an SVG document"
fi

desktop="$prefix/share/applications/pinwell.desktop"
# Errors, warnings and hints alike: a clean entry prints nothing.
if out="$(desktop-file-validate "$desktop" 2>&1)" && [[ -z "$out" ]]; then
  ok "desktop-file-validate"
else
  fail "desktop-file-validate: $out"
fi
entry() { sed -n "s/^$1=//p" "$desktop"; }
[[ "$(entry Exec)" == jotbox ]] || fail "desktop entry: Exec is '$(entry Exec)'"
[[ "$(entry Icon)" == pinwell ]] || fail "desktop entry: Icon is '$(entry Icon)'"
wm_class="$(entry StartupWMClass)"
[[ -n "$wm_class" ]] || fail "desktop entry has no StartupWMClass"

metainfo="$prefix/share/metainfo/pinwell.metainfo.xml"
out="$(appstreamcli validate --no-net "$metainfo" 2>&1)" || fail "appstreamcli validate: $out"
if grep -Eq '^[EW]:' <<<"$out"; then fail "appstreamcli validate: $out"; else ok "appstreamcli validate"; fi
grep -q '<launchable type="desktop-id">pinwell.desktop</launchable>' "$metainfo" ||
  fail "metainfo does not launch pinwell.desktop"
newest="$(grep -m1 -o '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)"
[[ "$newest" == "$version" ]] && ok "metainfo's newest release is $version" ||
  fail "metainfo's newest release is '$newest', the project is $version"

for page in jotbox jotboxcvt; do
  man="$prefix/share/man/man1/$page.1.gz"
  if ! gzip -t "$man" 2>/dev/null; then
    fail "man page $page.1.gz missing or not gzip"
    continue
  fi
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$man" 2>&1 >/dev/null)"
  [[ -z "$warnings" ]] && ok "man page $page.1" || fail "man page $page.1: $warnings"
done
# Every option jotbox's usage text names is in its page (jotboxcvt takes none).
usage="$("$prefix/bin/jotbox" --help)" || fail "jotbox --help failed"
page="$(zcat "$prefix/share/man/man1/jotbox.1.gz" | sed 's/\\-/-/g')"
for option in $(grep -oE -- '--[a-z]+|/[A-Z]{2,}' <<<"$usage" | sort -u); do
  grep -qF -- "$option" <<<"$page" || fail "jotbox.1 does not name $option"
done
[[ -s "$prefix/share/doc/pinwell/copyright" ]] || fail "share/doc/pinwell/copyright missing"

# ---- the installed program on the desktop ----
display="$(sed -n 's/^DISPLAY=//p' "$state/env" 2>/dev/null || true)"
[[ -n "$display" ]] || { echo "no desktop session in $state" >&2; exit 1; }
export DISPLAY="$display"

home="$work/home"
mkdir -p "$home/config/Hollin" "$home/data" "$home/runtime" "$work/fakebin"
chmod 700 "$home/runtime"
printf 'UserID=TST\nFirstTimeUse=1\nPlaySounds=1\n' >"$home/config/Hollin/Pinwell.conf"
# Pages the program opens land here instead of in a browser.
cat >"$work/fakebin/xdg-open" <<EOS
#!/bin/sh
printf '%s\n' "\$*" >>"$work/opened"
EOS
chmod +x "$work/fakebin/xdg-open"

# The shell writes its id and then becomes jotbox, so the id is jotbox's.
(
  cd "$work"
  env -i PATH="$work/fakebin:$PATH" HOME="$home" DISPLAY="$DISPLAY" LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC \
    XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" \
    QT_QPA_PLATFORM=xcb PINWELL_TEST_HOOKS=1 DBUS_SESSION_BUS_ADDRESS=disabled: \
    strace -f -qq -s 4096 -e trace=%file -ff -o "$work/trace" \
    sh -c 'echo $$ >"$1"; exec "$2"' sh "$pidfile" "$prefix/bin/jotbox" \
    </dev/null >"$work/out" 2>&1
) &
tracer=$!

said() { grep -qF -- "$1" "$work/out"; }
if ! wait_for 60 said "jotbox: running"; then
  cat "$work/out" >&2
  echo "FAIL: the installed jotbox did not start" >&2
  exit 1
fi
ok "the installed jotbox runs"

# A system call on a path that succeeded (strace writes "= 0" or "= FD").
# One trace file a thread (-ff), so no call is split over two lines.
touched() { grep -hF "\"$1\"" "$work"/trace.* | grep -E '= [0-9]+$' >/dev/null; }

touched "$share/jotbox.lng" && ok "read its language file from $share" ||
  fail "the language file in $share was not read"
grep -q "Error" "$work/out" && fail "the start reported an error: $(cat "$work/out")"

xdotool key ctrl+alt+n
note_window() { [[ -n "$(xdotool search --onlyvisible --name '^New Note$')" ]]; }
if wait_for 20 note_window; then
  win="$(xdotool search --onlyvisible --name '^New Note$' | head -1)"
  class="$(xprop -id "$win" WM_CLASS | sed -n 's/.*= "[^"]*", "\([^"]*\)"$/\1/p')"
  [[ "$class" == "$wm_class" ]] && ok "window class $class matches StartupWMClass" ||
    fail "a note's WM_CLASS class is '$class', the desktop entry says '$wm_class'"
  sound_read() { touched "$share/sounds/opennote.wav"; }
  wait_for 20 sound_read && ok "played its sound from $share/sounds" ||
    fail "the opening sound in $share/sounds was not used"

  if [[ -d "$src/assets/help" ]]; then
    xdotool windowactivate --sync "$win" || true
    xdotool key F1
    # The page goes to xdg-open as a file URL.
    help_opened() {
      [[ -f "$work/opened" ]] &&
        python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(open(sys.argv[1]).read()))' \
          "$work/opened" | grep -F "$share/help/" >/dev/null
    }
    if wait_for 20 help_opened; then
      ok "F1 opened a page of $share/help"
    else
      fail "F1 opened no page under $share/help (opened: $(cat "$work/opened" 2>/dev/null))"
    fi
  else
    echo "SKIPPED: the help check, this tree has no assets/help yet"
  fi
else
  fail "no note window after Ctrl+Alt+N: $(cat "$work/out")"
fi

# Nothing may come from the build or the source tree.
if grep -hE "\"($build|$src/assets)/" "$work"/trace.* | grep -E '= [0-9]+$' >"$work/leaks"; then
  fail "the installed jotbox used files of the build or source tree:"; head "$work/leaks" >&2
else
  ok "nothing read from $build or $src/assets"
fi

kill "$(cat "$pidfile")"
tracer_gone() { ! kill -0 "$tracer"; }
if wait_for 30 tracer_gone; then
  rm -f "$pidfile"
  tracer=""
else
  fail "jotbox did not end on SIGTERM"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all install checks passed"

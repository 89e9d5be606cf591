#!/usr/bin/env bash
# Makes the Debian package with CPack, runs lintian on it and checks its
# control fields: the libraries it depends on are runtime ones only.
#
#   package-test.sh BUILD_DIR PROJECT_VERSION
set -euo pipefail

build="$(cd "${1:?build dir}" && pwd)"
version="${2:?project version}"

for tool in cpack dpkg-deb dpkg-shlibdeps lintian file; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool (scripts/deps installs it)" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/pinwell-package.XXXXXX")"
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; echo "cpack failed" >&2; exit 1; }
deb="$(find "$work" -maxdepth 1 -name '*.deb')"
[[ -f "$deb" ]] || { cat "$work/cpack.log" >&2; echo "cpack made no .deb" >&2; exit 1; }
ok "cpack made $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == pinwell ]] || fail "Package is '$(field Package)'"
[[ "$(field Version)" == "$version" ]] || fail "Version is '$(field Version)', the project is $version"
[[ "$(field Section)" == utils ]] || fail "Section is '$(field Section)'"

depends="$(field Depends)"
echo "Depends: $depends"
# Package names only, without versions and alternatives' bars.
names="$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/^ *//; s/ *$//' | sed '/^$/d')"
dev="$(grep -E -- '-dev(:[a-z0-9]+)?$' <<<"$names" || true)"
[[ -z "$dev" ]] && ok "no -dev package in Depends" || fail "Depends names development packages: $dev"
# dpkg-shlibdeps ran: the toolkit and the cipher library are there.
for lib in libqt6widgets6 libsqlcipher0 libc6; do
  grep -qx "$lib" <<<"$names" && ok "Depends has $lib" || fail "Depends lacks $lib"
done

# Debian wants the change log to name the version it ships.
dpkg-deb -x "$deb" "$work/root"
logged="$(zcat "$work/root/usr/share/doc/pinwell/changelog.gz" | sed -n '1s/^pinwell (\([^)]*\)).*/\1/p')"
[[ "$logged" == "$version" ]] && ok "changelog names $version" ||
  fail "the changelog's newest entry is '$logged', the package is $version (add an entry to dist/changelog)"

contents="$(dpkg-deb -c "$deb")"
for path in ./usr/bin/jotbox ./usr/bin/jotboxcvt ./usr/share/pinwell/jotbox.lng \
  ./usr/share/applications/pinwell.desktop ./usr/share/metainfo/pinwell.metainfo.xml \
  ./usr/share/man/man1/jotbox.1.gz ./usr/share/doc/pinwell/copyright; do
  grep -qE -- " $path\$" <<<"$contents" || fail "the package lacks $path"
done

# The stripped programs, unpacked elsewhere, still run.
"$work/root/usr/bin/jotbox" --help >/dev/null && ok "the packaged jotbox runs" ||
  fail "the packaged jotbox --help failed"

# Errors and warnings fail; informational tags are only shown.
if lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1; then
  ok "lintian"
else
  fail "lintian:"
fi
grep -E '^[EWIP]:' "$work/lintian.log" || true
# The programs are built hardened (see the top CMakeLists.txt).
if grep -qE 'hardening-no-(bindnow|fortify-functions|relro)' "$work/lintian.log"; then
  fail "the packaged programs are not built hardened"
else
  ok "hardened build"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all package checks passed"

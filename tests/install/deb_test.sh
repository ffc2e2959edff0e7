#!/usr/bin/env bash
# Builds the Debian package from a finished build tree, checks its control
# data and its contents (the copyright file in the Debian format among them),
# has lintian check it, unpacks it and runs the unpacked command-line front
# end with the unpacked element data file.
#
#   deb_test.sh <build folder> <version> [<hardened: ON or OFF>]
#
# A build without the hardening flags (the sanitizer build) is packaged and
# checked the same, but for the hardening itself.
set -euo pipefail

build=$(cd "${1:?usage: deb_test.sh <build folder> <version>}" && pwd)
version=${2:?usage: deb_test.sh <build folder> <version>}
hardened=${3:-ON}
unhardened=()
[ "$hardened" = ON ] || unhardened=(--suppress-tags hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-relro,hardening-no-pie)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelk-deb-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in cpack dpkg-deb dpkg dpkg-shlibdeps lintian readelf; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done
[ -f "$build/CPackConfig.cmake" ] || fail "no CPackConfig.cmake in $build"

# The package goes to the temporary folder, not into the build tree.
if ! timeout 240 cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  fail "cpack could not build the package"
fi
shopt -s nullglob
debs=("$tmp"/out/zelk_*.deb)
shopt -u nullglob
[ ${#debs[@]} -eq 1 ] || fail "expected one zelk_*.deb, found ${#debs[@]}: $(ls "$tmp/out")"
deb=${debs[0]}

# Control data.
info=$(dpkg-deb -I "$deb")
echo "$info"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zelk ] || fail "package name is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "version is '$(field Version)'"
[ "$(field Section)" = science ] || fail "section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
[ -n "$(field Description)" ] || fail "no description"
depends=$(field Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
  # A package name in the list stands either first or after ", ".
  [[ ", $depends" == *", $lib"[\ ,]* || ", $depends" == *", $lib" ]] ||
    fail "Depends lacks $lib: $depends"
done

# Contents.
listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in ./usr/bin/zelk ./usr/bin/zelk-cli ./usr/share/zelk/MW.DAT ./usr/share/zelk/zelk-help.html \
  ./usr/share/applications/org.zelkcalc.Zelk.desktop ./usr/share/metainfo/org.zelkcalc.Zelk.metainfo.xml \
  ./usr/share/icons/hicolor/48x48/apps/zelk.png ./usr/share/icons/hicolor/scalable/apps/zelk.svg \
  ./usr/share/doc/zelk/copyright ./usr/share/doc/zelk/changelog.gz ./usr/share/man/man1/zelk.1.gz \
  ./usr/share/man/man1/zelk-cli.1.gz ./usr/share/lintian/overrides/zelk; do
  grep -qxF "$f" <<<"$listing" || fail "the package lacks $f"
done

# lintian: no error, no warning, and no note (info) but those the package's
# override file names with its reason. Overridden tags are not shown.
lintian --display-info --fail-on error,warning,info "${unhardened[@]}" "$deb" >"$tmp/lintian.log" 2>"$tmp/lintian.err" ||
  { cat "$tmp/lintian.log" "$tmp/lintian.err" >&2; fail "lintian reports on the package"; }
if grep -E '^[EWI]: ' "$tmp/lintian.log"; then
  fail "lintian reports on the package"
fi
echo "lintian: nothing beyond the overrides"

# Unpacked, the front end runs with the unpacked element data file, from a
# folder that holds no MW.DAT of its own.
dpkg -x "$deb" "$tmp/root"
root=$tmp/root
cmp "$root/usr/share/zelk/MW.DAT" "$(dirname "$0")/../../MW.DAT" || fail "the packaged MW.DAT differs from the shipped one"
copyright=$root/usr/share/doc/zelk/copyright
"$(dirname "$0")/check_copyright.sh" "$copyright" || fail "the packaged copyright file is not in the machine-readable format"
[ "$(stat -c %a "$copyright")" = 644 ] || fail "the copyright file has mode $(stat -c %a "$copyright")"
cmp "$copyright" "$(dirname "$0")/../../packaging/copyright" || fail "the packaged copyright file differs from packaging/copyright"
# The changelog of a native package, for this version; the programs
# stripped of the compiler's notes and built hardened (lintian checks the
# hardening too; this says what it found).
zcat "$root/usr/share/doc/zelk/changelog.gz" | head -n1 | grep -qxF "zelk ($version) unstable; urgency=medium" ||
  fail "the changelog does not begin with version $version: $(zcat "$root/usr/share/doc/zelk/changelog.gz" | head -n1)"
for program in zelk zelk-cli; do
  sections=$(readelf -S -W "$root/usr/bin/$program")
  ! grep -qE ' \.comment | \.note ' <<<"$sections" || fail "$program keeps its .comment or .note section"
  [ "$hardened" = ON ] || continue
  readelf -d "$root/usr/bin/$program" | grep -qE 'FLAGS.*BIND_NOW' || fail "$program is not linked with -z now"
  readelf -l "$root/usr/bin/$program" | grep -q GNU_RELRO || fail "$program is not linked with -z relro"
  readelf -h "$root/usr/bin/$program" | grep -q 'Type: *DYN' || fail "$program is not position-independent"
done
mkdir "$tmp/work"
out=$(cd "$tmp/work" && env -u ZELK_DATA_DIR "$root/usr/bin/zelk-cli" --data "$root/usr/share/zelk/MW.DAT" -e H2O -e CuSO4+5H2O 2>"$tmp/cli.err") ||
  { cat "$tmp/cli.err" >&2; fail "zelk-cli from the package failed"; }
echo "$out"
[ "$out" = $'=  18.015\n=  249.677' ] || fail "zelk-cli printed: $out"
[ ! -s "$tmp/cli.err" ] || { cat "$tmp/cli.err" >&2; fail "zelk-cli printed messages"; }
echo "deb package: ok"

#!/usr/bin/env bash
# Builds the Debian package from a finished build tree, checks its control
# data and its contents (the copyright file in the Debian format among them), unpacks it and runs the unpacked command-line front
# end with the unpacked element data file.
#
#   deb_test.sh <build folder> <version>
set -euo pipefail

build=$(cd "${1:?usage: deb_test.sh <build folder> <version>}" && pwd)
version=${2:?usage: deb_test.sh <build folder> <version>}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelk-deb-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in cpack dpkg-deb dpkg dpkg-shlibdeps; do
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
  ./usr/share/doc/zelk/copyright; do
  grep -qxF "$f" <<<"$listing" || fail "the package lacks $f"
done

# Unpacked, the front end runs with the unpacked element data file, from a
# folder that holds no MW.DAT of its own.
dpkg -x "$deb" "$tmp/root"
root=$tmp/root
cmp "$root/usr/share/zelk/MW.DAT" "$(dirname "$0")/../../MW.DAT" || fail "the packaged MW.DAT differs from the shipped one"
copyright=$root/usr/share/doc/zelk/copyright
"$(dirname "$0")/check_copyright.sh" "$copyright" || fail "the packaged copyright file is not in the machine-readable format"
[ "$(stat -c %a "$copyright")" = 644 ] || fail "the copyright file has mode $(stat -c %a "$copyright")"
cmp "$copyright" "$(dirname "$0")/../../packaging/copyright" || fail "the packaged copyright file differs from packaging/copyright"
mkdir "$tmp/work"
out=$(cd "$tmp/work" && env -u ZELK_DATA_DIR "$root/usr/bin/zelk-cli" --data "$root/usr/share/zelk/MW.DAT" -e H2O -e CuSO4+5H2O 2>"$tmp/cli.err") ||
  { cat "$tmp/cli.err" >&2; fail "zelk-cli from the package failed"; }
echo "$out"
[ "$out" = $'=  18.015\n=  249.677' ] || fail "zelk-cli printed: $out"
[ ! -s "$tmp/cli.err" ] || { cat "$tmp/cli.err" >&2; fail "zelk-cli printed messages"; }
echo "deb package: ok"

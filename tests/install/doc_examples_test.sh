#!/usr/bin/env bash
# Runs every "$ " example of the README and of the manual pages with the
# built zelk-cli and checks that it prints exactly what the page shows,
# standard output and standard error together, in order. The examples of
# one page run one after another in one folder that holds the shipped
# MW.DAT, so a file one example makes is there for the next.
#
#   doc_examples_test.sh <zelk-cli program> <source folder>
set -euo pipefail

cli=${1:?usage: doc_examples_test.sh <zelk-cli program> <source folder>}
source_dir=$(cd "${2:?usage: doc_examples_test.sh <zelk-cli program> <source folder>}" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelk-docs-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mkdir "$tmp/bin" "$tmp/home"
ln -s "$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")" "$tmp/bin/zelk-cli"

# Splits a page into examples: example N is the file cmd.N (the command
# after "$ ") and want.N (the lines shown after it, up to the next command
# or the end of the block). In the README a block is a run of lines
# indented by four blanks; in a manual page it lies between .nf and .fi,
# whose escapes are read as man shows them.
extract() {
  local page=$1 out=$2
  mkdir -p "$out"
  awk -v out="$out" -v man="$([[ $page == *.1 ]] && echo 1 || echo 0)" '
    function unescape(s) {
      gsub(/\\-/, "-", s); gsub(/\\\(aq/, "\047", s); gsub(/\\e/, "\\", s)
      return s
    }
    function finish() { if (n > 0) close(out "/want." n) }
    man && /^\.nf/ { block = 1; next }
    man && /^\.fi/ { block = 0; cmd = 0; next }
    !man { block = ($0 ~ /^    /); if (!block) cmd = 0; else $0 = substr($0, 5) }
    !block { next }
    man { $0 = unescape($0) }
    /^\$ / {
      finish(); n++; cmd = 1
      print substr($0, 3) > (out "/cmd." n); close(out "/cmd." n)
      printf "" > (out "/want." n)
      next
    }
    cmd { print > (out "/want." n) }
    END { finish(); print n + 0 > (out "/count") }
  ' "$page"
}

checked=0
for page in README.md docs/man/zelk-cli.1 docs/man/zelk.1; do
  examples=$tmp/examples/$(basename "$page")
  extract "$source_dir/$page" "$examples"
  count=$(cat "$examples/count")
  work=$tmp/work/$(basename "$page")
  mkdir -p "$work"
  cp "$source_dir/MW.DAT" "$work/MW.DAT"
  for ((i = 1; i <= count; i++)); do
    command=$(cat "$examples/cmd.$i")
    set +e
    (cd "$work" && env -u ZELK_DATA_DIR HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/data" LC_ALL=C.UTF-8 \
      PATH="$tmp/bin:$PATH" bash -c "$command") >"$examples/got.$i" 2>&1
    set -e
    if ! cmp -s "$examples/want.$i" "$examples/got.$i"; then
      echo "$page: \$ $command" >&2
      diff -u "$examples/want.$i" "$examples/got.$i" >&2 || true
      fail "$page: the example prints something else than the page shows"
    fi
  done
  echo "$page: $count examples as shown"
  checked=$((checked + count))
done
# The pages that show examples: a change that hid them from this test would
# leave it checking nothing.
[ "$(cat "$tmp/examples/README.md/count")" -ge 5 ] || fail "README.md shows fewer than 5 examples"
[ "$(cat "$tmp/examples/zelk-cli.1/count")" -ge 3 ] || fail "zelk-cli.1 shows fewer than 3 examples"
echo "documented examples: $checked, all as shown"

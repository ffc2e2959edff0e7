#!/usr/bin/env bash
# Checks a copyright file in the machine-readable Debian format: the Debian
# parser (python3-debian) reads it strictly, the header names Zelk and the
# format, every file is covered, and each licence named has its text.
#
#   check_copyright.sh <copyright file>
set -euo pipefail
file=${1:?usage: check_copyright.sh <copyright file>}
[ -f "$file" ] || { echo "no copyright file $file" >&2; exit 1; }
# The system's interpreter, which the Debian module is installed for.
/usr/bin/python3 - "$file" <<'PY'
import sys
import debian.copyright as dc

with open(sys.argv[1], encoding="utf-8") as f:
    cp = dc.Copyright(f, strict=True)
problems = []
if cp.header.format != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
    problems.append("Format is %r" % cp.header.format)
if cp.header.upstream_name != "Zelk":
    problems.append("Upstream-Name is %r" % cp.header.upstream_name)
files = list(cp.all_files_paragraphs())
if not any("*" in p.files for p in files):
    problems.append("no Files: * paragraph")
texts = {p.license.synopsis for p in cp.all_license_paragraphs() if p.license.text.strip()}
for p in files:
    if not (p.copyright or "").strip():
        problems.append("Files %s: no Copyright" % " ".join(p.files))
    if p.license is None or not p.license.synopsis:
        problems.append("Files %s: no License" % " ".join(p.files))
    elif not p.license.text.strip() and p.license.synopsis not in texts:
        problems.append("Files %s: no text for the licence %s" % (" ".join(p.files), p.license.synopsis))
if problems:
    print("\n".join(problems), file=sys.stderr)
    sys.exit(1)
PY

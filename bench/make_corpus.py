#!/usr/bin/env python3
"""Writes a corpus of zelk-cli input lines for the speed figures.

  make_corpus.py KIND LINES [SEED] > FILE

KIND is "plain" (formulas only: element symbols with counts, groups with a
count, a leading coefficient now and then) or "hydrates" (hydrates such as
CuSO4+5H2O mixed with operator lines, bare numbers, faulty lines, empty and
CR LF lines and a few command words). The same KIND, LINES and SEED always
give the same bytes, so two programs can be run on the same input and their
outputs compared.
"""

import random
import sys

# Symbols of the element data file shipped with Zelk, most used first.
COMMON = ["H", "C", "O", "N", "S", "P", "Cl", "Na", "K", "Ca", "Mg", "Fe", "Cu", "Zn", "Al", "Si"]
OTHER = ["He", "Li", "Be", "B", "F", "Ne", "Ar", "Ti", "V", "Cr", "Mn", "Co", "Ni", "Br", "Ag",
         "Sn", "I", "Ba", "Pt", "Au", "Hg", "Pb", "U", "Se", "Sr", "Mo", "Cd", "W"]
WATERS = ["H2O", "5H2O", "10H2O", "18H2O", "7H2O", "1/2H2O", "3H2O", "6H2O"]
OPERATORS = ["*2", "/4", "-18", "+H2O", "*1.5", "/3", "-0.5", "+NaCl", "*10", "+2H2O"]
FAULTS = ["Xx", "h2o", "Ca(OH", ")", "1/0", "NaCl)(", "Q2", "(H2O))", "2+", "*", "/0"]
WORDS = ["help", "Calc", "clr", "data", "web", "edit notes.txt", "xchg", "xchg missing.dat", "HELP", "resume"]


def element(rng):
    pool = COMMON if rng.random() < 0.85 else OTHER
    symbol = rng.choice(pool)
    n = rng.random()
    if n < 0.45:
        return symbol
    if n < 0.9:
        return symbol + str(rng.randint(2, 12))
    return symbol + str(rng.randint(13, 60))


def formula(rng):
    # At most one group: the evaluator pairs a "(" with the last ")" of the
    # rest, so a second group would make most lines faults.
    parts = []
    grouped = False
    for _ in range(rng.randint(1, 4)):
        if not grouped and rng.random() < 0.15:
            grouped = True
            inner = "".join(element(rng) for _ in range(rng.randint(1, 3)))
            parts.append("(" + inner + ")" + str(rng.randint(2, 6)))
        else:
            parts.append(element(rng))
    text = "".join(parts)
    if rng.random() < 0.08:
        text = str(rng.randint(2, 9)) + text
    return text


def hydrate_line(rng):
    r = rng.random()
    if r < 0.55:
        return formula(rng) + "+" + rng.choice(WATERS)
    if r < 0.70:
        return formula(rng)
    if r < 0.85:
        return rng.choice(OPERATORS)
    if r < 0.90:
        return rng.choice(["18", "1/3", "2+3", "0.25", "1e3", "100"])
    if r < 0.96:
        return rng.choice(FAULTS)
    if r < 0.98:
        return ""
    return rng.choice(WORDS)


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in ("plain", "hydrates"):
        sys.stderr.write("usage: make_corpus.py plain|hydrates LINES [SEED]\n")
        return 2
    kind, lines = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) == 4 else 1)
    out = []
    for _ in range(lines):
        if kind == "plain":
            out.append(formula(rng) + "\n")
        else:
            line = hydrate_line(rng)
            out.append(line + ("\r\n" if rng.random() < 0.05 else "\n"))
    sys.stdout.buffer.write("".join(out).encode("ascii"))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Instructions per call from a callgrind profile (valgrind --tool=callgrind --compress-strings=no).

    callgrind_calls.py PROFILE CALLER CALLEE

Adds up the calls that functions whose name contains CALLER make to functions whose name contains
CALLEE, with the instructions those calls cost inclusively, and prints them per call, and the whole
profile's instructions (what --toggle-collect gathered) per call as well.
"""
import re
import sys


def main() -> None:
    path, caller, callee = sys.argv[1:4]
    lines = open(path, encoding="utf-8", errors="replace").read().splitlines()
    current = ""
    calls = cost = total = 0
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("summary:"):
            total = int(line.split()[1])
        if line.startswith("fn="):
            current = line[3:]
        elif line.startswith("cfn=") and caller in current and callee in line[4:]:
            calls += int(re.match(r"calls=(\d+)", lines[i + 1]).group(1))
            cost += int(lines[i + 2].split()[1])
            i += 2
        i += 1
    n = max(calls, 1)
    print(f"{calls} calls of {callee} from {caller}: {cost} instructions, {cost / n:.1f} per call; "
          f"profile {total}, {total / n:.1f} per call")


if __name__ == "__main__":
    main()

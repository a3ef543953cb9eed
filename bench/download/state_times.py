#!/usr/bin/env python3
"""Each patch state's median time in two launcher logs, from their -v lines "State X took N ms, next Y".

    state_times.py LABEL BEFORE_LOG AFTER_LOG

Prints one row per state of AFTER_LOG: LABEL, the state, BEFORE's median ("-" when BEFORE_LOG is missing or
lacks it) and AFTER's."""
import re
import statistics
import sys


def states(path):
    found = {}
    try:
        for line in open(path):
            match = re.search(r"State (\w+) took (\d+) ms", line)
            if match:
                found.setdefault(match[1], []).append(int(match[2]))
    except FileNotFoundError:
        pass
    return found


label, before_log, after_log = sys.argv[1:4]
before, after = states(before_log), states(after_log)
for state, times in after.items():
    was = before.get(state)
    print(f"{label:<{max(9, len(label))}} {state:<24} {statistics.median(was) if was else '-':>6} "
          f"{statistics.median(times):>6} ms")

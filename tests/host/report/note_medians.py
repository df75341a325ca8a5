#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The median deviation of each note in a quillane analyze log (JSON lines, the file named first), worked out
# here from the log alone, block by block, to check quillane report's figures against. Prints one line per
# note: MIDI number, blocks used, median cents.
import json
import statistics
import sys

ATTACK, JOIN, SHORTEST = 0.1, 0.2, 0.15

with open(sys.argv[1], encoding="utf-8") as f:
    log = [json.loads(line) for line in f if line.strip()]
block = log[0]["time"]  # the first block ends one block length into the file
label = [r["midi"] if r.get("locked") and r.get("midi") is not None else None for r in log]

# Fill every gap shorter than JOIN between two blocks naming the same note with that note.
filled = list(label)
last_seen = {}
for i, m in enumerate(label):
    if m is None:
        continue
    j = last_seen.get(m)
    if j is not None and (i - j - 1) * block < JOIN - 1e-9:
        for k in range(j + 1, i):
            filled[k] = m
    last_seen[m] = i

i = 0
while i < len(filled):
    if filled[i] is None:
        i += 1
        continue
    m, first = filled[i], i
    while i + 1 < len(filled) and filled[i + 1] == m:
        i += 1
    last = i
    i += 1
    start = log[first]["time"] - block
    if log[last]["time"] - start < SHORTEST - 1e-9:
        continue
    cents = [r["deviation"] for k, r in enumerate(log[first:last + 1], first)
             if label[k] == m and r["time"] - block >= start + ATTACK - 1e-9
             and r["pitch"] > 0 and r["accepted"] == r["pitch"] and r.get("deviation") is not None]
    if cents:  # a note no block measured after its attack is no note
        print(m, len(cents), repr(statistics.median(cents)))

#!/usr/bin/env python3
"""Where an icon sits on a bar, as a person sees it: the box around the pixels of a strip of
a screenshot that differ from the strip's most common colour (the bar's own), the strip's
rim of two pixels left out (a bar's border).

    icon-on-bar.py SCREENSHOT X Y WIDTH HEIGHT
prints "X Y WIDTH HEIGHT" on the screen, or exits 1 when the strip is all one colour."""
import collections
import subprocess
import sys

image, x, y, width, height = sys.argv[1], *map(int, sys.argv[2:6])
x, y, width, height = x + 2, y + 2, width - 4, height - 4
data = subprocess.run(["convert", image, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
                      check=True, capture_output=True).stdout
pixels = [data[i:i + 3] for i in range(0, len(data), 3)]
bar = collections.Counter(pixels).most_common(1)[0][0]
columns = [i % width for i, p in enumerate(pixels) if p != bar]
rows = [i // width for i, p in enumerate(pixels) if p != bar]
if not columns:
    sys.exit(1)
print(x + min(columns), y + min(rows), max(columns) - min(columns) + 1, max(rows) - min(rows) + 1)

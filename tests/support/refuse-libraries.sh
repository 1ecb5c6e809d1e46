#!/bin/sh
# Fails when PROGRAM links a library that PATTERN (an extended regular expression) matches:
# what a program links is loaded at each start, used or not.
# Usage: refuse-libraries.sh PROGRAM PATTERN
needed=$(readelf -d "$1" | grep NEEDED) || { echo "readelf found no libraries in $1" >&2; exit 1; }
echo "$needed"
if echo "$needed" | grep -E "$2"; then
    echo "$1 links the libraries above, which it must not load at its start" >&2
    exit 1
fi

#!/bin/sh
# The share command loads only what it uses: not the HTTP engine, not Qt's GUI or network
# modules and not CLD2's language tables. Usage: share-command-libraries.sh PROGRAM
needed=$(readelf -d "$1" | grep NEEDED) || { echo "readelf found no libraries in $1" >&2; exit 1; }
echo "$needed"
if echo "$needed" | grep -E 'libcurl|libQt6Gui|libQt6Widgets|libQt6Network|libcld2'; then
    echo "the share command links the libraries above, which it does not use" >&2
    exit 1
fi

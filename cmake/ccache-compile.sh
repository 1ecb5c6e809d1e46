#!/usr/bin/env bash
# Runs one compile through ccache. For a precompiled header it also writes the checksum file
# ccache reads in place of the header itself: the compiled header embeds the folder it was
# built in, so without this no object of a second clone would ever be served from the cache.
# The checksum covers what the header was made from: every file it read (project files by
# their path inside the tree) and the compile command with the tree's folders taken out.
#
#   ccache-compile.sh SOURCE_DIR BINARY_DIR CCACHE COMPILER ARGS...
set -euo pipefail
source_dir=$1 binary_dir=$2 ccache=$3
shift 3

output= depfile=
previous=
for arg in "$@"; do
  case $previous in
    -o) output=$arg ;;
    -MF) depfile=$arg ;;
  esac
  previous=$arg
done

CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime \
  CCACHE_PCH_EXTSUM=1 CCACHE_BASEDIR=$source_dir CCACHE_NOHASHDIR=1 "$ccache" "$@"

[[ $output == *.gch && -n $depfile && -f $depfile ]] || exit 0
# Paths inside either tree are named from its root, so two clones agree.
relative() { sed -e "s#$binary_dir#@BINARY@#g" -e "s#$source_dir#@SOURCE@#g"; }
# The header reads hundreds of files: they are summed by one process, not a few each, into
# the same "path sum" lines as ever, so that objects already cached stay valid.
{
  printf '%s\n' "$@" | relative
  # The dependency file: "target: dep dep \" lines.
  sed -e 's/^[^:]*://' -e 's/\\$//' "$depfile" | tr -s ' \t' '\n\n' | sed '/^$/d' | sort -u |
    while read -r file; do
      case $file in /*) ;; *) file=$PWD/$file ;; esac
      printf '%s\0' "$file"
    done | xargs -0 -r sha256sum -- | relative | sed -E 's/^([0-9a-f]+)  (.*)$/\2 \1/'
} | sha256sum | cut -d' ' -f1 >"$output.sum.new"
mv -f "$output.sum.new" "$output.sum"

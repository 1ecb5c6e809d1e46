#!/usr/bin/env bash
# The format check on a repository of its own: it passes a laid-out file, names a file that is
# off, whatever its name, and fails whenever it cannot check: no clang-format, a style file
# missing or unreadable, clang-format stopping on an error or not answering for every file.
# usage: check-format-test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
check=$source_dir/tools/check-format.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A repository holding `.clang-format` from the source tree and one file with the given text,
# named sample.cpp or as given.
repository() {
  local dir=$work/$1 file=${3:-sample.cpp}
  mkdir -p "$dir"
  git -C "$dir" init -q
  cp "$source_dir/.clang-format" "$dir/"
  printf '%b' "$2" >"$dir/$file"
  git -C "$dir" add -- "$file"
  echo "$dir"
}

# expect NAME STATUS OUTPUT_PATTERN COMMAND...: the command exits with STATUS and says OUTPUT_PATTERN.
expect() {
  local name=$1 status=$2 pattern=$3
  shift 3
  local output actual
  output=$("$@" 2>&1)
  actual=$?
  if [ "$actual" -ne "$status" ] || ! grep -qE "$pattern" <<<"$output"; then
    printf 'FAIL %s: exit %s (wanted %s), output:\n%s\n' "$name" "$actual" "$status" "$output"
    failures=$((failures + 1))
  else
    printf 'ok   %s\n' "$name"
  fi
}

laid_out='int f()\n{\n    return 1;\n}\n'
good=$(repository good "$laid_out")
expect "a laid-out file passes" 0 "all 1 tracked" bash "$check" "$good"

bad=$(repository bad 'int  f( ){return 1;}\n')
expect "a file laid out otherwise fails and is named" 1 "^  sample.cpp$" bash "$check" "$bad"

# Names that clang-format's messages would garble or its command line take for an option: each
# is checked, and one that is off is named as a shell reads it.
odd_names=('colon:in.cpp' 'a space.cpp' '-leading-dash.cpp' $'line\nbreak.cpp' 'file.cpp:1:1: warning: x.cpp')
for i in "${!odd_names[@]}"; do
  name=${odd_names[i]}
  quoted=$(printf '%q' "$name")
  expect "a laid-out file named $quoted passes" 0 "all 1 tracked" \
    bash "$check" "$(repository "odd-good-$i" "$laid_out" "$name")"
  expect "a file named $quoted laid out otherwise fails and is named" 1 \
    "^  $(sed 's/[][\.*^$+?(){}|/]/\\&/g' <<<"$quoted")\$" \
    bash "$check" "$(repository "odd-bad-$i" 'int  f( ){return 1;}\n' "$name")"
done

unfinished=$(repository unfinished "$laid_out)))\\n")
expect "a file clang-format cannot lay out whole fails" 1 "could not lay one out whole" bash "$check" "$unfinished"

expect "no clang-format to run fails" 1 "no no-such-clang-format to run" \
  env CLANG_FORMAT=no-such-clang-format bash "$check" "$good"

stopping=$work/stopping-clang-format
printf '#!/bin/sh\necho "cannot go on" >&2\nexit 1\n' >"$stopping"
chmod +x "$stopping"
expect "clang-format stopping on an error fails" 1 "could not check every file" \
  env CLANG_FORMAT="$stopping" bash "$check" "$good"

silent=$work/silent-clang-format
printf '#!/bin/sh\nexit 0\n' >"$silent"
chmod +x "$silent"
expect "clang-format answering for no file fails" 1 "answered for 0 of 1 files" \
  env CLANG_FORMAT="$silent" bash "$check" "$good"

unparsable=$(repository unparsable "$laid_out")
echo 'BasedOnStyle: [' >"$unparsable/.clang-format"
expect "a style file clang-format cannot read fails" 1 "could not check every file" bash "$check" "$unparsable"

unstyled=$(repository unstyled "$laid_out")
rm "$unstyled/.clang-format"
expect "no style file fails" 1 "no readable .clang-format" bash "$check" "$unstyled"

empty=$work/empty
mkdir -p "$empty"
git -C "$empty" init -q
cp "$source_dir/.clang-format" "$empty/"
expect "a repository with no C++ sources fails" 1 "no C\+\+ sources" bash "$check" "$empty"

exit $((failures > 0))

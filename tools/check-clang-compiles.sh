#!/usr/bin/env bash
# Checks that the windows' libraries compile with clang as well as with g++. The build proper
# uses g++ and the only other clang build, the fuzz targets', leaves the windows out, so code
# that only g++ accepts would stay unseen until someone builds them with clang (a sanitizer
# build, say). Each source is checked, not compiled: a fraction of a build's time.
# usage: tools/check-clang-compiles.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${STASHWICK_CLANG_BUILD_DIR:-build-clang}
folders=(views menubar viewer library shell platform/desktop)

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
  -DSTASHWICK_TESTS=OFF -DCMAKE_AUTOGEN_ORIGIN_DEPENDS=OFF >/dev/null
# Every library includes the precompiled header that web/ makes.
cmake --build "$build_dir" --target web/CMakeFiles/stashwick_web.dir/cmake_pch.hxx.pch
# Sources that include their own moc output need the generated files; with the origin's
# dependencies left off, making them runs moc alone and builds no library.
mapfile -t autogen < <(ninja -C "$build_dir" -t targets all | sed -n 's/^\([A-Za-z0-9_]*_autogen\): phony$/\1/p')
cmake --build "$build_dir" --target "${autogen[@]}" >/dev/null

pattern="^$PWD/($(IFS='|'; echo "${folders[*]}"))/"
jq -r --arg pattern "$pattern" \
  '.[] | select(.file | test($pattern)) | "cd \(.directory | @sh) && \(.command) -fsyntax-only"' \
  "$build_dir/compile_commands.json" |
  sed 's/ -o [^ ]* / /' |
  tr '\n' '\0' | xargs -0 -P "$(nproc)" -I{} bash -c {}
echo "check-clang-compiles: the sources of ${folders[*]} compile with clang"

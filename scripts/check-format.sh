#!/usr/bin/env bash
# Fails when a C++ source of the project is not formatted as .clang-format says, or a CMake file
# (CMakeLists.txt, *.cmake) as .cmake-format.py says; changes nothing.
# `cmake --build build --target format` formats them.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
git ls-files -z 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake' | xargs -0 cmake-format --check

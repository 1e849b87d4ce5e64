#!/usr/bin/env bash
# Fails when a C++ source of the project is not formatted as .clang-format says; changes nothing.
# `cmake --build build --target format` formats them.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

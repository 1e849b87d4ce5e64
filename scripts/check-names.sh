#!/usr/bin/env bash
# Checks the names of the C++ sources against the naming rule of CONTRIBUTING.md (.clang-tidy at
# the root, clang-tidy 14's readability-identifier-naming); fails listing every name it reports.
#
#   scripts/check-names.sh [--fix] [BUILD_DIR]
#
# BUILD_DIR (default: build) is a configured and built tree: its compile_commands.json names the
# translation units, and its moc output must exist. Every .cpp of src/ and tests/ in it is checked,
# in parallel; generated files (moc, the version block) live in the build tree and are left out.
# The Windows-only files, which a Linux build does not compile, are checked and renamed too, parsed
# for MinGW-w64 (when its g++ is installed); the Windows build of ./test.sh compiles them.
#
# --fix renames what it reports, in the definitions and every use the database reaches. Each
# translation unit's fixes are exported, and clang-apply-replacements applies them together, once
# for a header that several units include. Rebuild and run the tests afterwards: clang-tidy 14
# does not see a new name that collides with one declared inside its scope (parameter Folder
# becoming a local's folder, function Tail a local's tail, a test slot the function it tests),
# nor every use of a variable a lambda captures, and turns kName into KName; those are renamed by
# hand.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

fix=false
if [ "${1:-}" = --fix ]; then
    fix=true
    shift
fi
build=${1:-build}
database=$build/compile_commands.json
if [ ! -f "$database" ]; then
    echo "check-names: $database is missing; configure and build first (cmake -S . -B $build)" >&2
    exit 2
fi

tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
work=$(mktemp -d "${TMPDIR:-/tmp}/check-names.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The project's own translation units: under src/ or tests/ of this checkout, which excludes the
# build tree's generated sources (moc, the version block). Each line: database folder, tab, unit.
# The Windows-only files (tracked, but not in the Linux build) get a database of their own: clang
# parses them for MinGW-w64's headers and the Linux Qt headers, which stand in for the Windows ones.
mingw=$(command -v x86_64-w64-mingw32-g++-posix || true)
mkdir -p "$work/windows"
python3 - "$database" "$root" "$work" "$mingw" > "$work/units" <<'PY'
import json, os, shlex, subprocess, sys
database, root, work, mingw = sys.argv[1:5]
windows = os.path.join(work, "windows")
# A copy of the build's database without the options that only GCC knows, which clang refuses.
gcc_only = ("-fvect-cost-model=", "-fsimd-cost-model=")
linux, entries = set(), []
for entry in json.load(open(database)):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    rel = os.path.relpath(path, root)
    if rel.startswith(("src/", "tests/")) and rel.endswith(".cpp"):
        linux.add(path)
        args = entry.get("arguments") or shlex.split(entry["command"])
        entry = {"directory": entry["directory"], "file": entry["file"],
                 "arguments": [a for a in args if not a.startswith(gcc_only)]}
        entries.append(entry)
os.makedirs(os.path.join(work, "linux"), exist_ok=True)
json.dump(entries, open(os.path.join(work, "linux", "compile_commands.json"), "w"), indent=1)
for path in sorted(linux):
    print(f"{work}/linux\t{path}")
tracked = subprocess.run(["git", "ls-files", "src/*.cpp", "tests/*.cpp"], cwd=root,
                         capture_output=True, text=True, check=True).stdout.split()
others = [os.path.join(root, t) for t in tracked if os.path.join(root, t) not in linux]
if not others:
    sys.exit(0)
if not mingw:
    print(f"check-names: no MinGW-w64 g++; {len(others)} Windows files are not checked",
          file=sys.stderr)
    sys.exit(0)
# MinGW-w64's C++ library and Windows headers, as its g++ finds them.
probe = subprocess.run([mingw, "-x", "c++", "-E", "-v", "-"], input="", capture_output=True,
                       text=True).stderr.splitlines()
start = probe.index("#include <...> search starts here:") + 1
system = [line.strip() for line in probe[start:probe.index("End of search list.")]]
system = [d for d in system if "/include/c++" in d or d.endswith("mingw32/include")]
qt = "/usr/include/x86_64-linux-gnu/qt6"
system += [qt] + [f"{qt}/{m}" for m in ("QtCore", "QtGui", "QtWidgets")]
folders = sorted({os.path.join(d) for d, _, files in os.walk(os.path.join(root, "src"))
                  if any(f.endswith(".h") for f in files)})
# The core's headers are named from its one include root ("library/Mirror/Mirror.h").
folders.append(os.path.join(root, "src", "core"))
folders.append(os.path.join(root, "tests", "windows"))
flags = ["--target=x86_64-w64-mingw32", "-std=c++20", "-nostdinc++", "-DQT_NO_CAST_FROM_ASCII",
         "-DQT_NO_CAST_TO_ASCII", "-DQT_NO_KEYWORDS", "-DQT_NO_FOREACH", "-DFLAC__NO_DLL"]
entries = []
for path in others:
    args = ["clang++"] + flags + [f"-isystem{d}" for d in system]
    args += ["-I" + os.path.dirname(path)] + [f"-I{d}" for d in folders]
    entries.append({"directory": root, "file": path, "arguments": args + ["-c", path]})
    print(f"{windows}\t{path}")
json.dump(entries, open(os.path.join(windows, "compile_commands.json"), "w"), indent=1)
PY
count=$(wc -l < "$work/units")
if [ "$count" -eq 0 ]; then
    echo "check-names: no sources of src/ or tests/ in $database" >&2
    exit 2
fi

# One clang-tidy per unit, as many at once as there are processors. Each writes its report (and,
# for --fix, its fixes) to its own file.
export tidy root work fix
check_one() {
    local database=${1%%$'\t'*} unit=${1#*$'\t'} name
    name=$(printf '%s' "${unit#"$root"/}" | tr '/' '_')
    local args=(-p "$database" --quiet "--header-filter=^$root/(src|tests)/")
    if [ "$fix" = true ]; then
        args+=("--export-fixes=$work/fixes/$name.yaml")
    fi
    if ! "$tidy" "${args[@]}" "$unit" > "$work/reports/$name.txt" 2> "$work/reports/$name.err"; then
        # A unit clang-tidy cannot parse is a failure of its own, not a naming report.
        if grep -q 'error:' "$work/reports/$name.txt"; then
            echo "check-names: clang-tidy could not check $unit:" >&2
            grep 'error:' "$work/reports/$name.txt" >&2
            return 1
        fi
    fi
}
export -f check_one
mkdir -p "$work/reports" "$work/fixes"
xargs -a "$work/units" -d '\n' -P "$(nproc)" -I{} bash -c 'check_one "$1"' _ {}

# A header's names are reported once by every unit that includes it: list each once.
cat "$work"/reports/*.txt | grep -E ': warning: .*\[readability-identifier-naming\]' |
    sed "s|^$root/||; s| \[readability-identifier-naming\]||" | sort -u > "$work/names" || true
reported=$(wc -l < "$work/names")

if [ "$fix" = true ]; then
    if [ "$reported" -gt 0 ]; then
        # Renames change line lengths: the changed code is formatted again as .clang-format says.
        clang-apply-replacements --format --style=file "$work/fixes"
        echo "check-names: renamed $reported names in $count units; rebuild and run the tests." >&2
    else
        echo "check-names: nothing to rename in $count units." >&2
    fi
    exit 0
fi

if [ "$reported" -gt 0 ]; then
    cat "$work/names"
    echo >&2
    echo "check-names: $reported names break the naming rule of CONTRIBUTING.md:" >&2
    sed -E "s/.*invalid case style for ([a-z ]+) '.*/\1/" "$work/names" | sort | uniq -c | sort -rn >&2
    echo "scripts/check-names.sh --fix renames them." >&2
    exit 1
fi
echo "check-names: $count units follow the naming rule." >&2

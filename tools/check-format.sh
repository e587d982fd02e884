#!/usr/bin/env bash
# Checks the project's own C++ sources against .clang-format and lists every line that differs.
# The project's own: the tracked .cpp and .h files but the generated glyph tables, which are
# committed as their generator writes them (nothing third-party is tracked); outside a git
# checkout, the same files found on disk.
#   tools/check-format.sh          check, exit 1 on any difference
#   tools/check-format.sh --fix    rewrite the files that differ
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
else
    mapfile -d '' files < <(find . \( -path './build*' -o -path ./dist -o -path ./.git \) -prune \
                                -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
fi
generated=(./editor/kit/font_atlas.cpp ./editor/kit/font_atlas_2x.cpp)
for i in "${!files[@]}"; do
    for g in "${generated[@]}"; do
        if [[ "./${files[$i]#./}" == "$g" ]]; then
            unset 'files[i]'
            break
        fi
    done
done
files=("${files[@]}")
((${#files[@]})) || { echo "check-format: no sources found" >&2; exit 1; }

if [[ "${1:-}" == --fix ]]; then
    "$clang_format" -i -- "${files[@]}"
else
    "$clang_format" --dry-run --Werror -- "${files[@]}"
    echo "check-format: ${#files[@]} files follow .clang-format"
fi

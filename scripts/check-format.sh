#!/usr/bin/env bash
# Fails when a C++ source of the project differs from the form .clang-format gives, naming each.
# Usage: check-format.sh [ROOT]   (default: the project). Fix with: clang-format -i FILE
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
format=${CLANG_FORMAT:-clang-format}
failed=0
while IFS= read -r -d '' file; do
    if ! "$format" --style=file "$file" | cmp -s - "$file"; then
        echo "check-format: $file differs from .clang-format's form (clang-format -i $file)" >&2
        failed=1
    fi
done < <(git ls-files -z -- '*.cpp' '*.h')
if [ "$failed" = 0 ]; then
    echo "check-format: every source is in .clang-format's form"
fi
exit $failed

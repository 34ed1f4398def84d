#!/usr/bin/env bash
# The layer check on a copy of the sources: it passes on the copy as it is, and fails, naming the
# file, on each violation planted into it, one at a time.
# Usage: plant_violations.sh CHECK_SCRIPT PROJECT_DIR
set -uo pipefail
check=$1
project=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for folder in platform zip map merge import app cli; do
    cp -r "$project/$folder" "$work/$folder"
done

failed=0
if ! out=$("$check" "$work" 2>&1); then
    echo "FAIL: the unchanged copy is refused:"
    echo "$out"
    failed=1
fi

# file to plant | line to plant | whether the check must refuse it
cases=(
    "import/Planted.cpp|#include \"app/WizardWindow.h\"|refuse"
    "zip/Planted.h|#include \"cli/Commands.h\"|refuse"
    "platform/Planted.cpp|  #  include \"app/Pictures.h\"|refuse"
    "platform/Planted.cpp|#include \"import/ImportLog.h\"|refuse"
    "zip/Planted.cpp|#include \"import/Unpacking.h\"|refuse"
    "cli/Planted.cpp|#include \"app/pages/ExtractionPage.h\"|refuse"
    "import/Planted.h|#include <QWidget>|refuse"
    "cli/Planted.cpp|#include <QtWidgets/QLabel>|refuse"
    "zip/Planted.cpp|#include <QtWidgets>|refuse"
    "import/Planted.cpp|#include <QDialog>|refuse"
    "app/Planted.cpp|#include <QWidget>|allow"
    "app/Planted.cpp|#include \"cli/Commands.h\"|refuse"
    "cli/Planted.cpp|#include \"import/Unpacking.h\"|allow"
    "import/Planted.cpp|#include <QImage>|allow"
    "import/Planted.cpp|// #include \"app/WizardWindow.h\" is what the window does|allow"
    "map/Planted.cpp|#include \"merge/FruitMerge.h\"|refuse"
    "map/reader/Planted.h|#include \"import/ImportLog.h\"|refuse"
    "map/Planted.cpp|#include \"zip/ZipReader.h\"|refuse"
    "map/Planted.h|#include <QLabel>|refuse"
    "merge/Planted.cpp|#include \"import/ImportRun.h\"|refuse"
    "merge/Planted.cpp|#include \"zip/ZipReader.h\"|refuse"
    "merge/Planted.h|#include \"cli/Commands.h\"|refuse"
    "zip/Planted.cpp|#include \"map/MapDocument.h\"|refuse"
    "platform/Planted.h|#include \"merge/SaleStations.h\"|refuse"
    "merge/Planted.cpp|#include \"map/MapDocument.h\"|allow"
    "map/Planted.cpp|#include \"platform/Error.h\"|allow"
    "import/Planted.cpp|#include \"merge/FruitMerge.h\"|allow"
    "cli/Planted.cpp|#include \"map/MapDocument.h\"|allow"
)
for row in "${cases[@]}"; do
    IFS='|' read -r file line expect <<<"$row"
    printf '%s\n' "$line" > "$work/$file"
    out=$("$check" "$work" 2>&1)
    status=$?
    rm "$work/$file"
    if [ "$expect" = refuse ]; then
        if [ "$status" = 0 ] || ! grep -q "$file" <<<"$out"; then
            echo "FAIL: '$line' in $file was not refused (exit $status): $out"
            failed=1
        else
            echo "ok    refused '$line' in $file"
        fi
    elif [ "$status" != 0 ]; then
        echo "FAIL: '$line' in $file was refused: $out"
        failed=1
    else
        echo "ok    allowed '$line' in $file"
    fi
done
exit $failed

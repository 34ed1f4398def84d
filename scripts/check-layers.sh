#!/usr/bin/env bash
# Fails when a file includes a layer above its own, or Qt Widgets outside the window.
#   platform/  includes nothing of ours but platform/
#   zip/       may include platform/
#   map/       may include platform/
#   merge/     may include map/ and platform/
#   import/    may include merge/, map/, zip/ and platform/
#   cli/       may include import/, merge/, map/, zip/ and platform/, never app/
#   app/       may include import/, merge/, map/, zip/ and platform/, never cli/; the only layer
#              with Qt Widgets
# Usage: check-layers.sh [ROOT]   (default: the project). PLODEX_QT_WIDGETS_DIR, when set, is Qt's
# QtWidgets include folder: every header in it counts as a Widgets header, beside the list below.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# Upward includes: the folder and the folders it must not include.
# zip/ and map/ stand side by side: neither includes the other.
declare -A forbidden=(
    [platform]="zip map merge import app cli"
    [zip]="map merge import app cli"
    [map]="zip merge import app cli"
    [merge]="zip import app cli"
    [import]="app cli"
    [cli]="app"
    [app]="cli"
)

# Qt Widgets headers: the module's own folder, and the classes a window is made of.
widgets='QtWidgets|QWidget|QApplication|QMainWindow|QDialog|QDialogButtonBox|QMessageBox|QFileDialog'
widgets+='|QInputDialog|QProgressDialog|QWizard|QWizardPage|QLabel|QPushButton|QAbstractButton|QToolButton'
widgets+='|QCheckBox|QRadioButton|QButtonGroup|QGroupBox|QFrame|QLineEdit|QTextEdit|QPlainTextEdit'
widgets+='|QTextBrowser|QComboBox|QSpinBox|QDoubleSpinBox|QAbstractSpinBox|QSlider|QAbstractSlider|QScrollBar'
widgets+='|QProgressBar|QListWidget|QListWidgetItem|QTreeWidget|QTreeWidgetItem|QTableWidget|QTableWidgetItem'
widgets+='|QListView|QTreeView|QTableView|QHeaderView|QAbstractItemView|QStyledItemDelegate|QItemDelegate'
widgets+='|QLayout|QBoxLayout|QHBoxLayout|QVBoxLayout|QGridLayout|QFormLayout|QStackedLayout|QSpacerItem'
widgets+='|QSizePolicy|QStackedWidget|QTabWidget|QTabBar|QScrollArea|QAbstractScrollArea|QSplitter|QMenu'
widgets+='|QMenuBar|QStatusBar|QToolBar|QDockWidget|QStyle|QStyleOption|QStylePainter|QCommonStyle|QProxyStyle'
widgets+='|QStyleFactory|QToolTip|QSystemTrayIcon|QCompleter|QGraphicsView|QGraphicsScene|QSplashScreen'
widgets+='|QDateEdit|QTimeEdit|QDateTimeEdit|QCalendarWidget|QColorDialog|QFontDialog|QErrorMessage'
if [ -n "${PLODEX_QT_WIDGETS_DIR:-}" ] && [ -d "$PLODEX_QT_WIDGETS_DIR" ]; then
    for header in "$PLODEX_QT_WIDGETS_DIR"/Q*; do
        name=${header##*/}
        case $name in *.*) continue ;; esac
        widgets+="|$name"
    done
fi

failed=0
report() {
    echo "check-layers: $1" >&2
    failed=1
}
sources() {
    [ -d "$1" ] || return 0
    find "$1" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.h.in' \) | sort
}

for layer in "${!forbidden[@]}"; do
    for above in ${forbidden[$layer]}; do
        while IFS= read -r hit; do
            [ -n "$hit" ] && report "$hit: $layer/ includes $above/, a layer above it"
        done < <(sources "$layer" | xargs -r grep -HnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]$above/" || true)
    done
    [ "$layer" = app ] && continue
    while IFS= read -r hit; do
        [ -n "$hit" ] && report "$hit: Qt Widgets outside app/"
    done < <(sources "$layer" | xargs -r grep -HnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<(QtWidgets/|($widgets)>)" || true)
done

if [ "$failed" = 0 ]; then
    echo "check-layers: every include points down (platform, zip and map, merge, import, then app and cli)"
fi
exit $failed

#!/usr/bin/env bash
# The program asked to end from outside (SIGTERM, SIGINT, SIGHUP) at each stage of the demo
# import, through the real window on an X server, driven with xdotool: on the setup page (where
# closing would ask), during the unpacking and during the run (every write slowed down by strace,
# so that the request comes in their middle), while the station box waits, and on the finished
# page. Each time the program ends with status 1, without a question, the log says why and ends
# with its end line, the map is the old one (the new one only once it was written), no temporary
# file of a write is left, and the package folder is emptied after a step it interrupted.
#
# Usage: signals_on_display.sh BIN_FOLDER
#   BIN_FOLDER  the build's bin folder: plodex with its ".grle", ".mod" and ".pkx" beside it
# Exits 77 (skipped) when Xvfb, xdotool, ImageMagick or a working strace is missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/scripts/xvfb.sh"
# shellcheck source=display-steps.sh
. "$top/tests/display/display-steps.sh"
bin=$(cd "$1" && pwd)

for tool in Xvfb xdotool import convert strace; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
strace -o /dev/null true 2>/dev/null || { echo "SKIP: this machine does not allow tracing"; exit 77; }

display_folders signals
xvfb_pid=""
app_pid=""
finish() {
    [ -z "$app_pid" ] || kill -KILL "$app_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT
fail_heading() { echo "FAIL (${case_name:-start})"; }

start_xvfb "$work/xvfb.log" || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
say "X server on $DISPLAY"

mill_tick_box="49 240 12 12"
click_at() { xdotool mousemove --window "$win" "$1" "$2" sleep 0.1 click 1; }
stations_shown() { darker_than 0.97 $grid_title_row && darker_than 0.9 $port_tick_box; }
port_tick_box="49 220 12 12"

# new_case NAME: a fresh demo game and program folder.
new_case() {
    case_name=$1
    say "case: $case_name"
    demo="$work/$case_name"
    mkdir -p "$demo/home" "$demo/runtime" "$demo/Plodex" "$demo/data"
    chmod 700 "$demo/runtime"
    USER=hrac "$top/scripts/make-demo-game.sh" "$demo/prefix" "$bin" >/dev/null
    cp -r "$bin/plodex" "$bin/.grle" "$bin/.mod" "$bin/.pkx" "$demo/Plodex/"
    logfile="$demo/Plodex/plodex.log"
    maps="$demo/prefix/drive_c/Program Files/Agrimont 2009/data/maps"
    mods="$demo/prefix/drive_c/users/hrac/Documents/My Games/Agrimont2009/mods"
    temp="$demo/data/AG2009 Plodex"
    cp "$maps/map01.i3d" "$demo/map-before.i3d"
}
# start_plodex: the program on the case's prefix.
start_plodex() {
    USER=hrac HOME="$demo/home" WINEPREFIX="$demo/prefix" XDG_DATA_HOME="$demo/data" \
        XDG_RUNTIME_DIR="$demo/runtime" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
        "$demo/Plodex/plodex" >"$demo/plodex.out" 2>&1 &
    app_pid=$!
    wait_for_main_window 60 30
}
# slow_down: from here on every write of the program waits a fifth of a second (strace, attached
# to all its threads), so that a request comes in the middle of the step.
traced() { ! grep -q '^TracerPid:[[:space:]]*0$' "/proc/$app_pid/status"; }
slow_down() {
    strace -f -qq -o /dev/null -e trace=write -e inject=write:delay_enter=200000 -p "$app_pid" &
    wait_for "strace attached" 30 traced
}
# choose_package: on the setup page, "Vyhledat", the package's name typed and Return.
choose_package() {
    act_until "opening the file dialog" dialog_open click_at $browse_button
    act_until "closing the file dialog" dialog_closed \
        eval 'xdotool key ctrl+a type --delay 80 oves.pkx; xdotool key Return'
}
# ended_by SIGNAL: sends the signal; the program ends by itself with status 1, asking nothing.
ended_by() {
    kill -"$1" "$app_pid"
    local end=$((SECONDS + 60))
    while kill -0 "$app_pid" 2>/dev/null; do
        ((SECONDS < end)) || fail "the program did not end after $1"
        sleep 0.2
    done
    local status=0
    wait "$app_pid" || status=$?
    app_pid=""
    ((status == 1)) || fail "plodex ended with status $status after $1, not 1"
    log_text >"$demo/log.txt"
    tail -n 1 "$demo/log.txt" | grep -qF -- "---------------=*( KONEC! )*=---------------" ||
        fail "no end line last"
    grep -qE -- "\] Ukončeno signálem $1$" "$demo/log.txt" || fail "no line of the end by $1"
    local left
    left=$(find "$demo/prefix" "$demo/data" -regextype posix-extended \
        -regex '.*\.plodex-[0-9]+-[A-Za-z0-9]{6}')
    [ -z "$left" ] || fail "temporary files left: $left"
    [ -z "$(find "$demo/data" "$demo/prefix" -name '*.plodex-lock')" ] || fail "a lock is left"
}
expect_line() { grep -qE -- "$1" "$demo/log.txt" || fail "no log line like: $1"; }
map_is_old() { cmp -s "$maps/map01.i3d" "$demo/map-before.i3d" || fail "the map changed"; }
# The package folder holds nothing but its mark.
temp_emptied() {
    [ "$(ls -A "$temp")" = .plodex-temp ] || fail "the temporary folder holds: $(ls -A "$temp")"
}
stopped_line() { expect_line "\] Import plodiny přerušen: přerušeno signálem $1; mapa zůstala beze změny$"; }

# On the setup page the window would ask whether to end the import: a signal cannot answer.
new_case setup
start_plodex
setup_page_for_package
choose_package
ended_by SIGTERM
map_is_old
! grep -q "Import plodiny přerušen" "$demo/log.txt" || fail "an import was said to be stopped"

# During the unpacking: the package is not unpacked further.
new_case unpacking
start_plodex
setup_page_for_package
choose_package
slow_down
click_at $next_button
wait_for "the unpacking" 120 log_has "Rozbaluji soubor "
ended_by SIGINT
stopped_line SIGINT
map_is_old
temp_emptied
! grep -q "Rozbalování archívu úspěšně dokončeno" "$demo/log.txt" || fail "the unpacking went on"

# During the run, at the backup: nothing is copied after it, the map is the old one.
new_case run
start_plodex
setup_page_for_package
choose_package
click_at $next_button
wait_for "end of the unpacking" 120 log_has "Rozbalování archívu úspěšně dokončeno"
slow_down
act_until "starting the run with Spustit" run_started click_at $next_button
ended_by SIGTERM
stopped_line SIGTERM
map_is_old
temp_emptied
! grep -q "Zapisuji mapu" "$demo/log.txt" || fail "the map was written"

# While the station box waits for "Potvrdit".
new_case stations
start_plodex
setup_page_for_package
choose_package
click_at $next_button
stations_after_unpacking
ended_by SIGHUP
stopped_line SIGHUP
map_is_old
temp_emptied
! grep -q "Přidání plodiny" "$demo/log.txt" || fail "a station was changed"

# On the finished page the import is done: the map is the new one, and no import was stopped.
new_case finished
start_plodex
setup_page_for_package
choose_package
click_at $next_button
stations_after_unpacking
click_at $confirm_button
wait_for "map written" 120 log_has "Zapisuji mapu: "
sleep 1
ended_by SIGTERM
! cmp -s "$maps/map01.i3d" "$demo/map-before.i3d" || fail "the map was not written"
grep -qF 'value="wheat barley rape maize oat"' "$maps/map01.i3d" || fail "the map lacks oat"
! grep -q "Import plodiny přerušen" "$demo/log.txt" || fail "the finished import was said to be stopped"
temp_emptied

say "all cases passed"

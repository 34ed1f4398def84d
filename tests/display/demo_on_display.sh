#!/usr/bin/env bash
# The demo import through the real program on an X server, driven with the mouse and the
# keyboard the way a person does it: the package mode, "Další", "Vyhledat" and the file dialog,
# the unpacking, "Spustit", the station box (untick the mill, type a multiplier, Return,
# "Potvrdit"), "Dokončit". Every step waits for the state it needs (a log line, a window, the
# look of the window in a screenshot), never for a fixed time alone. Afterwards the map, its
# backup, the copies and the log are checked. Then the undo: an import taken back with "Vrátit
# import" ("Ne" first, then "Ano"), and on a second start a backup restored with "Obnovit mapu ze
# zálohy…", the map's bytes checked each time; and a demo game with a texture missing, whose
# warning is answered "Ne" with nothing of the game changed. Then a game folder chosen that holds
# no game: Next on the setup page says so and stays. Last of the imports, two crops in one
# window: oat, then "Importovat další plodinu" and rye, both in the map with a backup each. At the
# very end the crop imported is taken out again with "Odebrat plodinu…" ("Ne" first, then "Ano"),
# which gives back the demo map as the game's own writer writes it.
#
# Usage: demo_on_display.sh BIN_FOLDER [RUNS]
#   BIN_FOLDER  the build's bin folder: plodex with its ".grle", ".mod" and ".pkx" beside it
#   RUNS        how many imports in a row (default 3); the runs close the file dialog in turn by
#               typing the name and Return, by a double click on the file, and by "Otevřít"
# Last, the program started with a package ("plodex FILE.pkx", as the desktop opens one) shows
# the setup page with the package chosen, and unpacks that package.
# PLODEX_DISPLAY_SHOTS=FOLDER keeps a screenshot of every step there.
# Exits 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/scripts/xvfb.sh"
# shellcheck source=display-steps.sh
. "$top/tests/display/display-steps.sh"
bin=$(cd "$1" && pwd)
runs=${2:-3}

for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

display_folders display
xvfb_pid=""
app_pid=""
finish() {
    [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT

fail_heading() { echo "FAIL (run ${run:-0})"; }

# The X server, on the first free display.
start_xvfb "$work/xvfb.log" || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
say "X server on $DISPLAY"

# Positions in the main window beside those of display-steps.sh, and in the file dialog.
mill_tick="55 246"        # the station grid, row 2, the tick
port_multiplier="565 226" # the station grid, row 1, the multiplier
dialog_file="140 70"      # the first file in the dialog's list
dialog_open_button="555 358" # the dialog's "Otevřít"
# Boxes (X Y W H) looked at in screenshots of the main window.
port_tick_box="49 220 12 12"
mill_tick_box="49 240 12 12"

back_button="477 578"     # "Zpět"
cancel_button="645 578"   # "Storno"

# start_plodex DEMO_FOLDER DATA_HOME [ARGUMENT...]: the program of the demo folder, on its own
# prefix.
start_plodex() {
    local folder=$1 data=$2
    shift 2
    USER=hrac HOME="$folder/home" WINEPREFIX="$folder/prefix" XDG_DATA_HOME="$data" \
        XDG_RUNTIME_DIR="$folder/runtime" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
        "$folder/Plodex/plodex" "$@" >"$folder/plodex.out" 2>&1 &
    app_pid=$!
}
# A message box of the program: a window of its title that is not the main window.
notice_window() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Agrimont 2009 Plodex$' 2>/dev/null); do
        if ! xdotool getwindowgeometry "$id" | grep -q 'Geometry: 700x600'; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
notice_shown() { notice_window >/dev/null; }
notice_gone() { ! notice_window >/dev/null; }
close_notice() {
    local id
    id=$(notice_window) || return 0
    # The box takes the focus as the file dialog does; Return presses its OK.
    xdotool windowfocus "$id" 2>/dev/null || true
    xdotool key Return
}

click_at() { # click_at X Y: a click in the main window
    xdotool mousemove --window "$win" "$1" "$2" sleep 0.1 click 1
}
# The station box is drawn: the page is white where its title row and its first tick stand.
stations_shown() { darker_than 0.97 $grid_title_row && darker_than 0.9 $port_tick_box; }

for run in $(seq 1 "$runs"); do
    say "run $run of $runs"
    demo="$work/run$run"
    mkdir -p "$demo/home" "$demo/runtime" "$demo/Plodex"
    chmod 700 "$demo/runtime"
    # The second run starts on a fresh account, whose data folder does not exist yet.
    data_home="$demo/data"
    if ((run == 2)); then
        data_home="$demo/fresh/share"
    else
        mkdir -p "$data_home"
    fi
    USER=hrac "$top/scripts/make-demo-game.sh" "$demo/prefix" "$bin" >/dev/null
    # The program with its data folders beside it, as a user unpacks it; the log lands there.
    cp -r "$bin/plodex" "$bin/.grle" "$bin/.mod" "$bin/.pkx" "$demo/Plodex/"
    logfile="$demo/Plodex/plodex.log"
    game="$demo/prefix/drive_c/Program Files/Agrimont 2009"
    maps="$game/data/maps"
    mods="$demo/prefix/drive_c/users/hrac/Documents/My Games/Agrimont2009/mods"

    start_plodex "$demo" "$data_home"
    wait_for_main_window 60 30
    shot welcome

    # Welcome page: the package mode, then Next: Return, its shortcut Alt+D, or a click.
    case $((run % 3)) in
    1) setup_page_for_package Return ;;
    2) setup_page_for_package alt+d ;;
    0) setup_page_for_package ;;
    esac
    shot setup-page
    # Basic setup page: "Vyhledat" opens the file dialog in the ".pkx" folder.
    act_until "opening the file dialog" dialog_open click_at $browse_button
    dialog=$(window_id '^Otevřít ZIP soubor$')
    shot file-dialog
    case $((run % 3)) in
    1) # the name typed, then Return (its completion list is open by then)
        choose_file() { xdotool key ctrl+a type --delay 80 oves.pkx; xdotool key Return; } ;;
    2) # a double click on the file in the list
        choose_file() { xdotool mousemove --window "$dialog" $dialog_file sleep 0.1 click --repeat 2 --delay 80 1; } ;;
    0) # a click on the file in the list, then "Otevřít"
        choose_file() {
            xdotool mousemove --window "$dialog" $dialog_file sleep 0.1 click 1
            xdotool mousemove --window "$dialog" $dialog_open_button sleep 0.3 click 1
        } ;;
    esac
    act_until "closing the file dialog" dialog_closed choose_file
    shot setup

    # Next: the settings block is logged and the package unpacked. The window is idle and the
    # button enabled, so one click must do (nothing of the file dialog may catch it). Every
    # other run clicks "Spustit" at once, without waiting for the unpacking, as an impatient
    # user does.
    click_at $next_button
    if ((run % 2 == 0)); then
        click_at $next_button
    fi
    stations_after_unpacking

    # Untick the mill, looking at the tick box until it is empty.
    act_until "unticking the mill" mill_unticked click_at $mill_tick
    # A multiplier for the port: a click opens the editor, Return ends the edit only.
    click_at $port_multiplier
    sleep 0.3
    if ((run == 2)); then
        confirm_with_multiplier keys
    else
        confirm_with_multiplier
    fi

    # "Dokončit" closes the program: its shortcut Alt+D in the first run, a click in the others.
    if ((run == 1)); then
        act_until "closing with Alt+D" program_ended press_keys alt+d
    else
        act_until "closing with Dokončit" program_ended click_at $next_button
    fi
    status=0
    wait "$app_pid" || status=$?
    app_pid=""
    ((status == 0)) || fail "plodex ended with status $status"

    # The log: the steps, the mill left out, the end line last.
    log_text >"$demo/log.txt"
    expect_line() { grep -qE -- "$1" "$demo/log.txt" || fail "no log line like: $1"; }
    expect_line "Rozbaluji archiv .*oves\.pkx$"
    expect_line "Zálohování mapy .*map01\.i3d do souboru .*map01\.i3d\..* \.\.\. OK$"
    expect_line "Kopírování textůry .*oat_diffuse\.dds do souboru .* \.\.\. OK$"
    expect_line "Kopírování shaderu .*oatShader\.xml do souboru .* \.\.\. OK$"
    expect_line "Kopírování MODu .*PriceMod\.zip do souboru .* \.\.\. OK$"
    expect_line "Přidání plodiny oat do výkupu Přístav:$"
    expect_line "Přidání plodiny oat do výkupu Pivovar:$"
    ! grep -q "Přidání plodiny oat do výkupu Mlýn" "$demo/log.txt" || fail "the unticked mill was changed"
    [ "$(grep -c 'Zapisuji mapu: ' "$demo/log.txt")" -eq 1 ] || fail "not one map write"
    tail -n 1 "$demo/log.txt" | grep -qF -- "---------------=*( KONEC! )*=---------------" || fail "no end line"

    # The map, its backup and the copies.
    check_demo_import
    # The temporary folder, in a data folder of the user's alone when Plodex had to make it.
    [ -f "$data_home/AG2009 Plodex/.plodex-temp" ] || fail "no temporary folder in $data_home"
    if ((run == 2)); then
        [ "$(stat -c %a "$demo/fresh")" = 700 ] || fail "the new data folder is open to others"
    fi
    say "run $run passed"
done
say "all $runs runs passed"

# A ".pkx" that is plain text: the page says so (log, page, message), Next stays disabled, Back
# leads to the setup page and Cancel ends the program; nothing of the game changes.
run=text
say "a package that is no archive"
demo="$work/text"
mkdir -p "$demo/home" "$demo/data" "$demo/runtime" "$demo/Plodex"
chmod 700 "$demo/runtime"
USER=hrac "$top/scripts/make-demo-game.sh" "$demo/prefix" "$bin" >/dev/null
cp -r "$bin/plodex" "$bin/.grle" "$bin/.mod" "$bin/.pkx" "$demo/Plodex/"
printf 'Toto je jen text, žádný archiv.\n' >"$demo/Plodex/.pkx/poznamky.pkx"
logfile="$demo/Plodex/plodex.log"
maps="$demo/prefix/drive_c/Program Files/Agrimont 2009/data/maps"
start_plodex "$demo" "$demo/data"
wait_for_main_window 60 30
setup_page_for_package
act_until "opening the file dialog" dialog_open click_at $browse_button
choose_text() { xdotool key ctrl+a type --delay 80 poznamky.pkx; xdotool key Return; }
act_until "closing the file dialog" dialog_closed choose_text
refusals_reach() { (($(log_text | grep -c 'Rozbalování archívu selhalo: soubor ') >= $1)); }
for attempt in 1 2; do
    click_at $next_button
    wait_for "the unpacking's refusal" 60 refusals_reach $attempt
    wait_for "the message box" 30 notice_shown
    shot not-an-archive
    act_until "closing the message box" notice_gone close_notice
    log_has "není archiv ZIP" || fail "the log does not say that the file is no archive"
    # Next is disabled: a click leads nowhere.
    click_at $next_button
    sleep 1
    ! log_has "Zálohování mapy" || fail "Next led on from a file that is no archive"
    ! log_has "Import plodiny" || fail "an import started from a file that is no archive"
    if ((attempt == 1)); then
        act_until "going back to the setup page" setup_shown click_at $back_button
    fi
done
act_until "ending with Storno" program_ended click_at $cancel_button
wait "$app_pid" || true
app_pid=""
[ "$(log_text | grep -c 'Rozbalování archívu selhalo')" -eq 2 ] || fail "not two refusals in the log"
cmp -s "$maps/map01.i3d" "$top/assets/demo/map01.i3d" || fail "the map changed"
! ls "$maps"/map01.i3d.* >/dev/null 2>&1 || fail "a backup was made"
say "the package that is no archive passed"

# --- Undoing from the window: "Vrátit import" on the finished page, then "Obnovit mapu ze
# zálohy…" on the welcome page of a second start; the map's bytes are checked each time.
undo_button="380 578"       # "Vrátit import", in the bottom bar left of "Zpět"
restore_link="100 531"      # "Obnovit mapu ze zálohy…" on the welcome page
# A question box of the program (title "AG2009 Plodex").
question_window() { xdotool search --onlyvisible --name '^AG2009 Plodex$' 2>/dev/null | head -n 1; }
question_shown() { [ -n "$(question_window)" ]; }
question_gone() { ! question_shown; }
# answer_question yes|no|alt+a: "Ne" is the default button, Return presses it; "Ano" is clicked,
# or pressed with its shortcut Alt+A.
answer_question() {
    local id
    id=$(question_window) || return 0
    [ -n "$id" ] || return 0
    xdotool windowfocus "$id" 2>/dev/null || true
    if [ "$1" = no ]; then
        xdotool key Return
    elif [ "$1" = alt+a ]; then
        xdotool key alt+a
    else
        local geometry width height
        geometry=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p')
        width=${geometry%x*}
        height=${geometry#*x}
        xdotool mousemove --window "$id" $((width - $ano_from_right)) $((height - 24)) sleep 0.1 click 1
    fi
}
ano_from_right=134 # "Ano" left of "Ne", both at the bottom right of the box
restore_dialog() { window_id '^Obnovit mapu ze zálohy$'; }
restore_dialog_open() { [ -n "$(restore_dialog)" ]; }
restore_dialog_closed() { ! restore_dialog_open; }
restores_reach() { (($(log_text | grep -c 'Obnovení mapy .* ... OK$') >= $1)); }

# new_demo NAME: a fresh demo game and program in $demo.
new_demo() {
    demo="$work/$1"
    mkdir -p "$demo/home" "$demo/data" "$demo/runtime" "$demo/Plodex"
    chmod 700 "$demo/runtime"
    USER=hrac "$top/scripts/make-demo-game.sh" "$demo/prefix" "$bin" >/dev/null
    cp -r "$bin/plodex" "$bin/.grle" "$bin/.mod" "$bin/.pkx" "$demo/Plodex/"
    logfile="$demo/Plodex/plodex.log"
    maps="$demo/prefix/drive_c/Program Files/Agrimont 2009/data/maps"
    map="$maps/map01.i3d"
}
# open_program: starts the program of $demo and waits for its main window.
open_program() {
    start_plodex "$demo" "$demo/data"
    wait_for_main_window 60 30
}
# start_import: from the welcome page to "Spustit" pressed, the package typed into the dialog.
start_import() {
    setup_page_for_package
    act_until "opening the file dialog" dialog_open click_at $browse_button
    choose_oves() { xdotool key ctrl+a type --delay 80 oves.pkx; xdotool key Return; }
    act_until "closing the file dialog" dialog_closed choose_oves
    click_at $next_button
    wait_for "end of the unpacking" 120 log_has "Rozbalování archívu úspěšně dokončeno"
    run_started_or_asked() { log_has "Zálohování mapy " || question_shown; }
    act_until "starting the run with Spustit" run_started_or_asked click_at $next_button
}

run=undo
say "undoing the import from the window"
new_demo undo
open_program
start_import
wait_for "station box" 120 stations_shown
click_at $confirm_button
wait_for "map written" 120 log_has "Zapisuji mapu: "
sleep 0.5
shot undo-finished
cp "$map" "$demo/imported.i3d"
cmp -s "$map" "$top/assets/demo/map01.i3d" && fail "the import did not change the map"
# "Ne", the default, changes nothing.
act_until "asking whether to undo" question_shown click_at $undo_button
shot undo-question
act_until "answering Ne" question_gone answer_question no
sleep 0.5
cmp -s "$map" "$demo/imported.i3d" || fail "Ne on the undo question changed the map"
! log_has "Obnovení mapy " || fail "Ne on the undo question restored the map"
# "Ano" puts the backup of the import back.
act_until "asking whether to undo again" question_shown click_at $undo_button
act_until "answering Ano" question_gone answer_question yes
wait_for "the restore in the log" 60 restores_reach 1
wait_for "the message of the undo" 30 notice_shown
shot undo-done
act_until "closing the message" notice_gone close_notice
cmp -s "$map" "$top/assets/demo/map01.i3d" || fail "Vrátit import did not bring back the original map"
saved=$(log_text | sed -n 's/.*Zálohování mapy .* do souboru \(.*\) \.\.\. OK$/\1/p' | tail -n 1)
[ -n "$saved" ] && cmp -s "$saved" "$demo/imported.i3d" || fail "the map with the crop was not kept as a backup"
act_until "closing with Dokončit" program_ended click_at $next_button
wait "$app_pid" || true
app_pid=""

say "restoring from the welcome page"
open_program
shot welcome-restore-link
# With the keyboard alone: the link's shortcut Alt+O, Down chooses the newest backup (the map
# with the crop that the undo kept), Return asks; "Ne", the default, changes nothing, and a
# second Return asks again, answered with Alt+A.
act_until "opening the restore dialog with Alt+O" restore_dialog_open press_keys alt+o
dialog=$(restore_dialog)
sleep 1
shot restore-dialog
xdotool windowfocus "$dialog" 2>/dev/null || true
xdotool key Down
sleep 0.3
shot restore-chosen
ask_restore() { xdotool windowfocus "$dialog" 2>/dev/null || true; xdotool key Return; }
act_until "asking whether to restore" question_shown ask_restore
shot restore-question
act_until "answering Ne with Return" question_gone answer_question no
sleep 0.5
restore_dialog_open || fail "Ne closed the restore dialog"
! restores_reach 2 || fail "Ne on the restore question restored the map"
act_until "asking whether to restore again" question_shown ask_restore
act_until "answering Ano with Alt+A" question_gone answer_question alt+a
wait_for "the second restore in the log" 60 restores_reach 2
wait_for "the message of the restore" 30 notice_shown
shot restore-done
act_until "closing the message" notice_gone close_notice
wait_for "the restore dialog closing" 30 restore_dialog_closed
chosen=$(log_text | sed -n 's/.*Obnovení mapy .* ze zálohy \(.*\) \.\.\. OK$/\1/p' | tail -n 1)
[ "$chosen" = "$saved" ] || fail "the restore took $chosen, not the newest backup $saved"
cmp -s "$map" "$chosen" || fail "the map differs from the backup chosen in the dialog"
act_until "ending with Storno" program_ended click_at $cancel_button
wait "$app_pid" || true
app_pid=""
say "undo and restore passed"

# --- A map with a fault of its own: the warning names it before anything is changed; "Ne"
# leaves the game as it was.
run=health
say "the warning about a broken map"
new_demo health
rm "$maps/textures/foliage/wheat_diffuse.dds"
open_program
start_import
wait_for "the warning" 120 question_shown
shot health-warning
log_has "Zálohování mapy " && fail "the map was backed up before the warning was answered"
act_until "answering Ne" question_gone answer_question no
wait_for "the notice of the stop" 30 notice_shown
shot health-stopped
act_until "closing the message" notice_gone close_notice
log_has "Import plodiny přerušen: import nebyl spuštěn, mapa už obsahuje chyby (1)" ||
    fail "the log does not say that the import was not run"
log_has 'řádek 13: soubor "textures/foliage/wheat_diffuse.dds" ve hře chybí' ||
    fail "the log does not name the fault"
cmp -s "$map" "$top/assets/demo/map01.i3d" || fail "the map changed"
! ls "$maps"/map01.i3d.1* >/dev/null 2>&1 || fail "a backup was made"
[ ! -e "$maps/textures/foliage/oat_diffuse.dds" ] || fail "a texture was copied"
act_until "closing with Dokončit" program_ended click_at $next_button
wait "$app_pid" || true
app_pid=""
say "the warning passed"

# --- Started with a package, as the desktop opens a ".pkx": the setup page in the package mode
# with the package in the source field, at once; Next unpacks that package.
run=open-with
say "plodex FILE.pkx"
run_unpacking() { log_has "Rozbaluji archiv"; }
# answer_yes: Alt+A in the question box presses "Ano" (its default is the safe "Ne").
answer_yes() {
    local id
    id=$(question_window)
    [ -n "$id" ] || return 0
    xdotool windowfocus "$id" 2>/dev/null || true
    xdotool key alt+a
}
new_demo open-with
package="$demo/Plodex/.pkx/oves.pkx"
start_plodex "$demo" "$demo/data" "$package"
wait_for_main_window 60 30
wait_for "the setup page" 30 setup_shown
# The yellow field holds the path's dark letters.
package_in_field() { darker_than 0.97 $source_field R; }
wait_for "the package in the source field" 30 package_in_field
shot opened-with-package
! log_has "Rozbaluji archiv" || fail "the package was unpacked before Next"
act_until "unpacking with Další" run_unpacking click_at $next_button
wait_for "end of the unpacking" 120 log_has "Rozbalování archívu úspěšně dokončeno"
log_has "Rozbaluji archiv $package" || fail "not the package the program was started with was unpacked"
shot opened-with-package-unpacked
# Storno asks first; "Ano" ends the program.
act_until "asking whether to end" question_shown click_at $cancel_button
act_until "answering Ano" program_ended answer_yes
wait "$app_pid" || true
app_pid=""
log_has "Ukončno stisknutím tlačítka Storno" || fail "Storno is not in the log"
cmp -s "$maps/map01.i3d" "$top/assets/demo/map01.i3d" || fail "the map changed"
say "the start with a package passed"

# --- A game folder that is no game: chosen with "Vyhledat" beside the game field, Next on the
# setup page says what is wrong and stays there; nothing is unpacked.
run=not-a-game
say "a game folder that is no game"
game_button="621 387"     # "Vyhledat" beside the game folder field
new_demo not-a-game
not_a_game="$demo/jina-slozka"
mkdir -p "$not_a_game"
open_program
setup_page_for_package
folder_dialog_open() { [ -n "$(window_id '^Výběr složky$')" ]; }
folder_dialog_closed() { ! folder_dialog_open; }
act_until "opening the folder dialog" folder_dialog_open click_at $game_button
choose_folder() { xdotool key ctrl+a type --delay 40 "$not_a_game"; xdotool key Return; }
act_until "closing the folder dialog" folder_dialog_closed choose_folder
act_until "opening the file dialog" dialog_open click_at $browse_button
choose_oves() { xdotool key ctrl+a type --delay 80 oves.pkx; xdotool key Return; }
act_until "closing the file dialog" dialog_closed choose_oves
shot not-a-game-chosen
refused_setup() { log_has "Import nelze spustit: Ve složce \"$not_a_game\" není hra Agrimont 2009"; }
act_until "Next refused on the setup page" refused_setup click_at $next_button
wait_for "the message box" 30 notice_shown
shot not-a-game-message
act_until "closing the message box" notice_gone close_notice
setup_shown || fail "the setup page was left for a folder that is no game"
! log_has "Nastavení importu:" || fail "the settings were committed for a folder that is no game"
! log_has "Rozbaluji archiv" || fail "the package was unpacked for a folder that is no game"
act_until "asking whether to end" question_shown click_at $cancel_button
act_until "answering Ano" program_ended answer_yes
wait "$app_pid" || true
app_pid=""
cmp -s "$map" "$top/assets/demo/map01.i3d" || fail "the map changed"
say "the folder that is no game passed"

# --- Two crops in one window: oat, then "Importovat další plodinu" on the finished page and rye,
# with its own unpacking, backup and station choice.
run=two-crops
say "two crops in one window"
another_button="568 403"  # "Importovat další plodinu" on the finished page
new_demo two-crops
# The rye package: the demo's description and shader renamed, two small textures of its own.
rye="$demo/rye"
mkdir -p "$rye"
sed 's/oat/rye/g; s/Oves/Žito/; s/1\.15/1.25/' "$top/assets/demo/package/oat.i3d" >"$rye/rye.i3d"
sed 's/oat/rye/g' "$top/assets/demo/package/oatShader.xml" >"$rye/ryeShader.xml"
printf 'DDS rye standing' >"$rye/rye_diffuse.dds"
printf 'DDS rye stubble' >"$rye/rye_cut_diffuse.dds"
packer="$(dirname "$bin")/tools/plodex-demo-package"
[ -x "$packer" ] || fail "no $packer to pack the rye package with"
"$packer" --files-only "$rye" "$demo/Plodex/.pkx/zito.pkx" || fail "the rye package was not packed"
log_count() { log_text | grep -cF -- "$1" || true; }
count_reaches() { (($(log_count "$1") >= $2)); }
open_program
start_import
wait_for "station box" 120 stations_shown
click_at $confirm_button
wait_for "map written" 120 log_has "Zapisuji mapu: "
sleep 0.5
shot first-crop-done
# The finished page: the summary names the crop; the button leads back to the setup page.
act_until "Importovat další plodinu" setup_shown click_at $another_button
log_has "Import další plodiny" || fail "the log does not mark the second import"
shot another-crop-setup
act_until "opening the file dialog" dialog_open click_at $browse_button
choose_rye() { xdotool key ctrl+a type --delay 80 zito.pkx; xdotool key Return; }
act_until "closing the file dialog" dialog_closed choose_rye
second_unpacking() { count_reaches "Rozbaluji archiv " 2; }
act_until "unpacking the second package" second_unpacking click_at $next_button
wait_for "end of the second unpacking" 120 count_reaches "Rozbalování archívu úspěšně dokončeno" 2
second_run() { count_reaches "Zálohování mapy " 2; }
act_until "starting the second run with Spustit" second_run click_at $next_button
wait_for "second station box" 120 stations_shown
shot second-crop-stations
click_at $confirm_button
wait_for "second map written" 120 count_reaches "Zapisuji mapu: " 2
sleep 0.5
shot second-crop-done
grep -qF '<FoliageSubLayer name="oat"' "$map" || fail "the map lost the oat"
grep -qF '<FoliageSubLayer name="rye"' "$map" || fail "the map lacks the rye"
grep -qF 'value="wheat barley rape maize oat rye"' "$map" || fail "the port does not buy both crops"
backups=("$maps"/map01.i3d.*_*) # the backups' stamps join date and time with "_"
[ ${#backups[@]} -eq 2 ] || fail "not two backups beside the map: ${backups[*]}"
[ "$(log_count "Nastavení importu:")" -eq 2 ] || fail "not two settings blocks in the log"
[ "$(log_count "-----=*( Plodex verze ")" -eq 1 ] || fail "the log was started twice"
act_until "closing with Dokončit" program_ended click_at $next_button
wait "$app_pid" || true
app_pid=""
log_text | tail -n 1 | grep -qF -- "---------------=*( KONEC! )*=---------------" || fail "no end line"
say "two crops in one window passed"

# import_demo_crop: the program started, the demo package imported with the stations as they
# are; the map it wrote is kept as $demo/imported.i3d.
import_demo_crop() {
    open_program
    start_import
    wait_for "station box" 120 stations_shown
    click_at $confirm_button
    wait_for "map written" 120 log_has "Zapisuji mapu: "
    sleep 0.5
    cp "$map" "$demo/imported.i3d"
}

# --- Taking the crop out again: after the import, on a second start, "Odebrat plodinu…" on the
# welcome page lists the map's crops; the demo crop chosen by typing its name, "Odebrat" asks
# ("Ne", the default, changes nothing), "Ano" takes it out, and the map is the demo map again, in
# the form the game's own writer gives it.
run=remove
say "removing the crop from the welcome page"
remove_link="70 505"        # "Odebrat plodinu…" on the welcome page, above the restore link
remove_button="503 335"     # "Odebrat" in the dialog
remove_dialog() { window_id '^Odebrat plodinu$'; }
remove_dialog_open() { [ -n "$(remove_dialog)" ]; }
remove_dialog_closed() { ! remove_dialog_open; }
new_demo remove
"$bin/plodex-cli" format "$map" "$demo/demo-written.i3d" || fail "the demo map could not be formatted"
import_demo_crop
grep -qF '<FoliageSubLayer name="oat"' "$map" || fail "the import did not add the oat"
act_until "closing with Dokončit" program_ended click_at $next_button
wait "$app_pid" || true
app_pid=""

open_program
shot welcome-remove-link
act_until "opening the remove dialog" remove_dialog_open click_at $remove_link
dialog=$(remove_dialog)
sleep 1
shot remove-dialog
# The list has the focus: typing the crop's name chooses its row.
xdotool windowfocus "$dialog" 2>/dev/null || true
xdotool type --delay 80 oat
sleep 0.3
shot remove-chosen
click_remove() { xdotool mousemove --window "$dialog" $remove_button sleep 0.1 click 1; }
act_until "asking whether to remove" question_shown click_remove
shot remove-question
act_until "answering Ne with Return" question_gone answer_question no
sleep 0.5
remove_dialog_open || fail "Ne closed the remove dialog"
cmp -s "$map" "$demo/imported.i3d" || fail "Ne on the remove question changed the map"
! log_has "Odebírám plodinu oat" || fail "Ne on the remove question took the crop out"
ask_remove() { xdotool windowfocus "$dialog" 2>/dev/null || true; xdotool key alt+o; }
act_until "asking whether to remove again with Alt+O" question_shown ask_remove
act_until "answering Ano" question_gone answer_question yes
wait_for "the removal in the log" 60 count_reaches "Zapisuji mapu: " 2
wait_for "the message of the removal" 30 notice_shown
shot remove-done
act_until "closing the message" notice_gone close_notice
sleep 0.5
shot remove-listed-again
cmp -s "$map" "$demo/demo-written.i3d" || fail "the map without the crop is not the demo map"
! grep -q 'oat' "$map" || fail "the map still names the oat"
kept=$(log_text | sed -n 's/.*Zálohování mapy .* do souboru \(.*\) \.\.\. OK$/\1/p' | tail -n 1)
[ -n "$kept" ] && cmp -s "$kept" "$demo/imported.i3d" || fail "the map with the crop was not kept as a backup"
[ ! -e "$maps/textures/foliage/oat_diffuse.dds" ] || fail "the crop's texture is still in the game"
ls "$maps/textures/foliage"/oat_diffuse.dds.* >/dev/null 2>&1 || fail "the crop's texture was not kept aside"
close_remove() { xdotool windowfocus "$dialog" 2>/dev/null || true; xdotool key Escape; }
act_until "closing the dialog with Escape" remove_dialog_closed close_remove
act_until "ending with Storno" program_ended click_at $cancel_button
wait "$app_pid" || true
app_pid=""
say "removing the crop passed"

# --- Updating a crop: the demo package imported a second time in the same window; the question
# about the crop already in the map offers "Nahradit", which takes the earlier version out and
# adds the package's in one run. With the same package the map is the one its first import gave.
run=replace
say "replacing the crop with Nahradit"
new_demo replace
import_demo_crop
act_until "Importovat další plodinu" setup_shown click_at $another_button
act_until "opening the file dialog" dialog_open click_at $browse_button
act_until "closing the file dialog" dialog_closed choose_oves
act_until "unpacking the package again" second_unpacking click_at $next_button
wait_for "end of the second unpacking" 120 count_reaches "Rozbalování archívu úspěšně dokončeno" 2
act_until "Spustit: the question about the crop in the map" question_shown click_at $next_button
sleep 0.5
shot replace-question
answer_replace() {
    local id
    id=$(question_window) || return 0
    [ -n "$id" ] || return 0
    xdotool windowfocus "$id" 2>/dev/null || true
    xdotool key alt+h
}
act_until "answering Nahradit with Alt+H" question_gone answer_replace
wait_for "the replacing in the log" 60 log_has "Plodina oat je v mapě, nahrazuji ji novou verzí"
wait_for "the station box after the replacing" 120 stations_shown
click_at $confirm_button
wait_for "the second map written" 120 count_reaches "Zapisuji mapu: " 2
sleep 0.5
shot replace-done
cmp -s "$map" "$demo/imported.i3d" || fail "the map after Nahradit is not the map of the first import"
[ "$(grep -c '<FoliageSubLayer name="oat"' "$map")" -eq 1 ] || fail "the oat is in the map other than once"
backups=("$maps"/map01.i3d.*_*)
[ ${#backups[@]} -eq 2 ] || fail "not one backup for each import: ${backups[*]}"
act_until "closing with Dokončit" program_ended click_at $next_button
wait "$app_pid" || true
app_pid=""
say "replacing the crop passed"

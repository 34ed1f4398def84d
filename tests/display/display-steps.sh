# Sourced by the display tests, which drive a window of the program on an X server with xdotool:
# the steps they share. What the sourcing test gives them:
#   work, shots    its folder and the screenshots' (display_folders makes them)
#   logfile        the program's plodex.log, once the program has a folder
#   app_pid, win   the program's process and its main window (wait_for_main_window sets win)
#   mill_tick_box  the inside of the mill's tick box in the station grid
#   maps, mods, bin, top  the game's maps and mods folders, the program's folder, the project
#   click_at X Y   a click in the main window; stations_shown: the station box is drawn
# After sourcing, a test may define fail_heading (the words before a failure's message, "FAIL"
# by default) and fail_details (more output for a failure, on standard error; nothing by default).

# display_folders NAME: makes $work, plodex-NAME.XXXXXX in the temporary folder, and $shots,
# where every step's screenshot goes: PLODEX_DISPLAY_SHOTS when set, else $work/shots. A failure
# keeps the latter in plodex-NAME-failure.XXXXXX.
display_folders() {
    display_name=$1
    work=$(mktemp -d "${TMPDIR:-/tmp}/plodex-$display_name.XXXXXX")
    shots=${PLODEX_DISPLAY_SHOTS:-$work/shots}
    mkdir -p "$shots"
}

# Positions in the main window, from its design: without a window manager it has no frame, and
# its X window is its client area, 700 x 600, on Linux and under Wine alike. The station grid's
# rows are the test's: their height follows the style.
next_button="557 578"    # Next: "Další", "Spustit", "Dokončit"
pkx_mode="372 500"       # the PKX mode button
browse_button="621 331"  # "Vyhledat" beside the package field
confirm_button="622 403" # "Potvrdit"
# Boxes (X Y W H) looked at in screenshots of the main window.
grid_title_row="48 201 590 14"
source_field="170 325 300 12" # the source field, yellow on the setup page

say() { echo "[$(date +%T)] $*"; }
step=0
shot() {
    step=$((step + 1))
    import -window root "$shots/$(printf '%02d' "$step")-$1.png" 2>/dev/null || true
}
fail_heading() { echo FAIL; }
fail_details() { :; }
fail() {
    echo "$(fail_heading): $*" >&2
    shot failure
    [ -f "${logfile:-}" ] && { echo "--- plodex.log:" >&2; log_text >&2; }
    fail_details >&2
    if [ -z "${PLODEX_DISPLAY_SHOTS:-}" ]; then
        # Kept for a look at what the window showed.
        shots=$(mktemp -d "${TMPDIR:-/tmp}/plodex-$display_name-failure.XXXXXX")
        cp "$work"/shots/*.png "$shots/" 2>/dev/null || true
    fi
    echo "screenshots in $shots" >&2
    exit 1
}
# wait_for WHAT SECONDS COMMAND...: polls the command until it succeeds.
wait_for() {
    local what=$1 limit=$2
    shift 2
    local end=$((SECONDS + limit))
    until "$@"; do
        ((SECONDS < end)) || fail "no $what after ${limit} s"
        sleep 0.2
    done
}
# act_until WHAT CONDITION ACTION...: does the action, and again as a person would when the
# window did not take it (a click that came while a button was still disabled is lost), until
# the condition (a function) holds.
act_until() {
    local what=$1 condition=$2 attempt end
    shift 2
    for attempt in 1 2 3 4 5 6 7 8; do
        "$@"
        end=$((SECONDS + 6))
        while ((SECONDS < end)); do
            "$condition" && return 0
            sleep 0.2
        done
        say "$what: not yet, again"
    done
    fail "$what did not happen"
}

# The main window: the visible window of the program's title that is 700 x 600 (without a window
# manager there is no frame).
main_window() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Agrimont 2009 Plodex$' 2>/dev/null); do
        if xdotool getwindowgeometry "$id" 2>/dev/null | grep -q 'Geometry: 700x600'; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
window_id() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
# The log is written in the Windows code page of Czech, with CR LF line ends.
log_text() { iconv -f WINDOWS-1250 -t UTF-8 "$logfile" 2>/dev/null | tr -d '\r'; }
log_has() { log_text | grep -qF -- "$1"; }

# Mean brightness (0 to 1) of a box of the main window, from a screenshot; with a channel (R, G
# or B) the mean of that channel alone.
brightness() { # brightness X Y W H [CHANNEL]
    local file="$work/probe.png" channel=(-colorspace Gray)
    [ -z "${5:-}" ] || channel=(-channel "$5" -separate)
    import -window "$win" "$file" 2>/dev/null || return 1
    convert "$file" -crop "$3x$4+$1+$2" +repage "${channel[@]}" -format '%[fx:mean]' info:
}
darker_than() { # darker_than LIMIT X Y W H [CHANNEL]
    local b
    b=$(brightness "${@:2}") || return 1
    awk -v b="$b" -v limit="$1" 'BEGIN { exit !(b < limit) }'
}
brighter_than() { # brighter_than LIMIT X Y W H [CHANNEL]
    local b
    b=$(brightness "${@:2}") || return 1
    awk -v b="$b" -v limit="$1" 'BEGIN { exit !(b > limit) }'
}

# States of the window and the program, for wait_for and act_until; the boxes are the test's.
# The setup page is shown: its source field is yellow (no blue in it).
setup_shown() { darker_than 0.2 $source_field B; }
mill_unticked() { brighter_than 0.97 $mill_tick_box; }
dialog_open() { [ -n "$(window_id '^Otevřít ZIP soubor$')" ]; }
dialog_closed() { ! dialog_open; }
run_started() { log_has "Zálohování mapy "; }
program_ended() { ! kill -0 "$app_pid" 2>/dev/null; }

# Steps of the demo import that both windows take alike; click_at is the test's.
# wait_for_main_window WINDOW_SECONDS HEADER_SECONDS: the main window shown (its id in win), then
# the log's header written.
wait_for_main_window() {
    wait_for "main window" "$1" main_window >/dev/null
    win=$(main_window)
    wait_for "log header" "$2" log_has "-----=*( Plodex verze "
}
# press_keys KEY...: keys typed into the main window, as xdotool names them (Return, alt+d).
press_keys() {
    xdotool windowfocus "$win" 2>/dev/null || true
    xdotool key "$@"
}
# setup_page_for_package [KEY]: on the welcome page the package mode, then Next until the setup
# page is shown: clicked, or with the key (Return: Next is the default button; alt+d: its
# shortcut).
setup_page_for_package() {
    click_at $pkx_mode
    if [ -n "${1:-}" ]; then
        act_until "reaching the setup page with $1" setup_shown press_keys "$1"
    else
        act_until "reaching the setup page" setup_shown click_at $next_button
    fi
}
# stations_after_unpacking: after Next on the setup page, the unpacking's end in the log, then
# "Spustit" until the run starts, the merge and the station box; nothing confirmed before
# "Potvrdit".
stations_after_unpacking() {
    wait_for "end of the unpacking" 120 log_has "Rozbalování archívu úspěšně dokončeno"
    shot unpacked
    act_until "starting the run with Spustit" run_started click_at $next_button
    wait_for "merge" 120 log_has "Přidán tag do mapy [FoliageMultiLayer]"
    wait_for "station box" 120 stations_shown
    shot stations
    ! log_has "Přidání plodiny" || fail "the stations were confirmed without Potvrdit"
}
# confirm_with_multiplier [keys]: in the open editor of the port's multiplier, 1.4 typed (with
# keys as a Czech player writes it, "1,4") and Return, which ends the edit only; then
# "Potvrdit", clicked or (keys) reached with Tab out of the grid and pressed with Return, and the
# map written, with 1.4 either way.
confirm_with_multiplier() {
    xdotool key ctrl+a
    if [ "${1:-}" = keys ]; then
        xdotool type --delay 80 1,4
    else
        xdotool type --delay 80 1.4
    fi
    xdotool key Return
    sleep 1
    shot multiplier
    ! log_has "Přidání plodiny" || fail "Return in the multiplier's editor confirmed the stations"
    if [ "${1:-}" = keys ]; then
        xdotool key Tab
        sleep 0.5
        shot tab-to-potvrdit
        ! log_has "Přidání plodiny" || fail "Tab out of the grid confirmed the stations"
        xdotool key Return
    else
        click_at $confirm_button
    fi
    wait_for "map written" 120 log_has "Zapisuji mapu: "
    shot done
}

# check_demo_import: the game after the demo import. The map has oat at the port with the typed
# multiplier and at the farm shop with the package's, the mill as it was; the backup holds the
# map as it was; the shader, the texture and the price mod are copied.
check_demo_import() {
    local map="$maps/map01.i3d" text backups
    for text in 'value="wheat barley rape maize oat"' 'value="1.1 1.0 1.2 0.9 1.4"' \
        'value="potato sugarBeet oat"' 'value="1.0 1.0 1.15"' 'value="wheat barley"' 'value="1.2 1.1"'; do
        grep -qF -- "$text" "$map" || fail "the map lacks $text"
    done
    backups=("$maps"/map01.i3d.*)
    [ ${#backups[@]} -eq 1 ] && [ -f "${backups[0]}" ] || fail "no single backup beside the map"
    cmp -s "${backups[0]}" "$top/assets/demo/map01.i3d" || fail "the backup differs from the original map"
    cmp -s "$maps/shaders/oatShader.xml" "$top/assets/demo/package/oatShader.xml" || fail "shader not copied"
    [ -s "$maps/textures/foliage/oat_diffuse.dds" ] || fail "texture not copied"
    cmp -s "$mods/PriceMod.zip" "$bin/.mod/PriceMod.zip" || fail "price mod not copied"
}

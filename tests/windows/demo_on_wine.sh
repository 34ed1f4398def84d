#!/usr/bin/env bash
# The demo import through the real Windows program under Wine on an X server of its own, driven
# with the mouse and the keyboard the way a person does it: the package mode, "Další", "Vyhledat"
# and Wine's own Windows file dialog (the name typed, then Return), the unpacking, "Spustit", the
# station box (untick the mill, type a multiplier, Return, "Potvrdit"), "Dokončit". Every step
# waits for the state it needs (a log line, a window, the look of the window in a screenshot),
# never for a fixed time alone. Afterwards the map, its backup, the copies and the log (code page
# 1250, CR LF, Windows paths) are checked.
#
# The game is installed in a fresh Wine prefix as its installer leaves it: in "Program Files
# (x86)", listed in the 32-bit view of the registry by Wine's own reg.exe, with the mods folder in
# the user's Documents; the program is unpacked onto the user's desktop.
#
# Usage: demo_on_wine.sh WIN_BIN_FOLDER [DLL_FOLDER...]
#   WIN_BIN_FOLDER  plodex.exe with its ".grle", ".mod" and ".pkx" beside it, and its DLLs (a
#                   portable folder, with the plugins and qt.conf), or without them:
#   DLL_FOLDER      folders of the DLLs, put on the program's PATH (WINEPATH) with the compiler's
#                   runtime; Qt finds its plugins from its own prefix then
# PLODEX_DISPLAY_SHOTS=FOLDER keeps a screenshot of every step there.
# Exits 77 (skipped) when Wine, Xvfb, xdotool or ImageMagick is missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/scripts/xvfb.sh"
. "$top/scripts/wine-env.sh"
# shellcheck source=../display/display-steps.sh
. "$top/tests/display/display-steps.sh"

[ $# -ge 1 ] || {
    echo "Usage: tests/windows/demo_on_wine.sh WIN_BIN_FOLDER [DLL_FOLDER...]" >&2
    exit 2
}
bin=$(cd "$1" && pwd)
shift
dll_folders=()
for folder in "$@"; do dll_folders+=("$(cd "$folder" && pwd)"); done

for tool in wine wineboot wineserver Xvfb xdotool import convert iconv; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -f "$bin/plodex.exe" ] || { echo "FAIL: no plodex.exe in $bin" >&2; exit 1; }

display_folders wine-display
xvfb_pid=""
app_pid=""
finish() {
    # The prefix's server ends every Windows process of the test.
    [ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT

fail_details() {
    if [ -s "$work/plodex.out" ]; then
        echo "--- output of wine:"
        cat "$work/plodex.out"
    fi
}

# The X server, on the first free display, before anything of Wine starts: the desktop process
# that the first Windows program starts serves all that follow, on the display it found.
start_xvfb "$work/xvfb.log" || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
say "X server on $DISPLAY"

# The prefix, on a home folder of the test's own: Wine links the profile's Documents and Desktop
# to the home folder, which stand here as the real folders of a Windows account.
say "a fresh Wine prefix"
export HOME="$work/home" USER=hrac
mkdir -p "$HOME"
wine_prefix "$work/prefix" ${dll_folders[@]+"${dll_folders[@]}"}
# Only the Windows platform plugin draws on the X server; nothing may choose another one.
unset QT_QPA_PLATFORM WINEQT_QPA_PLATFORM
drive_c="$WINEPREFIX/drive_c"
profile="$drive_c/users/$USER"
[ -d "$profile" ] || fail "Wine made no profile $profile"
for folder in Documents Desktop; do
    rm -f "$profile/$folder"
    mkdir -p "$profile/$folder"
done

# The game as its installer leaves it, and the mods folder the game makes in the documents.
game="$drive_c/Program Files (x86)/Agrimont 2009"
maps="$game/data/maps"
mods="$profile/Documents/My Games/Agrimont2009/mods"
"$top/scripts/make-demo-game.sh" --game-only "$game" "$bin" >/dev/null
mkdir -p "$mods"
wine reg add 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Agrimont 2009' /v DisplayIcon \
    /d 'C:\Program Files (x86)\Agrimont 2009\Agrimont2009.exe' /f /reg:32 >/dev/null 2>&1 ||
    fail "reg add did not list the game"
# The program as a user unpacks it, onto the desktop; the log lands beside it.
program="$profile/Desktop/Plodex"
mkdir -p "$program"
cp -r "$bin/." "$program/"
logfile="$program/plodex.log"
rm -f "$logfile" # one of an earlier run in the build folder
# What the program's folders are called on Windows.
program_win='C:\users\hrac\Desktop\Plodex'
maps_win='C:\Program Files (x86)\Agrimont 2009\data\maps'
temp_win='C:\users\hrac\AppData\Roaming\AG2009 Plodex'
mods_win='C:\users\hrac\Documents\My Games\Agrimont2009\mods'

# Without a window manager Wine draws no frame either, so the positions of display-steps.sh hold.
# The station grid's rows, in the Windows style:
mill_tick="55 252"        # the station grid, row 2, the tick
port_multiplier="565 231" # the station grid, row 1, the multiplier
# Boxes (X Y W H) looked at in screenshots of the main window. The Windows style draws a tick box
# of 13 x 13 at 48, 225 in the first row; the boxes are its inside, where the tick mark stands.
port_tick_box="50 227 9 9"
mill_tick_box="50 248 9 9"
grid_blank="60 300 580 70"     # the grid below its three rows
port_multiplier_text="509 225 22 11"

click_at() { # click_at X Y: a click in the main window; none when it has gone
    xdotool mousemove --window "$win" "$1" "$2" sleep 0.1 click 1 2>/dev/null || true
}
# The field holds the chosen package: black letters on the yellow.
source_chosen() { setup_shown && darker_than 0.87 $source_field; }
# The station box is drawn: its title row, the first row's tick, and white below the rows.
stations_shown() {
    darker_than 0.97 $grid_title_row && darker_than 0.93 $port_tick_box && brighter_than 0.995 $grid_blank
}
# The multiplier's editor is open: its text selected, white on the highlight.
multiplier_editing() { darker_than 0.5 $port_multiplier_text R; }
main_window_gone() { ! main_window >/dev/null; }

say "starting plodex.exe"
started=$SECONDS
# As from the explorer: the program's folder is the current one.
(cd "$program" && exec wine plodex.exe) >"$work/plodex.out" 2>&1 &
app_pid=$!
wait_for_main_window 120 60
shot welcome

# Welcome page: the package mode, then Next.
setup_page_for_package
shot setup-page
# "Vyhledat" opens Wine's file dialog in the ".pkx" folder beside the program: the name alone is
# typed into its name field, which has the focus, and Return opens the file. The field takes no
# Ctrl+A: what an earlier attempt typed is selected from its end.
act_until "opening the file dialog" dialog_open click_at $browse_button
shot file-dialog
choose_file() { xdotool key End shift+Home type --delay 80 oves.pkx; xdotool key Return; }
act_until "closing the file dialog" dialog_closed choose_file
wait_for "the package in the source field" 30 source_chosen
shot setup

# Next: the settings block is logged and the package unpacked. The window is idle and the
# button enabled, so one click must do.
click_at $next_button
stations_after_unpacking

# Untick the mill, looking at the tick box until it is empty.
act_until "unticking the mill" mill_unticked click_at $mill_tick
shot mill-unticked
# A multiplier for the port: a click opens the editor, Return ends the edit only.
act_until "opening the multiplier's editor" multiplier_editing click_at $port_multiplier
confirm_with_multiplier

# "Dokončit" closes the window, and the program ends.
act_until "closing with Dokončit" main_window_gone click_at $next_button
wait_for "the end of plodex.exe" 60 program_ended
status=0
wait "$app_pid" || status=$?
app_pid=""
((status == 0)) || fail "plodex.exe ended with status $status"
say "the program ended after $((SECONDS - started)) s"

# The log: code page 1250, every line ended by CR LF.
[ -s "$logfile" ] || fail "no plodex.log beside plodex.exe"
iconv -f WINDOWS-1250 -t UTF-8 "$logfile" >/dev/null 2>&1 || fail "the log is not in code page 1250"
if LC_ALL=C grep -q $'[^\r]$' "$logfile" || [ "$(tail -c 2 "$logfile" | od -An -c | tr -d ' ')" != '\r\n' ]; then
    fail "the log has a line without CR LF"
fi
LC_ALL=C grep -qF "$(printf 'Z\xe1lohov\xe1n\xed mapy ')" "$logfile" ||
    fail "the log does not write \"Zálohování\" in code page 1250"
log_text >"$work/log.txt"
! grep -qx '' "$work/log.txt" || fail "the log has an empty line"
# The lines without their time stamps.
sed -E 's/^\[[0-9]{2}\.[0-9]{2}\.[0-9]{4} \([0-9]{2}:[0-9]{2}:[0-9]{2}\)\] //' "$work/log.txt" >"$work/lines.txt"
# expect_line TEXT: a line is TEXT; expect_line PREFIX SUFFIX: a line starts and ends so.
expect_line() {
    local exact=1
    (($# < 2)) || exact=0
    PREFIX=$1 SUFFIX=${2:-} EXACT=$exact awk '
        BEGIN { p = ENVIRON["PREFIX"]; s = ENVIRON["SUFFIX"]; exact = ENVIRON["EXACT"] == 1 }
        exact && $0 == p { found = 1 }
        !exact && index($0, p) == 1 && length($0) >= length(p) + length(s) &&
            substr($0, length($0) - length(s) + 1) == s { found = 1 }
        END { exit !found }' "$work/lines.txt" || fail "no log line ${2+like }\"$1${2+…$2}\""
}
expect_line "Rozbaluji archiv $program_win\\.pkx\\oves.pkx"
expect_line "Zálohování mapy $maps_win\\map01.i3d do souboru $maps_win\\map01.i3d." " ... OK"
for texture in oat_diffuse oat_cut_diffuse; do
    expect_line "Kopírování textůry $temp_win\\$texture.dds do souboru $maps_win\\textures\\foliage\\$texture.dds ... OK"
done
expect_line "Kopírování shaderu $temp_win\\oatShader.xml do souboru $maps_win\\shaders\\oatShader.xml ... OK"
expect_line "Kopírování MODu $program_win\\.mod\\PriceMod.zip do souboru $mods_win\\PriceMod.zip ... OK"
expect_line "Kopírování souboru výskytu plodin $program_win\\.grle\\" " ... OK"
expect_line "Přidání plodiny oat do výkupu Přístav:"
expect_line "Přidání plodiny oat do výkupu Pivovar:"
! grep -q "Přidání plodiny oat do výkupu Mlýn" "$work/lines.txt" || fail "the unticked mill was changed"
[ "$(grep -c '^Zapisuji mapu: ' "$work/lines.txt")" -eq 1 ] || fail "not one map write"
expect_line "Zapisuji mapu: $maps_win\\map01.i3d"
! grep -qF -e 'Z:\' -e "$work" "$work/lines.txt" || fail "the log names a path outside the prefix's drive C:"
tail -n 1 "$work/lines.txt" | grep -qxF -- "---------------=*( KONEC! )*=---------------" || fail "no end line"

# The map, its backup and the copies; here the texture of the stubble too.
check_demo_import
[ -s "$maps/textures/foliage/oat_cut_diffuse.dds" ] || fail "texture of the stubble not copied"
# The temporary folder, in the user's application data.
[ -f "$profile/AppData/Roaming/AG2009 Plodex/.plodex-temp" ] || fail "no temporary folder in the application data"
say "the demo import under Wine passed"

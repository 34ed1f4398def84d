#!/usr/bin/env bash
# The command line under failing system calls, injected from outside the process with strace, and
# under kills: one kind of call (write, flush, rename, link, unlink, open, mkdir, close, the stat
# calls, read, the changes of a file's mode, times and size, listings) fails at its N-th use with
# a full disk, an I/O error, a refused access or an early end of file, on a fresh copy of a sample
# game. The scenarios:
#   newlayer, room, twocrops  the import of the demo crop, and of it with a second crop in one run
#   userfiles   an import of two packages into a game that holds the user's own texture and mod
#               of the same names as the packages' (their bytes survive: as the file or a copy)
#   restore     the newest backup put back as the map
#   extract     a package unpacked into a temporary folder of an earlier run
#   format      the map written over itself in the game's own form
#   log         the import with an earlier runs' log: only the calls on the log fail
#   kill, term  SIGKILL and SIGTERM at moments spread over an import of a map of about 50 MB, then
#               a normal import: the map is the old or the complete new one after the killed run,
#               and after the next run no partial or temporary file is left, nor listed by backups
# After every run the game, the mods folder and the log are checked: the map is the old one or the
# complete new one, success is only reported when everything is in place, a failed write of a
# game file never ends in success, nothing of the game or the user is lost, the earlier runs'
# lines of the log are kept, no temporary or lock file is left behind, and the program did not
# crash. Exit status 3 (the crop was added, but the price-display mod or the emptying of the
# temporary folder was not done) counts as a success that names, in a warning, what it went
# without. A table gives, per scenario, the runs and those with each kind of fault.
#
# Usage: fault_campaign.sh PATH/TO/plodex-cli [SECONDS] [MAP_MB] [KILLS]
#   plodex-cli   the built program, with its ".grle", ".mod" and ".pkx" folders beside it
#   SECONDS      about how long the campaign may take (default 300); the N of every call kind
#                are sampled evenly to fit it, always with the first and the last few and every
#                N at which the clean run worked on a file the scenario is about; the kills get
#                a sixth of it (at most 60 moments a signal) unless KILLS is given
#   MAP_MB       the size of the map the kills fall on (default 50)
#   KILLS        how many kills (default: as many as fit a sixth of SECONDS, at most 120); given,
#                they come on top of SECONDS
# Exits 77 (skipped) when strace, unzip or zip is missing or this machine does not allow tracing.
set -uo pipefail

[ $# -ge 1 ] || { echo "usage: $0 PATH/TO/plodex-cli [SECONDS]" >&2; exit 2; }
cli=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
bin=$(dirname "$cli")
budget=${2:-300}
map_mb=${3:-50}
kills=${4:-}
top=$(cd "$(dirname "$0")/../.." && pwd)
package=$bin/.pkx/oves.pkx
user=${USER:-$(id -un)}
# A run that takes this long has hung (a normal one takes well under a second).
run_limit=60

for tool in strace unzip zip timeout sha256sum; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
if ! strace -f -o /dev/null -e inject=getpid:error=EIO:when=1 true 2>/dev/null; then
    echo "SKIP: this machine does not allow tracing with strace (ptrace)"
    exit 77
fi
[ -x "$cli" ] && [ -f "$package" ] || { echo "FAIL: no $cli with .pkx/oves.pkx beside it" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/plodex-faults.XXXXXX")
trap 'rm -rf "$work"' EXIT
started=$SECONDS

# The campaign runs a copy of the program with its data folders, so that a build meanwhile does
# not mix two programs in one campaign.
mkdir "$work/bin"
cp -a "$cli" "$bin/.grle" "$bin/.mod" "$bin/.pkx" "$work/bin/" || exit 1
bin=$work/bin
cli=$bin/$(basename "$cli")
package=$bin/.pkx/oves.pkx

# Every case runs in the same folder, so that the paths in the traces and the checks are the same
# for each; a case starts from a copy of a pristine fixture.
run=$work/run
game="$run/prefix/drive_c/Program Files/Agrimont 2009"
mods="$run/prefix/drive_c/users/$user/Documents/My Games/Agrimont2009/mods"
map="$game/data/maps/map01.i3d"
temp=$run/temp
log=$run/plodex.log

calls=(write pwrite64 fdatasync fsync rename renameat renameat2 link linkat unlink unlinkat
       open openat mkdir mkdirat close
       stat lstat fstat newfstatat statx read pread64 fchmod utimensat ftruncate fallocate
       access faccessat2 getdents64 statfs)
# Calls this architecture does not have (aarch64 has no open, rename, ...) are left out.
known=()
for call in "${calls[@]}"; do
    strace -o /dev/null -e trace="$call" true 2>/dev/null && known+=("$call")
done
calls=("${known[@]}")
traced=$(IFS=,; echo "${calls[*]}")
# With a seccomp filter only the traced calls stop the program, which makes a run much faster.
strace=(strace -f -y -s 16)
strace -f --seccomp-bpf -o /dev/null -e trace=write true 2>/dev/null && strace+=(--seccomp-bpf)

# The package's bytes, to compare the copies with.
unzip -q "$package" -d "$work/package"
# A second crop for the run of two crops in one import: the demo crop renamed, as a folder.
mkdir "$work/spelt"
for path in "$work/package"/*; do
    file=${path##*/}
    sed 's/oat/spelt/g' "$path" >"$work/spelt/${file//oat/spelt}"
done
grep -q 'name="spelt"' "$work/spelt/spelt.i3d" || { echo "FAIL: the second crop could not be made" >&2; exit 1; }

# A second package for the run of two packages: the second crop with a mod archive of its own.
mkdir "$work/spelt-package"
cp "$work/spelt"/* "$work/spelt-package/"
printf 'PK the tools of the spelt crop\n' >"$work/spelt-package/SpeltTools.zip"
(cd "$work/spelt-package" && zip -q -X "$work/spelt.pkx" ./*) || { echo "FAIL: the second package could not be made" >&2; exit 1; }

# run_import [STRACE...]: the command of the case folder's fixture (an import for most), with a
# home of its own so that nothing of the real user is read or written. Sets status; the program's
# errors are in $work/stderr.
run_import() {
    local sources=("$package") command
    [ "$fixture" != twocrops ] || sources+=("$work/spelt")
    [ "$fixture" != userfiles ] || sources+=("$work/spelt.pkx")
    case $fixture in
        restore) command=(restore --game "$game" --log "$log") ;;
        extract) command=(extract "$package" "$temp" --log "$log") ;;
        format) command=(format "$map" "$map") ;;
        *) command=(import "${sources[@]}" --game "$game" --mods "$mods" --temp "$temp" --log "$log"
                    --stations all) ;;
    esac
    (cd "$run" && timeout -k 5 "$run_limit" env -u PLODEX_TEST_FAIL_WRITE "${environment[@]}" \
        "$@" "$cli" "${command[@]}" >"$work/stdout" 2>"$work/stderr")
    status=$?
}
environment=(HOME="$run/home" XDG_DATA_HOME="$run/home/share" XDG_CONFIG_HOME="$run/home/config"
             XDG_CACHE_HOME="$run/home/cache" XDG_DOCUMENTS_DIR="$run/home/docs"
             XDG_RUNTIME_DIR="$run/home/runtime" WINEPREFIX="$run/prefix" USER="$user" LC_ALL=C.UTF-8)

# fresh_copy NAME: the case folder a copy of the fixture NAME, whose import the next runs make.
fresh_copy() {
    fixture=$1
    checked_folders=()
    [ "$1" != extract ] || checked_folders=("$temp")
    rm -rf "$run"
    cp -a "$work/fixtures/$1" "$run"
}

# manifest ARRAY: every file of the game and of the mods folder with the hash of its bytes.
manifest() {
    local -n into=$1
    into=()
    local sum path
    while read -r sum path; do
        # shellcheck disable=SC2034 # "into" names the caller's array
        into[$path]=$sum
    done < <(find "$game" "$mods" "${checked_folders[@]}" -type f -print0 | xargs -0 -r sha256sum)
}

hash_of() { sha256sum <"$1" | cut -d' ' -f1; }

# join_trace TRACE: the trace with every call on one line (with -f, a call that another thread
# interrupts is split into "<unfinished ...>" and "<... resumed>").
join_trace() {
    awk '
        match($0, /^[0-9]+ +/) {
            pid = $1; rest = substr($0, RLENGTH + 1)
            if (rest ~ / <unfinished \.\.\.>$/) { sub(/ <unfinished \.\.\.>$/, "", rest); pending[pid] = rest; next }
            if (rest ~ /^<\.\.\. [a-z0-9_]+ resumed>/) {
                sub(/^<\.\.\. [a-z0-9_]+ resumed>/, "", rest); rest = pending[pid] rest; delete pending[pid]
            }
            print pid " " rest
        }' "$1"
}

# The fixtures. "newlayer" is the demo game as it comes: its first foliage layer is full, so the
# import adds a layer and a density map; it holds a texture of the crop's name with other bytes,
# which the import must keep as "<name>.<stamp>". "room" has room in the first layer (the "cutted"
# sublayer, type index 9, is taken out), an older price-display mod of the user's in the mods
# folder, and the temporary folder and the log of an earlier run (so the program's own writes
# come in another order and the threads' N fall on other calls). "twocrops" is the demo game as it
# comes, into which one import adds the demo crop and a second one: the first crop gets the new
# layer, the second goes into it, and the map is written once.
make_fixture() {
    local name=$1
    rm -rf "$run"
    "$top/scripts/make-demo-game.sh" "$run/prefix" "$bin" >/dev/null || return 1
    mkdir -p "$run/home" "$mods"
    mkdir -m 700 "$run/home/runtime"
    printf "the user's own mod\n" >"$mods/UserFavouriteMod.zip"
    case $name in
        newlayer)
            mkdir -p "$game/data/maps/textures/foliage"
            printf 'DDS an older oat of the user\n' >"$game/data/maps/textures/foliage/oat_diffuse.dds"
            ;;
        room)
            sed -i '/<FoliageSubLayer name="cutted"/d' "$map"
            grep -q 'name="cutted"' "$map" && return 1
            printf 'PK an older price mod\n' >"$mods/PriceMod.zip"
            mkdir -p "$temp"
            printf 'Plodex\r\n' >"$temp/.plodex-temp"
            printf '[01.12.2026 (10:00:00)] an earlier run\r\n' >"$log"
            ;;
        userfiles)
            # The user's own files of the names the two packages bring.
            mkdir -p "$game/data/maps/textures/foliage"
            printf 'DDS an older oat of the user\n' >"$game/data/maps/textures/foliage/oat_diffuse.dds"
            printf 'DDS the spelt the user painted\n' >"$game/data/maps/textures/foliage/spelt_cut_diffuse.dds"
            printf "PK the user's own spelt tools\n" >"$mods/SpeltTools.zip"
            printf '[01.12.2026 (10:00:00)] an earlier run\r\n' >"$log"
            ;;
        restore)
            # A game into which the demo crop was imported: its map is the new one, its one
            # backup the old one.
            fixture=newlayer run_import || true
            [ "$status" -eq 0 ] || return 1
            ;;
        extract)
            # The temporary folder of an earlier run, with what it unpacked.
            mkdir -p "$temp"
            printf 'Plodex\r\n' >"$temp/.plodex-temp"
            printf 'an earlier crop\n' >"$temp/barley.i3d"
            printf '[01.12.2026 (10:00:00)] an earlier run\r\n' >"$log"
            ;;
        format)
            # The map indented with tabs: the game's own form has other bytes.
            sed -i 's/^ \+</\t</' "$map"
            ;;
        log)
            # The room fixture with a log of several earlier runs.
            sed -i '/<FoliageSubLayer name="cutted"/d' "$map"
            for line in 'Nastavení importu:' 'an earlier run' 'Import úspěšně dokončen'; do
                printf '[01.12.2026 (10:00:00)] %s\r\n' "$line" >>"$log"
            done
            ;;
        bigmap)
            # The demo map with about MAP_MB of placed objects, and the user's own oat texture.
            mkdir -p "$game/data/maps/textures/foliage"
            printf 'DDS an older oat of the user\n' >"$game/data/maps/textures/foliage/oat_diffuse.dds"
            awk -v bytes=$((map_mb * 1024 * 1024)) '
                /<TransformGroup name="stations"/ {
                    print "    <TransformGroup name=\"objects\" nodeId=\"90000\">"
                    for (i = 0; written < bytes; i++) {
                        line = sprintf("      <TransformGroup name=\"tree%d\" nodeId=\"%d\" translation=\"%d.5 0 %d.25\" rotation=\"0 %d 0\" scale=\"1 1 1\"/>", i, 1000000 + i, i % 4096, int(i / 4096), i % 360)
                        print line; written += length(line) + 1
                    }
                    print "    </TransformGroup>"
                }
                { print }' "$map" >"$map.big" && mv "$map.big" "$map"
            ;;
    esac
    mkdir -p "$work/fixtures"
    mv "$run" "$work/fixtures/$name"
}

failures=0
row=""
last_problems=()
declare -A after expected_new stamp_pattern
declare -A injected_per_call runs_per_call
summary=()

# The clean run of a fixture: what the import makes of it when nothing fails. The files before
# and after it are kept as before_NAME and clean_NAME for the checks of the fixture's cases.
clean_run() {
    local name=$1 path problems=()
    declare -gA "before_$name" "clean_$name"
    local -n before=before_$name clean=clean_$name
    fresh_copy "$name"
    manifest "before_$name"
    # The log of the earlier runs, whose lines every run must keep.
    rm -f "$work/log-$name"
    [ ! -f "$log" ] || cp "$log" "$work/log-$name"
    run_import
    manifest "clean_$name"
    [ "$status" -eq 0 ] || problems+=("the clean run ended with status $status")
    case $name in
        restore | extract | format)
            clean_other "$name"
            return
            ;;
    esac
    [ "${clean[$map]:-}" != "${before[$map]}" ] || problems+=("the clean import left the map as it was")
    local backup
    backup=$(cd "$game/data/maps" && ls -d map01.i3d.*_* 2>/dev/null | head -n1)
    if [ -z "$backup" ]; then
        problems+=("the clean import made no backup of the map")
    else
        [ "${clean[$game/data/maps/$backup]}" = "${before[$map]}" ] || problems+=("the backup is not the old map")
        # The stamp of this run, with its digits and letters generalised: "16_Dec_2026_141218" and
        # "1.12.2026 9:05:07" (without separators) both give the pattern of every run's stamp.
        stamp_pattern[$name]=$(sed -e 's/[A-Za-z]\+/[A-Za-z]+/g' -e 's/[0-9]\+/[0-9]+/g' <<<"${backup#map01.i3d.}")
    fi
    # Every file of the package in the folder it belongs to, with the package's bytes.
    local packaged=("$work/package"/*)
    [ "$name" != userfiles ] || packaged+=("$work/spelt-package"/*)
    for path in "${packaged[@]}"; do
        local file=${path##*/} target=""
        case ${file,,} in
            *.dds) target=$game/data/maps/textures/foliage/$file ;;
            *.xml) target=$game/data/maps/shaders/$file ;;
            *.zip) target=$mods/$file ;;
        esac
        [ -z "$target" ] || [ "${clean[$target]:-}" = "$(hash_of "$path")" ] || problems+=("$file is not in place")
    done
    [ "${clean[$mods/PriceMod.zip]:-}" = "$(hash_of "$bin/.mod/PriceMod.zip")" ] || problems+=("the price mod is not in place")
    # What the fixture is there for.
    local density=0
    for path in "${!clean[@]}"; do
        [[ $path == "$game/data/maps/map01/"* && -z ${before[$path]:-} ]] && density=$((density + 1))
    done
    case $name in
        newlayer)
            [ "$density" -eq 1 ] || problems+=("the full layer did not get a new density map")
            [ -n "$(ls "$game/data/maps/textures/foliage"/oat_diffuse.dds.*_* 2>/dev/null)" ] ||
                problems+=("the user's oat_diffuse.dds was not kept")
            ;;
        room)
            [ "$density" -eq 0 ] || problems+=("a density map was added although the first layer has room")
            [ -n "$(ls "$mods"/PriceMod.zip.*_* 2>/dev/null)" ] || problems+=("the user's PriceMod.zip was not kept")
            ;;
        userfiles)
            [ "$density" -eq 1 ] || problems+=("the two crops did not get one new density map")
            for path in textures/foliage/oat_diffuse.dds textures/foliage/spelt_cut_diffuse.dds; do
                [ -n "$(ls "$game/data/maps/$path".*_* 2>/dev/null)" ] || problems+=("the user's ${path##*/} was not kept")
            done
            [ -n "$(ls "$mods"/SpeltTools.zip.*_* 2>/dev/null)" ] || problems+=("the user's SpeltTools.zip was not kept")
            ;;
        twocrops)
            [ "$density" -eq 1 ] || problems+=("the two crops did not get one new density map")
            grep -q '<FoliageSubLayer name="spelt"' "$map" || problems+=("the second crop is not in the map")
            [ "$(cd "$game/data/maps" && ls -d map01.i3d.*_* | wc -l)" -eq 1 ] ||
                problems+=("the run of two crops did not make exactly one backup")
            ;;
    esac
    if ((${#problems[@]})); then
        echo "FAIL [$name] clean run: ${problems[*]}"
        sed 's/^/    /' "$work/stderr"
        exit 1
    fi
    expected_new[$name]=${clean[$map]}
}


# clean_other NAME: the clean run of restore, extract and format against what each is for.
clean_other() {
    local name=$1 problems=() path
    local -n before=before_$name clean=clean_$name
    local backup
    # Only restore makes stamped copies.
    stamp_pattern[$name]=no-stamp
    case $name in
        restore)
            backup=$(cd "$game/data/maps" && ls -d map01.i3d.*_* 2>/dev/null | head -n1)
            [ -n "$backup" ] || { echo "FAIL [$name] the fixture has no backup"; exit 1; }
            stamp_pattern[$name]=$(sed -e 's/[A-Za-z]\+/[A-Za-z]+/g' -e 's/[0-9]\+/[0-9]+/g' <<<"${backup#map01.i3d.}")
            [ "${clean[$map]:-}" = "${before[$game/data/maps/$backup]}" ] || problems+=("the map is not the backup")
            local kept=""
            for path in "${!clean[@]}"; do
                [ -z "${before[$path]:-}" ] && [ "${clean[$path]}" = "${before[$map]}" ] && kept=$path
            done
            [ -n "$kept" ] || problems+=("the replaced map was not kept")
            ;;
        extract)
            for path in "$work/package"/*; do
                [ "${clean[$temp/${path##*/}]:-}" = "$(hash_of "$path")" ] || problems+=("${path##*/} was not unpacked")
            done
            [ -z "${clean[$temp/barley.i3d]:-}" ] || problems+=("the folder was not emptied first")
            ;;
        format)
            [ "${clean[$map]:-}" != "${before[$map]}" ] || problems+=("the map was written as it was")
            grep -q $'^\t<' "$map" && problems+=("the map was not written in the game's form")
            ;;
    esac
    if ((${#problems[@]})); then
        echo "FAIL [$name] clean run: ${problems[*]}"
        sed 's/^/    /' "$work/stderr"
        exit 1
    fi
    expected_new[$name]=${clean[$map]}
}

# count_calls NAME: the highest number of uses of every call kind by one thread or process of a
# clean run; strace counts "when=N" per thread, so these are the N worth injecting.
count_calls() {
    local name=$1
    fresh_copy "$name"
    run_import "${strace[@]}" -o "$work/trace" -e trace="$traced"
    manifest after
    if [ "$status" -ne 0 ] || [ "$(hash_of "$map")" != "${expected_new[$name]}" ]; then
        echo "FAIL [$name] the import under strace does not end like the clean run (status $status)"
        sed 's/^/    /' "$work/stderr"
        exit 1
    fi
    join_trace "$work/trace" | awk '
        { name = $2; sub(/\(.*/, "", name); n[name, $1]++ }
        END { for (k in n) { split(k, p, SUBSEP); if (n[k] > max[p[1]]) max[p[1]] = n[k] }
              for (c in max) print c, max[c] }' >"$work/counts-$name"
    # The N at which a thread's call worked on a file the scenario is about.
    local focus=${focus_of[$name]:-}
    : >"$work/focus-$name"
    [ -n "$focus" ] || return 0
    join_trace "$work/trace" | awk -v focus="$focus" '
        BEGIN { k = split(focus, files, "\n") }
        { name = $2; sub(/\(.*/, "", name); n = ++seen[name, $1]
          for (i = 1; i <= k; i++) if (index($0, files[i])) { print name, n; break } }' |
        sort -u -k1,1 -k2,2n >"$work/focus-$name"
}

# errors_for CALL: a full disk always; an I/O error, or a refused access for opening and deleting.
errors_for() {
    case $1 in
        open | openat | unlink | unlinkat) echo "ENOSPC EACCES" ;;
        stat | lstat | fstat | newfstatat | statx) echo "EACCES EIO" ;;
        # EOF: the call returns 0, as at the end of a file that is shorter than it was.
        read | pread64) echo "EIO EOF" ;;
        fchmod | utimensat) echo "EPERM EIO" ;;
        access | faccessat2 | getdents64 | statfs) echo "EIO" ;;
        *) echo "ENOSPC EIO" ;;
    esac
}

# sample M K: the N from 1 to M that a campaign with step K injects at: 1, 1+K, 1+2K, ... and
# always the first and the last EDGE (three, or one when a short campaign needs it).
edge=3
sample() {
    awk -v m="$1" -v k="$2" -v e="$edge" 'BEGIN { for (n = 1; n <= m; n++) if (n <= e || n > m - e || (n - 1) % k == 0) print n }' 
}

# Paths in the report: the game and the mods folder as GAME and MODS.
short() {
    case $1 in
        "$game" | "$game"/*) echo "GAME${1#"$game"}" ;;
        "$mods" | "$mods"/*) echo "MODS${1#"$mods"}" ;;
        *) echo "${1#"$run"/}" ;;
    esac
}
short_names() {
    local path
    while read -r path; do short "$path"; done
}

in_game() {
    case $1 in
        "$game" | "$game"/* | "$mods" | "$mods"/*) return 0 ;;
    esac
    [ "$fixture" = extract ] && [[ $1 == "$temp"/* ]]
}

# The files the injected call worked on: the file behind the descriptor (-y) or the paths given.
targets_of() {
    local line=$1
    local by_descriptor='^[0-9]+ [a-z0-9_]+\([0-9]+[<]([^>]*)[>]'
    if [[ $line =~ $by_descriptor ]]; then
        echo "${BASH_REMATCH[1]}"
        return
    fi
    grep -o '"[^"]*"' <<<"$line" | tr -d '"' | while read -r path; do
        case $path in
            /*) echo "$path" ;;
            *) echo "$run/$path" ;;
        esac
    done
}

# tally ROW PROBLEM...: one run of the scenario ROW in the table, counted in each column that
# one of its problems falls in.
declare -A tally_runs tally_success tally_lost tally_partial tally_crash tally_other
rows=()
tally() {
    local row=$1 problem success=0 lost=0 partial=0 crash=0 other=0
    shift
    [ -n "${tally_runs[$row]:-}" ] || rows+=("$row")
    for problem in "$@"; do
        case $problem in
            *"reported success"* | "status 0 "* | "status 3 "*) success=1 ;;
            *" is gone" | *"without a kept copy" | *"neither the old nor"* | *"log are gone") lost=1 ;;
            *"left behind" | *"half-written" | *"does not hold the old"* | *"lists "*) partial=1 ;;
            "crashed"* | "did not finish"*) crash=1 ;;
            *) other=1 ;;
        esac
    done
    tally_runs[$row]=$((${tally_runs[$row]:-0} + 1))
    tally_success[$row]=$((${tally_success[$row]:-0} + success))
    tally_lost[$row]=$((${tally_lost[$row]:-0} + lost))
    tally_partial[$row]=$((${tally_partial[$row]:-0} + partial))
    tally_crash[$row]=$((${tally_crash[$row]:-0} + crash))
    tally_other[$row]=$((${tally_other[$row]:-0} + other))
}

# check_case NAME CALL ERROR N: the run just made against what may come of it.
check_case() {
    local name=$1 call=$2 error=$3 n=$4 problems=() path base sum
    local -n old=before_$name new=clean_$name
    local stamp=${stamp_pattern[$name]}
    manifest after

    # The injected calls, each with "w" when it closed a descriptor opened for writing.
    local lines
    lines=$(join_trace "$work/trace" | awk '
        match($0, /= [0-9]+</) && ($2 ~ /^open(at)?\(/) {
            fd = substr($0, RSTART + 2, RLENGTH - 3); writing[fd] = ($0 ~ /O_WRONLY|O_RDWR/)
        }
        /\(INJECTED\)/ {
            mode = "-"
            if ($2 ~ /^close\(/) { fd = $2; sub(/^close\(/, "", fd); sub(/<.*/, "", fd); mode = writing[fd] ? "w" : "r" }
            print mode " " $0
        }')
    local count=0
    [ -z "$lines" ] || count=$(wc -l <<<"$lines")
    if [ "$n" != none ]; then
        injected_per_call[$call]=$((${injected_per_call[$call]:-0} + count))
        runs_per_call[$call]=$((${runs_per_call[$call]:-0} + 1))
    fi

    # Ended by itself, with one of its own statuses. The loader failing to open a library before
    # the program starts is not the program's doing.
    case $status in
        0 | 1 | 2 | 3) ;;
        124 | 137) problems+=("did not finish within $run_limit s") ;;
        127) grep -q 'error while loading shared libraries' "$work/stderr" ||
                 problems+=("crashed: status 127") ;;
        *) problems+=("crashed: status $status") ;;
    esac

    # A failed write, flush, rename or close of a game or user file is never a success. The lock
    # files are the run's own and deleted at its end; they must only not be left behind.
    local mode rest target failed_game_file=""
    while read -r mode rest; do
        [ -n "$rest" ] || continue
        [[ $rest =~ ^[0-9]+\ (write|pwrite64|fdatasync|fsync|rename|renameat|renameat2|close)\( ]] || continue
        [ "${BASH_REMATCH[1]}" != close ] || [ "$mode" = w ] || continue
        while read -r target; do
            if in_game "$target" && [[ $target != *.plodex-lock ]]; then
                failed_game_file=$target
            fi
        done < <(targets_of "$rest")
    done <<<"$lines"
    if [ -n "$failed_game_file" ] && [ "$status" -eq 0 ]; then
        problems+=("the $call of $(short "$failed_game_file") failed, yet the import reported success")
    fi

    # The map is the old one or the complete new one, and success means the new one.
    local map_now=${after[$map]:-}
    if [ "$map_now" != "${old[$map]}" ] && [ "$map_now" != "${expected_new[$name]}" ]; then
        problems+=("the map is neither the old nor the new one")
    fi
    if [ "$status" -eq 0 ] || [ "$status" -eq 3 ]; then
        [ "$map_now" = "${expected_new[$name]}" ] || problems+=("status $status without the new map")
        # Every file of the clean run is there with its bytes: the crop's files, the density map,
        # the price-display mod, which only status 3 may go without.
        for path in "${!new[@]}"; do
            [[ ${path#"$run"/} =~ \.$stamp(-[0-9]+)?$ ]] && continue
            [ "$status" -eq 3 ] && [ "$path" = "$mods/PriceMod.zip" ] && continue
            [ "${after[$path]:-}" = "${new[$path]}" ] ||
                problems+=("status $status without $(short "$path") in place")
        done
    fi
    [ "$status" -ne 3 ] || grep -q 'warning:' "$work/stderr" || problems+=("status 3 without a warning")

    # Restore and format say they did nothing only when the map is the old one.
    # (A failed call on the game's folder after the map was replaced may leave its change unsure.)
    case $name in
        restore | format)
            local failed_in_game=""
            while read -r mode rest; do
                [ -n "$rest" ] || continue
                while read -r target; do
                    ! in_game "$target" || failed_in_game=$target
                done < <(targets_of "$rest")
            done <<<"$lines"
            if [ "$status" -eq 1 ] || [ "$status" -eq 2 ]; then
                [ "$map_now" != "${expected_new[$name]}" ] || [ -n "$failed_in_game" ] ||
                    problems+=("status $status, yet the map was replaced by the new one")
            fi
            ;;
    esac

    # The earlier runs' lines of the log are its first bytes still.
    if [ -f "$work/log-$name" ]; then
        local size
        size=$(stat -c %s "$work/log-$name")
        cmp -s -n "$size" "$work/log-$name" "$log" && [ "$(stat -c %s "$log" 2>/dev/null || echo 0)" -ge "$size" ] ||
            problems+=("the earlier runs' lines of the log are gone")
    fi

    # Nothing is lost: every file is still there, with its old bytes or, when the import replaced
    # it, with the old bytes kept beside it under the stamp. Extract empties its folder first.
    for path in "${!old[@]}"; do
        if [ "$name" = extract ] && [[ $path == "$temp"/* ]]; then
            :
        elif [ "$name" = format ] && [ "$path" = "$map" ] && [ "${after[$path]:-}" = "${new[$path]}" ]; then
            # Format writes the map over itself.
            :
        elif [ -z "${after[$path]:-}" ]; then
            problems+=("$(short "$path") is gone")
        elif [ "${after[$path]}" != "${old[$path]}" ]; then
            local kept=""
            for other in "${!after[@]}"; do
                [[ $other == "$path".* && ${other#"$path".} =~ ^$stamp(-[0-9]+)?$ ]] &&
                    [ "${after[$other]}" = "${old[$path]}" ] && kept=$other
            done
            [ -n "$kept" ] || problems+=("$(short "$path") was replaced without a kept copy")
        fi
    done

    # Nothing else is left: only the files of the clean run, whole, and the backup and kept copies,
    # each holding the bytes of the file it is named after.
    for path in "${!after[@]}"; do
        sum=${after[$path]}
        if [ "$sum" = "${old[$path]:-}" ] && [ "$name" = restore ]; then
            # The backups the fixture holds, as they were.
            :
        elif [[ $path =~ ^(.+)\.$stamp(-[0-9]+)?$ ]] && [ -n "${old[${BASH_REMATCH[1]}]:-}" ]; then
            base=${BASH_REMATCH[1]}
            # After a killed run, the next one may keep what the killed one put in place.
            [ "$sum" = "${old[$base]}" ] || { [ "$name" = bigmap ] && [ "$sum" = "${new[$base]:-}" ]; } ||
                problems+=("$(short "$path") does not hold the old ${base##*/}")
        elif [ -n "${old[$path]:-}" ] || [ -n "${new[$path]:-}" ]; then
            [ "$sum" = "${old[$path]:-}" ] || [ "$sum" = "${new[$path]:-}" ] ||
                problems+=("$(short "$path") is half-written")
        elif [[ $path == *.plodex-lock ]] && grep -qF "unlink(\"$path\"" <<<"$lines"; then
            # The system refused to delete the lock: it names a process that has ended, and the
            # next run takes such a lock over.
            :
        else
            problems+=("$(short "$path") is left behind")
        fi
    done

    last_problems=("${problems[@]}")
    [ -n "$row" ] || tally "$name" "${problems[@]}"
    if ((${#problems[@]})); then
        failures=$((failures + 1))
        echo "FAIL [${row:-$name}] $call $error N=$n: exit status $status"
        if [ -n "$lines" ]; then
            cut -d' ' -f2- <<<"$lines" | sed 's/^/    injected: /'
        else
            echo "    injected: nothing (no fault asked for, or the run did not get to call $n)"
        fi
        printf '    - %s\n' "${problems[@]}"
        # The program's own messages; the indented lines are progress.
        grep -v '^  ' "$work/stderr" | tail -n 6 | sed 's/^/    stderr: /'
        local where
        where=$(while read -r mode rest; do [ -z "$rest" ] || targets_of "$rest"; done <<<"$lines" |
                    grep -v '^/proc/' | short_names | sort -u | paste -sd' ')
        summary+=("[${row:-$name}] $call $error N=$n ${where:-(nothing injected)}: ${problems[*]}")
    fi
}

# run_case NAME CALL ERROR N: one case from a fresh copy; N "none" injects nothing.
run_case() {
    local name=$1 call=$2 error=$3 n=$4 trace_set=$2 when=$4
    # A close is judged by how its descriptor was opened.
    if [ "$call" = close ]; then
        for opener in open openat; do
            [[ " ${calls[*]} " == *" $opener "* ]] && trace_set+=",$opener"
        done
    fi
    # A case without a fault stops at every call, as the slowest case does: it gives the time of one.
    [ "$n" != none ] || { when=1000000000; trace_set=$traced; }
    local fault="error=$error"
    [ "$error" != EOF ] || fault=retval=0
    fresh_copy "$name"
    run_import "${strace[@]}" -o "$work/trace" -e trace="$trace_set" -e inject="$call:$fault:when=$when"
    check_case "$name" "$call" "$error" "$n"
}

# kill_case SIGNAL AT: the import of the big map, sent SIGNAL AT seconds after its start, then an
# import with nothing in its way; the table's row is the signal's.
kill_case() {
    local signal=$1 at=$2 problems=() pid killed
    local -n old=before_bigmap
    fresh_copy bigmap
    (cd "$run" && exec env -u PLODEX_TEST_FAIL_WRITE "${environment[@]}" "$cli" import "$package" \
        --game "$game" --mods "$mods" --temp "$temp" --log "$log" --stations all \
        >"$work/stdout" 2>"$work/stderr") &
    pid=$!
    sleep "$at"
    kill -s "$signal" "$pid" 2>/dev/null
    # (The shell's own note of the kill is not wanted.)
    { wait "$pid"; } 2>/dev/null
    killed=$?
    local map_now
    map_now=$(hash_of "$map")
    # What the killed run left: the old or the complete new map, and success only with the new.
    case $killed in
        0 | 1 | 3 | 137 | 143) ;;
        *) problems+=("crashed: the killed run ended with status $killed") ;;
    esac
    [ "$map_now" = "${old[$map]}" ] || [ "$map_now" = "${expected_new[bigmap]}" ] ||
        problems+=("the map is neither the old nor the new one after the $signal")
    if [ "$killed" -eq 0 ] || [ "$killed" -eq 3 ]; then
        [ "$map_now" = "${expected_new[bigmap]}" ] || problems+=("status $killed after the $signal without the new map")
    fi
    # The next run finishes the import, or finds the crop in the map already; then everything is
    # checked as after any other run.
    : >"$work/trace"
    run_import
    local -a before_next=("${problems[@]}")
    problems=()
    row=${signal#SIG}
    row=${row,,}
    check_case bigmap "$signal" "at" "${at}s" >"$work/check-output"
    [ "${after[$map]:-}" = "${expected_new[bigmap]}" ] || before_next+=("the next run did not end with the new map (status $status)")
    # The backups listed are whole copies of a map, under the backups' own names.
    local line listed
    while read -r line; do
        listed=${line#*B  }
        [ -n "$listed" ] || continue
        if ! [[ ${listed##*/} =~ ^map01\.i3d\.${stamp_pattern[bigmap]}(-[0-9]+)?$ ]] ||
            { [ "$(hash_of "$listed")" != "${old[$map]}" ] && [ "$(hash_of "$listed")" != "${expected_new[bigmap]}" ]; }; then
            before_next+=("backups lists ${listed##*/}, which is not a whole map")
        fi
    done < <(cd "$run" && env "${environment[@]}" "$cli" backups --game "$game" 2>/dev/null)
    tally "$row" "${last_problems[@]}" "${before_next[@]}"
    if ((${#before_next[@]})); then
        ((${#last_problems[@]})) || failures=$((failures + 1))
        summary+=("[$row] at ${at}s: ${before_next[*]}")
        echo "FAIL [$row] $signal at ${at}s (status $killed, next run $status):"
        printf '    - %s\n' "${before_next[@]}"
    fi
    cat "$work/check-output"
    row=""
}

fixtures=(newlayer room twocrops userfiles restore extract format log bigmap)
fixture=""
declare -A focus_of
focus_of[newlayer]="$game/data/maps/map01/"$'\n'"$game/data/maps/textures/foliage/oat_diffuse.dds"
focus_of[userfiles]="$game/data/maps/textures/foliage/oat_diffuse.dds"$'\n'"$game/data/maps/textures/foliage/spelt_cut_diffuse.dds"$'\n'"$mods/SpeltTools.zip"
focus_of[restore]="$game/data/maps/map01.i3d"
focus_of[format]="$game/data/maps/map01.i3d"
focus_of[extract]="$temp/"
focus_of[log]="$log"
for name in "${fixtures[@]}"; do
    make_fixture "$name" || { echo "FAIL: the fixture $name could not be made"; exit 1; }
    clean_run "$name"
done
# How long the import of the big map takes: the kills are spread over it.
fresh_copy bigmap
t0=$EPOCHREALTIME
run_import
import_ms=$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%d", (b - a) * 1000 }')
injected=(newlayer room twocrops userfiles restore extract format log)

# One run under strace with every call traced, per fixture: the N worth injecting at.
for name in "${injected[@]}"; do
    count_calls "$name"
done
# Cases without a fault, checked like the others.
for name in "${injected[@]}"; do
    run_case "$name" close EIO none
done
# A sixth of the budget goes to the kills: a kill case is two imports of the big map and the
# checks of its files.
kills_ms=0
[ -n "$kills" ] || kills_ms=$((budget * 1000 / 6))
left_ms=$(((budget - (SECONDS - started)) * 1000 - kills_ms))

# plan STEP: the cases of a campaign with step K, one "fixture call error N" a line. Every
# fixture but the log's samples every call kind; the N at which a call worked on a file of the
# fixture's focus are sampled the same way among themselves (the log's fixture has only those).
plan() {
    local name=$1 step=$2 call max n
    {
        if [ "$name" != log ]; then
            while read -r call max; do
                for n in $(sample "$max" "$step"); do echo "$call $n"; done
            done <"$work/counts-$name"
        fi
        awk -v k="$step" -v e="$edge" '
            { calls[$1] = calls[$1] " " $2 }
            END { for (c in calls) { m = split(substr(calls[c], 2), ns, " ")
                      for (i = 1; i <= m; i++) if (i <= e || i > m - e || (i - 1) % k == 0) print c, ns[i] } }' \
            "$work/focus-$name"
    } | sort -u | while read -r call n; do
        for error in $(errors_for "$call"); do echo "$name $call $error $n"; done
    done
}
plan_all() {
    local name
    for name in "${injected[@]}"; do plan "$name" "$1"; done
}
largest=$(cat "$work"/counts-* | awk '$2 > m { m = $2 } END { print m + 0 }')
# Some two dozen cases spread over the sparsest plan give the time a case takes; it sets how
# densely the N are sampled.
edge=1
plan_all $((largest + 1)) >"$work/plan"
t0=$EPOCHREALTIME
calibration=$(awk -v n="$(wc -l <"$work/plan")" 'NR % int(n / 24 + 1) == 0' "$work/plan")
while read -r name call error n; do
    run_case "$name" "$call" "$error" "$n"
done <<<"$calibration"
per_case=$(awk -v a="$t0" -v b="$EPOCHREALTIME" -v n="$(wc -l <<<"$calibration")" 'BEGIN { printf "%d", (b - a) * 1000 / n }')
left_ms=$(((budget - (SECONDS - started)) * 1000 - kills_ms))
edge=3
step=1
while :; do
    plan_all "$step" >"$work/plan"
    planned=$(wc -l <"$work/plan")
    ((planned * per_case <= left_ms)) && break
    if ((step > largest)); then
        ((edge > 1)) || break
        edge=1
        step=1
        continue
    fi
    step=$((step < 8 ? step + 1 : step * 5 / 4))
done
if [ -z "$kills" ]; then
    kills=$((kills_ms / (2 * import_ms + 2000)))
    ((kills >= 2)) || kills=2
    ((kills <= 120)) || kills=120
fi
echo "campaign: $planned runs, every ${step}. N of each call and the first and last $edge (a case takes about $per_case ms); $kills kills of the import of a ${map_mb} MB map (which takes $import_ms ms)"

while read -r name call error n; do
    run_case "$name" "$call" "$error" "$n"
done <"$work/plan"

# The kills: the signals take turns, at moments spread evenly over the import and a little past.
for ((k = 0; k < kills; k++)); do
    signal=SIGKILL
    ((k % 2)) && signal=SIGTERM
    at=$(awk -v k="$k" -v n="$kills" -v t="$import_ms" 'BEGIN { printf "%.3f", t * 1.1 * (k + 0.5) / n / 1000 }')
    kill_case "$signal" "$at"
done

total=0
echo "faults injected per call (runs in brackets):"
for call in "${calls[@]}"; do
    [ -n "${runs_per_call[$call]:-}" ] || { echo "  $call: not used"; continue; }
    echo "  $call: ${injected_per_call[$call]} (${runs_per_call[$call]})"
    total=$((total + injected_per_call[$call]))
done
echo
printf '%-10s %6s %22s %11s %13s %8s %6s\n' scenario runs exit-0-after-failure "files lost" "partial left" crashes other
for row in "${rows[@]}"; do
    printf '%-10s %6d %22d %11d %13d %8d %6d\n' "$row" "${tally_runs[$row]}" "${tally_success[$row]}" \
        "${tally_lost[$row]}" "${tally_partial[$row]}" "${tally_crash[$row]}" "${tally_other[$row]}"
done
row=""
echo
echo "$total faults injected, $kills kills, $failures runs with violations, $((SECONDS - started)) s"
if ((failures)); then
    echo "violations:"
    printf '  %s\n' "${summary[@]}"
    exit 1
fi
((total > 0)) || { echo "FAIL: no fault was injected"; exit 1; }
echo "PASS"

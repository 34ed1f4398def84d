#!/usr/bin/env bash
# The import of the demo crop, and of it with a second crop in one run, under failing system
# calls, injected from outside the process with strace: one kind of call (write, flush, rename, link, unlink, open, mkdir, close) fails at its
# N-th use with a full disk, an I/O error or a refused access, on a fresh copy of a sample game.
# After every run the game and the mods folder are checked: the map is the old one or the
# complete new one, success is only reported when everything is in place, a failed write of a
# game file never ends in success, nothing of the game or the user is lost, no temporary or lock
# file is left behind, and the program did not crash. Exit status 3 (the crop was added, but the
# price-display mod or the emptying of the temporary folder was not done) counts as a success that
# names, in a warning, what it went without.
#
# Usage: fault_campaign.sh PATH/TO/plodex-cli [SECONDS]
#   plodex-cli   the built program, with its ".grle", ".mod" and ".pkx" folders beside it
#   SECONDS      about how long the campaign may take (default 300); the N of every call kind
#                are sampled evenly to fit it, always with the first and the last few
# Exits 77 (skipped) when strace or unzip is missing or this machine does not allow tracing.
set -uo pipefail

[ $# -ge 1 ] || { echo "usage: $0 PATH/TO/plodex-cli [SECONDS]" >&2; exit 2; }
cli=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
bin=$(dirname "$cli")
budget=${2:-300}
top=$(cd "$(dirname "$0")/../.." && pwd)
package=$bin/.pkx/oves.pkx
user=${USER:-$(id -un)}
# A run that takes this long has hung (a normal one takes well under a second).
run_limit=60

for tool in strace unzip timeout sha256sum; do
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
       open openat mkdir mkdirat close)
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

# run_import [STRACE...]: the import into the case folder, with a home of its own so that nothing
# of the real user is read or written. Sets status; the program's errors are in $work/stderr.
run_import() {
    local sources=("$package")
    [ "$fixture" != twocrops ] || sources+=("$work/spelt")
    (cd "$run" && timeout -k 5 "$run_limit" env -u PLODEX_TEST_FAIL_WRITE \
        HOME="$run/home" XDG_DATA_HOME="$run/home/share" XDG_CONFIG_HOME="$run/home/config" \
        XDG_CACHE_HOME="$run/home/cache" XDG_DOCUMENTS_DIR="$run/home/docs" \
        XDG_RUNTIME_DIR="$run/home/runtime" WINEPREFIX="$run/prefix" USER="$user" LC_ALL=C.UTF-8 \
        "$@" "$cli" import "${sources[@]}" --game "$game" --mods "$mods" --temp "$temp" --log "$log" \
        --stations all >"$work/stdout" 2>"$work/stderr")
    status=$?
}

# fresh_copy NAME: the case folder a copy of the fixture NAME, whose import the next runs make.
fresh_copy() {
    fixture=$1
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
    done < <(find "$game" "$mods" -type f -print0 | xargs -0 -r sha256sum)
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
    esac
    mkdir -p "$work/fixtures"
    mv "$run" "$work/fixtures/$name"
}

failures=0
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
    run_import
    manifest "clean_$name"
    [ "$status" -eq 0 ] || problems+=("the clean import ended with status $status")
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
    for path in "$work/package"/*; do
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
}

# errors_for CALL: a full disk always; an I/O error, or a refused access for opening and deleting.
errors_for() {
    case $1 in
        open | openat | unlink | unlinkat) echo "ENOSPC EACCES" ;;
        *) echo "ENOSPC EIO" ;;
    esac
}

# sample M K: the N from 1 to M that a campaign with step K injects at: 1, 1+K, 1+2K, ... and
# always the first and the last three.
sample() {
    local m=$1 k=$2 n
    for ((n = 1; n <= m; n++)); do
        if ((n <= 3 || n > m - 3 || (n - 1) % k == 0)); then echo "$n"; fi
    done
}
# How many that is, without listing them: beyond the first and last three, the multiples of K
# among n-1 from 3 to m-4.
sample_size() {
    local m=$1 k=$2
    if ((m <= 6)); then echo "$m"; else echo $((6 + (m - 4) / k - 2 / k)); fi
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
    return 1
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

    # Nothing is lost: every file is still there, with its old bytes or, when the import replaced
    # it, with the old bytes kept beside it under the stamp.
    for path in "${!old[@]}"; do
        if [ -z "${after[$path]:-}" ]; then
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
        if [[ $path =~ ^(.+)\.$stamp(-[0-9]+)?$ ]] && [ -n "${old[${BASH_REMATCH[1]}]:-}" ]; then
            base=${BASH_REMATCH[1]}
            [ "$sum" = "${old[$base]}" ] || problems+=("$(short "$path") does not hold the old ${base##*/}")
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

    if ((${#problems[@]})); then
        failures=$((failures + 1))
        echo "FAIL [$name] $call $error N=$n: exit status $status"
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
        summary+=("[$name] $call $error N=$n ${where:-(nothing injected)}: ${problems[*]}")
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
    [ "$n" != none ] || when=1000000000
    fresh_copy "$name"
    run_import "${strace[@]}" -o "$work/trace" -e trace="$trace_set" -e inject="$call:error=$error:when=$when"
    check_case "$name" "$call" "$error" "$n"
}

fixtures=(newlayer room twocrops)
fixture=""
for name in "${fixtures[@]}"; do
    make_fixture "$name" || { echo "FAIL: the fixture $name could not be made"; exit 1; }
    clean_run "$name"
done

# One run under strace with every call traced, per fixture: the N worth injecting at.
for name in "${fixtures[@]}"; do
    count_calls "$name"
done
# Cases without a fault, checked like the others, give the time a case takes; it sets how densely
# the N are sampled.
t0=$EPOCHREALTIME
for name in "${fixtures[@]}" "${fixtures[@]}"; do
    run_case "$name" close EIO none
done
per_case=$(awk -v a="$t0" -v b="$EPOCHREALTIME" -v n=$((2 * ${#fixtures[@]})) 'BEGIN { printf "%d", (b - a) * 1000 / n }')
left_ms=$(((budget - (SECONDS - started)) * 1000))
# The smallest step that fits; beyond the highest count only the first and last few are left.
largest=$(cat "$work"/counts-* | awk '$2 > m { m = $2 } END { print m + 0 }')
step=1
while :; do
    planned=0
    for name in "${fixtures[@]}"; do
        while read -r call max; do
            planned=$((planned + 2 * $(sample_size "$max" "$step")))
        done <"$work/counts-$name"
    done
    ((planned * per_case <= left_ms || step > largest)) && break
    step=$((step + 1))
done
echo "campaign: $planned runs, every ${step}. N of each call and the first and last three (a case takes about $per_case ms)"

for name in "${fixtures[@]}"; do
    for call in "${calls[@]}"; do
        max=$(awk -v c="$call" '$1 == c { print $2 }' "$work/counts-$name")
        [ -n "$max" ] || continue
        for error in $(errors_for "$call"); do
            for n in $(sample "$max" "$step"); do
                run_case "$name" "$call" "$error" "$n"
            done
        done
    done
done

total=0
echo "faults injected per call (runs in brackets):"
for call in "${calls[@]}"; do
    [ -n "${runs_per_call[$call]:-}" ] || { echo "  $call: not used by the import"; continue; }
    echo "  $call: ${injected_per_call[$call]} (${runs_per_call[$call]})"
    total=$((total + injected_per_call[$call]))
done
echo "$total faults injected, $failures runs with violations, $((SECONDS - started)) s"
if ((failures)); then
    echo "violations:"
    printf '  %s\n' "${summary[@]}"
    exit 1
fi
((total > 0)) || { echo "FAIL: no fault was injected"; exit 1; }
echo "PASS"

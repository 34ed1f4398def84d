# Sourced by the scripts that need an X server of their own.
# start_xvfb LOG: starts Xvfb on the first free display, its output in LOG; sets xvfb_pid and
# exports DISPLAY. Returns 1, with LOG shown on standard error, when the server does not start.
start_xvfb() {
    local log=$1 displayfd display
    exec {displayfd}<> <(:)
    Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$log" 2>&1 &
    xvfb_pid=$!
    if ! read -r -t 30 -u "$displayfd" display; then
        exec {displayfd}>&-
        cat "$log" >&2
        return 1
    fi
    exec {displayfd}>&-
    export DISPLAY=":$display"
}

# Sourced by the scripts that run the Windows build under Wine.
# mingw_runtime_folders: the folders of the compiler's runtime DLLs (libstdc++, libgcc, winpthread)
# and of zlib1.dll, one a line.
mingw_runtime_folders() {
    local cxx=x86_64-w64-mingw32-g++-posix dll
    {
        for dll in libstdc++-6.dll libwinpthread-1.dll; do
            dll=$("$cxx" -print-file-name="$dll")
            [ -f "$dll" ] && (cd "$(dirname "$dll")" && pwd)
        done
        # Debian's libz-mingw-w64 puts zlib1.dll beside the import libraries.
        [ -f /usr/x86_64-w64-mingw32/lib/zlib1.dll ] && echo /usr/x86_64-w64-mingw32/lib
    } | awk '!seen[$0]++'
    return 0
}
# wine_prefix FOLDER [DLL_FOLDER...]: a new Wine prefix in FOLDER for the programs started from
# now on, without Wine's .NET and browser add-ons and without its debug output; the DLL folders
# and the compiler's runtime go on the programs' PATH (WINEPATH) when any is given. Wine links
# the Windows user's Documents and Desktop to $HOME, so HOME becomes FOLDER.home: nothing a test
# writes there lands in the real home.
wine_prefix() {
    local folder=$1 path="" dll
    shift
    mkdir -p "$folder.home"
    export HOME=$folder.home
    export WINEPREFIX=$folder WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    if (($#)); then
        for dll in "$@" $(mingw_runtime_folders); do
            path+="${path:+;}Z:$dll"
        done
        export WINEPATH=$path
    else
        unset WINEPATH
    fi
    wineboot -i >/dev/null 2>&1
    wineserver -w
}

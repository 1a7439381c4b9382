# Sourced by the scripts that run Windows binaries: a fresh Wine prefix in
# the Windows build tree, no Mono/Gecko prompts, Wine's null display driver
# (windows, dialogs, clipboard and registry work without a screen).
# Always this prefix: the tests are set to run in it, and wine_start wipes
# it, so a prefix of the caller's own must never be taken.
export WINEPREFIX="$VV_ROOT/build/windows/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
WINE64=/usr/lib/wine/wine64

wine_start() {
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # The wineserver and Wine's services inherit stdout; start them with no
    # pipe attached, or a reader of ctest's output waits for them forever.
    wineserver -p </dev/null >/dev/null 2>&1
    "$WINE64" cmd /c exit </dev/null >/dev/null 2>&1
    "$WINE64" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
}

wine_stop() {
    wineserver -k >/dev/null 2>&1 || true
}

# Sourced first by the tests of the Windows reader, with src set to the source
# folder. Each test reports itself skipped (77), saying why and what to run,
# until scripts/build-windows has built the cross Qt; build_windows and qt
# then name the build script and that Qt.

build_windows=$src/scripts/build-windows
if ! qt=$("$build_windows" --qt-prefix 2> /dev/null); then
    echo "SKIP: the Windows build needs a cross-built Qt${qt:+, looked for in $qt}."
    echo "Build it once, as root (15-30 minutes on two idle cores): $build_windows"
    exit 77
fi

# Wine comes with the packages that build the cross Qt; a test that runs a
# program under Wine checks for it too.
skip_without_wine() {
    if ! command -v wine > /dev/null; then
        echo "SKIP: Wine is not installed (scripts/build-windows installs it)."
        exit 77
    fi
}

#!/usr/bin/env bash
# Builds the Debian package from a configured build folder (RelWithDebInfo, so the debug symbols
# go into their own package) and checks it the way a user meets it:
#
#   - lintian finds no errors;
#   - the programs are stripped and the -dbgsym package holds their debug information;
#   - the desktop entry and the AppStream metadata validate, the man pages render, the bash
#     completion loads and knows the 76 shortcut names;
#   - installed, `fadewell --version`, `fadewell-ctl --help` and `fadewell-engine-sim --help` run,
#     the simulator finds its fixtures beside itself, and `fadewell --headless` finds the
#     simulated interface over a private session bus.
#
#   scripts/check-package.sh BUILD_DIR
#
# As root on a machine without Fadewell installed, the package is installed for real with apt
# (which also proves that its dependencies resolve) and purged at the end. Otherwise, or with
# FADEWELL_PACKAGE_INSTALL=extract, it is only unpacked into a staging folder and run from there.
set -euo pipefail

if [ $# -ne 1 ] || [ ! -f "$1/CMakeCache.txt" ]; then
    echo "usage: $0 BUILD_DIR (a configured build folder)" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."

work=$(mktemp -d /tmp/fadewell-package.XXXXXX)
pids=()
installed_by_us=0
failures=0

cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if ((installed_by_us)); then
        echo "== Removing the package again"
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq fadewell >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

step() { echo "== $* (${SECONDS}s)"; }
pass() { echo "   ok: $*"; }
fail() {
    echo "   FAILED: $*" >&2
    failures=$((failures + 1))
}

build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
if [ "$build_type" != RelWithDebInfo ]; then
    echo "   note: $build is a '$build_type' build; RelWithDebInfo gives the -dbgsym package"
fi

step "Building the package from $build"
cmake --build "$build" --target fadewell-installables >/dev/null
(cd "$build" && cpack --config CPackConfig.cmake -B "$work/out" >"$work/cpack.log") || {
    cat "$work/cpack.log" >&2
    exit 1
}
deb=$(find "$work/out" -maxdepth 1 -name 'fadewell_*.deb' | head -n 1)
ddeb=$(find "$work/out" -maxdepth 1 -name 'fadewell-dbgsym_*.ddeb' | head -n 1)
[ -n "$deb" ] || { echo "cpack made no .deb" >&2; exit 1; }
version=$(dpkg-deb -f "$deb" Version)
upstream=${version%-*}
echo "   $(basename "$deb"): $(du -k "$deb" | cut -f1) KiB, version $version"
echo "   Depends: $(dpkg-deb -f "$deb" Depends)"
if dpkg-deb -f "$deb" Depends | grep -q 'libqt6core6'; then
    pass "dependencies come from the shared libraries"
else
    fail "Depends does not name the Qt libraries"
fi

step "lintian"
lintian_status=0
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.log" | sed 's/^/   /' || true
if ((lintian_status == 0)); then
    pass "no lintian errors ($(grep -c '^W:' "$work/lintian.log" || true) warnings)"
else
    fail "lintian reports errors"
fi

step "Files in the package"
stage=$work/stage
dpkg-deb -x "$deb" "$stage"
for path in usr/bin/fadewell usr/bin/fadewell-ctl usr/bin/fadewell-engine-sim \
    usr/share/fadewell/fixtures/apollo-twin-x.json \
    usr/share/applications/org.fadewell.Fadewell.desktop \
    usr/share/metainfo/org.fadewell.Fadewell.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/org.fadewell.Fadewell.svg \
    usr/share/icons/hicolor/scalable/apps/fadewell-tray-enabled.svg \
    usr/share/icons/hicolor/scalable/apps/fadewell-tray-muted.svg \
    usr/share/icons/hicolor/scalable/apps/fadewell-tray-disabled.svg \
    usr/share/icons/hicolor/scalable/apps/fadewell-tray-disconnected.svg \
    usr/share/man/man1/fadewell.1.gz usr/share/man/man1/fadewell-ctl.1.gz \
    usr/share/man/man1/fadewell-engine-sim.1.gz \
    usr/share/bash-completion/completions/fadewell-ctl \
    usr/share/dbus-1/interfaces/org.fadewell.Fadewell1.xml \
    usr/share/doc/fadewell/copyright usr/share/doc/fadewell/changelog.Debian.gz; do
    [ -e "$stage/$path" ] || fail "missing /$path"
done
pass "every file is in place"
for program in fadewell fadewell-ctl fadewell-engine-sim; do
    if file "$stage/usr/bin/$program" | grep -q 'not stripped'; then
        fail "$program is not stripped"
    fi
done
if [ -n "$ddeb" ]; then
    debug_files=$(dpkg-deb -c "$ddeb" | grep -c '/usr/lib/debug/.build-id/.*\.debug$' || true)
    if ((debug_files >= 3)); then
        pass "programs stripped; $(basename "$ddeb") holds $debug_files debug files ($(du -k "$ddeb" | cut -f1) KiB)"
    else
        fail "the -dbgsym package holds $debug_files debug files, not 3"
    fi
elif [ "$build_type" = RelWithDebInfo ]; then
    fail "no -dbgsym package from a RelWithDebInfo build"
fi

step "Desktop entry and AppStream metadata"
if desktop-file-validate "$stage/usr/share/applications/org.fadewell.Fadewell.desktop"; then
    pass "desktop-file-validate"
else
    fail "desktop-file-validate"
fi
if appstreamcli validate --no-net "$stage/usr/share/metainfo/org.fadewell.Fadewell.metainfo.xml" \
    >"$work/appstream.log" 2>&1; then
    pass "appstreamcli validate: $(tail -n 1 "$work/appstream.log")"
else
    sed 's/^/   /' "$work/appstream.log"
    fail "appstreamcli validate"
fi

step "Man pages"
for page in "$stage"/usr/share/man/man1/*.1.gz; do
    # gzip -9n: maximum compression, no stored name or time stamp.
    if ! file -b "$page" | grep -q 'max compression' || file -b "$page" | grep -q 'last modified'; then
        fail "$(basename "$page") is not compressed with gzip -9n: $(file -b "$page")"
    fi
    rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$work/man.err")
    if [ -s "$work/man.err" ] || ! grep -q '^NAME' <<<"$rendered" ||
        ! grep -q "Fadewell $upstream" <<<"$rendered"; then
        sed 's/^/   /' "$work/man.err"
        fail "$(basename "$page") does not render cleanly"
    else
        pass "$(basename "$page") renders ($(wc -l <<<"$rendered") lines)"
    fi
done

step "Bash completion"
completion=$stage/usr/share/bash-completion/completions/fadewell-ctl
# Completes the words given (the last one is being typed) and prints the offers, one a line. The
# file is sourced inside a function, as bash-completion's loader does.
complete_words() {
    bash -c 'load() { source "$1"; }; load "$1"; shift; COMP_WORDS=(fadewell-ctl "$@"); COMP_CWORD=$#
             _fadewell_ctl; printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}
names=$(complete_words shortcut bind '' | wc -l)
analog=$(complete_words shortcut unbind 'Analog\ 1')
if ((names == 76)) && grep -qx 'Analog\\ 1\\ Mute' <<<"$analog"; then
    pass "the 76 shortcut names complete"
else
    fail "shortcut names: $names offered"
fi
toggle=$(complete_words toggle m)
first=$(complete_words '')
if grep -qx mute <<<"$toggle" && grep -qx status <<<"$first"; then
    pass "commands and script phrases complete"
else
    fail "commands or script phrases do not complete"
fi

step "Installing"
if [ "${FADEWELL_PACKAGE_INSTALL:-}" != extract ] && [ "$(id -u)" -eq 0 ] &&
    ! dpkg-query -W -f='${Status}' fadewell 2>/dev/null | grep -q 'install ok installed'; then
    cp "$deb" "$work/fadewell.deb"
    if DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "$work/fadewell.deb" >"$work/apt.log" 2>&1; then
        installed_by_us=1
        bin=/usr/bin
        pass "apt installed it with its dependencies"
    else
        sed 's/^/   /' "$work/apt.log"
        fail "apt could not install the package"
        bin=$stage/usr/bin
    fi
else
    bin=$stage/usr/bin
    echo "   running from the unpacked package in $stage (not root, Fadewell already"
    echo "   installed, or FADEWELL_PACKAGE_INSTALL=extract)"
fi
fixtures=$(cd "$bin/../share/fadewell/fixtures" && pwd)

step "Installed programs ($bin)"
for program in fadewell fadewell-ctl fadewell-engine-sim; do
    if out=$("$bin/$program" --version) && [ "$out" = "$program $upstream" ]; then
        pass "$program --version: $out"
    else
        fail "$program --version printed '${out:-}' instead of '$program $upstream'"
    fi
done
for program in fadewell fadewell-ctl fadewell-engine-sim; do
    if "$bin/$program" --help >"$work/help.txt" && grep -q "$program" "$work/help.txt"; then
        pass "$program --help"
    else
        fail "$program --help"
    fi
done
# The error for a missing fixture names the folder that was searched.
"$bin/fadewell-engine-sim" --port 0 --fixture no-such-fixture >"$work/missing.txt" 2>&1 || true
if grep -qF "$fixtures/no-such-fixture.json" "$work/missing.txt"; then
    pass "the simulator looks for its fixtures in $fixtures"
else
    fail "the simulator does not look in $fixtures: $(cat "$work/missing.txt")"
fi

step "fadewell --headless against the installed simulator"
"$bin/fadewell-engine-sim" --port 0 </dev/null >"$work/sim.log" 2>&1 &
sim_pid=$!
pids+=("$sim_pid")
first=""
for _ in $(seq 100); do
    first=$(head -n 1 "$work/sim.log")
    [ -n "$first" ] && break
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
done
address=${first##* }
if [[ "$first" != "listening on 127.0.0.1:"* ]]; then
    fail "the simulator did not start: '$first'"
else
    home=$work/home
    mkdir -p "$home/.config"
    log=$work/fadewell.log
    # shellcheck disable=SC2016 # expanded by the inner shell
    env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$home" \
        XDG_CONFIG_HOME="$home/.config" FADEWELL_ENGINE_ADDRESS="$address" \
        dbus-run-session -- bash -c 'echo $$ >"$1"; exec "$2" --headless' _ \
        "$work/fadewell.pid" "$bin/fadewell" >"$log" 2>&1 &
    session_pid=$!
    pids+=("$session_pid")
    found=0
    for _ in $(seq 300); do
        if grep -aq "FOUND A MONITOR" "$log"; then
            found=1
            break
        fi
        kill -0 "$session_pid" 2>/dev/null || break
        sleep 0.1
    done
    if ((found)) && grep -q '^client 1 connected' "$work/sim.log"; then
        pass "$(grep -a -m 1 'FOUND A MONITOR' "$log")"
    else
        sed 's/^/   /' "$log" | tail -n 30
        fail "no \"FOUND A MONITOR\" from the simulator at $address within 30 seconds"
    fi
    if [ -s "$work/fadewell.pid" ]; then
        kill -TERM "$(cat "$work/fadewell.pid")" 2>/dev/null || true
    fi
    status=0
    wait "$session_pid" || status=$?
    if ((status == 0)); then
        pass "fadewell ended cleanly on SIGTERM"
    else
        fail "fadewell ended with status $status on SIGTERM"
    fi
    kill "$sim_pid" 2>/dev/null || true
fi

if ((failures)); then
    echo "== check-package: $failures check(s) failed" >&2
    exit 1
fi
echo "== check-package: the package is fine (${SECONDS}s)"

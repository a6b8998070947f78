#!/bin/sh
# package_test.sh build <source dir> <build dir>
#   Builds the Debian package from a release build.
# package_test.sh lint <source dir> <build dir>
#   Checks the built package as Debian and the software centres read it: lintian (every tag it
#   reports, information included, fails unless the package overrides it), appstreamcli validate
#   on the shipped metainfo file, desktop-file-validate on the desktop entry it names, and the
#   manual page against the options the program itself lists.
# package_test.sh install <source dir> <build dir> <display>
#   Installs it with dpkg -i (which fails when a dependency is missing), starts the installed
#   program once as an ordinary user and ends it the way a user would. Checks that it found its
#   installed envelope template, opened it in LibreOffice, and kept its settings in the user's
#   config folder, not beside /usr/bin/quorlet. Removes the package again. Needs root for dpkg.
set -eu
mode=$1 src=$2 build=$3 display=${4:-}

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing a package needs root"
    exit 77
fi

if [ "$mode" = build ]; then
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORLET_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build"
    rm -f "$build"/quorlet_*.deb
    (cd "$build" && cpack -G DEB >/dev/null)
    exit 0
fi

if [ "$mode" = lint ]; then
    deb=$(ls "$build"/quorlet_*.deb)
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
    dpkg-deb -x "$deb" "$root"
    fail() {
        echo "$*" >&2
        exit 1
    }

    metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)
    appstreamcli validate --no-net "$metainfo"
    # The software centres' entry is this version's, and launches the desktop entry shipped beside it.
    version=$(dpkg-deb -f "$deb" Version)
    grep -q "<release version=\"${version%-*}\"" "$metainfo" ||
        fail "the metainfo file has no release of version ${version%-*}"
    desktop=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
    test -f "$root/usr/share/applications/$desktop" || fail "the metainfo file launches $desktop, which is not shipped"
    # Hints are suggestions; errors and warnings fail.
    desktop-file-validate "$root/usr/share/applications/$desktop" | tee "$root/desktop.log"
    ! grep -Eq ' (error|warning): ' "$root/desktop.log" || fail "desktop-file-validate: $desktop is not valid"

    # Every option the program lists is in its manual page.
    QT_QPA_PLATFORM=offscreen "$root/usr/bin/quorlet" --help >"$root/help.txt"
    options=$(grep -Eo -- '--[a-z][a-z-]+' "$root/help.txt" | sort -u)
    test -n "$options" || fail "quorlet --help lists no options"
    for option in $options; do
        zcat "$root/usr/share/man/man1/quorlet.1.gz" | sed 's/\\-/-/g' | grep -q -- "$option" ||
            fail "the manual page does not describe $option"
    done

    # Root is warned about, not refused; the warning is not about the package.
    lintian --display-info --fail-on error,warning,info "$deb"
    echo "Package metadata valid: $deb"
    exit 0
fi
deb=$(ls "$build"/quorlet_*.deb)
echo "Package: $deb"
dpkg-deb -f "$deb" Depends
dpkg-deb -f "$deb" Recommends | grep -qw glabels-data

home=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    pkill -u nobody -f soffice 2>/dev/null || true
    dpkg -r quorlet >/dev/null 2>&1 || true
    rm -rf "$home"
}
trap cleanup EXIT

dpkg -i "$deb"
test -x /usr/bin/quorlet
test -f "/usr/share/quorlet/Envelope D2U.docx"
test -f /usr/share/applications/quorlet.desktop
test -f /usr/share/icons/hicolor/scalable/apps/quorlet.svg
test -f /usr/share/man/man1/quorlet.1.gz
test -f /usr/share/doc/quorlet/copyright
ls /usr/share/metainfo/*.metainfo.xml | xargs grep -q '<launchable type="desktop-id">quorlet.desktop</launchable>'
test -f /usr/share/quorlet/manual/index.html

mkdir -m 700 "$home/run"
chown -R nobody: "$home"
runuser -u nobody -- env -i HOME="$home" XDG_RUNTIME_DIR="$home/run" DISPLAY="$display" \
    PATH=/usr/bin:/bin /usr/bin/quorlet >"$home/quorlet.log" 2>&1 &
pid=$!

# waitfor <seconds> <window name pattern>: the window's id once it is there.
waitfor() {
    i=0
    while [ $i -lt $(($1 * 4)) ]; do
        w=$(DISPLAY=$display xdotool search --name "$2" 2>/dev/null | head -n 1 || true)
        if [ -n "$w" ]; then
            echo "$w"
            return 0
        fi
        i=$((i + 1))
        sleep 0.25
    done
    echo "no window named '$2' within $1 s" >&2
    cat "$home/quorlet.log" >&2
    return 1
}
keys() { DISPLAY=$display xdotool windowfocus --sync "$1" key --delay 50 $2; }

# The caption names the installed template: found and opened in LibreOffice.
main=$(waitfor 120 '^Quorlet - \(Envelope D2U\.docx\)')
waitfor 60 'Envelope D2U\.docx.* - LibreOffice' >/dev/null
# The login dialog opens by itself; cancel it, then Exit from the Find button.
login=$(waitfor 30 '^Quorlet Login')
keys "$login" Escape
sleep 0.5
keys "$main" "alt+o Tab ctrl+x"

i=0
while kill -0 "$pid" 2>/dev/null; do
    i=$((i + 1))
    if [ $i -gt 240 ]; then
        echo "the installed program did not end after Exit" >&2
        exit 1
    fi
    sleep 0.25
done
wait "$pid"
pid=

settings="$home/.config/quorlet/quorlet.XML"
test -f "$settings" || { echo "no settings in $settings" >&2; exit 1; }
grep -q '<FileName Type="10">/usr/share/quorlet/Envelope D2U.docx</FileName>' "$settings" ||
    { echo "settings do not name the installed template:" >&2; cat "$settings" >&2; exit 1; }
test ! -e /usr/bin/quorlet.XML || { echo "settings written beside the installed program" >&2; exit 1; }
echo "Installed program ran; settings in $settings"

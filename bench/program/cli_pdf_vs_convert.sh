#!/bin/sh
# 200 envelopes to one PDF from the command line (`quorlet --log … --pdf …`), side by side with
# LibreOffice converting an equivalent 200-page document itself (`soffice --headless --convert-to
# pdf`), each on a new office profile as the command line uses one. Turns alternate; prints the
# median of each and their ratio.
#   cli_pdf_vs_convert.sh QUORLET_EXECUTABLE ENVELOPE_TEMPLATE [TURNS]
set -eu

quorlet=$1
template=$2
turns=${3:-3}
soffice=/usr/lib/libreoffice/program/soffice
count=200

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# The program and its envelope template in a folder of their own: its settings file and address book
# land there, not in the build tree or the user's home.
mkdir -p "$work/app" "$work/home"
cp "$quorlet" "$work/app/quorlet"
cp "$template" "$work/app/Envelope D2U.docx"

field() { printf '<%s:%d>%s ' "$1" "$(printf '%s' "$2" | wc -c)" "$2"; }

# A log of 200 stations owed a card, each with its whole address.
{
    printf 'Generated for the benchmark\n<ADIF_VER:5>3.1.4 <EOH>\n'
    k=1
    while [ "$k" -le "$count" ]; do
        field CALL "W${k}XYZ"
        field QSO_DATE 20240101
        field TIME_ON 1200
        field BAND 20m
        field MODE CW
        field QSL_SENT N
        field NAME "Operator $k"
        field ADDRESS "Operator $k
$k Main Street
Newington, CT 06111"
        field COUNTRY "United States"
        printf '<EOR>\n'
        k=$((k + 1))
    done
} >"$work/log.adi"

# The equivalent document: 200 pages, each with a four-row address table, as a flat ODF text.
{
    cat <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
<style:style style:name="Break" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style>
<style:page-layout style:name="Envelope"><style:page-layout-properties fo:page-width="220mm" fo:page-height="110mm" style:print-orientation="landscape" fo:margin="10mm"/></style:page-layout>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="Envelope"/></office:master-styles>
<office:body><office:text>
EOF
    k=1
    while [ "$k" -le "$count" ]; do
        if [ "$k" -gt 1 ]; then style=' text:style-name="Break"'; else style=''; fi
        printf '<text:p%s>YOUR CALL, Your Name, Your Street, Your Town</text:p>\n' "$style"
        printf '<table:table><table:table-column/>'
        for line in "Operator $k, W${k}XYZ" "$k Main Street" "Newington, CT 06111" "United States"; do
            printf '<table:table-row><table:table-cell><text:p>%s</text:p></table:table-cell></table:table-row>' "$line"
        done
        printf '</table:table>\n'
        k=$((k + 1))
    done
    printf '</office:text></office:body></office:document>\n'
} >"$work/envelopes.fodt"

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
pages() { pdfinfo "$1" 2>/dev/null | awk '/^Pages:/ { print $2 }'; }

: >"$work/cli.ms"
: >"$work/convert.ms"
turn=1
while [ "$turn" -le "$turns" ]; do
    rm -f "$work/out.pdf"
    start=$(now)
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
        QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: \
        "$work/app/quorlet" --log "$work/log.adi" --filter unsent --pdf "$work/out.pdf" >"$work/cli.log" 2>&1 ||
        { cat "$work/cli.log"; exit 1; }
    echo $((($(now) - start) / 1000000)) >>"$work/cli.ms"
    [ "$(pages "$work/out.pdf")" = "$count" ] || { echo "quorlet wrote $(pages "$work/out.pdf") pages"; exit 1; }

    rm -rf "$work/profile" "$work/envelopes.pdf"
    start=$(now)
    "$soffice" -env:UserInstallation="file://$work/profile" --headless --convert-to pdf --outdir "$work" \
        "$work/envelopes.fodt" >"$work/convert.log" 2>&1 || { cat "$work/convert.log"; exit 1; }
    echo $((($(now) - start) / 1000000)) >>"$work/convert.ms"
    [ "$(pages "$work/envelopes.pdf")" = "$count" ] ||
        { echo "soffice wrote $(pages "$work/envelopes.pdf") pages"; exit 1; }
    turn=$((turn + 1))
done

cli=$(median <"$work/cli.ms")
convert=$(median <"$work/convert.ms")
echo "200 envelopes to PDF, quorlet --pdf:       ${cli} ms (turns: $(tr '\n' ' ' <"$work/cli.ms"))"
echo "200 pages to PDF, soffice --convert-to pdf: ${convert} ms (turns: $(tr '\n' ' ' <"$work/convert.ms"))"
awk -v a="$cli" -v b="$convert" 'BEGIN { printf "ratio: %.2f (goal: at most 1.5)\n", a / b }'

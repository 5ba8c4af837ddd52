# What the install tests share, sourced with the test's arguments (BUILD_DIR SOURCE_DIR): a
# staging folder removed at the end, and checks that print what is wrong and set FAILED.
BUILD=${1:?build dir} SOURCE=${2:?source dir}
APP_ID=example.zorlarip.ZorlaRip
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT
FAILED=0
fail() {
  echo "FAIL: $*" >&2
  FAILED=1
}

# The installed tree under PREFIX_ROOT (a staging folder standing for the prefix), listed as
# tests/install/layout.txt lists it: one entry per file, links with their target.
list_tree() {
  (cd "$1" && find . ! -type d -printf '%P' \( -type l -printf ' -> %l' -o -true \) -printf '\n' | LC_ALL=C sort)
}

# Everything a desktop needs from the installed tree under $1 (the prefix's staging folder).
check_installed_tree() {
  local root=$1 layout=$2 dirs_dat=$3
  local expected actual
  expected=$(LC_ALL=C sort "$layout")
  actual=$(list_tree "$root")
  [ "$actual" = "$expected" ] || fail "installed files differ from $layout:
$(diff <(echo "$expected") <(echo "$actual"))"

  # The launcher leads to the executable, and dirs.dat sits beside the executable, where
  # the program looks for it.
  local exe
  exe=$(readlink -f "$root/bin/zorlarip")
  [ "$exe" = "$(readlink -f "$root/lib/zorlarip/ZorlaRip")" ] || fail "bin/zorlarip leads to '$exe'"
  [ -f "$exe" ] && [ -x "$exe" ] || fail "bin/zorlarip does not lead to an executable file"
  [ "$(head -c 4 "$exe" | od -An -c | tr -d ' ')" = '177ELF' ] || fail "$exe is not an ELF executable"
  cmp -s "$(dirname "$exe")/dirs.dat" "$dirs_dat" || fail "the dirs.dat beside the executable is not the shipped one"
  [ "$(readlink -f "$root/bin/zorlarip-get")" = "$(readlink -f "$root/lib/zorlarip/zorlarip-get")" ] ||
    fail "bin/zorlarip-get leads to '$(readlink -f "$root/bin/zorlarip-get")'"
  [ -x "$root/lib/zorlarip/zorlarip-get" ] || fail "lib/zorlarip/zorlarip-get is not executable"

  # The desktop entry: valid without a single remark, started through the launcher on the
  # PATH, with the installed icon and the window's class.
  local entry=$root/share/applications/$APP_ID.desktop remarks
  remarks=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate rejects the entry"
  [ -z "$remarks" ] || fail "desktop-file-validate remarks: $remarks"
  entry_key() { sed -n "s/^$1=//p" "$entry"; }
  # A launcher or a file manager may hand the program one address; the program is no
  # browser, so it claims no type and no scheme of addresses.
  [ "$(entry_key Exec)" = "zorlarip %u" ] || fail "Exec is '$(entry_key Exec)'"
  [ -z "$(entry_key MimeType)" ] || fail "the entry claims the types '$(entry_key MimeType)'"
  [ "$(entry_key Icon)" = zorlarip ] || fail "Icon is '$(entry_key Icon)'"
  [ "$(entry_key StartupWMClass)" = "$(basename "$exe")" ] || fail "StartupWMClass is '$(entry_key StartupWMClass)'"

  # The metainfo: valid without an error or a warning, alone and with the entry it launches.
  local metainfo=$root/share/metainfo/$APP_ID.metainfo.xml
  remarks=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli rejects the metainfo: $remarks"
  grep -E '^ *[EW]:' <<<"$remarks" && fail "appstreamcli validate finds fault with the metainfo"
  remarks=$(appstreamcli validate-tree --no-net "$root" 2>&1) ||
    fail "appstreamcli rejects the installed tree: $remarks"
  grep -E '^ *[EW]:' <<<"$remarks" && fail "appstreamcli validate-tree finds fault with the installed tree"
  grep -Fq "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $APP_ID.desktop"

  local page
  for page in "$root"/share/man/man1/zorlarip.1.gz "$root"/share/man/man1/zorlarip-get.1.gz; do
    check_manual_page "$page"
  done
  check_package_docs "$root" zorlarip "$(program_version)"

  # Each picture is a PNG of the size its folder names.
  local png size width height
  for png in "$root"/share/icons/hicolor/*/apps/zorlarip.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
      awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    [ "${width}x${height}" = "$size" ] || fail "$png is ${width}x${height}"
  done
}

# A manual page: compressed as Debian wants, read by man without a remark, and dated with the
# month of the release it describes (the changelog's newest entry).
check_manual_page() {
  local page=$1 released remarks
  released=$(sed -n 's/^ -- .*  [A-Z][a-z]*, [0-9]* \([A-Z][a-z]*\) \([0-9]*\) .*/\1 \2/p' "$SOURCE/data/changelog" | head -1)
  [ -f "$page" ] || { fail "no manual page $page"; return; }
  check_gzip_9n "$page"
  zcat "$page" | head -1 | grep -q "^\.TH [^ ]* 1 \"$(month_name "$released")\" " ||
    fail "$page is not dated $(month_name "$released"): $(zcat "$page" | head -1)"
  remarks=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$remarks" ] || fail "man remarks on $page: $remarks"
}

# "Nov 2006" as a manual page's date writes it: "November 2006".
month_name() {
  LC_ALL=C date -d "1 $1" '+%B %Y'
}

# A file compressed with gzip -9n: best compression, no file name, no time stamp (so the
# same source always gives the same bytes).
check_gzip_9n() {
  local file=$1 header
  gzip -t "$file" 2>/dev/null || { fail "$file is not gzip data"; return; }
  read -r -a header < <(od -An -tu1 -N10 "$file")
  # Byte 3: flags (8 = a file name follows); 4-7: the time; 8: 2 = best compression.
  (((header[3] & 8) == 0)) || fail "$file carries a file name"
  ((header[4] + header[5] + header[6] + header[7] == 0)) || fail "$file carries a time stamp"
  ((header[8] == 2)) || fail "$file is not compressed with -9"
}

# usr/share/doc/PACKAGE: the machine-readable copyright file and the changelog of what the
# package ships, in Debian's format, its newest entry the package's name and VERSION.
check_package_docs() {
  local root=$1 package=$2 version=$3 doc=$1/share/doc/$2
  head -1 "$doc/copyright" | grep -Fxq 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$doc/copyright is not in the machine-readable format"
  check_gzip_9n "$doc/changelog.gz"
  zcat "$doc/changelog.gz" | head -1 | grep -q "^$package ($version) " ||
    fail "the changelog's newest entry is not $package $version: $(zcat "$doc/changelog.gz" | head -1)"
  zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - --all >/dev/null 2>&1 ||
    fail "$doc/changelog.gz is not in Debian's changelog format"
}

program_version() { sed -n 's/^project(ZorlaRip VERSION \([0-9.]*\).*/\1/p' "$SOURCE/CMakeLists.txt"; }
library_version() { sed -n 's/^set(MDLID3_VERSION \([0-9.]*\))/\1/p' "$SOURCE/id3/CMakeLists.txt"; }

# The tag library under $1 (the prefix's staging folder), its archive and its package files
# in the folder $2 below it, as tests/install/layout-dev.txt lists them.
check_library_tree() {
  local root=$1 libdir=$2 config expected actual
  config=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD/CMakeCache.txt" | tr '[:upper:]' '[:lower:]')
  expected=$(sed -e "s|@LIBDIR@|$libdir|" -e "s|@CONFIG@|${config:-noconfig}|" "$HERE/layout-dev.txt" | LC_ALL=C sort)
  actual=$(list_tree "$root")
  [ "$actual" = "$expected" ] || fail "installed library files differ from layout-dev.txt:
$(diff <(echo "$expected") <(echo "$actual"))"
  # Each header includes only the standard library and the headers beside it.
  local header included
  for header in "$root"/include/mdlID3/*.h; do
    while read -r included; do
      [ -f "$(dirname "$header")/$included" ] || fail "$header includes \"$included\", which is not beside it"
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$header")
  done
  # The library's command: an executable that answers, and its manual page.
  [ -x "$root/bin/mp3-info" ] || fail "bin/mp3-info is not executable"
  "$root/bin/mp3-info" --help | grep -q '^usage: mp3-info ' || fail "bin/mp3-info --help shows no usage"
  check_manual_page "$root/share/man/man1/mp3-info.1.gz"
  check_package_docs "$root" libmdlid3-dev "$(library_version)"
  # The library's own notes, as its source has them.
  local note
  for note in CHANGELOG.md README.md; do
    cmp -s "$root/share/doc/libmdlid3-dev/$note" "$SOURCE/id3/$note" || fail "share/doc/libmdlid3-dev/$note is not id3/$note"
  done
}

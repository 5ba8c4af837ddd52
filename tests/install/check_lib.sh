# What the install tests share, sourced with the test's arguments (BUILD_DIR SOURCE_DIR): a
# staging folder removed at the end, and checks that print what is wrong and set FAILED.
BUILD=${1:?build dir} SOURCE=${2:?source dir}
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

  # The desktop entry: valid without a single remark, started through the launcher on the
  # PATH, with the installed icon and the window's class.
  local entry=$root/share/applications/ZorlaRip.desktop remarks
  remarks=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate rejects the entry"
  [ -z "$remarks" ] || fail "desktop-file-validate remarks: $remarks"
  entry_key() { sed -n "s/^$1=//p" "$entry"; }
  [ "$(entry_key Exec)" = zorlarip ] || fail "Exec is '$(entry_key Exec)'"
  [ "$(entry_key Icon)" = zorlarip ] || fail "Icon is '$(entry_key Icon)'"
  [ "$(entry_key StartupWMClass)" = "$(basename "$exe")" ] || fail "StartupWMClass is '$(entry_key StartupWMClass)'"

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

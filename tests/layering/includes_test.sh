#!/usr/bin/env bash
# The modules build on each other one way: id3 <- platform <- net <- download <- dialogs
# <- window, with the widget half of the platform layer beside the workflow (platform <-
# platform_ui <- dialogs), so that nothing from platform/ to download/ reaches a widget, and
# the terminal command beside the dialogs and the window (download <- terminal). A
# module may include its own headers and those of the modules beneath it, never one above
# or beside it nor any other folder of the project (tests, tools, bench). The tag library
# stands alone: of the system it includes only the C++ standard library, POSIX, the two
# Linux headers its Linux file layer needs to keep a song's attributes and to learn its file
# system (sys/xattr.h, sys/statfs.h), in that layer's own folder (id3/io/linux/) only, so
# that the portable POSIX layer builds without them, and windows.h in the Windows layer's
# own folder (id3/io/windows/) only. Of POSIX, the files every system builds include the
# two headers Windows' C library has too (fcntl.h, sys/stat.h: the flags and mode bits of
# id3/io/file_flags.h); the others only the folders that Windows does not build: the POSIX
# calls (id3/io/posix/), the Linux layer and the portable one (id3/io/linux/,
# id3/io/portable/). A layer's folder is its own: its headers are included from that folder
# alone, and the POSIX calls' from the two layers built on them.
# The program's modules include of the tag library its interface alone (id3/id3.h), so that
# the library's internals may change without the program noticing.
# Every #include line that breaks this is printed with its file and line; the exit status
# is the verdict.
#
# usage: includes_test.sh SOURCE_ROOT
set -euo pipefail
root=$(realpath "${1:?usage: includes_test.sh SOURCE_ROOT}")

modules=(id3 platform platform_ui net download dialogs window terminal)
# What each module stands on (besides itself).
declare -A beneath=(
  [id3]=""
  [platform]="id3"
  [platform_ui]="id3 platform"
  [net]="id3 platform"
  [download]="id3 platform net"
  [dialogs]="id3 platform platform_ui net download"
  [window]="id3 platform platform_ui net download dialogs"
  [terminal]="id3 platform net download"
)
layering="id3 <- platform <- net <- download <- dialogs <- window, platform <- platform_ui <- dialogs, download <- terminal"
allowed=""
for module in "${modules[@]}"; do
  for below in ${beneath[$module]}; do allowed+="$module:$below "; done
done

# The C++20 and C++23 library headers, the C headers it carries, and the POSIX headers.
standard_headers="
algorithm any array atomic barrier bit bitset cassert ccomplex cctype cerrno cfenv cfloat
charconv chrono cinttypes ciso646 climits clocale cmath codecvt compare complex concepts
condition_variable coroutine csetjmp csignal cstdalign cstdarg cstdbool cstddef cstdint
cstdio cstdlib cstring ctgmath ctime cuchar cwchar cwctype deque exception execution
expected filesystem flat_map flat_set format forward_list fstream functional future
generator initializer_list iomanip ios iosfwd iostream istream iterator latch limits list
locale map mdspan memory memory_resource mutex new numbers numeric optional ostream print
queue random ranges ratio regex scoped_allocator semaphore set shared_mutex
source_location span spanstream sstream stack stacktrace stdexcept stdfloat stop_token
streambuf string string_view strstream syncstream system_error thread tuple type_traits
typeindex typeinfo unordered_map unordered_set utility valarray variant vector version
assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h
math.h setjmp.h signal.h stdalign.h stdarg.h stdbool.h stddef.h stdint.h stdio.h stdlib.h
string.h tgmath.h time.h uchar.h wchar.h wctype.h
aio.h arpa/inet.h cpio.h dirent.h dlfcn.h fcntl.h fmtmsg.h fnmatch.h ftw.h glob.h grp.h
iconv.h langinfo.h libgen.h monetary.h mqueue.h ndbm.h net/if.h netdb.h netinet/in.h
netinet/tcp.h nl_types.h poll.h pthread.h pwd.h regex.h sched.h search.h semaphore.h
spawn.h strings.h stropts.h sys/ipc.h sys/mman.h sys/msg.h sys/resource.h sys/select.h
sys/sem.h sys/shm.h sys/socket.h sys/stat.h sys/statvfs.h sys/time.h sys/times.h
sys/types.h sys/uio.h sys/un.h sys/utsname.h sys/wait.h syslog.h tar.h termios.h trace.h
ulimit.h unistd.h utime.h utmpx.h wordexp.h
"
linux_headers="sys/xattr.h sys/statfs.h"
windows_headers="windows.h"
# The POSIX headers Windows' C library has as well.
everywhere_posix="fcntl.h sys/stat.h"
# One awk run reads every file: line numbers come with it, and a path is tidied and tried
# without a process per include.
files=()
for module in "${modules[@]}"; do
  [ -d "$root/$module" ] || continue
  while IFS= read -r -d '' file; do files+=("$file"); done < <(
    find "$root/$module" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inl' \) \
      -print0 | sort -z)
done

awk -v root="$root" -v modules="${modules[*]}" -v allowed="$allowed" -v layering="$layering" \
    -v standard="$standard_headers" -v linux="$linux_headers" -v windows="$windows_headers" \
    -v everywhere="$everywhere_posix" '
  BEGIN {
    count = split(modules, order, " ")
    for (i = 1; i <= count; i++) may[order[i] ":" order[i]] = 1
    count = split(allowed, pairs, " ")
    for (i = 1; i <= count; i++) may[pairs[i]] = 1
    split(standard, names)
    for (i in names) isStandard[names[i]] = 1
    split(linux, names)
    for (i in names) isLinux[names[i]] = 1
    split(windows, names)
    for (i in names) isWindows[names[i]] = 1
    split(everywhere, names)
    for (i in names) isEverywhere[names[i]] = 1
    faults = 0
  }
  # "a/./b/../c" becomes "a/c"; a path that climbs above "/" stays at "/".
  function tidy(path,   parts, n, i, out, depth) {
    n = split(path, parts, "/")
    depth = 0
    for (i = 1; i <= n; i++) {
      if (parts[i] == "" || parts[i] == ".") continue
      if (parts[i] == "..") { if (depth > 0) depth--; continue }
      out[++depth] = parts[i]
    }
    path = ""
    for (i = 1; i <= depth; i++) path = path "/" out[i]
    return path == "" ? "/" : path
  }
  function exists(path,   line, result) {
    result = (getline line < path) >= 0
    close(path)
    return result
  }
  # The project folder that holds the existing file at `path`; empty outside the project.
  function folderOf(path,   rest) {
    path = tidy(path)
    if (index(path, root "/") != 1 || !exists(path)) return ""
    rest = substr(path, length(root) + 2)
    return substr(rest, 1, index(rest "/", "/") - 1)
  }
  FNR == 1 {
    relative = substr(FILENAME, length(root) + 2)
    module = substr(relative, 1, index(relative, "/") - 1)
    folder = FILENAME
    sub(/\/[^\/]*$/, "", folder)
  }
  /^[ \t]*#[ \t]*include/ {
    if (!match($0, /[<"][^>"]+[>"]/)) next
    quote = substr($0, RSTART, 1)
    name = substr($0, RSTART + 1, RLENGTH - 2)
    directive = $0
    sub(/^[ \t]+/, "", directive)
    # Where the compiler finds it: beside the file (the quoted form only), then from the
    # root, the one include folder of the project sources.
    target = quote == "\"" ? folderOf(folder "/" name) : ""
    if (target == "") target = folderOf(root "/" name)
    if (target != "") {
      if (match(name, /^id3\/io\/[a-z]+\//)) {
        layer = substr(name, 8, RLENGTH - 8)
        if (index(relative, "id3/io/" layer "/") != 1 &&
            !(layer == "posix" && relative ~ /^id3\/io\/(linux|portable)\//)) {
          printf "%s:%d: %s belongs to the file layer of id3/io/%s/, which %s is not built with\n", relative, FNR, directive, layer, relative
          faults++
        }
      }
      if (!((module ":" target) in may)) {
        printf "%s:%d: %s reaches %s/, which %s/ may not include\n", relative, FNR, directive, target, module
        faults++
      } else if (target == "id3" && module != "id3" && name != "id3/id3.h") {
        printf "%s:%d: %s is the tag library'"'"'s own: the program includes only its interface, id3/id3.h\n", relative, FNR, directive
        faults++
      }
    } else if (module == "id3" && (name in isLinux)) {
      if (relative !~ /^id3\/io\/linux\//) {
        printf "%s:%d: %s is Linux'"'"'s own: only the Linux file layer (id3/io/linux/) may include it\n", relative, FNR, directive
        faults++
      }
    } else if (module == "id3" && (name in isWindows)) {
      if (relative !~ /^id3\/io\/windows\//) {
        printf "%s:%d: %s is Windows'"'"' own: only the Windows file layer (id3/io/windows/) may include it\n", relative, FNR, directive
        faults++
      }
    } else if (module == "id3" && (name ~ /\.h$/) && (name in isStandard) && !(name in isEverywhere) &&
               name !~ /^(assert|complex|ctype|errno|fenv|float|inttypes|iso646|limits|locale|math|setjmp|signal|stdalign|stdarg|stdbool|stddef|stdint|stdio|stdlib|string|tgmath|time|uchar|wchar|wctype)\.h$/ &&
               relative !~ /^id3\/io\/(posix|linux|portable)\//) {
      printf "%s:%d: %s is POSIX'"'"'s alone: only the POSIX, Linux and portable layers'"'"' folders (id3/io/posix/, id3/io/linux/, id3/io/portable/) may include it, which Windows does not build\n", relative, FNR, directive
      faults++
    } else if (module == "id3" && !(name in isStandard)) {
      printf "%s:%d: %s is neither the C++ standard library nor POSIX, and id3/ stands alone\n", relative, FNR, directive
      faults++
    }
  }
  END {
    if (faults > 0) {
      printf "%d include(s) against the layering %s\n", faults, layering
      exit 1
    }
  }
' "${files[@]}"

echo "every include of ${modules[*]} stays within its module or the modules beneath it"

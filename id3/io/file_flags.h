#pragma once
// Internal to the tag library: the open flags, "at" flags and mode bits that FileSystem's
// calls take (file_system.h), by their POSIX names on every system. Windows' C library
// names the access and creation flags and the mode bits alone; the others get values of
// their own here, which only the Windows layer reads (io/windows/).
#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#define O_NONBLOCK 0x01000000   // no named pipes among files on Windows: nothing to wait for
#define O_DIRECTORY 0x02000000  // open a folder, as a place for names
#define O_CLOEXEC 0             // a handle is inherited only when asked, and never is here
#define AT_FDCWD (-100)
#define AT_SYMLINK_NOFOLLOW 0x100
#define AT_SYMLINK_FOLLOW 0x400
#define S_ISUID 04000
#define S_ISGID 02000
#endif

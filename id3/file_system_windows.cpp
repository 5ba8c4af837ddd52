// The Windows file layer. Paths are UTF-8 in the library and UTF-16 at the system
// (CreateFileW). The POSIX-shaped table of file_system.h is kept: its descriptors are the
// indexes of a table of handles that each FileSystem made here owns (not the C library's
// process-wide descriptors), a folder descriptor is the folder's open handle with its path,
// and a call relative to it joins that path and the name. Every file is opened with all
// three sharing modes, so that a player keeps a song open for reading while it is tagged and
// the library's own handles never stand in the way of its own rename. Reads and writes name
// their position on every call, as pread and pwrite do; the current position of a
// descriptor is kept in the table.
#include <windows.h>

#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "id3/file_flags.h"
#include "id3/file_system.h"
#include "id3/system_windows.h"

namespace mdlID3 {

namespace {

struct Entry {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring folderPath;  // a folder's own path, to which names are joined; empty for a file
  std::int64_t position = 0;
  bool append = false;
};

// The open handles of one FileSystem, by descriptor. The lock guards the table, never a call
// to the system: a slow read of one song does not hold up another thread's open.
class HandleTable {
 public:
  HandleTable() = default;
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;
  ~HandleTable() {
    for (const Entry& entry : entries_)
      if (entry.handle != INVALID_HANDLE_VALUE) CloseHandle(entry.handle);
  }

  int Add(Entry entry) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].handle == INVALID_HANDLE_VALUE) {
        entries_[i] = std::move(entry);
        return static_cast<int>(i);
      }
    }
    if (entries_.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
      CloseHandle(entry.handle);
      return -1;
    }
    entries_.push_back(std::move(entry));
    return static_cast<int>(entries_.size() - 1);
  }

  // A copy of the entry of `fd`; its handle is INVALID_HANDLE_VALUE when `fd` is not open.
  Entry Find(int fd) const {
    std::lock_guard lock(mutex_);
    if (fd < 0 || static_cast<std::size_t>(fd) >= entries_.size()) return {};
    return entries_[static_cast<std::size_t>(fd)];
  }

  void Move(int fd, std::int64_t position) {
    std::lock_guard lock(mutex_);
    if (fd >= 0 && static_cast<std::size_t>(fd) < entries_.size()) entries_[static_cast<std::size_t>(fd)].position = position;
  }

  // Takes `fd` out of the table: its handle, for the caller to close.
  HANDLE Remove(int fd) {
    std::lock_guard lock(mutex_);
    if (fd < 0 || static_cast<std::size_t>(fd) >= entries_.size()) return INVALID_HANDLE_VALUE;
    Entry& entry = entries_[static_cast<std::size_t>(fd)];
    const HANDLE handle = entry.handle;
    entry = Entry{};
    return handle;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

std::error_code BadDescriptor() { return std::make_error_code(std::errc::bad_file_descriptor); }

// `name` in the folder `folder` (AT_FDCWD: the working folder) as Windows takes it.
bool WidePath(const HandleTable& table, int folder, const char* name, std::wstring& out, std::error_code& error) {
  std::wstring wide;
  if (!WideFromUtf8(name, wide, error)) return false;
  if (folder == AT_FDCWD) {
    out = std::move(wide);
    return true;
  }
  const Entry entry = table.Find(folder);
  if (entry.handle == INVALID_HANDLE_VALUE || entry.folderPath.empty()) {
    error = entry.handle == INVALID_HANDLE_VALUE ? BadDescriptor() : std::make_error_code(std::errc::not_a_directory);
    return false;
  }
  // One name in the folder: a path that climbs out of it or into another is not what the
  // "at" calls are asked for here.
  if (wide.empty() || wide.find_first_of(L"/\\:") != std::wstring::npos) {
    error = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  out = entry.folderPath + L'\\' + wide;
  return true;
}

DWORD Disposition(int flags) {
  if ((flags & O_CREAT) != 0) {
    if ((flags & O_EXCL) != 0) return CREATE_NEW;
    return (flags & O_TRUNC) != 0 ? CREATE_ALWAYS : OPEN_ALWAYS;
  }
  return (flags & O_TRUNC) != 0 ? TRUNCATE_EXISTING : OPEN_EXISTING;
}

// The folder's path as the system names it (\\?\ and the whole path), so that names joined
// to it are found whatever the working folder is then, and however long the path.
bool FolderPath(HANDLE handle, std::wstring& path, std::error_code& error) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) {
    error = ErrorFromWindows(GetLastError());
    return false;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    error = std::make_error_code(std::errc::not_a_directory);
    return false;
  }
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) {
      error = ErrorFromWindows(GetLastError());
      return false;
    }
    if (length < buffer.size()) {
      path.assign(buffer.data(), length);
      while (!path.empty() && path.back() == L'\\') path.pop_back();
      return true;
    }
    buffer.resize(length + 1);
  }
}

int Open(HandleTable& table, int folder, const char* name, int flags, std::error_code& error) {
  std::wstring path;
  if (!WidePath(table, folder, name, path, error)) return -1;
  const bool isFolder = (flags & O_DIRECTORY) != 0;
  DWORD access = 0;
  switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
    case O_WRONLY: access = GENERIC_WRITE; break;
    case O_RDWR: access = GENERIC_READ | GENERIC_WRITE; break;
    default: access = isFolder ? FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES : GENERIC_READ; break;
  }
  const HANDLE handle =
      CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  isFolder ? OPEN_EXISTING : Disposition(flags),
                  isFolder ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // A folder opened as a file: POSIX says so in its own words.
    const DWORD attributes = code == ERROR_ACCESS_DENIED ? GetFileAttributesW(path.c_str()) : INVALID_FILE_ATTRIBUTES;
    error = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                ? std::make_error_code(std::errc::is_a_directory)
                : ErrorFromWindows(code);
    return -1;
  }
  Entry entry;
  entry.handle = handle;
  entry.append = (flags & O_APPEND) != 0;
  if (isFolder && !FolderPath(handle, entry.folderPath, error)) {
    CloseHandle(handle);
    return -1;
  }
  const int fd = table.Add(std::move(entry));
  if (fd < 0) error = std::make_error_code(std::errc::too_many_files_open);
  return fd;
}

OVERLAPPED At(std::int64_t position) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(position) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(position) >> 32);
  return at;
}

// One transfer is at most 1 GiB: DWORD counts, and POSIX lets a call move fewer bytes.
DWORD Chunk(std::size_t n) { return static_cast<DWORD>(n < (1u << 30) ? n : (1u << 30)); }

std::int64_t Read(const HandleTable& table, int fd, void* buffer, std::size_t n, std::int64_t position,
                  std::error_code& error) {
  const Entry entry = table.Find(fd);
  if (entry.handle == INVALID_HANDLE_VALUE || !entry.folderPath.empty()) {
    error = entry.handle == INVALID_HANDLE_VALUE ? BadDescriptor() : std::make_error_code(std::errc::is_a_directory);
    return -1;
  }
  OVERLAPPED at = At(position < 0 ? entry.position : position);
  DWORD got = 0;
  if (!ReadFile(entry.handle, buffer, Chunk(n), &got, &at)) {
    const DWORD code = GetLastError();
    if (code != ERROR_HANDLE_EOF) {
      error = ErrorFromWindows(code);
      return -1;
    }
    got = 0;
  }
  if (position < 0) const_cast<HandleTable&>(table).Move(fd, entry.position + got);
  return got;
}

std::int64_t Write(HandleTable& table, int fd, const void* buffer, std::size_t n, std::int64_t position,
                   std::error_code& error) {
  const Entry entry = table.Find(fd);
  if (entry.handle == INVALID_HANDLE_VALUE || !entry.folderPath.empty()) {
    error = entry.handle == INVALID_HANDLE_VALUE ? BadDescriptor() : std::make_error_code(std::errc::is_a_directory);
    return -1;
  }
  std::int64_t start = position < 0 ? entry.position : position;
  if (position < 0 && entry.append) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(entry.handle, &size)) {
      error = ErrorFromWindows(GetLastError());
      return -1;
    }
    start = size.QuadPart;
  }
  OVERLAPPED at = At(start);
  DWORD put = 0;
  if (!WriteFile(entry.handle, buffer, Chunk(n), &put, &at)) {
    error = ErrorFromWindows(GetLastError());
    return -1;
  }
  if (position < 0) table.Move(fd, start + put);
  return put;
}

std::error_code Truncate(const HandleTable& table, int fd, std::int64_t size) {
  const Entry entry = table.Find(fd);
  if (entry.handle == INVALID_HANDLE_VALUE) return BadDescriptor();
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  if (!SetFileInformationByHandle(entry.handle, FileEndOfFileInfo, &end, sizeof end))
    return ErrorFromWindows(GetLastError());
  return {};
}

// The new file takes the old one's place in one step, which is on the disk when the call
// returns (MOVEFILE_WRITE_THROUGH); until then the name leads to the old file.
std::error_code Rename(const HandleTable& table, int fromFolder, const char* from, int toFolder, const char* to) {
  std::wstring source, target;
  std::error_code error;
  if (!WidePath(table, fromFolder, from, source, error) || !WidePath(table, toFolder, to, target, error)) return error;
  if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return ErrorFromWindows(GetLastError());
  return {};
}

std::error_code Unlink(const HandleTable& table, int folder, const char* name) {
  std::wstring path;
  std::error_code error;
  if (!WidePath(table, folder, name, path, error)) return error;
  if (!DeleteFileW(path.c_str())) return ErrorFromWindows(GetLastError());
  return {};
}

// A file's bytes and size reach the disk through FlushFileBuffers. A folder has no flush of
// its own on Windows: its names reach the disk with the write-through rename.
std::error_code Flush(const HandleTable& table, int fd) {
  const Entry entry = table.Find(fd);
  if (entry.handle == INVALID_HANDLE_VALUE) return BadDescriptor();
  if (!entry.folderPath.empty()) return std::make_error_code(std::errc::invalid_argument);
  if (!FlushFileBuffers(entry.handle)) return ErrorFromWindows(GetLastError());
  return {};
}

}  // namespace

FileSystem WindowsFileCalls() {
  // Shared by the table's calls, and gone with the last copy of this FileSystem.
  const auto table = std::make_shared<HandleTable>();
  FileSystem fs;
  fs.open = [table](int folder, const char* path, int flags, unsigned, std::error_code& error) {
    return Open(*table, folder, path, flags, error);
  };
  fs.read = [table](int fd, void* buffer, std::size_t n, std::int64_t position, std::error_code& error) {
    return Read(*table, fd, buffer, n, position, error);
  };
  fs.write = [table](int fd, const void* buffer, std::size_t n, std::int64_t position, std::error_code& error) {
    return Write(*table, fd, buffer, n, position, error);
  };
  fs.truncate = [table](int fd, std::int64_t size) { return Truncate(*table, fd, size); };
  // No call makes room inside a file, and a new file is named from the start: the writer
  // copies, as on the portable POSIX layer.
  fs.allocate = [](int, int, std::int64_t, std::int64_t) {
    return std::make_error_code(std::errc::operation_not_supported);
  };
  fs.link = [](int, const char*, int, const char*, int) {
    return std::make_error_code(std::errc::operation_not_supported);
  };
  fs.rename = [table](int fromFolder, const char* from, int toFolder, const char* to) {
    return Rename(*table, fromFolder, from, toFolder, to);
  };
  fs.unlink = [table](int folder, const char* name) { return Unlink(*table, folder, name); };
  fs.flushData = [table](int fd) { return Flush(*table, fd); };
  fs.flush = [table](int fd) { return Flush(*table, fd); };
  return fs;
}

const FileSystem& SystemFileSystem() {
  static const FileSystem fs = WindowsFileCalls();
  return fs;
}

}  // namespace mdlID3

// The Windows file layer. Paths are UTF-8 in the library and UTF-16 at the system
// (CreateFileW). The POSIX-shaped table of file_system.h is kept: its descriptors are the
// indexes of a table of handles that each FileSystem made here owns (not the C library's
// process-wide descriptors; each operation of id3.h has its own, OperationFileSystem), a
// folder descriptor is the folder's open handle with its path, and a call relative to it
// joins that path and the name. Every file is opened with all three sharing modes, so that
// a player can keep a song open for reading while it is changed in place, and the new file
// can be renamed while it is open. Reads and writes name their position on every call, as
// pread and pwrite do; the current position of a descriptor is kept in the table.
#include <windows.h>

#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "id3/io/file_flags.h"
#include "id3/io/file_system.h"
#include "id3/io/windows/system_windows.h"

namespace mdlID3 {

namespace {

// Which file a handle reaches: its volume and its index there.
struct FileId {
  DWORD volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

bool IdOf(HANDLE handle, FileId& id, DWORD* attributes = nullptr) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return false;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  if (attributes != nullptr) *attributes = info.dwFileAttributes;
  return true;
}

struct Entry {
  bool inUse = false;
  // INVALID_HANDLE_VALUE while the descriptor is set aside for a rename over its file
  // (Rename, below), and after such a rename.
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring folderPath;  // a folder's own path, to which names are joined; empty for a file
  DWORD access = 0;
  FileId id;
  std::int64_t position = 0;
  bool append = false;
};

// A descriptor set aside for a rename, with what opens it again.
struct SetAside {
  int fd;
  DWORD access;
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
    entry.inUse = true;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (!entries_[i].inUse) {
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

  // Takes `fd` out of the table: false when it is not open; its handle, for the caller to
  // close, unless a rename set it aside.
  bool Remove(int fd, HANDLE& handle) {
    std::lock_guard lock(mutex_);
    if (fd < 0 || static_cast<std::size_t>(fd) >= entries_.size() || !entries_[static_cast<std::size_t>(fd)].inUse)
      return false;
    Entry& entry = entries_[static_cast<std::size_t>(fd)];
    handle = entry.handle;
    entry = Entry{};
    return true;
  }

  // Closes every file handle of the table that reaches the file `id`, keeping its descriptor.
  std::vector<SetAside> SetAsideAll(const FileId& id) {
    std::lock_guard lock(mutex_);
    std::vector<SetAside> aside;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      Entry& entry = entries_[i];
      if (entry.handle == INVALID_HANDLE_VALUE || !entry.folderPath.empty() || !(entry.id == id)) continue;
      CloseHandle(entry.handle);
      entry.handle = INVALID_HANDLE_VALUE;
      aside.push_back({static_cast<int>(i), entry.access});
    }
    return aside;
  }

  // Gives the descriptor set aside its handle again.
  void Restore(int fd, HANDLE handle) {
    std::lock_guard lock(mutex_);
    entries_[static_cast<std::size_t>(fd)].handle = handle;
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
    for (wchar_t& c : wide)
      if (c == L'/') c = L'\\';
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
  if (wide.empty() || wide == L"." || wide == L".." || wide.find_first_of(L"/\\:") != std::wstring::npos) {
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
  entry.access = access;
  entry.append = (flags & O_APPEND) != 0;
  DWORD attributes = 0;
  if (isFolder ? !FolderPath(handle, entry.folderPath, error) : !IdOf(handle, entry.id, &attributes)) {
    if (!error) error = ErrorFromWindows(GetLastError());
    CloseHandle(handle);
    return -1;
  }
  // Windows refuses to open a read-only file for writing; Wine run by root lets the open
  // through, as Linux lets root write a file without write permission. The same rule here on
  // both.
  if ((access & GENERIC_WRITE) != 0 && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    CloseHandle(handle);
    error = std::make_error_code(std::errc::permission_denied);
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

std::int64_t Read(HandleTable& table, int fd, void* buffer, std::size_t n, std::int64_t position,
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
  if (position < 0) table.Move(fd, entry.position + got);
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

HANDLE OpenToLook(const std::wstring& path, bool followLink);

// The new file takes the old one's place in one step, which is on the disk when the call
// returns (MOVEFILE_WRITE_THROUGH); until then the name leads to the old file.
//
// Windows replaces no file that is open, whatever the sharing it was opened with: a player
// that holds the song open makes the rename fail, with the song unchanged. So do the
// library's own handles of the song (the write's, the read-only mark's): those of this
// table are closed just before the rename, and opened again when it fails, so that the
// caller goes on with them as if nothing happened. After the rename they stay closed, as
// the file they reached is gone: a call on them fails (EBADF) and closing them succeeds,
// where POSIX would still read the old bytes. The library makes no call on the song after
// the rename but that close.
std::error_code Rename(HandleTable& table, int fromFolder, const char* from, int toFolder, const char* to) {
  std::wstring source, target;
  std::error_code error;
  if (!WidePath(table, fromFolder, from, source, error) || !WidePath(table, toFolder, to, target, error)) return error;
  std::vector<SetAside> aside;
  FileId replaced;
  const HANDLE look = OpenToLook(target, false);
  if (look != INVALID_HANDLE_VALUE) {
    if (IdOf(look, replaced)) aside = table.SetAsideAll(replaced);
    CloseHandle(look);
  }
  if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
  error = ErrorFromWindows(GetLastError());
  for (const SetAside& one : aside) {
    const HANDLE handle = CreateFileW(target.c_str(), one.access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    FileId id;
    // Only the same file: whatever took the name meanwhile is not the caller's.
    if (handle != INVALID_HANDLE_VALUE && IdOf(handle, id) && id == replaced)
      table.Restore(one.fd, handle);
    else if (handle != INVALID_HANDLE_VALUE)
      CloseHandle(handle);
  }
  return error;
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

// A file's status from its open handle. Windows names no owner or group the way POSIX does
// (a file's owner is a security identifier, its permissions an access list): both are 0, as
// ProcessOwner() is. The mode has the write bits unless the read-only attribute is set.
std::error_code StatusOf(HANDLE handle, FileStatus& status) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return ErrorFromWindows(GetLastError());
  status = FileStatus{};
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    status.type = FileStatus::Type::Link;
  else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    status.type = FileStatus::Type::Folder;
  else if (GetFileType(handle) == FILE_TYPE_DISK)
    status.type = FileStatus::Type::Regular;
  status.device = info.dwVolumeSerialNumber;
  status.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  status.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  status.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  if (status.type == FileStatus::Type::Folder) status.mode |= 0111;
  return {};
}

std::error_code Status(const HandleTable& table, int fd, FileStatus& status) {
  const Entry entry = table.Find(fd);
  if (entry.handle == INVALID_HANDLE_VALUE) return BadDescriptor();
  return StatusOf(entry.handle, status);
}

// Opens `path` to learn of it, not to read it: any file, a folder, or (unless followLink) the
// link itself.
HANDLE OpenToLook(const std::wstring& path, bool followLink) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

std::error_code StatusAt(const HandleTable& table, int folder, const char* name, bool followLink,
                         FileStatus& status) {
  std::wstring path;
  std::error_code error;
  if (!WidePath(table, folder, name, path, error)) return error;
  const HANDLE handle = OpenToLook(path, followLink);
  if (handle == INVALID_HANDLE_VALUE) return ErrorFromWindows(GetLastError());
  error = StatusOf(handle, status);
  CloseHandle(handle);
  return error;
}

// The read-only attribute is all of a mode that Windows keeps: set unless the owner's write
// bit is. It is changed through the open file, by a second handle to the same file with the
// right to change attributes (ReOpenFile), so that a name changed meanwhile changes nothing.
std::error_code ChangeMode(const HandleTable& table, int fd, unsigned mode) {
  const Entry entry = table.Find(fd);
  if (entry.handle == INVALID_HANDLE_VALUE) return BadDescriptor();
  const HANDLE attributes = ReOpenFile(entry.handle, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       entry.folderPath.empty() ? 0 : FILE_FLAG_BACKUP_SEMANTICS);
  if (attributes == INVALID_HANDLE_VALUE) return ErrorFromWindows(GetLastError());
  std::error_code error;
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(attributes, FileBasicInfo, &basic, sizeof basic)) {
    error = ErrorFromWindows(GetLastError());
  } else {
    const DWORD old = basic.FileAttributes;
    DWORD changed = (mode & 0200) != 0 ? old & ~DWORD{FILE_ATTRIBUTE_READONLY} : old | FILE_ATTRIBUTE_READONLY;
    // No attribute at all means "leave them"; FILE_ATTRIBUTE_NORMAL says "none".
    if (changed == 0) changed = FILE_ATTRIBUTE_NORMAL;
    // Zero times are left as they are.
    basic = FILE_BASIC_INFO{};
    basic.FileAttributes = changed;
    if (changed != old && !SetFileInformationByHandle(attributes, FileBasicInfo, &basic, sizeof basic))
      error = ErrorFromWindows(GetLastError());
  }
  CloseHandle(attributes);
  return error;
}

// The path with every link, "." and ".." resolved, as the system names the file it leads to,
// with forward slashes and without the \\?\ prefix, so that the library's own splitting at
// the last slash finds the folder.
std::error_code Resolve(const char* path, std::string& resolved) {
  std::wstring wide;
  std::error_code error;
  if (!WideFromUtf8(path, wide, error)) return error;
  const HANDLE handle = OpenToLook(wide, true);
  if (handle == INVALID_HANDLE_VALUE) return ErrorFromWindows(GetLastError());
  std::wstring final;
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) error = ErrorFromWindows(GetLastError());
    if (length == 0 || length < buffer.size()) {
      final.assign(buffer.data(), length);
      break;
    }
    buffer.resize(length + 1);
  }
  CloseHandle(handle);
  if (error) return error;
  if (final.rfind(L"\\\\?\\UNC\\", 0) == 0)
    final = L"\\\\" + final.substr(8);
  else if (final.rfind(L"\\\\?\\", 0) == 0)
    final = final.substr(4);
  for (wchar_t& c : final)
    if (c == L'\\') c = L'/';
  resolved = Utf8FromWide(final);
  return {};
}

std::error_code Close(HandleTable& table, int fd) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (!table.Remove(fd, handle)) return BadDescriptor();
  if (handle == INVALID_HANDLE_VALUE) return {};  // closed by a rename over its file
  return CloseHandle(handle) ? std::error_code() : ErrorFromWindows(GetLastError());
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
  fs.allocate = [](int, int, std::int64_t, std::int64_t) { return NotSupported(); };
  fs.link = [](int, const char*, int, const char*, int) { return NotSupported(); };
  fs.rename = [table](int fromFolder, const char* from, int toFolder, const char* to) {
    return Rename(*table, fromFolder, from, toFolder, to);
  };
  fs.unlink = [table](int folder, const char* name) { return Unlink(*table, folder, name); };
  fs.flushData = [table](int fd) { return Flush(*table, fd); };
  fs.flush = [table](int fd) { return Flush(*table, fd); };
  fs.close = [table](int fd) { return Close(*table, fd); };
  fs.status = [table](int fd, FileStatus& status) { return Status(*table, fd, status); };
  fs.statusAt = [table](int folder, const char* path, bool followLink, FileStatus& status) {
    return StatusAt(*table, folder, path, followLink, status);
  };
  fs.changeMode = [table](int fd, unsigned mode) { return ChangeMode(*table, fd, mode); };
  // The new file is the caller's, with the folder's inherited permissions, as every file the
  // user makes there: there is no owner to hand on, and the ids StatusOf reports (0) are
  // already its own.
  fs.changeOwner = [](int, std::uint32_t owner, std::uint32_t group) {
    const auto kept = [](std::uint32_t id) { return id == 0 || id == static_cast<std::uint32_t>(-1); };
    return kept(owner) && kept(group) ? std::error_code() : std::make_error_code(std::errc::operation_not_permitted);
  };
  fs.endNonBlocking = [](int) { return std::error_code(); };
  fs.resolve = Resolve;
  fs.volumeStatus = [](int, VolumeStatus&) { return NotSupported(); };
  fs.listAttributes = [](int, std::string&) { return NotSupported(); };
  fs.getAttribute = [](int, const char*, std::string&) { return NotSupported(); };
  fs.setAttribute = [](int, const char*, const std::string&) { return NotSupported(); };
  return fs;
}

// What a FileDescriptor or TagFile made without a file system of its own refers to; the
// operations of id3.h open nothing through it (OperationFileSystem).
const FileSystem& SystemFileSystem() {
  static const FileSystem fs = WindowsFileCalls();
  return fs;
}

OperationFileSystem::OperationFileSystem() : own_(WindowsFileCalls()), fs_(&own_) {}

std::uint32_t ProcessOwner() { return 0; }

}  // namespace mdlID3

#pragma once
// A folder of files held in memory, behind the tag library's file-system seam
// (id3/io/file_system.h): the library's own code runs over it unchanged, without a disk, at the
// speed of memory. The fuzz harnesses of the writes run through it.
//
// It keeps the POSIX semantics the library relies on, as the file's owner (not root) meets
// them: open's access mode, O_CREAT, O_EXCL, O_TRUNC, O_DIRECTORY and unnamed files
// (O_TMPFILE, linked in through their /proc/self/fd name, as on Linux); a file stays
// readable through a descriptor after its name is unlinked or renamed over; rename replaces
// its target in one step; reads and writes at a position or at the descriptor's own, with
// short reads only at the end of the file; truncate; status with device, inode, size, mode,
// owner and group; modes that refuse an open for writing without the owner's write bit;
// extended attributes; wrong descriptors and wrong kinds of file refused with the system's
// errors. Room cannot be made inside a file (fallocate's modes are refused), as on a file
// system that has no such call. Flushes succeed: memory has no disk to reach.
//
// The folder is /mem; the names in it are plain names (no subfolders, no symbolic links).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "id3/io/file_system.h"

namespace memfs {

class MemoryFileSystem {
 public:
  static constexpr const char* kFolder = "/mem";

  // `unnamedFiles`: whether O_TMPFILE is offered; without it the library names its new
  // files from the start.
  explicit MemoryFileSystem(bool unnamedFiles = true);
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  const mdlID3::FileSystem& Get() const { return fs_; }

  // The path by which the library reaches `name` in the folder.
  static std::string PathOf(const std::string& name) { return std::string(kFolder) + "/" + name; }

  // Makes `name` a file holding `bytes` (replacing any file of that name).
  void Put(const std::string& name, const std::uint8_t* bytes, std::size_t size, unsigned mode = 0644) {
    auto node = NewNode(false);
    node->data.assign(bytes, bytes + size);
    node->mode = mode & 07777;
    Name(name, node);
  }
  // The bytes of `name`; empty when there is no such file.
  const std::vector<std::uint8_t>& Bytes(const std::string& name) const {
    static const std::vector<std::uint8_t> none;
    const auto it = folder_->entries.find(name);
    return it == folder_->entries.end() ? none : it->second->data;
  }
  unsigned ModeOf(const std::string& name) const {
    const auto it = folder_->entries.find(name);
    return it == folder_->entries.end() ? 0 : it->second->mode;
  }
  // The names in the folder, in their byte order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : folder_->entries) names.push_back(entry.first);
    return names;
  }
  std::size_t FileCount() const { return folder_->entries.size(); }
  // Descriptors opened and not yet closed.
  std::size_t OpenDescriptors() const { return open_.size(); }
  // Removes every file and closes every descriptor.
  void Clear() {
    folder_->entries.clear();
    open_.clear();
  }

 private:
  struct Node {
    bool folder = false;
    std::uint64_t inode = 0;
    unsigned mode = 0;
    std::uint32_t owner = 0, group = 0;
    std::uint32_t links = 0;  // names that lead to it
    std::vector<std::uint8_t> data;
    std::map<std::string, std::string> attributes;
    std::map<std::string, std::shared_ptr<Node>> entries;  // a folder's
  };
  struct Open {
    std::shared_ptr<Node> node;
    int flags = 0;
    std::int64_t position = 0;
  };
  using Error = std::error_code;

  static Error Errno(int e) { return {e, std::generic_category()}; }

  std::shared_ptr<Node> NewNode(bool folder) {
    auto node = std::make_shared<Node>();
    node->folder = folder;
    node->inode = nextInode_++;
    node->owner = static_cast<std::uint32_t>(::geteuid());
    node->group = static_cast<std::uint32_t>(::getegid());
    return node;
  }

  void Name(const std::string& name, const std::shared_ptr<Node>& node) {
    auto& slot = folder_->entries[name];
    if (slot) --slot->links;
    slot = node;
    ++node->links;
  }

  Open* Find(int fd) {
    const auto it = open_.find(fd);
    return it == open_.end() ? nullptr : &it->second;
  }

  // What `path` relative to `folder` names: the folder itself (`name` empty) or a name in
  // it, or, for "/proc/self/fd/N", the open file N (`byDescriptor`).
  struct Place {
    std::string name;
    std::shared_ptr<Node> byDescriptor;
  };
  Error Locate(int folder, const char* path, Place& place) {
    const std::string p = path;
    static const std::string self = "/proc/self/fd/";
    if (p.compare(0, self.size(), self) == 0) {
      const Open* open = Find(std::atoi(p.c_str() + self.size()));
      if (open == nullptr) return Errno(ENOENT);
      place.byDescriptor = open->node;
      return {};
    }
    std::string rest;
    if (!p.empty() && p[0] == '/') {
      const std::string prefix = std::string(kFolder);
      if (p == prefix || p == prefix + "/") return {};
      if (p.compare(0, prefix.size() + 1, prefix + "/") != 0) return Errno(ENOENT);
      rest = p.substr(prefix.size() + 1);
    } else {
      const Open* open = Find(folder);
      if (folder == AT_FDCWD || open == nullptr) return Errno(folder == AT_FDCWD ? ENOENT : EBADF);
      if (!open->node->folder) return Errno(ENOTDIR);
      rest = p;
    }
    if (rest.empty()) return Errno(ENOENT);
    if (rest == ".") return {};
    if (rest.find('/') != std::string::npos) return Errno(ENOENT);
    place.name = rest;
    return {};
  }

  // The node a place leads to, or null.
  std::shared_ptr<Node> At(const Place& place) const {
    if (place.byDescriptor) return place.byDescriptor;
    if (place.name.empty()) return folder_;
    const auto it = folder_->entries.find(place.name);
    return it == folder_->entries.end() ? nullptr : it->second;
  }

  int Opened(const std::shared_ptr<Node>& node, int flags) {
    const int fd = nextFd_++;
    open_[fd] = Open{node, flags, 0};
    return fd;
  }

  static bool Readable(const Open& open) { return (open.flags & O_ACCMODE) != O_WRONLY; }
  static bool Writable(const Open& open) { return (open.flags & O_ACCMODE) != O_RDONLY; }

  int DoOpen(int folder, const char* path, int flags, unsigned mode, Error& error) {
    Place place;
    if ((error = Locate(folder, path, place))) return -1;
    const bool writing = (flags & O_ACCMODE) != O_RDONLY;
    std::shared_ptr<Node> node = At(place);
    if ((flags & O_TMPFILE) == O_TMPFILE) {
      if (!unnamedFiles_) return error = Errno(EOPNOTSUPP), -1;
      if (!node || !node->folder) return error = Errno(node ? ENOTDIR : ENOENT), -1;
      if (!writing) return error = Errno(EINVAL), -1;
      auto made = NewNode(false);
      made->mode = mode & 07777;
      return Opened(made, flags & ~O_TMPFILE);
    }
    if (!node) {
      if (!(flags & O_CREAT) || place.name.empty()) return error = Errno(ENOENT), -1;
      node = NewNode(false);
      node->mode = mode & 07777;
      Name(place.name, node);
      return Opened(node, flags);
    }
    if ((flags & O_CREAT) && (flags & O_EXCL)) return error = Errno(EEXIST), -1;
    if ((flags & O_DIRECTORY) && !node->folder) return error = Errno(ENOTDIR), -1;
    if (node->folder && writing) return error = Errno(EISDIR), -1;
    if ((writing && !(node->mode & 0200)) || ((flags & O_ACCMODE) != O_WRONLY && !(node->mode & 0400)))
      return error = Errno(EACCES), -1;
    if ((flags & O_TRUNC) && writing) node->data.clear();
    return Opened(node, flags);
  }

  std::int64_t DoRead(int fd, void* buffer, std::size_t n, std::int64_t position, Error& error) {
    Open* open = Find(fd);
    if (open == nullptr || !Readable(*open)) return error = Errno(EBADF), -1;
    if (open->node->folder) return error = Errno(EISDIR), -1;
    const std::int64_t at = position < 0 ? open->position : position;
    const auto& data = open->node->data;
    const std::int64_t size = static_cast<std::int64_t>(data.size());
    const std::int64_t count = at >= size ? 0 : std::min<std::int64_t>(static_cast<std::int64_t>(n), size - at);
    if (count > 0) std::memcpy(buffer, data.data() + at, static_cast<std::size_t>(count));
    if (position < 0) open->position += count;
    return count;
  }

  std::int64_t DoWrite(int fd, const void* buffer, std::size_t n, std::int64_t position, Error& error) {
    Open* open = Find(fd);
    if (open == nullptr || !Writable(*open)) return error = Errno(EBADF), -1;
    auto& data = open->node->data;
    if (position > kLargestFile || static_cast<std::int64_t>(n) > kLargestFile) return error = Errno(EFBIG), -1;
    const std::int64_t at =
        position >= 0 ? position : (open->flags & O_APPEND) ? static_cast<std::int64_t>(data.size()) : open->position;
    const auto end = static_cast<std::size_t>(at) + n;
    if (data.size() < end) data.resize(end, 0);
    if (n > 0) std::memcpy(data.data() + at, buffer, n);
    if (position < 0) open->position = at + static_cast<std::int64_t>(n);
    return static_cast<std::int64_t>(n);
  }

  Error DoLink(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    Place source, target;
    if (Error e = Locate(fromFolder, from, source)) return e;
    if (Error e = Locate(toFolder, to, target)) return e;
    // A /proc/self/fd name is a link to the open file: linkat reaches the file only with
    // AT_SYMLINK_FOLLOW.
    if (source.byDescriptor && !(flags & AT_SYMLINK_FOLLOW)) return Errno(EXDEV);
    const std::shared_ptr<Node> node = At(source);
    if (!node) return Errno(ENOENT);
    if (node->folder || target.byDescriptor || target.name.empty()) return Errno(EPERM);
    if (folder_->entries.count(target.name)) return Errno(EEXIST);
    Name(target.name, node);
    return {};
  }

  Error DoRename(int fromFolder, const char* from, int toFolder, const char* to) {
    Place source, target;
    if (Error e = Locate(fromFolder, from, source)) return e;
    if (Error e = Locate(toFolder, to, target)) return e;
    if (source.byDescriptor || target.byDescriptor || source.name.empty() || target.name.empty())
      return Errno(EBUSY);
    const auto it = folder_->entries.find(source.name);
    if (it == folder_->entries.end()) return Errno(ENOENT);
    if (source.name == target.name) return {};
    const std::shared_ptr<Node> node = it->second;
    folder_->entries.erase(it);
    --node->links;
    Name(target.name, node);
    return {};
  }

  Error DoUnlink(int folder, const char* name) {
    Place place;
    if (Error e = Locate(folder, name, place)) return e;
    if (place.byDescriptor) return Errno(EPERM);
    if (place.name.empty()) return Errno(EISDIR);
    const auto it = folder_->entries.find(place.name);
    if (it == folder_->entries.end()) return Errno(ENOENT);
    --it->second->links;
    folder_->entries.erase(it);
    return {};
  }

  static mdlID3::FileStatus StatusOf(const Node& node) {
    mdlID3::FileStatus status;
    status.type = node.folder ? mdlID3::FileStatus::Type::Folder : mdlID3::FileStatus::Type::Regular;
    status.device = kDevice;
    status.inode = node.inode;
    status.size = static_cast<std::int64_t>(node.data.size());
    status.mode = node.mode;
    status.owner = node.owner;
    status.group = node.group;
    return status;
  }

  // A call on an open descriptor: EBADF for one that is not.
  template <class Call>
  Error OnOpen(int fd, Call call) {
    Open* open = Find(fd);
    return open == nullptr ? Errno(EBADF) : call(*open);
  }

  static constexpr std::uint64_t kDevice = 0x6d656d;
  // Past this a file is "too large": memory is no place for a write far behind the end.
  static constexpr std::int64_t kLargestFile = std::int64_t{1} << 30;

  bool unnamedFiles_;
  std::uint64_t nextInode_ = 2;
  int nextFd_ = 1000;  // apart from the process's own descriptors, so a mix-up fails
  std::shared_ptr<Node> folder_;
  std::map<int, Open> open_;
  mdlID3::FileSystem fs_;
};

inline MemoryFileSystem::MemoryFileSystem(bool unnamedFiles) : unnamedFiles_(unnamedFiles) {
  folder_ = NewNode(true);
  folder_->mode = 0755;
  folder_->links = 1;
  fs_.open = [this](int folder, const char* path, int flags, unsigned mode, Error& error) {
    return DoOpen(folder, path, flags, mode, error);
  };
  fs_.read = [this](int fd, void* buffer, std::size_t n, std::int64_t position, Error& error) {
    return DoRead(fd, buffer, n, position, error);
  };
  fs_.write = [this](int fd, const void* buffer, std::size_t n, std::int64_t position, Error& error) {
    return DoWrite(fd, buffer, n, position, error);
  };
  fs_.truncate = [this](int fd, std::int64_t size) {
    return OnOpen(fd, [size](Open& open) {
      if (!Writable(open) || open.node->folder || size < 0) return Errno(Writable(open) ? EINVAL : EBADF);
      if (size > kLargestFile) return Errno(EFBIG);
      open.node->data.resize(static_cast<std::size_t>(size), 0);
      return Error();
    });
  };
  fs_.allocate = [this](int fd, int, std::int64_t, std::int64_t) {
    return OnOpen(fd, [](Open&) { return Errno(EOPNOTSUPP); });
  };
  fs_.link = [this](int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    return DoLink(fromFolder, from, toFolder, to, flags);
  };
  fs_.rename = [this](int fromFolder, const char* from, int toFolder, const char* to) {
    return DoRename(fromFolder, from, toFolder, to);
  };
  fs_.unlink = [this](int folder, const char* name) { return DoUnlink(folder, name); };
  fs_.flushData = [this](int fd) { return OnOpen(fd, [](Open&) { return Error(); }); };
  fs_.flush = [this](int fd) { return OnOpen(fd, [](Open&) { return Error(); }); };
  fs_.close = [this](int fd) { return open_.erase(fd) == 1 ? Error() : Errno(EBADF); };
  fs_.status = [this](int fd, mdlID3::FileStatus& status) {
    return OnOpen(fd, [&status](Open& open) {
      status = StatusOf(*open.node);
      return Error();
    });
  };
  fs_.statusAt = [this](int folder, const char* path, bool followLink, mdlID3::FileStatus& status) {
    Place place;
    if (Error e = Locate(folder, path, place)) return e;
    const std::shared_ptr<Node> node = At(place);
    if (!node) return Errno(ENOENT);
    status = StatusOf(*node);
    // The /proc/self/fd name itself is a symbolic link.
    if (place.byDescriptor && !followLink) status.type = mdlID3::FileStatus::Type::Link;
    return Error();
  };
  fs_.changeMode = [this](int fd, unsigned mode) {
    return OnOpen(fd, [mode](Open& open) {
      open.node->mode = mode & 07777;
      return Error();
    });
  };
  // As for the files' owner: the group may be given (one of the owner's), the owner not.
  fs_.changeOwner = [this](int fd, std::uint32_t owner, std::uint32_t group) {
    return OnOpen(fd, [owner, group](Open& open) {
      if (owner != static_cast<std::uint32_t>(-1) && owner != open.node->owner) return Errno(EPERM);
      if (group != static_cast<std::uint32_t>(-1)) open.node->group = group;
      return Error();
    });
  };
  fs_.endNonBlocking = [this](int fd) { return OnOpen(fd, [](Open& open) {
    open.flags &= ~O_NONBLOCK;
    return Error();
  }); };
  fs_.resolve = [this](const char* path, std::string& resolved) {
    Place place;
    if (Error e = Locate(AT_FDCWD, path, place)) return e;
    if (place.byDescriptor || !At(place)) return Errno(ENOENT);
    resolved = place.name.empty() ? std::string(kFolder) : PathOf(place.name);
    return Error();
  };
  fs_.volumeStatus = [this](int fd, mdlID3::VolumeStatus& status) {
    return OnOpen(fd, [&status](Open&) {
      status = {0, 4096};
      return Error();
    });
  };
  fs_.listAttributes = [this](int fd, std::string& names) {
    return OnOpen(fd, [&names](Open& open) {
      names.clear();
      for (const auto& attribute : open.node->attributes) names += attribute.first + '\0';
      return Error();
    });
  };
  fs_.getAttribute = [this](int fd, const char* name, std::string& value) {
    return OnOpen(fd, [name, &value](Open& open) {
      const auto it = open.node->attributes.find(name);
      if (it == open.node->attributes.end()) return Errno(ENODATA);
      value = it->second;
      return Error();
    });
  };
  fs_.setAttribute = [this](int fd, const char* name, const std::string& value) {
    return OnOpen(fd, [name, &value](Open& open) {
      open.node->attributes[name] = value;
      return Error();
    });
  };
}

}  // namespace memfs

#include "platform/shell.h"

#include "platform/text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

namespace Platform {
namespace {

// ---- process start -----------------------------------------------------------------

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

std::mutex& RunnerMutex() {
  static std::mutex m;
  return m;
}
ProcessRunner& CustomRunner() {
  static ProcessRunner runner;
  return runner;
}

// Starts argv detached: QProcess forks twice and reaps the middle process, so the started
// program is never a zombie of ours; it reports a failed exec. No shell is involved.
bool StartDetached(const std::vector<std::string>& argv, const std::string& directory) {
  ProcessRunner custom;
  {
    std::lock_guard lock(RunnerMutex());
    custom = CustomRunner();
  }
  if (custom) return custom(argv);
  if (argv.empty()) return false;
  QStringList args;
  for (std::size_t i = 1; i < argv.size(); ++i) args << Q(argv[i]);
  return QProcess::startDetached(Q(argv[0]), args, Q(directory));
}

// ---- files and programs ------------------------------------------------------------

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsExecutableFile(const std::string& path) {
  return IsRegularFile(path) && ::access(path.c_str(), X_OK) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string InFolder(const std::string& file, const std::string& directory) {
  if (file.empty() || file.front() == '/' || directory.empty()) return file;
  return directory.back() == '/' ? directory + file : directory + "/" + file;
}

// A program name without "/" is looked up on PATH; a path must name an executable file.
std::string ResolveProgram(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return IsExecutableFile(program) ? program : std::string{};
  const char* pathEnv = std::getenv("PATH");
  std::string path = pathEnv != nullptr ? pathEnv : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = path.find(':', start);
    const std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

// An absolute form of `path`: a relative name that starts with "-" must not reach a
// program as if it were an option.
std::string Absolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  return S(QFileInfo(Q(path)).absoluteFilePath());
}

// Runs a helper program and returns the first line of what it prints (empty on failure).
std::string FirstLineOf(const std::string& program, const QStringList& args) {
  const std::string resolved = ResolveProgram(program);
  if (resolved.empty()) return {};
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(Q(resolved), args, QIODevice::ReadOnly);
  if (!process.waitForStarted(5000)) return {};
  process.closeWriteChannel();
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished(1000);
    return {};
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return {};
  const QString out = QString::fromUtf8(process.readAllStandardOutput());
  return S(out.section('\n', 0, 0).trimmed());
}

// ---- desktop entries ---------------------------------------------------------------

std::vector<std::string> ApplicationFolders() {
  std::vector<std::string> folders;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && *dataHome == '/') {
    folders.push_back(std::string(dataHome) + "/applications");
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    folders.push_back(std::string(home) + "/.local/share/applications");
  }
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::string dirs = dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share";
  std::stringstream split(dirs);
  std::string dir;
  while (std::getline(split, dir, ':'))
    if (!dir.empty() && dir.front() == '/') folders.push_back(dir + "/applications");
  return folders;
}

// The file of a desktop entry id: "a-b.desktop" may also live at "a/b.desktop".
std::string FindDesktopFile(const std::string& id) {
  if (id.empty() || id.find('/') != std::string::npos) return {};
  for (const std::string& folder : ApplicationFolders()) {
    std::string candidate = folder + "/" + id;
    if (IsRegularFile(candidate)) return candidate;
    std::string nested = id;
    for (std::size_t dash = nested.find('-'); dash != std::string::npos; dash = nested.find('-', dash + 1)) {
      nested[dash] = '/';
      candidate = folder + "/" + nested;
      if (IsRegularFile(candidate)) return candidate;
    }
  }
  return {};
}

// The Exec value of the [Desktop Entry] group, string escapes (\s \n \t \r \\) undone.
std::string ExecLine(const std::string& desktopFile) {
  std::ifstream in(desktopFile, std::ios::binary);
  std::string line;
  bool inEntry = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    if (key != "Exec") continue;
    std::size_t start = eq + 1;
    while (start < line.size() && line[start] == ' ') ++start;
    std::string value;
    for (std::size_t i = start; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        const char c = line[++i];
        value += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
      } else {
        value += line[i];
      }
    }
    return value;
  }
  return {};
}

// The program of an Exec value: its first word, with the quoting rules of desktop entries.
std::string ExecProgram(const std::string& exec) {
  std::size_t i = 0;
  while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t')) ++i;
  std::string word;
  if (i < exec.size() && exec[i] == '"') {
    for (++i; i < exec.size() && exec[i] != '"'; ++i) {
      if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
      word += exec[i];
    }
  } else {
    while (i < exec.size() && exec[i] != ' ' && exec[i] != '\t') word += exec[i++];
  }
  return word;
}

}  // namespace

void SetProcessRunner(ProcessRunner runner) {
  std::lock_guard lock(RunnerMutex());
  CustomRunner() = std::move(runner);
}

void ResetProcessRunner() {
  std::lock_guard lock(RunnerMutex());
  CustomRunner() = nullptr;
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (std::size_t i = 0; i < commandLine.size();) {
    const char c = commandLine[i];
    if (c == '\\') {
      std::size_t backslashes = 0;
      while (i < commandLine.size() && commandLine[i] == '\\') ++backslashes, ++i;
      inWord = true;
      if (i < commandLine.size() && commandLine[i] == '"') {
        // 2n backslashes and a quote: n backslashes, the quote toggles quoting;
        // 2n + 1 backslashes and a quote: n backslashes and a literal quote.
        word.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          word += '"';
          ++i;
        }
      } else {
        word.append(backslashes, '\\');
      }
      continue;
    }
    if (c == '"') {
      inWord = true;
      if (quoted && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
        word += '"';  // "" inside quotes is a literal quote
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      ++i;
      continue;
    }
    word += c;
    inWord = true;
    ++i;
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::intptr_t ShellExecuteArgs(QWidget* /*owner*/, const std::string& verb, const std::string& file,
                               const std::vector<std::string>& arguments, const std::string& directory,
                               std::int32_t /*showCmd*/) {
  if (!verb.empty() && verb != "open") return SE_ERR_NOASSOC;
  if (file.empty()) return SE_ERR_FNF;
  if (!directory.empty() && !IsFolder(directory)) return SE_ERR_PNF;

  if (verb == "open") {
    const std::string located = file.find('/') != std::string::npos ? InFolder(file, directory) : file;
    const std::string program = ResolveProgram(located);
    if (!program.empty()) {
      std::vector<std::string> argv{program};
      argv.insert(argv.end(), arguments.begin(), arguments.end());
      return StartDetached(argv, directory) ? kShellSuccess : SE_ERR_ACCESSDENIED;
    }
  }

  // The default action of a document: whatever the desktop associates with its type.
  const std::string document = InFolder(file, directory);
  if (!FileExists(document)) return SE_ERR_FNF;
  const std::string opener = ResolveProgram("xdg-open");
  if (opener.empty()) return SE_ERR_NOASSOC;
  return StartDetached({opener, Absolute(document)}, directory) ? kShellSuccess : SE_ERR_ACCESSDENIED;
}

std::intptr_t ShellExecute(QWidget* owner, const std::string& verb, const std::string& file,
                           const std::string& parameters, const std::string& directory,
                           std::int32_t showCmd) {
  return ShellExecuteArgs(owner, verb, file, SplitCommandLine(parameters), directory, showCmd);
}

std::intptr_t FindExecutable(const std::string& file, const std::string& directory, std::string& result) {
  result.clear();
  const std::string document = InFolder(file, directory);
  if (document.empty() || !IsRegularFile(document)) return SE_ERR_FNF;

  // The type comes from the shared MIME database (name first, then content), so a file
  // is typed by its extension as the desktop's file managers do.
  const QMimeType type = QMimeDatabase().mimeTypeForFile(Q(Absolute(document)));
  if (!type.isValid() || type.isDefault()) return SE_ERR_NOASSOC;

  const std::string desktopId = FirstLineOf("xdg-mime", {QStringLiteral("query"), QStringLiteral("default"), type.name()});
  const std::string desktopFile = FindDesktopFile(desktopId);
  if (desktopFile.empty()) return SE_ERR_NOASSOC;
  const std::string program = ResolveProgram(ExecProgram(ExecLine(desktopFile)));
  if (program.empty()) return SE_ERR_NOASSOC;
  result = program;
  return kShellSuccess;
}

}  // namespace Platform

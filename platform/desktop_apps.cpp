// The desktop's applications through GIO: the type of a file, the application associated
// with it, and its start.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace Platform {
namespace {

// How long a start may wait on the session bus before GIO is told to go on without it.
constexpr std::chrono::seconds kBusPatience{5};

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

struct GStrvDeleter {
  void operator()(char** p) const { g_strfreev(p); }
};
using GWords = std::unique_ptr<char*, GStrvDeleter>;

struct GObjectDeleter {
  void operator()(void* p) const { g_object_unref(p); }
};

std::string InFolder(const std::string& file, const std::string& directory) {
  if (file.empty() || file.front() == '/' || directory.empty()) return file;
  return directory.back() == '/' ? directory + file : directory + "/" + file;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The type from the file's name and its first bytes, as the desktop's file managers see it.
std::string ContentTypeOf(const std::string& path) {
  std::string head(4096, '\0');
  std::size_t got = 0;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    got = std::fread(head.data(), 1, head.size(), f);
    std::fclose(f);
  }
  gboolean uncertain = FALSE;
  const GText type(g_content_type_guess(path.c_str(), reinterpret_cast<const guchar*>(head.data()), got, &uncertain));
  if (!type || g_content_type_is_unknown(type.get())) return {};
  return type.get();
}

// The program an Exec line starts, found as GIO finds it. A line that starts with `env`
// (the way packaged applications set their environment) starts the program after env's
// options and assignments.
std::string ProgramOfCommandLine(const char* commandLine) {
  if (commandLine == nullptr) return {};
  int argc = 0;
  char** raw = nullptr;
  if (!g_shell_parse_argv(commandLine, &argc, &raw, nullptr)) return {};
  const GWords words(raw);
  int i = 0;
  const GText first(g_path_get_basename(raw[0]));
  if (std::string(first.get()) == "env") {
    for (i = 1; i < argc; ++i) {
      const std::string word = raw[i];
      if (word == "--") {
        ++i;
        break;
      }
      if (word == "-u" || word == "--unset" || word == "-C" || word == "--chdir") {
        ++i;  // the option's value
        continue;
      }
      if (word.front() == '-' || (word.find('=') != std::string::npos && word.front() != '=')) continue;
      break;
    }
  }
  if (i >= argc) return {};
  const GText found(g_find_program_in_path(raw[i]));
  return found ? std::string(found.get()) : std::string();
}

// One start of an application: GIO's answer, which the wait below always receives.
struct LaunchState {
  bool done = false;
  bool started = false;
};

void OnLaunched(GObject* source, GAsyncResult* result, gpointer data) {
  auto* state = static_cast<LaunchState*>(data);
  GError* error = nullptr;
  state->started = g_app_info_launch_uris_finish(G_APP_INFO(source), result, &error) != FALSE;
  if (error != nullptr) g_error_free(error);
  state->done = true;
}

// A main context of this call only: GIO's callbacks come back to it, and it is turned here,
// whatever event loop (if any) the caller runs.
class PrivateContext {
 public:
  PrivateContext() : context_(g_main_context_new()) {}
  PrivateContext(const PrivateContext&) = delete;
  PrivateContext& operator=(const PrivateContext&) = delete;
  ~PrivateContext() { g_main_context_unref(context_); }
  GMainContext* get() const { return context_; }

 private:
  GMainContext* context_;
};

gboolean KeepTicking(gpointer) { return G_SOURCE_CONTINUE; }

}  // namespace

std::intptr_t FindApplication(const std::string& file, const std::string& directory, DesktopApp& app) {
  app = DesktopApp{};
  const std::string document = InFolder(file, directory);
  if (document.empty() || !IsRegularFile(document)) return SE_ERR_FNF;
  const std::string type = ContentTypeOf(document);
  if (type.empty()) return SE_ERR_NOASSOC;
  GAppInfo* info = g_app_info_get_default_for_type(type.c_str(), FALSE);
  if (info == nullptr) return SE_ERR_NOASSOC;
  std::shared_ptr<void> owner(info, GObjectDeleter{});
  const std::string program = ProgramOfCommandLine(g_app_info_get_commandline(info));
  if (program.empty()) return SE_ERR_NOASSOC;
  app.Info = std::move(owner);
  const char* id = g_app_info_get_id(info);
  app.Id = id != nullptr ? id : "";
  app.Program = program;
  return kShellSuccess;
}

std::intptr_t FindExecutable(const std::string& file, const std::string& directory, std::string& result) {
  DesktopApp app;
  const std::intptr_t found = FindApplication(file, directory, app);
  result = app.Program;
  return found;
}

std::intptr_t LaunchApplication(const DesktopApp& app, const std::vector<std::string>& uris,
                                const ShellEvents& events) {
  if (!app.Info) return SE_ERR_NOASSOC;
  GAppInfo* info = static_cast<GAppInfo*>(app.Info.get());
  GList* list = nullptr;
  for (auto it = uris.rbegin(); it != uris.rend(); ++it) list = g_list_prepend(list, g_strdup(it->c_str()));

  // GIO asks for the session bus before it starts the program, so that the desktop hears
  // of the start; the answer comes asynchronously, to the context that is the thread's
  // default at the call.
  PrivateContext context;
  GCancellable* cancellable = g_cancellable_new();
  LaunchState launch;
  LaunchState* state = &launch;
  g_main_context_push_thread_default(context.get());
  g_app_info_launch_uris_async(info, list, nullptr, cancellable, OnLaunched, state);
  g_main_context_pop_thread_default(context.get());
  g_list_free_full(list, g_free);

  GSource* tick = g_timeout_source_new(kShellSliceMs);
  g_source_set_callback(tick, KeepTicking, nullptr, nullptr);
  g_source_attach(tick, context.get());
  const auto patience = std::chrono::steady_clock::now() + kBusPatience;
  while (!state->done) {
    if (events) events();
    g_main_context_iteration(context.get(), TRUE);  // a callback, or the tick
    // A bus that accepts but never answers: GIO then starts the program without it.
    if (!state->done && std::chrono::steady_clock::now() > patience) g_cancellable_cancel(cancellable);
  }
  g_source_destroy(tick);
  g_source_unref(tick);
  // What GIO still has queued (the bus's flush) is finished before the context goes.
  while (g_main_context_iteration(context.get(), FALSE)) {
  }
  g_object_unref(cancellable);
  return launch.started ? kShellSuccess : SE_ERR_ACCESSDENIED;
}

}  // namespace Platform

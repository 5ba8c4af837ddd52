// The desktop's applications through GIO: the type of a file, the application associated
// with it, and its start.
#include <gio/gio.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/beside_events.h"
#include "platform/shell.h"
#include "platform/shell_support.h"

namespace Platform {
namespace {

using namespace ShellSupport;

// How long a start may wait on the session bus before GIO is told to go on without it.
constexpr unsigned kBusPatienceSeconds = 5;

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

struct LaunchCall {
  bool done = false;
  bool started = false;
  bool spawned = false;  // the program's process was made (GIO's "launched" signal)
  GCancellable* cancellable = nullptr;
};

void OnLaunchFinished(GObject* source, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<LaunchCall*>(data);
  GError* error = nullptr;
  call->started = g_app_info_launch_uris_finish(G_APP_INFO(source), result, &error) != FALSE;
  if (error != nullptr) g_error_free(error);
  call->done = true;
}

void OnSpawned(GAppLaunchContext*, GAppInfo*, GVariant*, gpointer data) {
  static_cast<LaunchCall*>(data)->spawned = true;
}

gboolean LoseBusPatience(gpointer data) {
  g_cancellable_cancel(static_cast<LaunchCall*>(data)->cancellable);
  return G_SOURCE_REMOVE;
}

// The launch itself, on the worker thread: GIO's callbacks come back to a main context of
// this thread only, which is turned here until the launch is over.
bool LaunchOnThisThread(GAppInfo* info, const std::vector<std::string>& uris) {
  GList* list = nullptr;
  for (auto it = uris.rbegin(); it != uris.rend(); ++it) list = g_list_prepend(list, g_strdup(it->c_str()));
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  LaunchCall call;
  call.cancellable = g_cancellable_new();
  // A bus that accepts but never answers: once the wait for it is cancelled, GIO starts the
  // program without it, and then reports the cancellation all the same; the launch
  // context's signal says whether the program's process was made.
  GSource* patience = g_timeout_source_new_seconds(kBusPatienceSeconds);
  g_source_set_callback(patience, LoseBusPatience, &call, nullptr);
  g_source_attach(patience, context);
  GAppLaunchContext* launchContext = g_app_launch_context_new();
  g_signal_connect(launchContext, "launched", G_CALLBACK(OnSpawned), &call);
  g_app_info_launch_uris_async(info, list, launchContext, call.cancellable, OnLaunchFinished, &call);
  while (!call.done) g_main_context_iteration(context, TRUE);
  g_source_destroy(patience);
  g_source_unref(patience);
  // What GIO still has queued (the bus's flush) is finished before the context goes.
  while (g_main_context_iteration(context, FALSE)) {
  }
  g_signal_handlers_disconnect_by_data(launchContext, &call);
  g_object_unref(launchContext);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  g_object_unref(call.cancellable);
  g_list_free_full(list, g_free);
  return call.started || call.spawned;
}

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
  // GIO's asynchronous launch asks for the session bus first and then spawns the program
  // from its callback, and a spawn (fork, the intermediate process, the report of the exec)
  // can take longer than the window may wait on a loaded machine: it runs on a thread of its
  // own while the caller's events run.
  bool started = false;
  RunBesideEvents(events, std::chrono::milliseconds(kShellSliceMs),
                  [&] { started = LaunchOnThisThread(static_cast<GAppInfo*>(app.Info.get()), uris); });
  return started ? kShellSuccess : SE_ERR_ACCESSDENIED;
}

}  // namespace Platform

#include "tools/standin-site/standin_site.h"

#include <httplib.h>

#include "tools/standin-site/ranges.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace StandinSite {
namespace {

// Escapes the four characters that matter in text and in double-quoted attributes; a single quote
// passes unchanged. `A&B "x"` becomes `A&amp;B &quot;x&quot;`.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Goes through unsigned char so tolower never receives a negative value for bytes above 127.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Only the title is escaped here; content is inserted as given, so callers escape their own parts
// of it.
std::string Page(const std::string& title, const std::string& content) {
  return "<html><head><title>" + HtmlEscape(title) + "</title></head><body>\n" + content + "</body></html>\n";
}

std::string ErrorPage(int status) {
  return Page("Error " + std::to_string(status), "<h1>" + std::to_string(status) + "</h1>\n<p>Not here.</p>\n");
}

// True when a fault changes an answer at all. Drop and hold use a negative value for "off", and 0
// means at once. SetFault stores only faults for which this holds.
bool Has(const Fault& f) {
  return f.status != 0 || f.noContentLength || f.dropAfterBytes >= 0 || (f.slowChunkBytes > 0 && f.slowDelayMs > 0) ||
         f.holdAfterBytes >= 0 || !f.redirectTo.empty() || f.ignoreRanges || f.changeValidators;
}

// The `count`th version of a song's validators: the ETag with the count inside its quotes,
// and a Last-Modified date `count` seconds after a fixed one.
std::string ChangedEtag(const std::string& etag, int count) {
  // "\"1001-1500\"" with count 3 becomes "\"1001-1500-3\"", and an unquoted "abc" becomes "abc-3".
  // Empty stays empty, so a song without validators stays without.
  if (etag.empty()) return etag;
  const std::string mark = "-" + std::to_string(count);
  if (etag.size() >= 2 && etag.back() == '"') return etag.substr(0, etag.size() - 1) + mark + "\"";
  return etag + mark;
}

std::string ChangedDate(const std::string& lastModified, int count) {
  if (lastModified.empty()) return lastModified;
  // Mon, 14 Dec 2026 03:00:00 GMT, then a second later for every version; written by hand,
  // since the format must not follow the process's locale.
  const int seconds = count % 60;
  const int minutes = count / 60 % 60;
  const int hours = 3 + count / 3600 % 20;
  const auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
  return "Mon, 14 Dec 2026 " + two(hours) + ":" + two(minutes) + ":" + two(seconds) + " GMT";
}


// The body is shared, so a cached MP3 is not copied per request and a content provider can keep it
// alive after Handle returns.
struct Content {
  int status = 200;
  std::shared_ptr<const std::string> body;
  std::string type;
  bool song = false;  // a song's MP3, with its validators
  std::string etag;
  std::string lastModified;
};

// A page other than a song's MP3: no validators.
Content Plain(int status, std::shared_ptr<const std::string> body, std::string type) {
  Content content;
  content.status = status;
  content.body = std::move(body);
  content.type = std::move(type);
  return content;
}

std::shared_ptr<const std::string> Text(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

// Large bodies go out in large writes straight from the body held in memory, so that the
// site is not what bounds a client's speed on loopback.
constexpr std::size_t kBulkPiece = 1 << 20;

}  // namespace

// A one-song playlist whose path is mp3Url. The bitrate is fixed at 128 to match the generated
// frames; the fields are inserted unescaped.
std::string BuildDescriptor(const Song& song, const std::string& mp3Url) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"2\">\n<song path=\"" + mp3Url +
         "\" artist=\"" + song.artist + "\" title=\"" + song.title + "\" id=\"" + song.id +
         "\" bitrate=\"128\" />\n</playlist>\n";
}

struct Server::Impl {
  // SSLServer derives from httplib::Server, so one pointer holds either, and `scheme` follows the
  // same choice.
  explicit Impl(const TlsFiles* tls)
      : http(tls == nullptr ? std::make_unique<httplib::Server>()
                            : std::make_unique<httplib::SSLServer>(tls->certificate.c_str(), tls->privateKey.c_str())),
        scheme(tls == nullptr ? "http" : "https") {}

  std::unique_ptr<httplib::Server> http;
  std::string scheme;
  std::thread listener;
  std::string host = "127.0.0.1";
  int port = 0;
  bool running = false;
  // Atomic because the listener thread writes it while Start polls it.
  std::atomic<bool> listenEnded{false};

  // Guards songs, files, faults, globalFault, requests, counts and mp3Bodies. The stop state below
  // has its own mutex, so an answer waiting in Pause or Hold never blocks other requests.
  mutable std::mutex mutex;
  std::vector<Song> songs;
  std::map<std::string, std::pair<std::string, std::string>> files;  // path -> body, type
  std::map<std::string, Fault> faults;
  Fault globalFault;
  std::vector<RecordedRequest> requests;
  std::map<std::string, int> counts;
  // The generated MP3 bodies, built once per song (a large song costs seconds to build).
  mutable std::map<std::string, std::shared_ptr<const std::string>> mp3Bodies;

  // Wakes slow and held deliveries when the server stops or the holds are released.
  mutable std::mutex stopMutex;
  std::condition_variable stopSignal;
  bool stopping = false;
  bool released = false;
  int held = 0;  // answers waiting in Hold()

  // `host` already carries brackets for an IPv6 address, as set by Start.
  std::string Base() const { return scheme + "://" + host + ":" + std::to_string(port) + "/"; }

  static std::string Mp3PathOf(const Song& song) {
    return song.mp3Path.empty() ? "mp3/" + song.id + ".mp3" : song.mp3Path;
  }

  // Finds what `path` holds; called with `mutex` held.
  Content Resolve(const httplib::Request& req) const {
    // Checked in order: search, song page, set files, then each song's MP3 and descriptors. A file
    // set at an MP3's path therefore shadows the generated MP3.
    const std::string& path = req.path;
    if (path == "/search.php") {
      // An empty or absent q lists every song. Otherwise it is a case-insensitive substring match
      // on artist or title, so "LOOP" finds "The Loopback Trio".
      const std::string q = Lower(req.get_param_value("q"));
      std::string list = "<h1>Search</h1>\n<ul>\n";
      for (const Song& s : songs) {
        if (!q.empty() && Lower(s.artist).find(q) == std::string::npos && Lower(s.title).find(q) == std::string::npos)
          continue;
        list += "<li><a href=\"" + HtmlEscape(Base() + "song.php?id=" + s.id) + "\">" + HtmlEscape(s.artist) + " - " +
                HtmlEscape(s.title) + "</a></li>\n";
      }
      list += "</ul>\n";
      return Plain(200, Text(Page("Search: " + req.get_param_value("q"), list)), "text/html");
    }
    if (path == "/song.php") {
      const std::string id = req.get_param_value("id");
      for (const Song& s : songs)
        if (s.id == id)
          return Plain(200,
                       Text(Page(s.artist + " - " + s.title, "<h1>" + HtmlEscape(s.artist + " - " + s.title) + "</h1>\n")),
                       "text/html");
      // An unknown or missing id gives the 404 page.
      return Plain(404, Text(ErrorPage(404)), "text/html");
    }
    if (auto it = files.find(path); it != files.end()) return Plain(200, Text(it->second.first), it->second.second);
    for (const Song& s : songs) {
      // Only this answer is marked as a song, so only MP3s get validators, ranges and changed
      // versions.
      if (path == "/" + Mp3PathOf(s)) return {200, Mp3BodyOf(s), "audio/mpeg", true, s.etag, s.lastModified};
      for (const std::string& dir : s.dirs) {
        // Directory "xml/" and id 1001 give "/xml/secm1001.xml". A directory without a trailing
        // slash is joined directly to "secm".
        if (path == "/" + dir + "secm" + s.id + ".xml")
          return Plain(200, Text(s.descriptorBody.empty() ? BuildDescriptor(s, Base() + Mp3PathOf(s)) : s.descriptorBody),
                       "text/xml");
      }
    }
    return Plain(404, Text(ErrorPage(404)), "text/html");
  }

  // Called with `mutex` held.
  std::shared_ptr<const std::string> Mp3BodyOf(const Song& s) const {
    // A given mp3Body is used as is and not cached; each call makes a new shared copy of it.
    if (!s.mp3Body.empty()) return Text(s.mp3Body);
    // Cached by id. AddSong erases the entry, so a replaced song is built again from its new frame
    // count.
    auto& body = mp3Bodies[s.id];
    if (!body) body = Text(BuildMp3Body(s.frames));
    return body;
  }

  // A song's validators, and the range asked for. The HTTP library would cut the body to the
  // range itself, behind the site's back, so its reading of the Range header is dropped: the
  // site answers as it chooses.
  static void AnswerForSong(const httplib::Request& req, const Fault& fault, Content& content,
                            httplib::Response& res) {
    // Clears the library's parsed ranges; the request object is otherwise left alone.
    const_cast<httplib::Request&>(req).ranges.clear();
    if (!content.etag.empty()) res.set_header("ETag", content.etag);
    if (!content.lastModified.empty()) res.set_header("Last-Modified", content.lastModified);
    // With ignoreRanges the validators are still sent, but every request gets the whole body with
    // 200.
    if (fault.ignoreRanges) return;
    const RangeAnswer answer = AnswerRange(req.get_header_value("Range"), req.get_header_value("If-Range"),
                                           content.body->size(), content.etag, content.lastModified);
    if (answer.status == 200) return;
    res.set_header("Content-Range", answer.contentRange);
    content.status = answer.status;
    // A 416 carries an empty body beside its Content-Range.
    content.body = Text(answer.status == 206 ? content.body->substr(answer.offset) : std::string());
  }

  // Waits `ms`, or less when the server stops; false when it stops.
  bool Pause(int ms) {
    std::unique_lock lock(stopMutex);
    // wait_for with a predicate returns true once `stopping` is set, so a full delay returns true
    // and a stop returns false.
    return !stopSignal.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
  }

  // Waits until the holds are released (true) or the server stops (false).
  bool Hold() {
    std::unique_lock lock(stopMutex);
    // Counted so that HeldAnswers can tell a test how many answers are waiting.
    ++held;
    stopSignal.wait(lock, [this] { return released || stopping; });
    --held;
    return !stopping;
  }

  void ArmHolds(const Fault& fault) {
    // Storing a hold fault clears `released`, so an earlier Release does not let the new fault's
    // answers through unheld.
    if (fault.holdAfterBytes < 0) return;
    std::lock_guard lock(stopMutex);
    released = false;
  }

  void Handle(const httplib::Request& req, httplib::Response& res) {
    Content content;
    Fault fault;
    {
      std::lock_guard lock(mutex);
      // Every request is recorded, including redirected, faulted and 404 ones.
      RecordedRequest record{req.method, req.path, req.target, {}};
      for (const auto& [name, value] : req.headers) record.headers.emplace(name, value);
      requests.push_back(std::move(record));
      ++counts[req.path];
      content = Resolve(req);
      auto it = faults.find(req.path);
      // A path's own fault fully replaces the global fault; the two are not merged.
      Fault& taken = it != faults.end() ? it->second : globalFault;
      fault = taken;
      // The copy in `fault` keeps the drop for this answer, while the stored one loses it. With
      // drop-once after 1000, the first answer stops at byte 1000 and the next is whole. A stored
      // fault left with nothing else is erased, so the global fault applies again.
      if (taken.dropOnce && taken.dropAfterBytes >= 0) {
        taken.dropAfterBytes = -1;
        if (&taken != &globalFault && !Has(taken)) faults.erase(it);
      }
      if (fault.changeValidators && content.song) {
        // The count was just incremented, so the first request for a path gets version 1, the
        // second version 2, and so on.
        content.etag = ChangedEtag(content.etag, counts[req.path]);
        content.lastModified = ChangedDate(content.lastModified, counts[req.path]);
      }
    }

    // A redirect takes precedence over every other part of the fault.
    if (!fault.redirectTo.empty()) {
      res.set_redirect(fault.redirectTo, 302);
      return;
    }
    // The error page is not marked as a song, so an error status also removes validators and range
    // handling.
    if (fault.status != 0) content = Plain(fault.status, Text(ErrorPage(fault.status)), "text/html");
    if (!fault.retryAfter.empty()) res.set_header("Retry-After", fault.retryAfter);
    if (content.song) AnswerForSong(req, fault, content, res);
    res.status = content.status;

    const std::shared_ptr<const std::string> body = content.body;
    const bool slow = fault.slowChunkBytes > 0 && fault.slowDelayMs > 0;
    // No fault affects delivery here, so the body goes out with a plain Content-Length.
    if (!fault.noContentLength && fault.dropAfterBytes < 0 && !slow && fault.holdAfterBytes < 0) {
      if (body->size() < kBulkPiece) {
        res.set_content(*body, content.type.c_str());
        return;
      }
      res.set_content_provider(body->size(), content.type.c_str(),
                               [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 return sink.write(body->data() + offset, std::min(length, kBulkPiece));
                               });
      return;
    }

    // Defaults to 16 KiB pieces when not paced.
    const std::size_t piece = slow ? static_cast<std::size_t>(fault.slowChunkBytes) : 16384;
    // A body of 100000 bytes with a drop after 30000 sends 30000 bytes. Otherwise the whole body
    // is sent.
    const std::size_t limit =
        fault.dropAfterBytes >= 0 ? std::min<std::size_t>(body->size(), static_cast<std::size_t>(fault.dropAfterBytes))
                                  : body->size();
    const bool drop = fault.dropAfterBytes >= 0;
    const int delay = slow ? fault.slowDelayMs : 0;
    const std::int64_t hold = fault.holdAfterBytes;

    // Sends the next piece from `offset`; false ends the response there (the connection is
    // dropped when the body is not complete).
    auto send = [this, body, piece, limit, drop, delay, hold](std::size_t offset, httplib::DataSink& sink) {
      // When dropping, false makes the library abandon the response, and the connection breaks
      // short of the announced length.
      if (offset >= limit) return !drop;
      // The delay comes before every piece except the first.
      if (delay > 0 && offset > 0 && !Pause(delay)) return false;
      if (hold >= 0 && offset == static_cast<std::size_t>(hold) && !Hold()) return false;
      std::size_t n = std::min(piece, limit - offset);
      // Pieces are cut so that one ends exactly at the hold offset. With a hold at 20000 and
      // 16384-byte pieces, 16384 and then 3616 bytes are sent before waiting. A hold beyond
      // `limit` is never reached.
      if (hold >= 0 && offset < static_cast<std::size_t>(hold)) n = std::min(n, static_cast<std::size_t>(hold) - offset);
      return sink.write(body->data() + offset, n);
    };

    if (fault.noContentLength) {
      // Chunked, so no Content-Length is sent. A drop returns false without done(), leaving the
      // chunked body unterminated.
      res.set_chunked_content_provider(content.type.c_str(), [send, limit, drop](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= limit) {
          if (drop) return false;
          sink.done();
          return true;
        }
        return send(offset, sink);
      });
    } else {
      // The announced length is always the full body, even when a drop will stop short of it.
      res.set_content_provider(body->size(), content.type.c_str(),
                               [send](std::size_t offset, std::size_t /*length*/, httplib::DataSink& sink) {
                                 return send(offset, sink);
                               });
    }
  }
};

Server::Server() : impl_(std::make_unique<Impl>(nullptr)) {
  // One handler for every GET path. A 1-second keep-alive timeout closes idle connections soon.
  impl_->http->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { impl_->Handle(req, res); });
  impl_->http->set_keep_alive_timeout(1);
}

Server::Server(const TlsFiles& tls) : impl_(std::make_unique<Impl>(&tls)) {
  impl_->http->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { impl_->Handle(req, res); });
  impl_->http->set_keep_alive_timeout(1);
}

// Stops the server first, so the listener thread is joined before Impl is destroyed.
Server::~Server() { Stop(); }

bool Server::Start(const std::string& host, int port) {
  // Refuses a second Start while running, and a server that is not valid.
  if (impl_->running || !impl_->http->is_valid()) return false;
  {
    std::lock_guard lock(impl_->stopMutex);
    // Cleared so that after a restart, pauses and holds do not end at once.
    impl_->stopping = false;
  }
  int bound = port;
  if (port == 0) {
    // bind_to_any_port returns the chosen port, or a value below 1 on failure.
    bound = impl_->http->bind_to_any_port(host.c_str());
    if (bound <= 0) return false;
  } else if (!impl_->http->bind_to_port(host.c_str(), port)) {
    return false;
  }
  // An IPv6 address, recognised by its colon, is bracketed so that Base() forms a valid URL.
  impl_->host = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  impl_->port = bound;
  impl_->listenEnded = false;
  impl_->listener = std::thread([this] {
    impl_->http->listen_after_bind();
    impl_->listenEnded = true;
  });
  // stop() only takes effect once the accept loop runs, so Start returns after that. An
  // accept loop that gave up before it was seen running ends the wait as a failure.
  while (!impl_->http->is_running()) {
    if (impl_->listenEnded) {
      impl_->listener.join();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  impl_->running = true;
  return true;
}

void Server::Stop() {
  if (!impl_->running) return;
  {
    std::lock_guard lock(impl_->stopMutex);
    // `stopping` is set and waiters are woken before http->stop, so paced and held deliveries
    // return false and their connections close.
    impl_->stopping = true;
  }
  impl_->stopSignal.notify_all();
  impl_->http->stop();
  if (impl_->listener.joinable()) impl_->listener.join();
  impl_->running = false;
}

int Server::Port() const { return impl_->port; }

std::string Server::BaseUrl() const { return impl_->Base(); }

void Server::AddSong(const Song& song) {
  std::lock_guard lock(impl_->mutex);
  // An existing id is replaced in place, keeping its position in search results; a new id is
  // appended.
  auto it = std::find_if(impl_->songs.begin(), impl_->songs.end(), [&](const Song& s) { return s.id == song.id; });
  if (it != impl_->songs.end())
    *it = song;
  else
    impl_->songs.push_back(song);
  impl_->mp3Bodies.erase(song.id);
}

std::string Server::Mp3Url(const std::string& id) const {
  std::lock_guard lock(impl_->mutex);
  for (const Song& s : impl_->songs)
    if (s.id == id) return BaseUrl() + Impl::Mp3PathOf(s);
  // An unknown id still gets the default MP3 path.
  return BaseUrl() + "mp3/" + id + ".mp3";
}

std::string Server::DescriptorUrl(const std::string& dir, const std::string& id) const {
  // Built from the arguments alone; no song needs to exist.
  return BaseUrl() + dir + "secm" + id + ".xml";
}

std::string Server::SongPageUrl(const std::string& id) const { return BaseUrl() + "song.php?id=" + id; }

std::string Server::Mp3Body(const std::string& id) const {
  std::lock_guard lock(impl_->mutex);
  for (const Song& s : impl_->songs)
    if (s.id == id) return *impl_->Mp3BodyOf(s);
  // Empty for an unknown id. Otherwise the body is built and cached if needed.
  return {};
}

void Server::SetFile(const std::string& path, const std::string& body, const std::string& contentType) {
  std::lock_guard lock(impl_->mutex);
  // `path` must start with '/', since it is compared with req.path.
  impl_->files[path] = {body, contentType};
}

void Server::SetFault(const std::string& path, const Fault& fault) {
  // The hold is armed before `mutex` is taken; the two locks are never held together.
  impl_->ArmHolds(fault);
  std::lock_guard lock(impl_->mutex);
  if (Has(fault))
    impl_->faults[path] = fault;
  else
    impl_->faults.erase(path);
}

void Server::SetGlobalFault(const Fault& fault) {
  impl_->ArmHolds(fault);
  std::lock_guard lock(impl_->mutex);
  impl_->globalFault = fault;
}

void Server::ClearFaults() {
  std::lock_guard lock(impl_->mutex);
  // Held answers are not released: they keep waiting until Release or Stop.
  impl_->faults.clear();
  impl_->globalFault = Fault{};
}

void Server::Release() {
  {
    std::lock_guard lock(impl_->stopMutex);
    // Stays released until the next hold fault is set through ArmHolds.
    impl_->released = true;
  }
  impl_->stopSignal.notify_all();
}

int Server::HeldAnswers() const {
  std::lock_guard lock(impl_->stopMutex);
  return impl_->held;
}

std::vector<RecordedRequest> Server::Requests() const {
  std::lock_guard lock(impl_->mutex);
  // Returns a copy, so the caller can read it while requests continue.
  return impl_->requests;
}

int Server::RequestCount(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->counts.find(path);
  return it == impl_->counts.end() ? 0 : it->second;
}

void Server::ClearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
  // Also resets the counts that number changed versions, so the next request for a path gets
  // version 1 again.
  impl_->counts.clear();
}

}  // namespace StandinSite

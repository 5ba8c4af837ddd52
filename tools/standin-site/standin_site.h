#pragma once
// A stand-in for the Zorla site on loopback, for tests and the demo.
//
// What it serves (all paths relative to the root, BaseUrl()):
//   <dir>secm<id>.xml   the descriptor of song <id>, under each of the song's directories
//                       only (any other directory answers 404 with a small HTML page);
//                       the body holds <song path="<mp3 url>" artist="..." title="..." .../>
//   <mp3 path>          the song's MP3: real MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz,
//                       joint stereo), led by a frame that carries a Xing header with the
//                       frame and byte counts; by default "mp3/<id>.mp3"
//   song.php?id=<id>    the song's page (what a user pastes into the program)
//   search.php?q=<text> a search page listing the songs whose artist or title contains text
//   any path added with SetFile()
// Everything else answers 404. Faults can be switched on per path or for every path. Only
// the songs' MP3s answer ranges (see Song::etag); everything else is sent whole.
// Every request is recorded (method, decoded path, raw target, headers).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace StandinSite {

struct Fault {
  // Not 0: answer with this status and a small HTML error page instead of the content.
  int status = 0;
  // Send the body chunked, without a Content-Length header.
  bool noContentLength = false;
  // 0 or more: announce the whole body (Content-Length, or chunked when noContentLength),
  // send this many body bytes, then drop the connection.
  std::int64_t dropAfterBytes = -1;
  // With dropAfterBytes: only the first answer that takes this fault is dropped; the fault's
  // drop is then spent, and later requests are answered whole (a connection that broke once).
  bool dropOnce = false;
  // Slow delivery: send the body in pieces of slowChunkBytes with slowDelayMs between them
  // (both must be positive to take effect). A long delay plays a stalled server.
  std::int32_t slowChunkBytes = 0;
  std::int32_t slowDelayMs = 0;
  // 0 or more: announce the whole body, send this many body bytes, then hold the rest back
  // until Release() is called (or the server stops, which drops the connection). A test
  // acts in the middle of a transfer this way without waiting on a clock.
  std::int64_t holdAfterBytes = -1;
  // Not empty: answer with a redirect (302) to this address instead.
  std::string redirectTo;
  // Answer a request for a range with the whole body (200), as a server that takes none.
  bool ignoreRanges = false;
  // Not empty: sent as the Retry-After header, as a busy server does with its 503 or 429.
  std::string retryAfter;
  // Every answer of a song's MP3 names a version of its own: its ETag and Last-Modified (those
  // the song has) change with each request, so that no If-Range matches, as for a song
  // replaced on the site between any two requests.
  bool changeValidators = false;
};

struct Song {
  std::string id;
  std::string artist;
  std::string title;
  // The server directories (each ending in "/", or empty for the root) whose descriptor
  // of this song exists, e.g. {"serv2/"}.
  std::vector<std::string> dirs;
  // Number of audio frames of the MP3 body (1152 samples each, 417 or 418 bytes), after
  // the leading Xing frame.
  std::int32_t frames = 400;
  // The MP3's path under the root; empty means "mp3/<id>.mp3".
  std::string mp3Path;
  // Not empty: served as the MP3 body instead of generated frames.
  std::string mp3Body;
  // Not empty: served as the descriptor body instead of the generated one.
  std::string descriptorBody;
  // The MP3's validators, sent as ETag (exactly as given: quotes, "W/" and all) and
  // Last-Modified when not empty. A request for a range "bytes=N-" is answered with the rest
  // of the body (206) when its If-Range is absent or matches one of them (a weak ETag never
  // matches), with the whole body (200) when it does not, and with 416 when N is not inside
  // the body.
  std::string etag;
  std::string lastModified;
};

struct RecordedRequest {
  std::string method;
  std::string path;    // decoded path, without the query
  std::string target;  // the request target exactly as sent (escapes kept, query included)
  std::multimap<std::string, std::string> headers;
};

// The bytes of an MPEG-1 Layer III stream at 128 kbit/s, 44.1 kHz, joint stereo: a Xing
// frame (its "Xing" header holding the frame count `frames` and the byte count of the whole
// stream, itself included), then `frames` audio frames of silence. Frame sizes follow the
// padding rule of the bit rate (417 or 418 bytes), as an encoder writes them.
std::string BuildMp3Body(std::int32_t frames);

// Byte size of frame `index` (0-based, the Xing frame being frame 0) in that stream.
std::int32_t Mp3FrameSize(std::int32_t index);

// The descriptor body the site sends for `song`, `mp3Url` being the MP3's full address.
std::string BuildDescriptor(const Song& song, const std::string& mp3Url);

// The certificate chain and private key (PEM files) that make the site serve HTTPS.
struct TlsFiles {
  std::string certificate;
  std::string privateKey;
};

class Server {
 public:
  Server();
  // Serves HTTPS with the given certificate instead of plain HTTP.
  explicit Server(const TlsFiles& tls);
  ~Server();  // stops
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listens on host:port (port 0: a free port) and serves on threads of its own. Returns
  // false when it cannot listen, or when the certificate of an HTTPS site cannot be used.
  bool Start(const std::string& host = "127.0.0.1", int port = 0);
  void Stop();
  int Port() const;
  // "http://<host>:<port>/" ("https://" when serving HTTPS)
  std::string BaseUrl() const;

  void AddSong(const Song& song);
  // The full address of the song's MP3 and of its descriptor under `dir`.
  std::string Mp3Url(const std::string& id) const;
  std::string DescriptorUrl(const std::string& dir, const std::string& id) const;
  // The song page address (what a user pastes): BaseUrl() + "song.php?id=" + id.
  std::string SongPageUrl(const std::string& id) const;
  // The MP3 body served for song `id` (empty when unknown).
  std::string Mp3Body(const std::string& id) const;

  // Serves `body` at `path` (decoded, starting with "/").
  void SetFile(const std::string& path, const std::string& body,
               const std::string& contentType = "application/octet-stream");

  // Faults for one path (decoded, starting with "/"), or for every path. A path's own fault
  // wins over the global one.
  void SetFault(const std::string& path, const Fault& fault);
  void SetGlobalFault(const Fault& fault);
  void ClearFaults();
  // Lets every held body go on (Fault::holdAfterBytes), those held now and those that reach
  // their hold later, until a fault with a hold is set again.
  void Release();
  // How many answers are held now, each after its holdAfterBytes: a test acts once a
  // transfer stands at a known byte.
  int HeldAnswers() const;

  // Requests seen so far, in order; how many asked for `path` (decoded, starting with "/").
  std::vector<RecordedRequest> Requests() const;
  int RequestCount(const std::string& path) const;
  void ClearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace StandinSite

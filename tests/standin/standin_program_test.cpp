// The stand-in site as the program the demo runs: its songs carry validators and answer
// ranges by default, and each switch that breaks them does what --help says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tools/standin-site/hostile_songs.h"
#include "tools/standin-site/standin_site.h"

extern char** environ;

namespace standin_program_test {

constexpr std::int32_t kFrames = 20;
constexpr const char* kSong = "/mp3/1001.mp3";

// The program on a free port, its songs kFrames long; ended (SIGTERM, as the demo ends it)
// when the test is done with it.
class SiteProgram {
 public:
  explicit SiteProgram(const std::vector<std::string>& switches) {
    std::vector<std::string> args = {STANDIN_SITE_EXE, "--port", "0", "--frames", std::to_string(kFrames)};
    args.insert(args.end(), switches.begin(), switches.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    output_ = out[0];
    // The first line names the site's address: the program listens from then on.
    std::string line;
    char c = 0;
    while (::read(output_, &c, 1) == 1 && c != '\n') line += c;
    const std::string lead = "Stand-in Zorla site at http://127.0.0.1:";
    if (line.rfind(lead, 0) == 0) port_ = std::atoi(line.c_str() + lead.size());
  }
  ~SiteProgram() {
    End();
    if (output_ >= 0) ::close(output_);
  }
  SiteProgram(const SiteProgram&) = delete;
  SiteProgram& operator=(const SiteProgram&) = delete;

  // Ends the program as the demo does; returns its wait status.
  int End() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, &status_, 0);
      pid_ = -1;
    }
    return status_;
  }
  int Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  int port_ = 0;
  int status_ = -1;
};

struct Answer {
  bool whole = false;  // the answer arrived complete
  int status = 0;
  std::string body;    // what arrived, whole or not
  httplib::Headers headers;
};

Answer Fetch(int port, const httplib::Headers& request = {}, const std::function<void(std::size_t)>& onBytes = {}) {
  httplib::Client client("127.0.0.1", port);
  Answer answer;
  const auto result = client.Get(
      kSong, request,
      [&answer](const httplib::Response& response) {
        answer.status = response.status;
        answer.headers = response.headers;
        return true;
      },
      [&](const char* data, std::size_t n) {
        answer.body.append(data, n);
        if (onBytes) onBytes(answer.body.size());
        return true;
      });
  answer.whole = static_cast<bool>(result);
  return answer;
}

std::string Header(const Answer& answer, const char* name) {
  const auto it = answer.headers.find(name);
  return it == answer.headers.end() ? std::string() : it->second;
}

const std::string& Body() {
  static const std::string body = StandinSite::BuildMp3Body(kFrames);
  return body;
}

TEST(SiteProgram, HelpSaysWhatEachWayToBreakASongDoesAndEndsWell) {
  FILE* help = ::popen((std::string(STANDIN_SITE_EXE) + " --help").c_str(), "r");
  ASSERT_NE(help, nullptr);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, help)) > 0;) text.append(buffer, n);
  const int status = ::pclose(help);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::vector<std::string> said = {"--drop-after",
                                   "--drop-once-after", "--stall-after", "--ignore-ranges",
                                   "--change-validator", "--no-validators", "ETag"};
  for (const std::string& words : said) EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;
  // Each hostile way on a line of its own, with what it does.
  for (const auto way : StandinSite::AllHostileWays()) {
    const std::size_t name = text.find("    " + StandinSite::HostileName(way) + " ");
    const std::size_t end = text.find('\n', name);
    ASSERT_NE(name, std::string::npos) << StandinSite::HostileName(way);
    EXPECT_NE(text.substr(name, end - name).find(StandinSite::HostileDescription(way)), std::string::npos)
        << StandinSite::HostileName(way);
  }

  const int wrong = std::system((std::string(STANDIN_SITE_EXE) + " --drop-after 12x 2>/dev/null").c_str());
  EXPECT_TRUE(WIFEXITED(wrong) && WEXITSTATUS(wrong) == 2) << wrong;
}

// A part is continued against the program as against a real site: the rest of the same
// version for its ETag or its date, and nothing to tie a part to without them.
TEST(SiteProgram, SongsCarryValidatorsAndAnswerTheRestOfTheirVersion) {
  SiteProgram site({});
  ASSERT_NE(site.Port(), 0);
  const Answer whole = Fetch(site.Port());
  ASSERT_TRUE(whole.whole);
  EXPECT_TRUE(whole.body == Body());
  const std::string etag = Header(whole, "ETag");
  const std::string date = Header(whole, "Last-Modified");
  EXPECT_TRUE(etag.size() > 2 && etag.front() == '"' && etag.back() == '"') << etag;
  EXPECT_FALSE(date.empty());
  for (const std::string& validator : {etag, date}) {
    const Answer rest = Fetch(site.Port(), {{"Range", "bytes=100-"}, {"If-Range", validator}});
    EXPECT_EQ(rest.status, 206) << validator;
    EXPECT_TRUE(rest.body == Body().substr(100)) << validator;
  }
  const Answer other = Fetch(site.Port(), {{"Range", "bytes=100-"}, {"If-Range", "\"another\""}});
  EXPECT_EQ(other.status, 200);
  EXPECT_TRUE(other.body == Body());
  EXPECT_EQ(site.End(), 0);

  SiteProgram bare({"--no-validators"});
  const Answer plain = Fetch(bare.Port());
  EXPECT_TRUE(plain.whole && plain.body == Body());
  EXPECT_EQ(Header(plain, "ETag"), "");
  EXPECT_EQ(Header(plain, "Last-Modified"), "");
}

TEST(SiteProgram, ADropBreaksTheFirstAnswerOrEveryOne) {
  const struct {
    const char* name;
    bool once;
  } rows[] = {{"--drop-once-after", true}, {"--drop-after", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SiteProgram site({row.name, "1000"});
    const Answer first = Fetch(site.Port());
    EXPECT_FALSE(first.whole);
    EXPECT_TRUE(first.body == Body().substr(0, 1000)) << first.body.size();
    const Answer second = Fetch(site.Port());
    EXPECT_EQ(second.whole, row.once);
    EXPECT_TRUE(second.body == (row.once ? Body() : Body().substr(0, 1000))) << second.body.size();
  }
}

// The stall holds the connection open after its bytes: nothing more comes until the site
// ends, and then the connection drops.
TEST(SiteProgram, AStallSendsItsBytesThenNothingUntilTheSiteEnds) {
  SiteProgram site({"--stall-after", "1000"});
  bool ended = false;
  const Answer held = Fetch(site.Port(), {}, [&](std::size_t received) {
    if (received < 1000 || ended) return;
    ended = true;
    site.End();
  });
  EXPECT_TRUE(ended);
  EXPECT_FALSE(held.whole);
  EXPECT_TRUE(held.body == Body().substr(0, 1000)) << held.body.size();
}

TEST(SiteProgram, IgnoredRangesAndChangingValidatorsNeverGiveTheRest) {
  SiteProgram ignoring({"--ignore-ranges"});
  const std::string etag = Header(Fetch(ignoring.Port()), "ETag");
  const Answer whole = Fetch(ignoring.Port(), {{"Range", "bytes=100-"}, {"If-Range", etag}});
  EXPECT_EQ(whole.status, 200);
  EXPECT_TRUE(whole.body == Body());

  SiteProgram changing({"--change-validator"});
  const Answer first = Fetch(changing.Port());
  const Answer changed = Fetch(changing.Port(), {{"Range", "bytes=100-"}, {"If-Range", Header(first, "ETag")}});
  EXPECT_EQ(changed.status, 200);
  EXPECT_TRUE(changed.body == Body());
  EXPECT_NE(Header(changed, "ETag"), Header(first, "ETag"));
  EXPECT_NE(Header(changed, "Last-Modified"), Header(first, "Last-Modified"));
  const Answer byDate = Fetch(changing.Port(), {{"Range", "bytes=100-"}, {"If-Range", Header(changed, "Last-Modified")}});
  EXPECT_EQ(byDate.status, 200);
}

}  // namespace standin_program_test

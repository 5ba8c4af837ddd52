// The flushes of id3/system_calls.h, apart from the calls that change a file, so that the
// fuzz harnesses can link flushes that cost nothing with the real changing calls.
#include <unistd.h>

#include "id3/system_calls.h"

namespace mdlID3::SystemCalls {

int FlushData(int fd) { return ::fdatasync(fd); }
int Flush(int fd) { return ::fsync(fd); }

}  // namespace mdlID3::SystemCalls

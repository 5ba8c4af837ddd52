// The fuzz harnesses' flushes of the tag library's file layer: they do nothing. A flush
// proves nothing in a fuzz run, and costs most of a write. Stands in for
// id3/system_flushes.cpp.
#include "id3/system_calls.h"

namespace mdlID3::SystemCalls {

int FlushData(int) { return 0; }
int Flush(int) { return 0; }

}  // namespace mdlID3::SystemCalls

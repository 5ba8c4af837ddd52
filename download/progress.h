#pragma once
// The transfer's figures: the displays after a block and the one-second speed sample. Pure
// functions of the counts, so that every figure can be checked without a network.
#include <cstdint>
#include <string>

#include "download/transfer_state.h"
#include "net/workflow_view.h"

namespace modMain {

// `done` bytes received of `total`; `speed` in Kb/s; `decimalPoint` as the user's locale
// writes it. Sizes show two decimals; the percentage its shortest form (70, 45.6, 99.99).
modInternetFile::TransferDisplay FormatProgress(double done, double total, std::int32_t speed,
                                                char decimalPoint);
// The same, written over `display`: a transfer formats after every block, and reusing one
// display keeps the texts' memory from being made and freed each time.
void FormatProgress(double done, double total, std::int32_t speed, char decimalPoint,
                    modInternetFile::TransferDisplay& display);

// The percentage done, rounded to two decimals (a half to the even neighbour).
double Percentage(double done, double total);

// A tick of the speed timer: the bytes received during the last second, in Kb/s rounded to
// the nearest (a half to even); 0 at the first tick of a transfer.
void SampleSpeed(TransferState& state);

}  // namespace modMain

#pragma once
// The level of one block of 16-bit little-endian PCM, for an overview of an
// input drawn from the blocks a search reads anyway (no second pass over
// the file): the largest magnitude of any sample of any channel, scaled so
// that full scale (-32768) is 1.0. 0 for an empty block; a trailing odd
// byte is ignored.

#include <cstddef>

float BlockPeak(const unsigned char* bytes, std::size_t count);

#pragma once
// The Vorbis headers of an Ogg file, read before libsndfile opens it.
// libsndfile (1.2.0, as Debian 12 ships it) leaves the 5,784 bytes that
// libvorbis allocates for a stream unfreed whenever a file's Vorbis headers
// are damaged or cut, which adds up over a batch of such files. The same
// headers read here through libogg and libvorbis, with everything freed on
// every road, let such files be refused before libsndfile sees them.

#include <string>

// False, with why, for an Ogg file whose first stream is Vorbis and whose
// three Vorbis headers cannot be read whole; true for any other file
// (libsndfile then judges it).
bool VorbisHeadersReadable(const std::string& path, std::string& why);

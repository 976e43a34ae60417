/*
 * Reads the first logical stream of an Ogg file through libogg and libvorbis, up to its three
 * Vorbis headers, and tells whether they are whole. CVorbisHeaders owns the sync, stream, info and
 * comment state and frees it in its destructor. VorbisHeadersReadable checks the OggS mark,
 * rewinds, and lets Read pull 4096-byte pieces until it reaches a verdict.
 */
#include "vorbis_probe.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// libogg's and libvorbis's state for one probe, cleared whatever happens.
class CVorbisHeaders {
public:
    CVorbisHeaders() {
        ogg_sync_init(&m_sync);
        vorbis_info_init(&m_info);
        vorbis_comment_init(&m_comment);
    }
    ~CVorbisHeaders() {
        vorbis_comment_clear(&m_comment);
        vorbis_info_clear(&m_info);
        if (m_streamStarted) ogg_stream_clear(&m_stream);
        ogg_sync_clear(&m_sync);
    }
    CVorbisHeaders(const CVorbisHeaders&) = delete;
    CVorbisHeaders& operator=(const CVorbisHeaders&) = delete;

    // NotVorbis and Whole both let the file through; only Damaged and Cut refuse it.
    enum class Verdict { NotVorbis, Whole, Damaged, Cut };

    Verdict Read(std::FILE* file) {
        int headers = 0;
        for (;;) {
            ogg_page page;
            const int got = ogg_sync_pageout(&m_sync, &page);
            if (got < 0) continue;  // bytes skipped to the next page
            if (got == 0) {
                char* buffer = ogg_sync_buffer(&m_sync, 4096);
                const std::size_t n = buffer ? std::fread(buffer, 1, 4096, file) : 0;
                // The input has run out. Before any header the stream is not Vorbis; after one or
                // two headers it is cut.
                if (n == 0) return headers == 0 ? Verdict::NotVorbis : Verdict::Cut;
                ogg_sync_wrote(&m_sync, long(n));
                continue;
            }
            if (!m_streamStarted) {
                // The first stream is the one libsndfile reads.
                if (ogg_stream_init(&m_stream, ogg_page_serialno(&page)) != 0) return Verdict::NotVorbis;
                m_streamStarted = true;
            }
            // Pages of other interleaved streams are passed over.
            if (ogg_page_serialno(&page) != m_stream.serialno) continue;
            if (ogg_stream_pagein(&m_stream, &page) != 0) return headers == 0 ? Verdict::NotVorbis : Verdict::Damaged;
            ogg_packet packet;
            for (int out; (out = ogg_stream_packetout(&m_stream, &packet)) != 0;) {
                if (out < 0) return headers == 0 ? Verdict::NotVorbis : Verdict::Damaged;  // a page lost
                // The first packet must be a Vorbis identification header. Otherwise the stream is
                // something else and libsndfile judges it.
                if (headers == 0 && vorbis_synthesis_idheader(&packet) == 0) return Verdict::NotVorbis;
                if (vorbis_synthesis_headerin(&m_info, &m_comment, &packet) != 0) return Verdict::Damaged;
                // The third accepted header (identification, comment, setup) ends the probe
                // without touching audio.
                if (++headers == 3) return Verdict::Whole;
            }
        }
    }

private:
    ogg_sync_state m_sync{};
    ogg_stream_state m_stream{};
    bool m_streamStarted = false;
    vorbis_info m_info{};
    vorbis_comment m_comment{};
};

}  // namespace

bool VorbisHeadersReadable(const std::string& path, std::string& why) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    // A file that cannot be opened passes, so libsndfile gives its own reason for it.
    if (!file) return true;
    char magic[4] = {};
    // Files that do not start with the Ogg capture pattern are not probed.
    if (std::fread(magic, 1, 4, file.get()) != 4 || std::memcmp(magic, "OggS", 4) != 0) return true;
    // Back to byte 0, so libogg sees the first page whole.
    std::rewind(file.get());
    CVorbisHeaders headers;
    switch (headers.Read(file.get())) {
    case CVorbisHeaders::Verdict::NotVorbis:
    case CVorbisHeaders::Verdict::Whole: return true;
    case CVorbisHeaders::Verdict::Damaged: why = "Ogg Vorbis with damaged headers"; return false;
    case CVorbisHeaders::Verdict::Cut: why = "Ogg Vorbis cut within its headers"; return false;
    }
    return true;
}

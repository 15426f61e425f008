// ogg_encode.h - Ogg Vorbis fixtures encoded at test time from 16-bit samples.
#pragma once

#include <vorbis/vorbisenc.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

// The samples (interleaved when stereo) as a whole Ogg Vorbis stream of the given quality.
inline std::vector<uint8_t> OggEncode(const std::vector<int16_t>& samples, int32_t channels, int32_t rate,
                                      float quality = 0.4f) {
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    // The encoder state below is built from info, so a rate or channel count the library rejects
    // ends the test program at once.
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) std::abort();
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    ogg_page page;
    ogg_packet packet;
    auto appendPage = [&] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    // A Vorbis stream must begin with these three packets, in this order. The flush after them
    // closes their page, so audio starts on a new one.
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    while (ogg_stream_flush(&stream, &page) != 0) appendPage();
    const size_t frames = samples.size() / size_t(channels);
    size_t done = 0;
    bool ended = false;
    while (!ended) {
        // At most 1024 frames a round: 11025 frames make ten full chunks, one of 785, and then a
        // chunk of 0.
        const size_t chunk = frames - done < 1024 ? frames - done : 1024;
        if (chunk == 0) {
            // Writing zero frames tells the encoder that the input is over, so it marks the last
            // packet as the end of the stream.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** planes = vorbis_analysis_buffer(&dsp, int(chunk));
            for (size_t f = 0; f < chunk; ++f)
                for (int32_t c = 0; c < channels; ++c)
                    planes[c][f] = samples[(done + f) * size_t(channels) + size_t(c)] / 32768.0f;
            vorbis_analysis_wrote(&dsp, int(chunk));
            done += chunk;
        }
        // One chunk may complete no block or several, so blocks, packets and pages are each
        // drained until none is left.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    appendPage();
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
        // If no page with the end mark came out, the remainder is flushed and the loop ended here;
        // otherwise it would go on with empty chunks.
        if (chunk == 0 && !ended) {
            while (ogg_stream_flush(&stream, &page) != 0) appendPage();
            ended = true;
        }
    }
    // Released in reverse order of dependence: the block uses dsp, and dsp uses info, so info goes
    // last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

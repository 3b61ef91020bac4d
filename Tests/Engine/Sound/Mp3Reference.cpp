/*
 * Decodes a whole MP3 by giving all its bytes to one libmpg123 feed handle, then calling the
 * decoder again with no input until it has nothing left to return. Samples are appended to the
 * result, which is never cleared here, and those gathered before a decoding error stay there when
 * the function returns false.
 */
#include "Tests/Engine/Sound/Mp3Reference.h"

#include <mpg123.h>

bool Mp3RefDecode(const std::string& data, Mp3RefPcm* out)
{
    static const bool s_init = mpg123_init() == MPG123_OK;
    if (!s_init)
        return false;
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh)
        return false;
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(mh);
    // format_none emptied the accepted list, so signed 16-bit is the one encoding left and the
    // cast to int16_t below holds.
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(mh, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(mh);
    std::vector<unsigned char> buf(1 << 16);
    size_t done = 0;
    int rc = mpg123_decode(mh, (const unsigned char*)data.data(), data.size(), buf.data(),
                           buf.size(), &done);
    bool ok = true;
    for (;;)
    {
        if (rc == MPG123_NEW_FORMAT)
        {
            long rate;
            int channels, enc;
            mpg123_getformat(mh, &rate, &channels, &enc);
            out->rate = (unsigned)rate;
            out->channels = (unsigned)channels;
        }
        const int16_t* s = (const int16_t*)buf.data();
        // The count is in bytes: 4608 bytes add 2304 samples.
        out->samples.insert(out->samples.end(), s, s + done / 2);
        if (rc == MPG123_ERR)
        {
            ok = false;
            break;
        }
        // A request for more input can arrive together with PCM, so only an empty one ends the
        // loop.
        if (rc == MPG123_NEED_MORE && done == 0)
            break;
        rc = mpg123_decode(mh, nullptr, 0, buf.data(), buf.size(), &done);
    }
    mpg123_delete(mh);
    return ok;
}

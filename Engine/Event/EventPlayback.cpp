// The playback file source: reads a whole event-log file and feeds its records to the playback
// context's stream.
#include "Engine/Event/EventLocal.h"

#include "Base/Os/Exe/ExeThread.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"

namespace
{

// Plays a recorded event log into a context's stream. Construction only stores the name; Attach
// opens and locks the file, checks its header and leaves the cursor on the first record. Feed then
// posts from that cursor until the end, so Attach must come first. The posted bytes are read
// straight from the locked data, which stays locked until destruction.
class CEventPlaybackFile final : public CEventPlaybackSource
{
public:
    explicit CEventPlaybackFile(const char16_t* filename)
    {
        StrCopy(m_filename, filename, arrsize(m_filename));
    }

    ~CEventPlaybackFile() override
    {
        if (!m_file)
            return;
        // Unlocking needs the start of the data, so m_data stays put while m_curr advances, and it
        // comes before the handle is closed.
        FileUnlockData(m_file, m_data);
        HandleClose(m_file);
    }

    void Attach(EventContext* context) override
    {
        ASSERT_TEXT(!m_context, "!m_context");
        ASSERT_TEXT(!m_file, "!m_file");
        m_file = FileOpen(m_filename, FILE_OPEN_READ, nullptr);
        if (!m_file)
            ExeFatal("Failed to open playback file '%S'", m_filename);
        // A file that cannot be read locks as 0 bytes and is refused as invalid below.
        unsigned bytes = 0;
        m_data = (const uint8_t*)FileLockData(m_file, &bytes);
        ASSERT_TEXT(m_data, "m_data");
        m_curr = m_data;
        m_term = m_data + bytes;
        if (m_term - m_curr < (ptrdiff_t)EVENT_LOG_HEADER_BYTES || !IHasMagic())
            ExeFatal("Invalid playback file '%S'", m_filename);
        uint32_t buildId = 0;
        const uint8_t* cursor = m_curr;
        // Parsing moves a local cursor, so m_curr passes the header only once the build id is
        // accepted.
        if (!IEventLogReadHeader(&cursor, m_term, &buildId))
            ExeFatal("Incorrect build id for playback file '%S': found %u, expected %u", m_filename,
                     buildId, BuildGetId());
        m_curr = cursor;
        m_context = context;
        EventSetPlaybackUnpaced();
    }

    // Offers the whole remainder; EventPostStream sets consumed to what it took. With 100 bytes
    // left and 60 taken, the next call offers 40. Returns 0 at the end or when nothing was taken.
    int Feed(unsigned bytesQueued) override
    {
        ASSERT_TEXT(m_context, "m_context");
        ASSERT_TEXT(m_file, "m_file");
        unsigned consumed = (unsigned)(m_term - m_curr);
        if (!consumed)
            return 0;
        EventPostStream(m_context, m_curr, &consumed);
        m_curr += consumed;
        ASSERT_TEXT(m_curr <= m_term, "m_curr <= m_term");
        return consumed ? 1 : 0;
    }

private:
    bool IHasMagic() const
    {
        return m_term - m_data >= 4 && m_data[0] == 'r' && m_data[1] == 't' && m_data[2] == 'v' &&
               m_data[3] == 'e';
    }

    EventContext* m_context = nullptr;
    // Next byte to post; once attached, m_data <= m_curr <= m_term.
    const uint8_t* m_curr = nullptr;
    const uint8_t* m_data = nullptr;
    HFile m_file;
    char16_t m_filename[EVENT_RECORD_FILENAME_CHARS];
    const uint8_t* m_term = nullptr;
};

} // namespace

CEventPlaybackSource* IEventPlaybackFileCreate(const char16_t* filename)
{
    return new CEventPlaybackFile(filename);
}

// The playback file source: reads a whole event-log file and feeds its records to the playback
// context's stream.
#include "Engine/Event/EventLocal.h"

#include "Base/Os/Exe/ExeThread.h"
#include "Base/Os/Os.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Reads the whole file into a block of MemAlloc; null when it cannot be opened or read.
uint8_t* IReadWholeFile(const char16_t* filename, size_t* bytes)
{
    const int fd = OsCreateFile(filename, O_RDONLY, 0);
    if (fd < 0)
        return nullptr;
    struct stat st;
    uint8_t* data = nullptr;
    if (fstat(fd, &st) == 0 && st.st_size >= 0)
    {
        const size_t size = (size_t)st.st_size;
        data = (uint8_t*)ALLOC(size ? size : 1);
        size_t got = 0;
        while (got < size)
        {
            const ssize_t n = read(fd, data + got, size - got);
            if (n <= 0)
                break;
            got += (size_t)n;
        }
        if (got != size)
        {
            FREE(data);
            data = nullptr;
        }
        *bytes = size;
    }
    close(fd);
    return data;
}

class CEventPlaybackFile final : public CEventPlaybackSource
{
public:
    explicit CEventPlaybackFile(const char16_t* filename)
    {
        StrCopy(m_filename, filename, arrsize(m_filename));
    }

    ~CEventPlaybackFile() override { FREE(m_data); }

    void Attach(EventContext* context) override
    {
        ASSERT_TEXT(!m_context, "!m_context");
        ASSERT_TEXT(!m_data, "!m_file");
        size_t bytes = 0;
        m_data = IReadWholeFile(m_filename, &bytes);
        if (!m_data)
            ExeFatal("Failed to open playback file '%S'", m_filename);
        m_curr = m_data;
        m_term = m_data + bytes;
        if (m_term - m_curr < 8 || !IHasMagic())
            ExeFatal("Invalid playback file '%S'", m_filename);
        uint32_t buildId = 0;
        const uint8_t* cursor = m_curr;
        if (!IEventLogReadHeader(&cursor, m_term, &buildId))
            ExeFatal("Incorrect build id for playback file '%S': found %u, expected %u", m_filename,
                     buildId, BuildGetId());
        m_curr = cursor;
        m_context = context;
        EventSetPlaybackUnpaced();
    }

    int Feed(unsigned bytesQueued) override
    {
        ASSERT_TEXT(m_context, "m_context");
        ASSERT_TEXT(m_data, "m_file");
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
    const uint8_t* m_curr = nullptr;
    uint8_t* m_data = nullptr;
    char16_t m_filename[EVENT_RECORD_FILENAME_CHARS];
    const uint8_t* m_term = nullptr;
};

} // namespace

CEventPlaybackSource* IEventPlaybackFileCreate(const char16_t* filename)
{
    return new CEventPlaybackFile(filename);
}

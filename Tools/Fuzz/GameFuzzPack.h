// The message packer the game clients' fuzz targets share: the receive rows of the channel under
// test (filled by the target from the clients' tables) and one message of a row packed from the
// fuzzer's input or from fixed words of a set-up, field by field as the wire carries it. Included
// by one fuzz target per program, so its names stay in that program's anonymous namespace.
#pragma once

#include "Net/Msg/Msg.h"

#include <cstdint>
#include <vector>

namespace
{
struct IRow
{
    uint32_t id;
    const uint32_t* cmds;
    unsigned count;
};
std::vector<IRow> s_rows;

// Takes the game channel's receive rows (registered by the game clients) that keep(id) accepts.
template <class Keep>
void IGatherRows(Keep keep)
{
    unsigned maxRecv = 0;
    MsgChannel* channel = MsgChannelAcquire(0, nullptr, &maxRecv);
    for (uint32_t id = 0; id < 0x8000; ++id)
        if (const MsgRecvDesc* row = MsgChannelGetRecvMsg(channel, id))
            if (keep(id))
                s_rows.push_back({id, row->cmds, row->count});
    MsgChannelRelease(channel);
}

// Every receive row (inline: a target that filters leaves it unused).
inline void IGatherRows()
{
    IGatherRows([](uint32_t) { return true; });
}

// Where field bytes come from: the fuzzer's input, or fixed words of the set-up.
struct ISource
{
    const uint8_t* p = nullptr;
    const uint8_t* end = nullptr;
    const uint32_t* words = nullptr;
    unsigned wordCount = 0;
    unsigned wordAt = 0;

    uint8_t Byte() { return p < end ? *p++ : 0; }
    uint32_t Value(unsigned bytes)
    {
        if (words)
            return wordAt < wordCount ? words[wordAt++] : 0;
        uint32_t v = 0;
        for (unsigned k = 0; k < bytes; ++k)
            v |= (uint32_t)Byte() << (8 * k);
        return v;
    }
};

void IPut(std::vector<uint8_t>* out, uint32_t value, unsigned bytes)
{
    for (unsigned k = 0; k < bytes; ++k)
        out->push_back((uint8_t)(value >> (8 * k)));
}

// Packs one message of a receive row as the wire carries it: counts and string lengths below
// their maximum; groups empty unless fillGroups.
void IPack(std::vector<uint8_t>* out, const IRow& row, ISource* src, bool fillGroups = false)
{
    IPut(out, row.id, 2);
    for (unsigned at = 1; at < row.count; ++at)
    {
        const uint32_t cmd = row.cmds[at];
        const unsigned count = MSG_FIELD_COUNT_GET(cmd);
        switch (MSG_FIELD_TYPE_GET(cmd))
        {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_DWORD_1:
            IPut(out, src->Value(4), 4);
            break;
        case MSG_FIELD_DWORD_2:
        case MSG_FIELD_DWORD_3:
            for (unsigned w = 0; w < MSG_FIELD_TYPE_GET(cmd); ++w)
                IPut(out, src->Value(4), 4);
            break;
        case MSG_FIELD_INT:
        case MSG_FIELD_INT_PRIVATE:
            IPut(out, src->Value(count), count);
            break;
        case MSG_FIELD_BYTES:
        case MSG_FIELD_BYTES_PRIVATE:
            for (unsigned k = 0; k < count; ++k)
                out->push_back(src->words ? 0 : src->Byte());
            break;
        case MSG_FIELD_VAR_COUNT:
        {
            const uint32_t n = src->words ? 0 : src->Byte() % (count + 1);
            IPut(out, n, 2);
            for (unsigned k = 0; k < (n << MSG_FIELD_INDEX_GET(cmd)); ++k)
                out->push_back(src->Byte());
            ++at; // the data field
            break;
        }
        case MSG_FIELD_WSTRING:
        {
            const uint32_t n = src->words ? 0 : src->Byte() % count;
            IPut(out, n, 2);
            for (unsigned k = 0; k < 2 * n; ++k)
                out->push_back(src->Byte());
            break;
        }
        case MSG_FIELD_STRUCT:
        {
            // With fillGroups the group's fields repeat to the end of the row; else it is empty.
            const uint32_t n = src->words || !fillGroups ? 0 : src->Byte() % (count + 1);
            out->push_back((uint8_t)n);
            for (uint32_t rep = 0; rep < n; ++rep)
                for (unsigned f = at + 1; f < row.count; ++f)
                {
                    const uint32_t inner = row.cmds[f];
                    if (MSG_FIELD_TYPE_GET(inner) == MSG_FIELD_INT)
                        IPut(out, src->Value(MSG_FIELD_COUNT_GET(inner)), MSG_FIELD_COUNT_GET(inner));
                }
            return;
        }
        default:
            return;
        }
    }
}

const IRow* IFind(uint32_t id)
{
    for (const IRow& row : s_rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

void IFixed(std::vector<uint8_t>* out, uint32_t id, std::vector<uint32_t> words)
{
    ISource src;
    src.words = words.data();
    src.wordCount = (unsigned)words.size();
    IPack(out, *IFind(id), &src);
}
} // namespace

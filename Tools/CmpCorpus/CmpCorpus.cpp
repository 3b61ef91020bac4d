// Writes the sample files of the compression tests and benchmarks into a folder:
//   text.txt      prose made of a small vocabulary
//   table.bin     binary records: a header, vertices of a smooth mesh, indices and names
//   image.bmp     a 24-bit picture with gradients, discs and a little noise
//   repeat.bin    a highly repetitive file
//   random.bin    bytes from a generator
//   text-old.txt, text-new.txt, table-old.bin, table-new.bin: two versions of a file each, for
//   delta compression
// Every file comes from a fixed seed, so the output never changes.
//
// Usage: CmpCorpus <folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// A 64-bit xorshift generator. One instance is passed by reference through all the makers, so each
// draw moves the state for whatever is made next. The state must not start at zero, since shifts
// and XORs would keep it there.
struct Rng
{
    uint64_t s;
    uint32_t Next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        // Bits 16 to 47 of the state are returned; the others stay internal.
        return (uint32_t)(s >> 16);
    }
    // Gives 0 to n - 1. n must not be zero, because of the modulo.
    unsigned Below(unsigned n) { return Next() % n; }
};

// Order and spelling both matter: MakeText favours the front of the list and capitalises by
// arithmetic, so each word must begin with a lowercase letter, while MakeTable draws its names
// from index 48 onwards.
const char* const s_words[] = {
    "the",      "of",         "and",      "to",        "in",      "a",        "is",
    "that",     "for",        "it",       "as",        "was",     "with",     "be",
    "by",       "on",         "not",      "he",        "this",    "are",      "or",
    "his",      "from",       "at",       "which",     "but",     "have",     "an",
    "had",      "they",       "you",      "were",      "their",   "one",      "all",
    "we",       "can",        "her",      "has",       "there",   "been",     "if",
    "more",     "when",       "will",     "would",     "who",     "so",       "no",
    "river",    "stone",      "guild",    "merchant",  "road",    "tower",    "winter",
    "harbour",  "lantern",    "market",   "village",   "captain", "forest",   "bridge",
    "mountain", "journey",    "silver",   "ancient",   "quiet",   "distant",  "northern",
    "golden",   "broken",     "across",   "beneath",   "through", "toward",   "between",
    "against",  "without",    "within",   "carried",   "watched", "opened",   "followed",
    "gathered", "remembered", "answered", "travelled", "traders", "soldiers", "children",
    "letters",  "stories",    "windows",  "walls",     "ships",   "horses",   "gates",
    "fields",   "shadows",    "morning",  "evening",   "season",  "weather",  "council",
    "treaty",   "kingdom",    "province", "island",    "valley",  "garden",
};
constexpr unsigned s_wordCount = sizeof(s_words) / sizeof(s_words[0]);

// Prose: sentences of words drawn with a strong bias towards the first, most common ones.
std::string MakeText(Rng& rng, size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
    {
        const unsigned sentences = 2 + rng.Below(5);
        for (unsigned s = 0; s < sentences; ++s)
        {
            const unsigned words = 5 + rng.Below(14);
            for (unsigned w = 0; w < words; ++w)
            {
                const unsigned r = rng.Below(s_wordCount);
                // Half of the draws square r to pull the index towards the front. With 111 words,
                // r = 55 gives 3025 / 111 = 27, and every r from 0 to 10 gives index 0.
                std::string word = s_words[rng.Below(2) ? r * r / s_wordCount : r];
                if (w == 0)
                    word[0] = (char)(word[0] - 'a' + 'A');
                text += word;
                if (w + 1 < words)
                    text += rng.Below(9) ? " " : ", ";
            }
            text += rng.Below(6) ? ". " : "; ";
        }
        text += "\n\n";
    }
    // The loop stops only at the end of a paragraph, so the text is cut back to the exact size,
    // possibly in the middle of a word.
    text.resize(bytes);
    return text;
}

void Put16(Bytes& b, uint32_t v)
{
    // Low byte first, whatever the host's byte order; bits above the sixteenth are dropped.
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void PutFloat(Bytes& b, float f)
{
    uint32_t v;
    // Copying the bits gives the float's representation without breaking the aliasing rules.
    memcpy(&v, &f, 4);
    Put32(b, v);
}

// A binary file of records: a grid mesh of `side` x `side` vertices (position, normal, texture
// coordinates), its triangle indices and a table of names.
Bytes MakeTable(Rng& rng, unsigned side, float wobble)
{
    Bytes b;
    Put32(b, 0x4853454D); // "MESH"
    Put32(b, 3);
    Put32(b, side * side);
    // Each grid cell is two triangles, so six indices: side 48 gives 47 * 47 * 6 = 13254.
    Put32(b, (side - 1) * (side - 1) * 6);
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < side; ++x)
        {
            // Scales the grid position to 0..1; side must be at least 2 or the divisor is zero.
            const float fx = (float)x / (float)(side - 1), fy = (float)y / (float)(side - 1);
            // wobble shifts the wave along x, so two tables with different values differ in their
            // heights alone among the vertex data.
            const float h = 0.25f * std::sin(fx * 6.0f + wobble) * std::cos(fy * 4.0f);
            PutFloat(b, fx * 64.0f - 32.0f);
            PutFloat(b, h * 16.0f);
            PutFloat(b, fy * 64.0f - 32.0f);
            PutFloat(b, 0.0f);
            PutFloat(b, 1.0f);
            PutFloat(b, 0.0f);
            PutFloat(b, fx);
            PutFloat(b, fy);
        }
    for (unsigned y = 0; y + 1 < side; ++y)
        for (unsigned x = 0; x + 1 < side; ++x)
        {
            // The two triangles share the edge from i + 1 to i + side: with side 48, cell 0 gives
            // 0, 48, 1 and 1, 48, 49. Indices are stored in 16 bits, so side may not exceed 256.
            const unsigned i = y * side + x;
            for (unsigned v : {i, i + side, i + 1, i + 1, i + side, i + side + 1})
                Put16(b, v);
        }
    for (unsigned n = 0; n < 64; ++n)
    {
        char name[32];
        const int length =
            snprintf(name, sizeof(name), "%s_%s_%02u", s_words[48 + rng.Below(s_wordCount - 48)],
                     s_words[48 + rng.Below(s_wordCount - 48)], n);
        // The name is stored by length, without its terminating zero. The longest word has 10
        // letters, so a name takes at most 24 characters and is never truncated by the buffer.
        Put16(b, (uint32_t)length);
        b.insert(b.end(), name, name + length);
        Put32(b, rng.Next());
    }
    return b;
}

Bytes MakeImage(Rng& rng, unsigned width, unsigned height)
{
    // BMP rows are padded to a multiple of four bytes: a width of 190 needs 570 and gets 572,
    // while 192 needs exactly 576.
    const unsigned stride = (width * 3 + 3) & ~3u;
    Bytes b;
    b.push_back('B');
    b.push_back('M');
    // 54 is the 14-byte file header plus the 40-byte info header, and therefore also the offset of
    // the pixels written below.
    Put32(b, 54 + stride * height);
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, width);
    // A positive height means rows are stored bottom-up, so y = 0 is the lowest row of the
    // picture.
    Put32(b, height);
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0);
    Put32(b, stride * height);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    struct Disc
    {
        float x, y, r;
        uint8_t c[3];
    };
    // Colours are in BMP's order of blue, green, red. Where discs overlap, as the last two do, the
    // later one wins.
    const Disc discs[] = {
        {50, 40, 26, {40, 60, 200}}, {140, 80, 34, {230, 200, 40}}, {100, 100, 18, {30, 170, 60}}};
    for (unsigned y = 0; y < height; ++y)
    {
        for (unsigned x = 0; x < width; ++x)
        {
            uint8_t c[3] = {(uint8_t)(x * 255 / width), (uint8_t)(y * 255 / height),
                            (uint8_t)(128 + 60 * std::sin((float)(x + y) * 0.05f))};
            for (const Disc& d : discs)
                if ((x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) < d.r * d.r)
                    memcpy(c, d.c, 3);
            // One pixel in four is brightened by 1 to 3, equally in its three channels. The clamp
            // matters at the bright edge, where 253 + 3 would wrap to 0.
            const unsigned noise = rng.Below(4) ? 0 : 1 + rng.Below(3);
            for (uint8_t v : c)
                b.push_back((uint8_t)(v + noise > 255 ? 255 : v + noise));
        }
        for (unsigned p = width * 3; p < stride; ++p)
            b.push_back(0);
    }
    return b;
}

Bytes MakeRepeat(Rng& rng, size_t bytes)
{
    const char* phrase = "<entry id=\"0000\" kind=\"stone\" state=\"idle\"/>\n";
    Bytes b;
    unsigned n = 0;
    while (b.size() < bytes)
    {
        if (rng.Below(16) == 0)
            b.insert(b.end(), 200 + rng.Below(300), (uint8_t)' ');
        std::string line = phrase;
        // These offsets count from the start of the phrase and must move with any change to the
        // text before the id. Entry 57 gets the id 0570.
        line[11] = (char)('0' + n / 100 % 10);
        line[12] = (char)('0' + n / 10 % 10);
        line[13] = (char)('0' + n % 10);
        ++n;
        b.insert(b.end(), line.begin(), line.end());
    }
    b.resize(bytes);
    return b;
}

Bytes MakeRandom(Rng& rng, size_t bytes)
{
    Bytes b(bytes);
    for (uint8_t& v : b)
        v = (uint8_t)rng.Next();
    return b;
}

// A later version of a file: some spans replaced, some removed and some inserted.
Bytes Edit(Rng& rng, const Bytes& old, unsigned edits, const std::string& insertText)
{
    Bytes b;
    size_t at = 0;
    for (unsigned e = 0; e < edits && at < old.size(); ++e)
    {
        // The kept span averages about old.size() / edits, which spreads the edits over the file:
        // 49152 bytes and 40 edits give 0 to 2456. The bound must not come out as zero.
        const size_t keep = rng.Below((unsigned)(2 * old.size() / edits));
        const size_t end = at + keep < old.size() ? at + keep : old.size();
        b.insert(b.end(), old.begin() + at, old.begin() + end);
        at = end;
        switch (rng.Below(3))
        {
            case 0: // remove
                // May step past the end; the loop condition and the check after the loop both
                // allow for that.
                at += rng.Below(400);
                break;
            case 1: // insert
            {
                // insertText must be longer than 600 bytes. An insertion is at most 519 long, so
                // it ends inside the text even from the last possible start.
                const size_t from = rng.Below((unsigned)(insertText.size() - 600));
                b.insert(b.end(), insertText.begin() + from,
                         insertText.begin() + from + 20 + rng.Below(500));
                break;
            }
            default: // replace
            {
                const unsigned n = rng.Below(64);
                // XOR with a value from 1 to 255 changes every byte it touches, and the span keeps
                // its length.
                for (unsigned k = 0; k < n && at < old.size(); ++k, ++at)
                    b.push_back((uint8_t)(old[at] ^ (1 + rng.Below(255))));
            }
        }
    }
    if (at < old.size())
        b.insert(b.end(), old.begin() + at, old.end());
    return b;
}

bool Write(const std::string& folder, const char* name, const Bytes& data)
{
    const std::string path = folder + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
    {
        fprintf(stderr, "CmpCorpus: cannot write %s\n", path.c_str());
        return false;
    }
    const bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose comes first so that the file is closed even after a short write; its result counts
    // because buffered data may fail only on that flush.
    return fclose(f) == 0 && ok;
}

Bytes ToBytes(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: CmpCorpus <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    // The makers below share this generator, so reordering them, or changing how many numbers one
    // draws, alters everything made afterwards.
    Rng rng{0x5EED0F0DDBA11ull};
    const std::string text = MakeText(rng, 96 * 1024);
    const Bytes table = MakeTable(rng, 48, 0.0f);
    const Bytes image = MakeImage(rng, 192, 128);
    const Bytes repeat = MakeRepeat(rng, 64 * 1024);
    const Bytes random = MakeRandom(rng, 16 * 1024);
    const std::string oldText = MakeText(rng, 48 * 1024);
    const std::string moreText = MakeText(rng, 8 * 1024);
    const Bytes newText = Edit(rng, ToBytes(oldText), 40, moreText);
    const Bytes oldTable = MakeTable(rng, 40, 0.5f);
    Bytes newTable = Edit(rng, oldTable, 24, moreText);
    // The chain stops at the first failure, leaving the files already written in place.
    bool ok = Write(folder, "text.txt", ToBytes(text)) && Write(folder, "table.bin", table) &&
              Write(folder, "image.bmp", image) && Write(folder, "repeat.bin", repeat) &&
              Write(folder, "random.bin", random) &&
              Write(folder, "text-old.txt", ToBytes(oldText)) &&
              Write(folder, "text-new.txt", newText) && Write(folder, "table-old.bin", oldTable) &&
              Write(folder, "table-new.bin", newTable);
    return ok ? 0 : 1;
}

/*
 * Tests handles, which point to records in a shared table, where several records may refer to one
 * reference-counted object. The test object adds to a counter when it dies, so a test can tell
 * that the object goes with its last handle and not before. Duplicate and close callbacks report
 * through two static vectors. Tests that look at record positions or at stale handles depend on
 * which other handles are open, because the table is released when the last one closes.
 */
#include "Base/Rtl/Handle.h"

#include "Tests/Support/TestRng.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <vector>

namespace
{

// An object that counts its destructions.
class TestObject : public CRefObject
{
public:
    // The counter is borrowed and must outlive the object, since the destructor writes through the
    // pointer.
    explicit TestObject(int* destroyed) : m_destroyed(destroyed) {}
    ~TestObject() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

// The callbacks are plain functions with no state of their own, so they record their calls here in
// order. A test that uses them clears both vectors first.
std::vector<std::pair<HandleRec*, HandleRec*>> s_duplicates;
std::vector<HandleRec*> s_closed;

void TestOnDuplicate(HandleRec* oldRec, HandleRec* newRec)
{
    // The new record is complete when the callback runs.
    EXPECT_EQ(newRec->object, oldRec->object);
    // Ties this callback to HModel handles; a duplicate of another handle type would fail here.
    EXPECT_STREQ(newRec->typeName, "HModel");
    s_duplicates.push_back({oldRec, newRec});
}

// By the time this runs the object pointer has been cleared, so a close callback can tell which
// record closed but cannot reach the object through it.
void TestOnClose(HandleRec* rec)
{
    EXPECT_EQ(rec->object, nullptr);
    s_closed.push_back(rec);
}

} // namespace

// With no other handle alive the table starts from a fresh chunk: record 0 first, then 255, 254...
TEST(Handle, FreshChunkHandsOutRecordZeroThenFromTheTop)
{
    int destroyed = 0;
    TestObject* object = new TestObject(&destroyed);
    HFile first = HandleCreate<HFile>(object);
    HFile second = HandleCreate<HFile>(object);
    HFile third = HandleCreate<HFile>(object);
    // The difference counts records, not bytes: with the first handle at index 0, the second sits
    // at 255 and the third at 254.
    EXPECT_EQ(second.rec - first.rec, 255);
    EXPECT_EQ(third.rec - first.rec, 254);
    HandleClose(second);
    HandleClose(third);
    HandleClose(first); // the last handle: the table is released
    EXPECT_EQ(destroyed, 1);

    object = new TestObject(&destroyed);
    // The jump from 0 to 255 appears again, which shows that the table was set up anew after its
    // release.
    HFile again = HandleCreate<HFile>(object);
    HFile next = HandleCreate<HFile>(object);
    EXPECT_EQ(next.rec - again.rec, 255);
    HandleClose(again);
    HandleClose(next);
    // Both objects share the one counter, so the second death brings it to 2.
    EXPECT_EQ(destroyed, 2);
}

TEST(Handle, ClosedRecordIsNotReusedAtOnce)
{
    int destroyed = 0;
    // Keeps one handle open so that closing a does not release the table. Without it, b would come
    // from a fresh table and the stale record could no longer be looked at.
    HProfile keeper = HandleCreate<HProfile>(new TestObject(&destroyed));
    HFile a = HandleCreate<HFile>(new TestObject(&destroyed));
    HandleRec* const aRec = a.rec;
    HandleClose(a);
    HFile b = HandleCreate<HFile>(new TestObject(&destroyed));
    EXPECT_NE(b.rec, aRec);
    // The stale handle meets a free record.
    EXPECT_ASSERT(HandleGetObject(HFile(aRec)), "rec->object");
    HandleClose(b);
    HandleClose(keeper);
    EXPECT_EQ(destroyed, 3);
}

TEST(Handle, AccessKeys)
{
    int destroyed = 0;
    TestObject* object = new TestObject(&destroyed);
    HFile file = HandleCreate<HFile>(object);
    HProfile profile = HandleCreate<HProfile>(object);
    EXPECT_EQ(HandleGetObject(file), object);
    EXPECT_EQ(HandleGetObject(file.rec, FourCC("file")), object);
    // Key 0 and "anyk" both open the profile record. Further down, key 0 is refused for the file
    // record, so zero does not fit every handle type.
    EXPECT_EQ(HandleGetObject(profile.rec, 0), object);
    EXPECT_EQ(HandleGetObject(profile.rec, FourCC("anyk")), object);
    EXPECT_EQ(HandleGetObject(HFile()), nullptr);
    EXPECT_EQ(file.rec->typeName, std::string("HFile"));
    EXPECT_EQ(HModelKind::KEY, 0x6D646C20u);
    EXPECT_EQ(HCmdParserKind::KEY, 0x00636D64u);

    // Rebuilds the whole assertion text. The number 0x66696c65 is "file" in ASCII with the first
    // letter in the highest byte, and the object address is formatted here because it changes from
    // run to run.
    auto mismatch = [&](const char* given) {
        char text[128];
        snprintf(text, sizeof(text), "accessKey (%s) != rec->accessKey (0x66696c65),  recObject (0x%llx)",
                 given, (unsigned long long)(uintptr_t)object);
        return std::string(text);
    };
    EXPECT_ASSERT(HandleGetObject(file.rec, 0), mismatch("0x0").c_str());
    EXPECT_ASSERT(HandleGetObject(file.rec, FourCC("cmd")), mismatch("0x636d64").c_str());
    HandleClose(file);
    HandleClose(profile);
    EXPECT_EQ(destroyed, 1);
}

TEST(Handle, DuplicateSharesTheObjectAndCallsBack)
{
    int destroyed = 0;
    s_duplicates.clear();
    s_closed.clear();
    HModel model = HandleCreate<HModel>(new TestObject(&destroyed), TestOnClose, TestOnDuplicate);
    HModel copy = HandleDuplicate(model);
    ASSERT_EQ(s_duplicates.size(), 1u);
    EXPECT_EQ(s_duplicates[0].first, model.rec);
    EXPECT_EQ(s_duplicates[0].second, copy.rec);
    EXPECT_EQ(HandleGetObject(copy), HandleGetObject(model));
    EXPECT_EQ(HandleGetObject(model)->m_refCount.load(), 2);
    // Each handle holds one reference, so this close takes the count from 2 to 1 and the object
    // lives on.
    HandleClose(model);
    EXPECT_EQ(destroyed, 0);
    HandleCloseSafe(copy);
    // The safe form accepts an empty handle, on which HandleClose asserts.
    HandleCloseSafe(HModel());
    EXPECT_EQ(destroyed, 1);
    // Both closes are recorded, in order, although the callbacks were given only when model was
    // created: the duplicate carries them too. The records are free by now, so they are compared
    // by address and not read.
    EXPECT_EQ(s_closed, (std::vector<HandleRec*>{model.rec, copy.rec}));
}

// The double close case holds a duplicate open. It keeps the table alive after the first close, so
// the second one meets a free record and not released memory.
TEST(HandleDeathTest, Misuse)
{
    int destroyed = 0;
    EXPECT_ASSERT(HandleCreate<HFile>(nullptr), "object");
    EXPECT_ASSERT(HandleClose(HFile()), "handle");
    EXPECT_ASSERT(HandleDuplicate(HFile()), "handle");
    EXPECT_ASSERT(
        {
            HFile file = HandleCreate<HFile>(new TestObject(&destroyed));
            HFile keep = HandleDuplicate(file);
            (void)keep;
            HandleClose(file);
            HandleClose(file);
        },
        "rec->object");
    // The object still holds a reference when the block ends, and destroying it in that state is
    // the error. The next check is the reverse, dropping a reference that was never taken.
    EXPECT_ASSERT(
        {
            TestObject object(&destroyed);
            object.IncRef();
        },
        "!m_refCount");
    EXPECT_ASSERT((new TestObject(&destroyed))->DecRef(), "prevCount");
}

// Random creates, duplicates and closes against a map of the live handles: every live handle
// yields its own object, a new handle is never a live one, and every object is destroyed exactly
// once when its last handle closes.
TEST(Handle, MatchesAnOracleOnRandomOperations)
{
    int destroyed = 0;
    std::map<HandleRec*, CRefObject*> live;
    // Counts the open handles of each object. An entry goes away with the object's last handle, so
    // the size of the map is the number of objects that should still exist.
    std::map<CRefObject*, int> handlesPerObject;
    int created = 0;
    TestRng rng(2463534242u);
    for (int step = 0; step < 20000; ++step)
    {
        const uint32_t x = rng.Next();
        // Values 0 to 3 create, 4 and 5 duplicate, and 6 to 9 close. That is six openings to four
        // closings, so about 4000 handles are open after 20000 steps, far more than one chunk of
        // records holds.
        const unsigned op = x % 10;
        if (op < 4 || live.empty())
        {
            CRefObject* object = new TestObject(&destroyed);
            ++created;
            HGrTexture handle = HandleCreate<HGrTexture>(object);
            ASSERT_FALSE(live.count(handle.rec));
            live[handle.rec] = object;
            ++handlesPerObject[object];
            continue;
        }
        auto it = live.begin();
        // Uses higher bits than the choice of operation, so that the pick varies apart from it.
        std::advance(it, (x >> 8) % live.size());
        ASSERT_EQ(HandleGetObject(HGrTexture(it->first)), it->second);
        if (op < 6)
        {
            HGrTexture copy = HandleDuplicate(HGrTexture(it->first));
            ASSERT_FALSE(live.count(copy.rec));
            live[copy.rec] = it->second;
            ++handlesPerObject[it->second];
        }
        else
        {
            // Saved first because the iterator is dead after the erase. The close may destroy the
            // object, so from then on the pointer serves only as a map key.
            CRefObject* object = it->second;
            HandleClose(HGrTexture(it->first));
            live.erase(it);
            if (!--handlesPerObject[object])
                handlesPerObject.erase(object);
            ASSERT_EQ(destroyed + (int)handlesPerObject.size(), created);
        }
    }
    for (auto& [rec, object] : live)
        HandleClose(rec);
    EXPECT_EQ(destroyed, created);
}

TEST(Handle, ThreadsCreateAndCloseConcurrently)
{
    std::atomic<int> destroyedTotal{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each thread closes the handles it made, so its objects die on that thread and a
            // plain int is enough. Only the sum is shared, and it is atomic.
            int destroyed = 0;
            std::vector<HFile> mine;
            for (int i = 0; i < 3000; ++i)
            {
                TestObject* object = new TestObject(&destroyed);
                mine.push_back(HandleCreate<HFile>(object));
                EXPECT_EQ(HandleGetObject(mine.back()), object);
                // Closes the oldest handle on every third step, so that creates and closes mix
                // across the threads. Each thread closes 1000 this way and leaves 2000 for the
                // loop below.
                if (i % 3 == 2)
                {
                    HandleClose(mine.front());
                    mine.erase(mine.begin());
                }
            }
            for (HFile file : mine)
                HandleClose(file);
            destroyedTotal += destroyed;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(destroyedTotal.load(), 4 * 3000);
}

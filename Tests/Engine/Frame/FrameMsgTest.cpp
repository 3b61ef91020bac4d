/*
 * Checks how a message travels: down the classes stacked on one frame, out to the subscribers of a
 * broadcast, and from a child to its parent. The chain procedures log to the shared s_trace, while
 * s_hook lets a test step into a message and change frames or subscriptions in the middle of it. A
 * test clears the trace, acts, then compares the lines in order, so a lost, extra or reordered
 * delivery fails it, as would lines left from an earlier step.
 */
#include "FrameTestSupport.h"

#include "Tests/Support/TestSupport.h"

#include <algorithm>
#include <functional>

using namespace frtest;

namespace
{

uintptr_t IBaseProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t IMidProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// A chain top -> mid -> base; each class logs what it receives.
uintptr_t IChainProc(const char* name, FrameProc base, uintptr_t baseParam, uint32_t baseFlags,
                     const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT:
            s_trace.push_back(std::string(name) + ":init");
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            s_trace.push_back(std::string(name) + ":shutdown");
            return 0;
        case FRAME_MSG_CLASS_CREATE:
        {
            // A class names what it derives from by filling in this record; a null baseProc ends
            // the chain. baseCreateParam arrives equal to the class's own createParam, which is
            // checked before it is overwritten.
            FrameClassCreateMsg* record = (FrameClassCreateMsg*)wparam;
            EXPECT_EQ(record->baseCreateParam, record->createParam);
            record->baseProc = base;
            record->baseCreateParam = baseParam;
            record->baseFlags = baseFlags;
            return 0;
        }
        case FRAME_MSG_CREATE:
            // The numbers are the create parameter, the flags and reserved: "mid:create:20:5:0"
            // has the 20 and 0x5 that top handed down.
            s_trace.push_back(std::string(name) + ":create:" +
                              std::to_string(*(uintptr_t*)wparam) + ":" +
                              std::to_string(hdr.flags) + ":" + std::to_string(hdr.reserved));
            return 0;
        case FRAME_MSG_DESTROY:
            s_trace.push_back(std::string(name) + ":destroy");
            return 0;
        case 100:
        {
            s_trace.push_back(std::string(name) + ":100");
            // The answer from below is folded in: base returns 0 * 10 + 1 = 1, mid 1 * 10 + 12 =
            // 22, top 22 * 10 + 19 = 239. A class skipped or called out of order changes the
            // result.
            const uintptr_t below = FrameDefProc(hdr, wparam, lparam);
            return below * 10 + (uintptr_t)(name[0] - 'a');
        }
        default:
            return FrameDefProc(hdr, wparam, lparam);
    }
}

uintptr_t ITopProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IChainProc("top", IMidProc, 20, 0x5, hdr, wparam, lparam);
}

uintptr_t IMidProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IChainProc("mid", IBaseProc, 30, 0, hdr, wparam, lparam);
}

uintptr_t IBaseProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IChainProc("base", nullptr, 0, 0, hdr, wparam, lparam);
}

class FrameMsgTest : public FrameFixture
{
};

TEST_F(FrameMsgTest, ClassChainsAreCreatedFromTheBaseUp)
{
    const unsigned frame = FrameCreate(0, 0, 1, ITopProc, 10, nullptr);
    // The procedures are first seen top-down; creation runs from the deepest base up, each
    // class with its own createParam and the flags its derived class gave it.
    EXPECT_EQ(s_trace, (Trace{"top:init", "mid:init", "base:init", "base:create:30:0:0",
                              "mid:create:20:5:0", "top:create:10:0:0"}));
    s_trace.clear();
    // Each class passes down; the lowest gets 0 from FrameDefProc. Digits: base 1, mid 12, top 19.
    EXPECT_EQ(FrameSendMsg(frame, 100, 0, 0), (uintptr_t)((1 * 10 + 12) * 10 + 19));
    EXPECT_EQ(s_trace, (Trace{"top:100", "mid:100", "base:100"}));
    EXPECT_TRUE(FrameHasClass(frame, IMidProc));
    EXPECT_FALSE(FrameHasClass(frame, ITraceProc));

    // A second frame of the class is no news to the registry.
    s_trace.clear();
    const unsigned second = FrameCreate(0, 0, 2, ITopProc, 10, nullptr);
    EXPECT_EQ(s_trace, (Trace{"base:create:30:0:0", "mid:create:20:5:0", "top:create:10:0:0"}));
    s_trace.clear();
    FrameDestroy(second);
    EXPECT_EQ(s_trace, (Trace{"top:destroy", "mid:destroy", "base:destroy"}));

    // With the last frame gone the registry shuts every class down and starts over.
    s_trace.clear();
    FrameShutdown();
    int shutdowns = 0;
    // Only the shutdown lines are counted: the first frame still exists when FrameShutdown runs,
    // so the trace may hold other lines, and the order of the classes is not checked.
    for (const std::string& line : s_trace)
        shutdowns += line.find(":shutdown") != std::string::npos;
    EXPECT_EQ(shutdowns, 3);
    FrameInitializeForTests(1024, 768);
    s_trace.clear();
    FrameCreate(0, 0, 1, IBaseProc, 0, nullptr);
    EXPECT_EQ(s_trace, (Trace{"base:init", "base:create:0:0:0"}));
}

TEST_F(FrameMsgTest, ClassesCanBeAddedReplacedAndRemovedOnTop)
{
    const unsigned frame = FrameCreate(0, 0, 1, IBaseProc, 0, nullptr);
    s_trace.clear();
    // The new class goes on top of index 0, so it gets index 1, which also arrives as reserved in
    // its create message. 2147483650 is 0x80000002: the 0x2 passed here plus a top bit that
    // FrameSetClass below sets too. The base that IMidProc names is not brought along, as the
    // single create line shows.
    const unsigned index = FrameAddClass(frame, IMidProc, 0x2);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(s_trace, (Trace{"mid:init", "mid:create:0:2147483650:1"}));
    s_trace.clear();
    FrameSendMsg(frame, 100, 0, 0);
    EXPECT_EQ(s_trace, (Trace{"mid:100", "base:100"}));
    FrameSetClassFlags(frame, IMidProc, 0x8, 0x2);
    s_trace.clear();
    // The old class is destroyed before the new one is initialised, and the index stays the same.
    // The flags are the top bit alone (0x80000000), so nothing set on mid carries over to top.
    FrameSetClass(frame, 1, ITopProc, 0);
    EXPECT_EQ(s_trace, (Trace{"mid:destroy", "top:init", "top:create:0:2147483648:1"}));
    FrameRemoveClass(frame, 1);
    s_trace.clear();
    FrameSendMsg(frame, 100, 0, 0);
    EXPECT_EQ(s_trace, (Trace{"base:100"}));
    // Only the topmost class may be removed; with one class left that is index 0.
    EXPECT_ASSERT(FrameRemoveClass(frame, 5), "index == m_classes.Count() - 1");

    // A class that keeps an instance must release it before it is replaced.
    const unsigned keeper = FrameCreate(0, 0, 2, [](const FrameMsgHdr& hdr, uintptr_t w,
                                                    uintptr_t l) -> uintptr_t {
        if (hdr.msgId == FRAME_MSG_CREATE)
            *hdr.param = 1;
        return FrameDefProc(hdr, w, l);
    }, 0, nullptr);
    EXPECT_ASSERT(FrameSetClass(keeper, 0, IBaseProc, 0), "!m_classes[index].param");
}

// A class that stacks the middle class on its frame while it is created, and hides and disables
// the frame through the styles of its class creation.
uintptr_t IAddingProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
    {
        *((FrameClassCreateMsg*)wparam)->styles |= FRAME_STYLE_HIDDEN | FRAME_STYLE_DISABLED;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_CREATE)
    {
        s_trace.push_back("adding:create");
        // Adds a class while this one is still handling its own create message, so the frame's
        // classes grow under the creation in progress. The slot behind hdr.param is written
        // afterwards and must still be reachable.
        FrameAddClass(hdr.frameId, IMidProc, 0);
        *hdr.param = 7;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

TEST_F(FrameMsgTest, AClassAddedDuringCreationIsCreatedOnceAndClassStylesHold)
{
    const unsigned frame = FrameCreate(0, 0, 1, IAddingProc, 0, nullptr);
    // rfind at position 0 tests for a prefix, so the parameters in the line do not matter. A count
    // of 2 would mean the outer creation had created the added class again.
    EXPECT_EQ(std::count_if(s_trace.begin(), s_trace.end(),
                            [](const std::string& line) { return line.rfind("mid:create", 0) == 0; }),
              1);
    EXPECT_FALSE(FrameIsShown(frame));
    EXPECT_FALSE(FrameIsEnabled(frame));
    s_trace.clear();
    FrameSendMsg(frame, 100, 0, 0);
    // IAddingProc passes message 100 on without logging it, and no base came along with IMidProc,
    // so one line remains.
    EXPECT_EQ(s_trace, (Trace{"mid:100"}));
}

TEST_F(FrameMsgTest, BroadcastsServeEachSubscriberOnceAndSurviveChanges)
{
    const unsigned a = Create(0, 1);
    const unsigned b = Create(0, 2);
    const unsigned c = Create(0, 3);
    // Frame a subscribes twice but is served once: four registrations, three lines.
    for (unsigned id : {a, a, b, c})
        FrameRegisterMsg(id, 200);
    FrameUnregisterMsg(b, 201); // never subscribed
    s_trace.clear();
    FrameBroadcastMsg(200, 0, 0);
    EXPECT_EQ(s_trace, (Trace{"1:m200", "2:m200", "3:m200"}));

    // The first subscriber destroys itself and unsubscribes the last one not yet served.
    s_hook = [a, c](const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t*) {
        if (hdr.msgId == 200 && hdr.frameId == a)
        {
            FrameUnregisterMsg(c, 200);
            FrameDestroy(a);
            return true;
        }
        return false;
    };
    s_trace.clear();
    FrameBroadcastMsg(200, 0, 0);
    // Delivery goes on to b although the entry before it is gone; c, taken off before its turn, is
    // not served.
    EXPECT_EQ(s_trace, (Trace{"1:m200", "1:self:3:1", "1:destroy", "2:m200"}));
    s_trace.clear();
    FrameBroadcastMsg(200, 0, 0);
    EXPECT_EQ(s_trace, (Trace{"2:m200"}));
    EXPECT_ASSERT(FrameBroadcastMsg(FRAME_MSG_PREPARE, 0, 0), "msgId >= FRAME_MSG_EX");
}

// Four frames (codes 1-4, children of frame 9) subscribed to one message in that order; while
// the message is delivered, one receiver changes the subscriptions, and the broadcast that
// follows shows what stayed.
struct BroadcastChange
{
    const char* what;
    uint32_t actor;                                   // acts when it first hears the message
    std::function<void(const unsigned* frames)> act;  // frames[code]; frames[0] is the parent
    // 0 means there is no second actor, and thenAct may stay null.
    uint32_t then = 0;                                 // acts next, when it then hears the message
    std::function<void(const unsigned* frames)> thenAct = nullptr;
    Trace during, after;
    uint32_t subscribers = 4; // children 1..n subscribe, in order
};

TEST_F(FrameMsgTest, ABroadcastSurvivesItsReceiversChangingTheSubscriptions)
{
    constexpr uint32_t MSG = 210;
    // Takes a code, not a frame id: the frames are created anew for each row and do not exist yet
    // when the table is built.
    auto unsubscribe = [](uint32_t code) {
        return [code](const unsigned* f) { FrameUnregisterMsg(f[code], MSG); };
    };
    auto destroy = [](uint32_t code) { return [code](const unsigned* f) { FrameDestroy(f[code]); }; };
    // A subscriber removed before its turn is not heard, and one that subscribes during delivery
    // waits for the next broadcast. Where 3 unsubscribes inside the nested broadcast, the outer
    // one has served 1 and 2, the inner serves 1, 2, 3 and 4, and the outer then goes on with 4
    // alone.
    const BroadcastChange rows[] = {
        {"unsubscribes itself", 2, unsubscribe(2), 0, nullptr, {"1", "2", "3", "4"}, {"1", "3", "4"}},
        {"unsubscribes the next", 2, unsubscribe(3), 0, nullptr, {"1", "2", "4"}, {"1", "2", "4"}},
        {"unsubscribes one served", 3, unsubscribe(1), 0, nullptr, {"1", "2", "3", "4"}, {"2", "3", "4"}},
        {"unsubscribes the last", 2, unsubscribe(4), 0, nullptr, {"1", "2", "3"}, {"1", "2", "3"}},
        {"unsubscribes everyone", 1,
         [](const unsigned* f) {
             for (uint32_t code = 1; code <= 4; ++code)
                 FrameUnregisterMsg(f[code], MSG);
         },
         0, nullptr, {"1"}, {}},
        {"moves the next to the end", 2,
         [](const unsigned* f) {
             // Subscribing again puts 3 behind 4, where the running broadcast does not reach it:
             // it is missed once, then heard last.
             FrameUnregisterMsg(f[3], MSG);
             FrameRegisterMsg(f[3], MSG);
         },
         0, nullptr, {"1", "2", "4"}, {"1", "2", "4", "3"}},
        {"subscribes a new frame", 2,
         [](const unsigned* f) { FrameRegisterMsg(FrameCreate(f[0], 0, 5, ITraceProc, 0, nullptr), MSG); }, 0,
         nullptr, {"1", "2", "3", "4"}, {"1", "2", "3", "4", "5"}},
        {"destroys the next", 2, destroy(3), 0, nullptr, {"1", "2", "4"}, {"1", "2", "4"}},
        {"destroys itself and the next", 2,
         [](const unsigned* f) {
             // The neighbour goes first, then the frame whose message is being handled, so
             // delivery must find 4 with both its current and its next entry gone.
             FrameDestroy(f[3]);
             FrameDestroy(f[2]);
         },
         0, nullptr, {"1", "2", "4"}, {"1", "4"}},
        {"destroys every subscriber", 2, destroy(0), 0, nullptr, {"1", "2"}, {}},
        // A broadcast sent during another of the same message reaches every subscriber, and the
        // outer one carries on where it was.
        {"broadcasts it again", 2, [](const unsigned*) { FrameBroadcastMsg(MSG, 0, 0); }, 0, nullptr,
         {"1", "2", "1", "2", "3", "4", "3", "4"}, {"1", "2", "3", "4"}},
        {"broadcasts it again, where the next unsubscribes itself", 2,
         [](const unsigned*) { FrameBroadcastMsg(MSG, 0, 0); }, 3, unsubscribe(3),
         {"1", "2", "1", "2", "3", "4", "4"}, {"1", "2", "4"}},
        // A lone subscriber is served without a walk of the list: what it changes shows only in
        // the next broadcast.
        {"alone, destroys itself", 1, destroy(1), 0, nullptr, {"1"}, {}, 1},
        {"alone, unsubscribes and subscribes again", 1,
         [](const unsigned* f) {
             FrameUnregisterMsg(f[1], MSG);
             FrameRegisterMsg(f[1], MSG);
         },
         0, nullptr, {"1"}, {"1"}, 1},
        {"alone, subscribes a new frame", 1,
         [](const unsigned* f) { FrameRegisterMsg(FrameCreate(f[0], 0, 5, ITraceProc, 0, nullptr), MSG); }, 0,
         nullptr, {"1"}, {"1", "5"}, 1},
        {"alone, broadcasts it again", 1, [](const unsigned*) { FrameBroadcastMsg(MSG, 0, 0); }, 0, nullptr,
         {"1", "1"}, {"1"}, 1},
    };
    for (const BroadcastChange& row : rows)
    {
        SCOPED_TRACE(row.what);
        unsigned frames[6] = {Create(0, 9)};
        for (uint32_t code = 1; code <= row.subscribers; ++code)
        {
            frames[code] = Create(frames[0], code);
            FrameRegisterMsg(frames[code], MSG);
        }
        static Trace heard;
        static const BroadcastChange* s_row;
        static const unsigned* s_frames;
        static unsigned s_step;
        heard.clear();
        s_row = &row;
        s_frames = frames;
        s_step = 0;
        s_hook = [](const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t*) {
            if (hdr.msgId != MSG)
                return false;
            const uint32_t code = FrameGetChildCode(hdr.frameId);
            heard.push_back(std::to_string(code));
            // s_step is 0 until the actor has acted, 1 while the second actor is awaited, and 2
            // once the row's changes are done.
            if (s_step == 0 && code == s_row->actor)
            {
                // The step advances before act runs, because act may broadcast the same message
                // and the actor then hears it again. With s_step still 0 it would act again
                // without end.
                s_step = s_row->then ? 1 : 2;
                s_row->act(s_frames);
            }
            else if (s_step == 1 && code == s_row->then)
            {
                s_step = 2;
                s_row->thenAct(s_frames);
            }
            return true;
        };
        FrameBroadcastMsg(MSG, 0, 0);
        EXPECT_EQ(heard, row.during);
        heard.clear();
        // s_step is 2 by now, so nothing changes during this broadcast and it lists the
        // subscribers that remain.
        FrameBroadcastMsg(MSG, 0, 0);
        EXPECT_EQ(heard, row.after);
        s_hook = nullptr;
        // One row has already destroyed the parent. Otherwise the children must go with it here,
        // since their subscriptions would be heard in the next row, which uses the same message.
        if (FrameIsValid(frames[0]) && !FrameIsDestroying(frames[0]))
            FrameDestroy(frames[0]);
    }
}

TEST_F(FrameMsgTest, BroadcastsOfIdsAlikeInTheirLowBitsReachOnlyTheirOwnSubscribers)
{
    const unsigned a = Create(0, 1);
    const unsigned b = Create(0, 2);
    // 0x10000010 and 0x10000110 agree in their low 8 bits, 0x10000010 and 0x10010010 in their low
    // 16. A lookup that compared only those bits would mix up the subscribers.
    FrameRegisterMsg(a, 0x10000010);
    FrameRegisterMsg(b, 0x10000110);
    FrameRegisterMsg(b, 0x10010010);
    s_trace.clear();
    // The first id is sent again after a different one. 0x10000210 shares the low 8 bits but has
    // no subscriber, so five broadcasts give four lines. The trace shows ids in decimal: 268435472
    // is 0x10000010.
    for (uint32_t msg : {0x10000010u, 0x10000110u, 0x10000010u, 0x10010010u, 0x10000210u})
        FrameBroadcastMsg(msg, 0, 0);
    EXPECT_EQ(s_trace, (Trace{"1:m268435472", "2:m268435728", "1:m268435472", "2:m268501008"}));
}

TEST_F(FrameMsgTest, PackedSendsCarryTheirRecords)
{
    const unsigned frame = Create(0, 1);
    static std::string seen;
    s_hook = [](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result) {
        if (hdr.msgId == FRAME_MSG_ELEMENT)
        {
            const FrameElementMsg* e = (const FrameElementMsg*)wparam;
            seen = std::to_string(e->element) + ":" + std::to_string(e->value) + ":" +
                   std::to_string((int)e->rect.x1) + ":" + std::to_string(e->layer);
            *result = 5;
            // Returning true makes *result the value the sender gets back: 5 here, 6 for the text
            // message.
            return true;
        }
        if (hdr.msgId == 300)
        {
            const FrameTextMsg* t = (const FrameTextMsg*)wparam;
            seen = std::string(t->text[0] == u'h' ? "h:" : "?:") + std::to_string(t->values[2]) +
                   ":" + std::to_string(t->extra);
            *result = 6;
            return true;
        }
        return false;
    };
    EXPECT_EQ(FrameSendElementMsg(frame, 2, 3, {0, 0, 40, 10}, 6, 0), 5u);
    EXPECT_EQ(seen, "2:3:40:6");
    EXPECT_EQ(FrameSendTextMsg(frame, 300, u"hi", 1, {}, 7, 8, 9, 0, 11), 6u);
    EXPECT_EQ(seen, "h:9:11");
    EXPECT_ASSERT(FrameSendTextMsg(frame, 300, nullptr, 1, {}, 0, 0, 0, 0, 0), "text");
}

TEST_F(FrameMsgTest, ChildHandlingItsNotificationKeepsItFromTheParent)
{
    const unsigned parent = Create(0, 1);
    const unsigned child = Create(parent, 2);
    static bool handle;
    s_hook = [](const FrameMsgHdr& hdr, uintptr_t, uintptr_t lparam, uintptr_t*) {
        // A nonzero value written through lparam marks the notification as handled. The hook
        // returns false either way, so this write alone decides whether the parent is told.
        if (hdr.msgId == FRAME_MSG_NOTIFY_SELF && handle)
            *(uintptr_t*)lparam = 1;
        return false;
    };
    for (bool h : {false, true})
    {
        handle = h;
        s_trace.clear();
        FrameNotifyParent(child, FRAME_NOTIFY_EX, 0, 0);
        if (h)
            EXPECT_EQ(s_trace, (Trace{"2:self:7:2"}));
        else
            EXPECT_EQ(s_trace, (Trace{"2:self:7:2", "1:notify:7:2"}));
    }
}

} // namespace

namespace
{

constexpr uint32_t kSelfEndMsg = 0x10000F01;
unsigned s_selfEndSeen;

// Ends its own frame inside the message and still hands the message on, as a class that fades
// out and goes on a tick does.
uintptr_t ISelfEndingProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == kSelfEndMsg || hdr.msgId == FRAME_MSG_EX)
    {
        ++s_selfEndSeen;
        // The frame ends here, yet hdr is still passed on below, so FrameDefProc must cope with a
        // message whose frame is already going or gone.
        FrameDestroy(hdr.frameId);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t ICountingProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == kSelfEndMsg)
        ++s_selfEndSeen;
    return FrameDefProc(hdr, wparam, lparam);
}

TEST_F(FrameMsgTest, AFrameMayEndItselfInsideItsOwnMessageAndPassItOn)
{
    // A broadcast: the frame that ends itself is first; the one after it still hears it.
    s_selfEndSeen = 0;
    const unsigned ending = FrameCreate(0, 0, 1, ISelfEndingProc, 0, nullptr);
    const unsigned other = FrameCreate(0, 0, 2, ICountingProc, 0, nullptr);
    // Subscribers are served in the order they register, so the ending frame comes first and
    // delivery has to find the next entry after the current one has gone.
    FrameRegisterMsg(ending, kSelfEndMsg);
    FrameRegisterMsg(other, kSelfEndMsg);
    FrameBroadcastMsg(kSelfEndMsg, 0, 0);
    EXPECT_EQ(s_selfEndSeen, 2u);
    // An id may still be valid while its frame is being destroyed, so either state counts as
    // ended.
    EXPECT_FALSE(FrameIsValid(ending) && !FrameIsDestroying(ending));
    FrameBroadcastMsg(kSelfEndMsg, 0, 0);
    EXPECT_EQ(s_selfEndSeen, 3u);

    // A direct message to a frame with a class below the one that ends it.
    const unsigned stacked = FrameCreate(other, 0, 3, ICountingProc, 0, nullptr);
    // The ending class sits above ICountingProc, so the frame is destroyed while the message still
    // has a class to go down to.
    FrameAddClass(stacked, ISelfEndingProc, 0);
    FrameSendMsg(stacked, FRAME_MSG_EX, 0, 0);
    EXPECT_FALSE(FrameIsValid(stacked) && !FrameIsDestroying(stacked));
    FrameDestroy(other);
}

} // namespace

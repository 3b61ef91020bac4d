// Pictures over agents: one image of an image list at an offset inside the frame.
#include "Vy/Ui/AgentText/AtAvoid.h"

#include "Base/Rtl/Err.h"
#include "Engine/Frame/FrameContent.h"

namespace
{

constexpr unsigned AT_IMAGE_LAYER = 1;

// Holds copies of the create record's fields, so painting and measuring don't go back to the
// record. The image list, index and size stay as they were given at creation.
class CAtImage : public CAtBaseEdge
{
public:
    CAtImage(unsigned frameId, const AtImageCreate& create)
        : CAtBaseEdge(frameId), m_imageList(create.imageList), m_imageIndex(create.imageIndex),
          m_size(create.size)
    {
        m_agent = create.agent;
        m_contentOffset = create.offset;
        m_flags |= AT_FLAG_HIGH_ABOVE_HEAD;
    }

    Vec2 m_contentOffset;
    HFrameImageList m_imageList;
    uint32_t m_imageIndex;
    Vec2 m_size;
};

} // namespace

uintptr_t AtImageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Null until the create message has stored an element; painting and measuring then do nothing.
    CAtImage* image = hdr.param ? (CAtImage*)*hdr.param : nullptr;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            const uintptr_t param = wparam ? *(const uintptr_t*)wparam : 0;
            ASSERT_TEXT(param, "msg.createParam");
            *hdr.param = (uintptr_t) new CAtImage(hdr.frameId, *(const AtImageCreate*)param);
            // The switch below has no case for the tick, so it goes on to AtBaseProc.
            FrameRegisterMsg(hdr.frameId, FRAME_MSG_RENDER_TICK);
            FrameEnable(hdr.frameId, false);
            return 0;
        }
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            if (image && (paint.layers & 0x1))
            {
                // The offset counts from the client area's corner: a client x0 of 100, an offset
                // of 4 and a width of 32 draw from 104 to 136.
                const float x0 = image->m_contentOffset.x + paint.client.x0;
                const float y0 = image->m_contentOffset.y + paint.client.y0;
                FrameAddImage(hdr.frameId, {x0, y0, x0 + image->m_size.x, y0 + image->m_size.y},
                              image->m_imageList, image->m_imageIndex, AT_IMAGE_LAYER, nullptr);
            }
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete image;
            *hdr.param = 0;
            return 0;
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure* msg = (FrameMsgMeasure*)wparam;
            // The frame has to hold the offset as well as the picture, since painting starts at
            // the offset: 32 by 32 at (4, 6) asks for 36 by 38. Without an element the result is
            // left untouched.
            if (image)
                msg->result = {image->m_size.x + image->m_contentOffset.x,
                               image->m_size.y + image->m_contentOffset.y};
            return 0;
        }
        default:
            return AtBaseProc(hdr, wparam, lparam);
    }
}

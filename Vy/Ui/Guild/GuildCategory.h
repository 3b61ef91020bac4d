// The collapsible category the roster and the alliance page file their entries under: a group
// header that opens and closes it (remembered in the window's context), below it, indented, an
// optional hint and invite edit, then the list of entries at a fixed row height.
#pragma once

#include "Vy/Ui/Guild/GuildUiLocal.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Vy/Ui/Controls/UiCtlGame.h"

namespace guildui
{

constexpr uint32_t HEADER_NOTIFY_TOGGLED = 7;
constexpr float CATEGORY_INDENT = 16;
// The invite edit's kinds (its create parameter).
constexpr uint32_t INVITE_EDIT_GUILD = 0, INVITE_EDIT_MEMBER = 1, INVITE_EDIT_GUEST = 2;

template <typename T> class TGuildCategory : public CtlInstance<T>
{
public:
    using CtlInstance<T>::m_frameId;

    void OnMeasure(FrameMsgMeasure* msg)
    {
        msg->result = {msg->availableWidth, Layout(msg->availableWidth, -1)};
    }

protected:
    struct Setup
    {
        uint32_t code;
        uint32_t headerText;
        int (*compare)(unsigned, unsigned);
        uint32_t GuildContext::*collapsed;
        float rowHeight;
        FrameProc entriesProc; // the entries' list: a frame list, with or without a selection
    };

    // The header and the entries' list; opened or closed as the context remembers it.
    void CreateCategory(const Setup& setup)
    {
        m_code = setup.code;
        m_headerText = setup.headerText;
        m_collapsed = setup.collapsed;
        m_rowHeight = setup.rowHeight;
        FrameCreate(m_frameId, 0, GUILD_CATEGORY_CHILD_HEADER, UiCtlGroupHeaderFrameProc,
                    (uintptr_t)TextEncodeString(m_headerText), nullptr);
        const unsigned entries =
            FrameCreate(m_frameId, 0, GUILD_CATEGORY_CHILD_ENTRIES, setup.entriesProc, 0, nullptr);
        FrameSendMsg(entries, LIST_MSG_SORT_HANDLER, (uintptr_t)setup.compare, 0);
    }

    // After the derived category made its extras: apply the remembered open state.
    void RestoreOpen()
    {
        const bool collapsed =
            GuildContextExists() && (GuildContextGet()->*m_collapsed >> m_code & 1);
        FrameSendMsg(Child(m_frameId, GUILD_CATEGORY_CHILD_HEADER), HEADER_MSG_SET_OPEN,
                     collapsed ? 0 : 1, 0);
        ShowBody(!collapsed);
    }

    // The frame messages every category answers alike: the header's toggle and layout.
    void CategoryFrameMsg(const FrameMsgHdr& hdr, uintptr_t wparam)
    {
        if (hdr.msgId == FRAME_MSG_NOTIFY)
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            if (n.childCode != GUILD_CATEGORY_CHILD_HEADER || n.notifyId != HEADER_NOTIFY_TOGGLED)
                return;
            if (GuildContextExists())
            {
                uint32_t& bits = GuildContextGet()->*m_collapsed;
                bits = n.wparam ? bits & ~(1u << m_code) : bits | (1u << m_code);
            }
            ShowBody(n.wparam != 0);
        }
        else if (hdr.msgId == FRAME_MSG_LAYOUT)
        {
            const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
            Layout(l.clientWidth, l.clientHeight);
        }
    }

    unsigned Entries() const { return Child(m_frameId, GUILD_CATEGORY_CHILD_ENTRIES); }
    unsigned Entry(uint32_t key) const
    {
        return Entries() ? CtlFrameListGetItemFrameId(Entries(), key) : 0;
    }
    template <typename Fn> void ForEachEntry(Fn fn) const
    {
        const unsigned entries = Entries();
        for (unsigned e = FrameGetRelative(entries, FRAME_REL_FIRST_CHILD, 0); entries && e;
             e = FrameGetRelative(entries, FRAME_REL_NEXT_SIBLING, e))
            fn(e);
    }

    // A new entry under its key (none when the key is filed already).
    bool AddEntry(uint32_t key, FrameProc proc, uintptr_t createParam)
    {
        if (!Entries() || Entry(key))
            return false;
        CtlFrameListCreateItem(Entries(), 0, key, proc, createParam);
        ++m_count;
        Relayout();
        return true;
    }

    bool RemoveEntry(uint32_t key)
    {
        if (!Entry(key))
            return false;
        FrameSendMsg(Entries(), LIST_MSG_DESTROY, key, 0);
        ASSERT_TEXT(m_count, "m_count");
        --m_count;
        Relayout();
        return true;
    }

    // The header's name, with counts when given the text that carries them.
    void SetHeaderName(const uint16_t* text)
    {
        FrameSendMsg(Child(m_frameId, GUILD_CATEGORY_CHILD_HEADER), HEADER_MSG_SET_NAME,
                     (uintptr_t)text, 0);
    }
    // The plain name as a coded string the count texts take as their first parameter.
    const uint16_t* PlainName()
    {
        m_name.Clear();
        TextAppendCodedInto(&m_name, TextEncodeString(m_headerText));
        return m_name.Ptr();
    }

    // The hint (none while observing) and the invite edit of the given kind when wanted.
    void SetExtras(uint32_t hintText, bool wantEdit, uint32_t inviteKind)
    {
        unsigned hint = Child(m_frameId, GUILD_CATEGORY_CHILD_HINT);
        if (Observing())
        {
            if (hint)
                FrameDestroy(hint);
        }
        else
        {
            if (!hint)
                hint = Text(m_frameId, GUILD_CATEGORY_CHILD_HINT, 0, nullptr);
            SetTextId(hint, hintText);
            Show(hint, m_open);
        }
        wantEdit = wantEdit && !Observing();
        const unsigned edit = Child(m_frameId, GUILD_CATEGORY_CHILD_INVITE);
        if (wantEdit && !edit)
            Show(FrameCreate(m_frameId, 0, GUILD_CATEGORY_CHILD_INVITE, GuildInviteEditProc,
                             (uintptr_t)&inviteKind, nullptr),
                 m_open);
        else if (!wantEdit && edit)
            FrameDestroy(edit);
        Relayout();
    }

    uint32_t m_code = 0;
    uint32_t m_count = 0;
    bool m_open = true;

private:
    void ShowBody(bool show)
    {
        for (uint32_t code :
             {GUILD_CATEGORY_CHILD_INVITE, GUILD_CATEGORY_CHILD_ENTRIES, GUILD_CATEGORY_CHILD_HINT})
            Show(Child(m_frameId, code), show);
        m_open = show;
        Relayout();
    }

    // The category's height follows its content: the list holding it lays out again too.
    void Relayout()
    {
        FrameRequestLayout(m_frameId);
        if (const unsigned parent = FrameGetParent(m_frameId))
            FrameRequestLayout(parent);
    }

    // The header across the top; below it, indented, the hint, the invite edit and the entries.
    // Places the children in a client area of that height (none while measuring: height < 0);
    // answers the height they take.
    float Layout(float width, float height)
    {
        const bool place = height >= 0;
        const float inner = std::max(width - CATEGORY_INDENT, 0.0f);
        float y = 0;
        // Fixed heights where the control's own measure does not tell its content (the lists
        // and headers); a hint takes one to three lines.
        auto put = [&](unsigned frame, float x, float w, float h)
        {
            if (!frame || !FrameIsShown(frame))
                return false;
            if (h < 0)
                h = std::min(std::max(FrameMeasure(frame, {w, 10000}).y, LINE), 3 * LINE);
            if (place)
                PlaceTop(frame, height, x, y, w, h);
            y += h;
            return true;
        };
        put(Child(m_frameId, GUILD_CATEGORY_CHILD_HEADER), 0, width, HEADER_HEIGHT);
        if (!m_open)
            return y;
        y += LINE / 2;
        const unsigned edit = Child(m_frameId, GUILD_CATEGORY_CHILD_INVITE);
        if (put(Child(m_frameId, GUILD_CATEGORY_CHILD_HINT), CATEGORY_INDENT, inner, -1))
            y += edit && FrameIsShown(edit) ? LINE / 2 : LINE;
        if (put(edit, CATEGORY_INDENT, inner, INVITE_HEIGHT))
            y += LINE;
        put(Entries(), CATEGORY_INDENT, inner, (float)m_count * m_rowHeight);
        return y;
    }

    uint32_t m_headerText = 0;
    uint32_t GuildContext::*m_collapsed = nullptr;
    float m_rowHeight = 0;
    TArray<uint16_t> m_name;
};

} // namespace guildui

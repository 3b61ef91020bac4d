// The template code window: a template as its code, a pasted code read back into a template, and
// from there applying it to the own character, saving it or linking it in chat. Opened by the game
// view's rows "TempltCodeSkill" and "TempltCodeEquip" with a TemplatesCodeCreate record (without
// one: the controlled character's own build of the row's type).
//
// Interface thread only. A record with a type of 2 or more is logged and the window shows the
// row's type.
#pragma once

#include "Engine/Frame/Frame.h"

#include <string>

enum : uint32_t
{
    TEMPLATES_CODE_CHILD_CLOSE = 0,
    TEMPLATES_CODE_CHILD_LOAD = 1,
    TEMPLATES_CODE_CHILD_SAVE = 2,
    TEMPLATES_CODE_CHILD_LINK = 3,
    TEMPLATES_CODE_CHILD_CODE = 4,
    TEMPLATES_CODE_CHILD_NAME = 5,
    TEMPLATES_CODE_CHILD_SUMMARY = 6,
    TEMPLATES_CODE_CHILD_CODE_LABEL = 8,
    TEMPLATES_CODE_CHILD_NAME_LABEL = 9,
    TEMPLATES_MSG_OPEN_CODE = 0x100001BE, // TemplatesCodeCreate*
    TEMPLATES_MSG_OPEN_SAVE = 0x100001BD, // {type, source 0, the data's words}
    TEMPLATES_MSG_CHAT_LINK = 0x1000018E, // the link text (UTF-16)
    TEMPLATES_CODE_NAME_CHARS = 260,
};

struct TemplatesCodeCreate
{
    uintptr_t sourceAgent; // 0: none
    uintptr_t type;        // 0 skills, 1 equipment
    const char16_t* code;  // used without a source
    uintptr_t unused[3];
    const char16_t* name;
};

uintptr_t TemplatesCodeSkillProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t TemplatesCodeEquipProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The chat link of a template, "[name;code]". The name loses its ";" and "]" (either would end the
// name early where the link is read back) and is cut at TEMPLATES_CODE_NAME_CHARS.
std::u16string TemplatesCodeLinkText(const char16_t* name, const char16_t* code);

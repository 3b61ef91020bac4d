/*
 * Collects a model's keyed points into one shared array and formats the agent view's log lines.
 * IPoints creates the array on first use and asserts that it is empty, so each point reader must
 * leave it empty on every way out. AvUtilShutdown frees it, and a later read would simply create a
 * new one. The logging half formats into a stack buffer; AvLogChar joins that text to a coded name
 * and hands it to the decoder, whose callback logs the result at the level carried in its
 * parameter.
 */
#include "Vy/AgentView/AvUtil.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Text.h"

#include <cstdarg>

namespace
{

TArray<Vec3>* s_actionPoints;

TArray<Vec3>& IPoints(HModel model, uint32_t key)
{
    if (!s_actionPoints)
        s_actionPoints = new TArray<Vec3>(8);
    ASSERT_TEXT(!s_actionPoints->Count(), "!s_actionPoints.Count()");
    ModelCollectPoints(model, key, s_actionPoints, nullptr);
    return *s_actionPoints;
}

void ILogDecoded(void* param, const char16_t* text)
{
    // The text goes through "%s" rather than as the format itself, so a percent sign in it is
    // printed and not parsed.
    LogMsgW((int)(intptr_t)param, u"%s", text);
}

} // namespace

bool AvUtilGetActionPoint(HModel model, uint32_t key, Vec3* out)
{
    TArray<Vec3>& points = IPoints(model, key);
    if (!points.Count())
    {
        *out = {0, 0, 0};
        return false;
    }
    *out = points[0];
    points.SetCount(0);
    return true;
}

bool AvUtilGetActionPoints(HModel model, uint32_t key, unsigned count, Vec3* out)
{
    TArray<Vec3>& points = IPoints(model, key);
    // Judged before any copy, so that a short list leaves out untouched.
    const bool enough = points.Count() >= count;
    for (unsigned i = 0; enough && i < count; ++i)
        out[i] = points[i];
    points.SetCount(0);
    return enough;
}

void AvUtilShutdown()
{
    delete s_actionPoints;
    s_actionPoints = nullptr;
}

void AvLog(int level, const char16_t* format, ...)
{
    char16_t text[AV_LOG_CHARS];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, AV_LOG_CHARS, format, args);
    va_end(args);
    LogMsgW(level, u"%s", text);
}

void AvLogChar(int level, const uint16_t* codedName, const char16_t* format, ...)
{
    char16_t text[AV_LOG_CHARS];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, AV_LOG_CHARS, format, args);
    va_end(args);
    const uint16_t* line = TextEncodeStringArgs(AV_LOG_CHAR_TEXT_ID, (unsigned)TEXT_PARAM_CODED_FIRST, codedName,
                                                     (unsigned)TEXT_PARAM_LITERAL_FIRST + 1, (const char16_t*)text, 0u);
    TextDecode(line, ILogDecoded, (void*)(intptr_t)level);
}

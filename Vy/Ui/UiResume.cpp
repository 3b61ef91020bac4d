// The resume record's queries, answered by the installed source or as "no record".
#include "Vy/Ui/UiResume.h"

namespace
{

const UiResumeSource* s_source;

} // namespace

bool UiResumeHasRecord(UiResumeGame game, const uint8_t* characterGuid)
{
    return s_source && s_source->hasRecord(game, characterGuid);
}

void UiResumeForget()
{
    if (s_source)
        s_source->forget();
}

bool UiResumeReconnect()
{
    return s_source && s_source->reconnect();
}

void UiResumeSetSource(const UiResumeSource* source)
{
    s_source = source;
}

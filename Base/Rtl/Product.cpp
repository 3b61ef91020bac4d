/*
 * Answers each identity query with a compile-time constant; the names are string literals, so
 * callers neither change nor free them.
 */
#include "Base/Rtl/Product.h"

#include "Net/Msg/MsgDeploy.h"

unsigned BuildGetId()
{
    return MSG_DEPLOY_BUILD;
}

unsigned ProductGetId()
{
    return MSG_DEPLOY_PRODUCT;
}

const char16_t* ProductGetShortName()
{
    return u"Vy";
}

const char16_t* ProductGetName()
{
    return u"Orrendel";
}

const char16_t* ProductGetCode()
{
    return u"vy1";
}

const char* ProductGetCodeAnsi()
{
    return "vy1";
}

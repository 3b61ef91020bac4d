#include "Base/Rtl/Product.h"

unsigned BuildGetId()
{
    return 38024;
}

unsigned ProductGetId()
{
    return 1;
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

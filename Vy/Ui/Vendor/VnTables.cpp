// The vendor's tables and price rules.
#include "Vy/Ui/Vendor/Vendor.h"

#include "Base/Rtl/Math.h"

#include <algorithm>

namespace
{

// By service; the pages this build has. Service 7 has a caption and never a page.
const VnPageRow s_pageTable[VN_SERVICES] = {
    {nullptr, 58765},   // 0 account name
    {VnBuyProc, 964},   // 1 merchant buy
    {nullptr, 968},     // 2 collector
    {nullptr, 972},     // 3 crafter
    {nullptr, 977},     // 4 customiser
    {VnGuildAddServiceProc, 980},    // 5 guild services
    {VnGuildAdjustFactionProc, 1008}, // 6 guild faction
    {nullptr, 100298},  // 7 none
    {VnGuildRegisterProc, 1023},     // 8 guild registration
    {VnGuildTabardProc, 1036},       // 9 guild tabard
    {nullptr, 1038},    // 10 skill trainer
    {VnSellProc, 1045}, // 11 merchant sell
    {nullptr, 1049},    // 12 trader buy
    {nullptr, 1056},    // 13 trader sell
    {nullptr, 36206},   // 14 hero unlock
    {nullptr, 1071},    // 15 item unlock
    {nullptr, 1077},    // 16 skill unlock
};

constexpr uint32_t TEXT_ERROR_OTHER = 1084;

} // namespace

const VnPageRow* VnPageTableRow(uint32_t service)
{
    return service < VN_SERVICES ? &s_pageTable[service] : nullptr;
}

uint32_t VnTransactionErrorText(uint32_t service, uint32_t error)
{
    switch (error)
    {
        case 1: return 58771;
        case 2: return service == 0 ? 58770 : service == 8 ? 1033 : TEXT_ERROR_OTHER;
        case 3: return 1083;
        case 5: return 1085;
        case 6: return 1086;
        case 7: return 1088;
        case 8: return 1089;
        case 9: return 1087;
        case 10: return 1055;
        case 11: return 1064;
        case 12: return 1035;
        case 14: return 1034;
        case 15: return 1091;
        case 17: return 1090;
        case 18: return 1092;
        case 19: return 1093;
        default: return TEXT_ERROR_OTHER;
    }
}

uint32_t VnBuyUnitPrice(uint32_t value, float factor)
{
    const float price = (float)value * factor * 2;
    // A factor from the server that is negative or not a number prices nothing.
    if (!(price >= 0))
        return 0;
    if (price >= 4294967040.0f)
        return 0xFFFFFFFF;
    return MathRoundU(price);
}

uint32_t VnBuyMaximum(uint32_t gold, uint32_t unitPrice, uint32_t itemFlags)
{
    const uint32_t affordable = unitPrice ? std::max(1u, gold / unitPrice) : 0xFFFFFFFF;
    return std::min(affordable, (itemFlags & 0x80000) ? 250u : 10u);
}

uint32_t VnQuantityValue::Clamp(uint32_t v) const
{
    if (v > maximum)
        return maximum;
    if (v < step)
        return step;
    return step ? v - v % step : v;
}

void VnQuantityValue::SetMaximum(uint32_t m)
{
    maximum = m;
    if (m < value)
        value = m;
    else if (value < step)
        value = step;
    else if (step)
        value -= value % step;
}

uint32_t VnQuantityValue::Parse(const char16_t* text)
{
    uint64_t n = 0;
    for (; text && *text >= u'0' && *text <= u'9'; ++text)
        n = std::min<uint64_t>(n * 10 + (uint64_t)(*text - u'0'), 0xFFFFFFFFull);
    return (uint32_t)n;
}

uint32_t VnQuantityValue::Down() const
{
    const uint32_t from = std::max(value, step);
    return Clamp(from - step);
}

uint32_t VnQuantityValue::Up() const
{
    const uint64_t sum = (uint64_t)value + step;
    if (sum > 0xFFFFFFFFull)
        return maximum < step ? step : (step ? maximum - maximum % step : maximum);
    return Clamp((uint32_t)sum);
}

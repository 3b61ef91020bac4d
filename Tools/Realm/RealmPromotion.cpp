// The store's promotion: a player who asks the vendor whether anything is on sale is told of the
// running sale (20 {promotion, phase seconds, total seconds}), three days long in one phase, which
// the client shows as the promotion box with its end and a countdown and a link to the store. It
// is not announced on entering: the box stands over the chat log's corner.
#include "Tools/Realm/RealmPlay.h"

namespace Realm
{
namespace
{

enum : uint16_t
{
    kPromotionStart = 20, // {promotion, phase seconds, total seconds}
};

constexpr uint32_t kPromotionSale = 8; // the promotions' row named "The Winter Sale"
constexpr uint32_t kPromotionSeconds = 3 * 24 * 60 * 60;

} // namespace

void PlayInstance::SendPromotion(unsigned conn)
{
    m_send(conn, kPromotionStart, {W(kPromotionSale), W(kPromotionSeconds), W(kPromotionSeconds)});
}

} // namespace Realm

// The listening socket the loopback servers open for their clients.
#pragma once

namespace Realm
{

// A TCP socket listening on a free loopback port, whose number goes to `port`; -1 on failure.
int ListenLoopback(unsigned* port);

} // namespace Realm

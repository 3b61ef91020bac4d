// Joins the ground cover to the map: its row of the component table (create, load, free and the
// expansion that rasterises the zones) and its services. The client's start calls ZnRegister
// once, in component-id order with the other components, before any map exists.
#pragma once

void ZnRegister();

// Joins the shore to the map: its row of the component table (create, load, free; no expansion
// step, the chunk is kept as stored) and its services. The client's start calls ShrRegister
// once, in component-id order with the other components, before any map exists.
#pragma once

void ShrRegister();

// Joins the environment to the map: its row of the component table (create, load, free; the
// chunk is kept as stored when a map is expanded) and its services. The client's start calls
// EnvMapRegister once, in component-id order with the other components, before any map exists.
#pragma once

void EnvMapRegister();

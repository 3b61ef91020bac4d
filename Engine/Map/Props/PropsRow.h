// Joins the props to the map: their row of the component table (create, load, free and the
// expansion that computes the collision data) and their services. The client's start calls
// PropsRegister once, in component-id order with the other components, before any map exists.
#pragma once

void PropsRegister();

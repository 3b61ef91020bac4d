// The two populations of labels that keep out of each other's way: CAtAvoid (name plates, speech
// bubbles: hidden while their agent is off screen) and CAtBaseEdge (party signs, pictures: kept
// on screen at its edge). Each population has its own registry in creation order; once per drawn
// frame AtUpdate lays out the avoid population, then the edge population, with one pass over
// each: every label is updated, the shown ones are sorted by vertical centre from the bottom of
// the view up (equal centres keep creation order), and each is pushed up until it overlaps none
// of those below it. Touching edges are no overlap; horizontal places are left alone. Labels of
// the two populations may overlap each other, and the rising texts and floaters, which keep
// their own list, are never moved by a pass.
//
// The pass allocates nothing: labels move between two intrusive sorted lists used on alternate
// frames. Interface thread only.
#pragma once

#include "Vy/Ui/AgentText/AtBase.h"

struct AtPopulation;

// A label of one population: in its registry from construction to destruction.
class CAtLabel : public CAtBase
{
public:
    ~CAtLabel() override;

    TLink m_registryLink;
    TLink m_sortLink; // in the sorted list of the last pass that placed it, or unlinked

protected:
    CAtLabel(unsigned frameId, AtPopulation& population);

private:
    AtPopulation& m_population;
};

class CAtAvoid : public CAtLabel
{
public:
    explicit CAtAvoid(unsigned frameId);
};

class CAtBaseEdge : public CAtLabel
{
public:
    explicit CAtBaseEdge(unsigned frameId); // sets AT_FLAG_EDGE
};

// Population start (no label may be alive; a second start does nothing), end (deletes what is
// left) and pass.
void AtAvoidInit();
void AtAvoidDestroy();
void AtAvoidUpdate();
unsigned AtAvoidCount();
void AtBaseEdgeInit();
void AtBaseEdgeDestroy();
void AtBaseEdgeUpdate();
unsigned AtBaseEdgeCount();

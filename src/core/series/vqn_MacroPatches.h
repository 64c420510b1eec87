// The patch list of a running macro as the agents that work its tasks see it.
#pragma once

class TTimeDataPatchList;

// The macro agent implements it; the items and links that work its tasks record into it what
// they read and what they wrote.
class IMacroPatches {
public:
  virtual ~IMacroPatches() = default;
  virtual TTimeDataPatchList* TimeDataPatches() = 0;
};

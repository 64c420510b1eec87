#pragma once

#include <vector>

#include "core/bus/vqn_Messages.h"

// One task of a run that has not entered the queue yet.
struct TRunTask {
  qint32 ID{0};
  qint32 Option1{-1};
  qint32 Option2{-1};
  QString Text1;
  QString Text2;
  TAddressee Addressee;
};

// The tasks follow a queued macro package one at a time: each enters the queue when the one
// before it goes into delivery, right behind it, which is where it would stand had all been
// queued at once; until then it holds no package. Each carries the package's message with its
// own kind, options and texts. The queue length reported counts them. False, taking nothing,
// when the package is not a queued macro package of the center.
bool FollowPackage(TMessageCenter& ACenter, TMessagePackage* APackage,
                   std::vector<TRunTask>& ATasks);

// Empty storage for the tasks of a run: that of the last run to end, so runs in a row reuse their
// memory instead of fresh pages from the system.
std::vector<TRunTask> RunTaskStorage();

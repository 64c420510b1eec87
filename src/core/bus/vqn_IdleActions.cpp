#include "core/bus/vqn_IdleActions.h"

#include <QList>

#include "core/bus/vqn_Messages.h"

namespace {

QList<std::function<void()>>& Waiting() {
  static QList<std::function<void()>> actions;
  return actions;
}

// The package in delivery stays in the queue until it is done: an empty queue is a dry one.
bool Idle() {
  const TMessageCenter& center = MessageCenter();
  return center.Count() == 0 && !center.Held();
}

} // namespace

void WhenMessagesIdle(std::function<void()> AAction) {
  if (!AAction) return;
  Waiting().append(std::move(AAction));
  RunIdleActions();
}

void RunIdleActions() {
  while (Idle() && !Waiting().isEmpty()) {
    const std::function<void()> action = Waiting().takeFirst();
    action();
  }
}

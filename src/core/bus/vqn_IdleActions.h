// Actions that wait until the message queue has run dry: no package left, none in delivery, the
// queue not held. Work that belongs to a whole cascade of messages (saves that go to the disk
// together) waits so for the messages that set it off.
#pragma once

#include <functional>

// Runs AAction once the queue has run dry; at once when it is so now. What an action sends is
// delivered before the next action runs.
void WhenMessagesIdle(std::function<void()> AAction);
// The message center calls this where its queue may have run dry.
void RunIdleActions();

#pragma once

#include <memory>
#include <optional>

#include "core/bus/MessageReader.h"
#include "core/services/MessageConsumer.h"
#include "platform/concurrency/Actor.h"
#include "platform/concurrency/Task.h"

// Reads the notification bus and hands what it reads to its consumer. An actor. Releasing it
// releases the consumer, the reader and the poll task's handle; it does not cancel the task.
class MessageProcessor {
  public:
    MessageProcessor(std::shared_ptr<MessageConsumer> consumer,
                     std::shared_ptr<MessageReader> reader)
        : consumer(std::move(consumer)), reader(std::move(reader)) {}

    const platform::concurrency::Actor& actor() const { return actor_; }

    const std::shared_ptr<MessageConsumer> consumer;
    const std::shared_ptr<MessageReader> reader;
    // On actor() only.
    std::optional<platform::concurrency::Task<void>> pollTask;

  private:
    platform::concurrency::Actor actor_;
};

#pragma once

#include <optional>
#include <string>

#include "core/model/ondemand/OnDemandModel.h"
#include "core/services/OnDemandManager.h"
#include "platform/combine/Subject.h"
#include "platform/concurrency/Task.h"

// Releasing it releases the subjects and the update task's handle; it does not cancel the task.
class OnDemandManagerImpl : public OnDemandManager {
  public:
    explicit OnDemandManagerImpl(OnDemandModel::Configuration configuration)
        : configuration(std::move(configuration)) {}

    platform::combine::CurrentValueSubject<OnDemandModel::Configuration> configuration;
    platform::combine::CurrentValueSubject<std::optional<std::string>> wifiSSID{std::nullopt};
    std::optional<platform::concurrency::Task<void>> updateTask;
};

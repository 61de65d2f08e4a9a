/*
 * Registers the newest PlayerService for Instance to answer; destroying an older one leaves the
 * newer registered.
 */
#include "playerservice.h"

namespace {

PlayerService* instance = nullptr;

}  // namespace

PlayerService::PlayerService(QObject* owner) : QObject(owner) {
    instance = this;
}

PlayerService::~PlayerService() {
    if (instance == this) {
        instance = nullptr;
    }
}

PlayerService* PlayerService::Instance() {
    return instance;
}

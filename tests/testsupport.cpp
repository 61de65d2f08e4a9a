/*
 * Captures message boxes through a sink and runs each session between two shared-state resets.
 */
#include "testsupport.h"

#include "state/globals.h"

MessageBoxRecorder::MessageBoxRecorder() {
    platform::SetMessageBoxSink(
        [this](const platform::MessageBoxRecord& r) { boxes.push_back(r); });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    // The sink holds this, so it must not outlive the recorder.
    platform::SetMessageBoxSink({});
}

FakeSession::FakeSession(PlayerSession::Options options) {
    ResetSharedState();
    session_ = std::make_unique<PlayerSession>(devices, options);
}

FakeSession::~FakeSession() {
    // Destroyed before the reset, so teardown cannot dirty the state again.
    session_.reset();
    ResetSharedState();
}

#include "audiooutput.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "media/sound/pulseoutput.h"
#include "system/silentaudio.h"

namespace platform {
namespace {

// How long a sound server that does not answer is waited for at open.
constexpr int kServerWaitMs = 1000;

// Silence in real time in place of a server that was not there, with the
// server's output beside it, connecting (PulseOutput goes on trying in its
// main loop, and again after a refusal). The writer asks serverTakesOver()
// as it plays; once the server's stream is ready it becomes the output.
// The writer alone changes which one plays; the other calls go to it.
class StandInOutput : public AudioOutput {
public:
    StandInOutput(std::unique_ptr<AudioOutput> silent, std::unique_ptr<AudioOutput> server)
        : silent_(std::move(silent)), server_(std::move(server)), now_(silent_.get()) {}

    size_t writable(int waitMs) override { return now()->writable(waitMs); }
    void write(const float* pcm, size_t frames) override { now()->write(pcm, frames); }
    void setPaused(bool paused) override { now()->setPaused(paused); }
    void flush() override { now()->flush(); }
    void drain() override { now()->drain(); }
    uint64_t played() override { return now()->played(); }
    bool drained() override { return now()->drained(); }
    bool lost() override { return now()->lost(); }
    bool reconnect(int waitMs) override { return now()->reconnect(waitMs); }
    void setVolume(double volume) override {
        silent_->setVolume(volume);
        server_->setVolume(volume);
    }
    double volume() const override { return now()->volume(); }
    void setOnVolumeChanged(std::function<void(double)> handler) override {
        server_->setOnVolumeChanged(std::move(handler));
    }
    void wake() override {
        silent_->wake();
        server_->wake();
    }

    bool serverTakesOver() override {
        if (now() == server_.get() || !server_->reconnect(0)) {
            return false;
        }
        server_->setPaused(true);
        now_.store(server_.get());
        std::fprintf(stderr,
                     "orvids-media-player: the sound server is there: playing with sound\n");
        return true;
    }

private:
    AudioOutput* now() const { return now_.load(); }

    const std::unique_ptr<AudioOutput> silent_;
    const std::unique_ptr<AudioOutput> server_;
    std::atomic<AudioOutput*> now_;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenAudioOutput(int rate, int channels, const StreamLabel& label) {
    if (SilentAudioRequested()) {
        return OpenNullOutput(rate, channels);
    }
    std::string failure;
    auto pulse = OpenPulseOutput(rate, channels, label, kServerWaitMs, &failure);
    if (pulse && !pulse->lost()) {
        return pulse;
    }
    static std::once_flag said;
    std::call_once(said, [&failure] {
        std::fprintf(stderr,
                     "orvids-media-player: no sound server (%s): playing silently until there is "
                     "one\n",
                     failure.c_str());
    });
    if (!pulse) {
        return OpenNullOutput(rate, channels);
    }
    return std::make_unique<StandInOutput>(OpenNullOutput(rate, channels), std::move(pulse));
}

}  // namespace platform

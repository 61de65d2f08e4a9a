#pragma once
// MpvClient: one libmpv player as every mpv device here drives it. It makes
// the handle with the options the devices share (then each device's own,
// the audio output switch read once), brings mpv's wake-ups to the GUI
// thread and hands the events queued there to the device, observes flags
// and turns mpv's nodes into QVariants. A load or a seek is awaited with the
// windows painting and answering (system/openwait.h). Nothing else waits
// on mpv's core, which a sound server that has stopped answering holds up:
// requests are queued and numbers asked (ask()). A sound server lost while
// playing (mpv falls back to its silent output) is looked for again every
// few seconds.
//
// GUI thread only; mpv's own threads only post wake-ups. Raises
// EMCIDeviceError from the constructor only.
//
// Going away, the client destroys its handle on a thread of its own and
// waits a moment for it; a handle that is stuck (a read in a file system
// that doesn't answer, a sound server that has stopped) is left to end by
// itself, never joined on the GUI thread, and what its callbacks use is kept
// alive until it has.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVariant>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct mpv_handle;
struct mpv_event;
struct mpv_node;

namespace platform {

class MpvClient {
public:
    using Option = std::pair<const char*, QByteArray>;

    // The shared options, then options (a device's own, which may override
    // them); initialised and paused. what names the medium in errors.
    MpvClient(const QString& what, const std::vector<Option>& options);
    ~MpvClient();
    MpvClient(const MpvClient&) = delete;
    MpvClient& operator=(const MpvClient&) = delete;

    mpv_handle* handle() const { return mpv_; }

    // From start() on, called on the GUI thread with each event mpv queues.
    std::function<void(const mpv_event&)> OnEvent;
    void start();
    // Takes what mpv has queued, handing each event to OnEvent; never waits,
    // and costs no call into mpv when nothing is queued.
    void drain();

    // Hands mpv's events to done until it returns true, the windows painting
    // meanwhile; OnEvent sees none of them. False when the deadline passed
    // first. What done raises passes through.
    bool await(const QDeadlineTimer& deadline, const std::function<bool(const mpv_event&)>& done);
    // As await(), asking mpv's core the number probe now and then meanwhile:
    // a core that leaves a question unanswered for heldUpMs is held up (by a
    // sound server that has stopped answering), and is not waited for; one
    // that answers while it waits on a slow read is. The answers come to
    // OnAnswer.
    enum class Awaited { Done, HeldUp, Deadline };
    Awaited awaitAnswering(const QDeadlineTimer& deadline, int heldUpMs, const char* probe,
                           const std::function<bool(const mpv_event&)>& done);

    void observeFlag(uint64_t id, const char* name);
    // A property as mpv gives it as a node; invalid when it has none. Waits
    // on mpv's core: for what a device reads of a file as it opens.
    QVariant property(const char* name) const;
    // Numbers asked of mpv without waiting on its core, which a sound
    // server that has stopped answering can hold up. Each question has a
    // number; while one is unanswered, no other is asked (ask() returns 0).
    // Answers come to OnAnswer from drain(), in order: the question's
    // number and the value, nullopt when mpv has none.
    uint64_t ask(const char* name);
    std::function<void(uint64_t question, std::optional<double> value)> OnAnswer;
    // Asks and waits for the answer at most timeoutMs (first for an earlier
    // question still unanswered), handing other events to OnEvent meanwhile;
    // nullopt when mpv has none or has not answered in time (its answer then
    // comes to OnAnswer).
    std::optional<double> askNumber(const char* name, int timeoutMs);
    // The number the next question will have.
    uint64_t nextQuestion() const { return asked_ + 1; }
    // Whether mpv's core answers: asks it probe (unless a question is
    // unanswered) and waits until it is answered or has waited heldUpMs.
    bool answering(const char* probe, int heldUpMs);
    // A question has waited at least ms for its answer.
    bool heldUp(int ms) const { return unanswered_ && askedAt_.elapsed() >= ms; }
    // Queued to mpv's core, not waited for.
    bool setFlag(const char* name, bool value);
    bool setNumber(const char* name, double value);  // queued too

    // Kept alive as long as the handle is, abandoned or not.
    void keepWhileAlive(std::shared_ptr<void> owned) { kept_.push_back(std::move(owned)); }
    // Run on the thread that destroys the handle, before it does: what must
    // go before the handle and waits on mpv's core to go.
    void beforeDestroy(std::function<void()> free) { beforeDestroy_.push_back(std::move(free)); }
    // The handle is stuck: on destruction, don't wait for it at all.
    void abandon() { abandoned_ = true; }
    // The handle cannot be destroyed at all (a render context that could not
    // be freed is still tied to it): on destruction it is stopped and left,
    // with what it uses.
    void leak() {
        abandoned_ = true;
        leaked_ = true;
    }

    // Strings, flags, numbers, byte arrays, lists and maps.
    static QVariant ToVariant(const mpv_node& node);

private:
    static void onWakeup(void* self);
    // Takes one event: an answer, a change of the audio output, or one for
    // OnEvent. Returns true for the answer to question, which is not passed
    // on.
    bool take(const mpv_event& e, uint64_t question = 0);
    // The sound server was lost (mpv fell back to its silent output): now
    // and then, ask mpv to find it again.
    void findOutputAgain();
    // One event for a wait: an answer or a change of the output is taken
    // here, and nothing is returned; anything else is returned.
    const mpv_event* waitEvent(int waitMs);

    mpv_handle* mpv_ = nullptr;
    QObject pump_;  // mpv's wake-ups reach the GUI thread through this
    std::atomic<bool> pending_{false};
    std::atomic<bool> queued_{true};  // mpv has queued events since the last look
    bool started_ = false;
    int awaiting_ = 0;
    bool abandoned_ = false;
    bool leaked_ = false;
    uint64_t asked_ = 0;       // the last question's number
    bool unanswered_ = false;  // it is still waiting for its answer
    QElapsedTimer askedAt_;    // when it was asked
    std::optional<double> answer_;
    bool silent_ = false;      // the silent output was asked for
    bool outputLost_ = false;  // mpv fell back to the silent output
    QElapsedTimer sinceReload_;
    std::vector<std::shared_ptr<void>> kept_;
    std::vector<std::function<void()>> beforeDestroy_;
};

}  // namespace platform
